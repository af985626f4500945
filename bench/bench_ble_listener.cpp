// Notifications per second through the Bluetooth LE listener's sorting into the device logic
// (handed to the GUI thread through the listener's receiver, as the monitor wires it), beside the HID
// listener's reading thread on the same payloads from the scripted fake HID backend; prints the ratio.
#include "BenchRow.h"
#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "QsLog.h"
#include "TestMain.h"
#include "WinRtBleDevice.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/common/HidHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::atomic<int> s_payloads{0};
std::atomic<int> s_rowData{0};

class CountingLogic : public IDeviceLogic
{
public:
    using IDeviceLogic::IDeviceLogic;
    void handleData(const unsigned char *data, int size) override
    {
        IDeviceLogic::handleData(data, size);
        ++s_payloads;
    }
};

// Emits notifications from a thread of its own, as the plug-in does.
class Notifier : public QObject
{
    Q_OBJECT
signals:
    void notification(const WinRtBleDevice &device, const QByteArray &data);
};

bool waitFor(const std::atomic<int> &counter, int count, bool processEvents)
{
    QElapsedTimer timer;
    timer.start();
    while (counter.load() < count) {
        if (timer.elapsed() > 60000)
            return false;
        if (processEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            QThread::usleep(50);
    }
    return true;
}

// Nanoseconds until the listener handled count notifications, or -1.
qint64 runBle(const QByteArray &payload, int count, const std::atomic<int> &counter)
{
    DeviceContext context;
    context.device = new DeviceHardwareInfo;
    context.device->bleDevice.id =
        QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-e4:5f:01:aa:bb:cc");
    context.device->bleDevice.name = QStringLiteral("BLE Mouse");
    context.logic = new CountingLogic(&context);
    auto *listener = new WinRtBleListener(&context);
    context.listener = listener;
    QObject::connect(
        listener, &IDeviceListener::notifyRowdata, listener, [](const QByteArray &) { ++s_rowData; },
        Qt::DirectConnection);
    Notifier notifier;
    // As the monitor wires the plug-in's signal.
    QObject::connect(&notifier, &Notifier::notification, listener, listener->receiver(),
                     Qt::DirectConnection);
    const WinRtBleDevice device = context.device->bleDevice;

    const int start = counter.load();
    QElapsedTimer timer;
    timer.start();
    std::thread producer([&] {
        for (int i = 0; i < count; ++i)
            emit notifier.notification(device, payload);
    });
    const bool done = waitFor(counter, start + count, true);
    const qint64 elapsed = timer.nsecsElapsed();
    producer.join();
    QCoreApplication::sendPostedEvents();
    return done ? elapsed : -1;
}

qint64 runHid(const QByteArray &report, int count, const std::atomic<int> &counter)
{
    KelvarinTest::FakeHidScope hid;
    KelvarinTest::FakeHidInterface info;
    info.vendorId = 0x1234;
    info.productId = 0x5678;
    info.manufacturer = QStringLiteral("Maker");
    info.product = QStringLiteral("AI Mouse");
    KelvarinTest::FakeHidDevice &device = hid.add(info);
    const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
    DeviceHardwareInfo probe(*list.begin());
    HidHelper::instance()->open(&probe);
    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo(probe);
    auto *listener = new HidDeviceListener(context);
    HidDeviceListener::Timing timing;
    timing.keyPauseMs = 0;
    listener->setTiming(timing);
    context->listener = listener;
    QObject::connect(
        listener, &IDeviceListener::notifyRowdata, listener, [](const QByteArray &) { ++s_rowData; },
        Qt::DirectConnection);
    listener->startListen();
    while (!context->logic)
        QThread::msleep(1);

    const int start = counter.load();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        device.queueReport(report);
    const bool done = waitFor(counter, start + count, false);
    const qint64 elapsed = timer.nsecsElapsed();
    delete context;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done ? elapsed : -1;
}

void report(const char *what, int count, qint64 ble, qint64 hid)
{
    auto rate = [count](qint64 ns) { return ns > 0 ? count / (ns / 1e9) : 0.0; };
    std::printf("%-34s %7d  BLE %10.0f /s  HID %10.0f /s  BLE/HID %6.2f\n", what, count, rate(ble), rate(hid),
                rate(hid) > 0 ? rate(ble) / rate(hid) : 0.0);
    benchRow((std::string("BLE listener ") + what + " vs HID listener").c_str(), rate(ble), rate(hid), "/s",
             Better::Higher);
}

} // namespace

int main(int argc, char *argv[])
{
    KelvarinTest::isolateUserFolders();
    QCoreApplication app(argc, argv);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::WarnLevel);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;

    for (IDeviceFactory *factory : IDeviceFactory::factoryList())
        factory->setLogicMaker([](DeviceContext *context) { return new CountingLogic(context); });
    KelvarinTest::loadMouseProduct("\"device\":\"Bench\",\"deviceCreateMode\":1,\"identification\":["
                                   "{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67}]");

    // Audio: a 20-byte Bluetooth LE packet; the HID report carries an audio frame of its own kind.
    const QByteArray packet = QByteArray::fromHex("8001").leftJustified(20, '\x5a');
    const QByteArray hidAudio = QByteArray::fromHex("0a9c").leftJustified(64, '\x5a');
    const qint64 bleAudio = runBle(packet, count, s_rowData);
    const qint64 hidAudioNs = runHid(hidAudio, count, s_rowData);
    report("audio packets", count, bleAudio, hidAudioNs);

    // Key reports: the same 32-byte payload (the HID report pads it to 64 bytes).
    const QByteArray key = QByteArray::fromHex("0a0200000007").leftJustified(32, '\0');
    const qint64 bleKeys = runBle(key, count, s_payloads);
    const qint64 hidKeys = runHid(key.leftJustified(64, '\0'), count, s_payloads);
    report("key reports", count, bleKeys, hidKeys);
    return 0;
}

#include "bench_ble_listener.moc"
