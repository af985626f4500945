// Reports per second through the HID listener's sorting: audio frames out through notifyRowdata,
// device reports into the device logic, with the scripted fake HID backend. Key reports pause the
// listener after each (key handling), the others do not.
#include "BenchRow.h"
#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "QsLog.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/common/HidHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

std::atomic<int> s_payloads{0};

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

void report(const char *what, int reports, qint64 nanoseconds)
{
    const double seconds = nanoseconds / 1e9;
    std::printf("%-40s %7d reports  %9.1f ms  %10.0f reports/s  %8.2f us/report\n", what, reports,
                seconds * 1000.0, reports / seconds, nanoseconds / 1000.0 / reports);
    benchRow((std::string("HID listener ") + what).c_str(), reports / seconds, 0, "/s", Better::Higher);
}

bool waitFor(const std::atomic<int> &counter, int count)
{
    QElapsedTimer timer;
    timer.start();
    while (counter.load() < count) {
        if (timer.elapsed() > 60000)
            return false;
        QThread::usleep(50);
    }
    return true;
}

// Runs the reports through one listener and returns the nanoseconds until all were handled.
qint64 run(const QByteArray &report, int count, const std::atomic<int> &counter, std::atomic<int> *rowData)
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
    timing.readTimeoutMs = 100;
    listener->setTiming(timing);
    context->listener = listener;
    QObject::connect(
        listener, &IDeviceListener::notifyRowdata, listener, [rowData](const QByteArray &) { ++*rowData; },
        Qt::DirectConnection);
    listener->startListen();
    while (!context->logic)
        QThread::msleep(1);

    const int start = counter.load();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        device.queueReport(report);
    const bool done = waitFor(counter, start + count);
    const qint64 elapsed = timer.nsecsElapsed();
    delete context;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done ? elapsed : -1;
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

    std::atomic<int> rowData{0};
    QByteArray audio = QByteArray::fromHex("0a9c").leftJustified(64, '\x5a');
    report("audio frames (0a 9c)", count, run(audio, count, rowData, &rowData));
    QByteArray status = QByteArray::fromHex("0a0100000000").leftJustified(64, '\0');
    report("device reports without a key", count, run(status, count, s_payloads, &rowData));
    QByteArray key = QByteArray::fromHex("0a0200000007").leftJustified(64, '\0');
    const int keys = qMin(count, 40);
    report("key reports (pause after each)", keys, run(key, keys, s_payloads, &rowData));
    return 0;
}
