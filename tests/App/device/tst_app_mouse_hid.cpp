#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/common/HidHelper.h"

#include <QtTest>

#include <memory>

using namespace KelvarinTest;

namespace {

// The catalogue entry of the test mouse: model 7, with the voice key's long press set to voice
// search by the product.
const QByteArray kMouseProduct = "\"device\":\"Test Mouse\","
                                 "\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\","
                                 "\"usagePage\":\"-1\",\"model\":7}],"
                                 "\"setting\":{\"voiceKeyLong_function\":16}";

// The identification answer: model 7 and optical sensor 1 share byte 7.
QByteArray identification()
{
    QByteArray bytes(32, '\0');
    bytes[0] = 0x0A;
    bytes[1] = 0x01;
    bytes[7] = 0x71;
    return bytes;
}

// A device report: the key in byte 5, sensor 1 at DPI code 2 (1000) and battery 90.
QByteArray keyReport(int key)
{
    QByteArray bytes = identification();
    bytes[1] = 0x02;
    bytes[3] = 90;
    bytes[4] = 2;
    bytes[5] = static_cast<char>(key);
    return bytes;
}

// Collects the logic's requests on the test thread, queued like the main window's dispatcher.
class RequestSink : public QObject
{
    Q_OBJECT
public:
    QStringList requests;

public slots:
    void onInvoke(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &message)
    {
        requests << QStringLiteral("%1,%2,%3").arg(int(type)).arg(int(flags)).arg(message);
    }
};

} // namespace

class MouseHidTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DeviceEnums::registerMetaTypes(); }
    void cleanup() { clearRegistries(); }
    void keysAndDpiOverHid();
};

void MouseHidTest::keysAndDpiOverHid()
{
    QVERIFY(loadMouseProduct(kMouseProduct));
    FakeHidScope hid;
    FakeHidDevice &device = hid.add({QString(), 0x1234, 0x5678, QString(), 0x100, QStringLiteral("Maker"),
                                     QStringLiteral("AI Mouse"), 0xff00});
    device.replyTo(QByteArray::fromHex("0a04a0"), {identification()}, true);

    // The context and listener as the HID monitor makes them.
    const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
    DeviceHardwareInfo probe(*list.begin());
    QVERIFY(HidHelper::instance()->open(&probe));
    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo(probe);
    auto *listener = new HidDeviceListener(context);
    listener->setTiming({5, 1, 0, 20});
    context->listener = listener;
    ListenerSignals signals_(listener);
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::listeners.insert(probe.key, listener);
    }
    const auto cleanupContext = qScopeGuard([context] {
        delete context;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });

    listener->startListen();
    QTRY_COMPARE_WITH_TIMEOUT(signals_.newDevices.size(), 1, 5000);
    auto *mouse = qobject_cast<MouseDevice *>(context->logic);
    QVERIFY(mouse);
    QCOMPARE(context->device->model, 7u);
    RequestSink sink;
    connect(mouse, &IDeviceLogic::invokeFunction, &sink, &RequestSink::onInvoke, Qt::QueuedConnection);

    // Voice key held and released: the product's long-press function starts and stops.
    device.queueReport(keyReport(0x21));
    device.queueReport(keyReport(0x22));
    QTRY_COMPARE_WITH_TIMEOUT(sink.requests, QStringList({"16,1,Start Typing", "16,2,Stop Typing"}), 5000);
    QCOMPARE(mouse->currentDpi(), 1000);
    QCOMPARE(context->device->currentStatus().battery, 90);

    // A DPI step chosen in the pages reaches the device as its exact command.
    device.clearWrites();
    mouse->setDpi(1600);
    QVERIFY(device.waitForWrites(1));
    QCOMPARE(device.writes(), QList<QByteArray>({QByteArray::fromHex("0a032204")}));
}

KELVARIN_TEST_MAIN(MouseHidTest)
#include "tst_app_mouse_hid.moc"
