// A keyboard and a pod mouse from test catalogues on the fake HID device: recognised by their
// factories, their keys reach a dispatcher as requests.
#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/keyboard/common/KeyboardDevice.h"
#include "device/mouse/podmouse/PodMouseDevice.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/common/HidHelper.h"

#include <QtTest>

using namespace KelvarinTest;

namespace {

// The identification answer of model 7.
QByteArray identification()
{
    QByteArray bytes(32, '\0');
    bytes[0] = 0x0A;
    bytes[1] = 0x01;
    bytes[7] = 0x71;
    return bytes;
}

// A device report with the key in byte 5, battery 90 and DPI code 53.
QByteArray keyReport(int key)
{
    QByteArray bytes = identification();
    bytes[1] = 0x02;
    bytes[3] = 90;
    bytes[4] = 53;
    bytes[5] = static_cast<char>(key);
    return bytes;
}

// Receives the logic's requests on the test thread, queued like the main window's dispatcher.
class RecordingDispatcher : public QObject
{
    Q_OBJECT
public:
    QStringList requests;

public slots:
    void invokeFunction(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &message)
    {
        requests << QStringLiteral("%1,%2,%3").arg(int(type)).arg(int(flags)).arg(message);
    }
};

} // namespace

class DeviceLogicHidTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DeviceEnums::registerMetaTypes(); }
    void cleanup() { clearRegistries(); }
    void keysOverHid_data();
    void keysOverHid();
};

void DeviceLogicHidTest::keysOverHid_data()
{
    QTest::addColumn<QString>("factory");
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("keyboard") << "Keyboard Factory"
                              << QByteArray(
                                     "\"device\":\"Test Keyboard\","
                                     "\"identification\":[{\"vid\":\"2345\",\"pid\":\"6789\","
                                     "\"usagePage\":\"-1\",\"model\":7}],"
                                     "\"keyboardFunction\":[{\"keyboardName\":\"Snap\",\"keyboardCode\":"
                                     "\"截屏翻译\",\"keyboardValue\":\"50\",\"enable\":true}]")
                              << QList<int>{0x50, 0x42} << QStringList{"9,2,Start", "9,2,M Start"};
    QTest::newRow("pod mouse") << "Pod Mouse Factory"
                               << QByteArray("\"device\":\"Test Pod\","
                                             "\"identification\":[{\"vid\":\"2345\",\"pid\":\"6790\","
                                             "\"usagePage\":\"-1\",\"model\":7}]")
                               << QList<int>{0x42, 0x22}
                               << QStringList{"1,1,Start Recording", "7,2,Stop  Typing"};
}

void DeviceLogicHidTest::keysOverHid()
{
    QFETCH(QString, factory);
    QFETCH(QByteArray, product);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, expected);
    IDeviceFactory *made = factoryNamed(factory);
    QVERIFY(loadProduct(made, product));
    const auto unload = qScopeGuard([made] { made->clearProducts(); });
    const int pid = factory == QLatin1String("Keyboard Factory") ? 0x6789 : 0x6790;
    FakeHidScope hid;
    FakeHidDevice &device = hid.add({QString(), 0x2345, pid, QString(), 0x100, QStringLiteral("Maker"),
                                     QStringLiteral("AI Device"), 0xff00});
    device.replyTo(QByteArray::fromHex("0a04a0"), {identification()}, true);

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
    QCOMPARE(context->factory, made);
    if (factory == QLatin1String("Keyboard Factory"))
        QVERIFY(qobject_cast<KeyboardDevice *>(context->logic));
    else
        QVERIFY(qobject_cast<PodMouseDevice *>(context->logic));
    RecordingDispatcher dispatcher;
    connect(context->logic, &IDeviceLogic::invokeFunction, &dispatcher, &RecordingDispatcher::invokeFunction,
            Qt::QueuedConnection);

    for (int key : keys)
        device.queueReport(keyReport(key));
    QTRY_COMPARE_WITH_TIMEOUT(dispatcher.requests, expected, 5000);
}

KELVARIN_TEST_MAIN(DeviceLogicHidTest)
#include "tst_app_device_logic_hid.moc"
