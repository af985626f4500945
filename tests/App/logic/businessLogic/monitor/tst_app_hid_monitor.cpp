#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/HidMonitor.h"

#include <memory>

using namespace KelvarinTest;

// Stands in for the main window: takes devices in and out as the real one does.
class FakeMainWindow : public QObject
{
    Q_OBJECT
public slots:
    void addDevice(DeviceContext *context) { added << context; }
    void removeDevice(DeviceContext *context)
    {
        removed << context;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.remove(context->device->key);
            RunEnv::listeners.remove(context->device->key);
            RunEnv::deviceTags.remove(context->device->key);
        }
        delete context;
    }
    void onStatusCodeChanged(DeviceContext *context, StatusCodeType code)
    {
        statusCodes << qMakePair(context, static_cast<int>(code));
    }
    void firmwareUpgrade_doUpgrade(int model, int version, QString deviceKey)
    {
        firmware << qMakePair(model, version);
        firmwareKeys << deviceKey;
    }

public:
    QList<DeviceContext *> added;
    QList<DeviceContext *> removed;
    QList<QPair<DeviceContext *, int>> statusCodes;
    QList<QPair<int, int>> firmware;
    QStringList firmwareKeys;
};

namespace {

FakeHidInterface mouseInterface(unsigned short vid = 0x1234, unsigned short pid = 0x5678,
                                int interfaceNumber = 0)
{
    FakeHidInterface info;
    info.vendorId = vid;
    info.productId = pid;
    info.manufacturer = QStringLiteral("Maker");
    info.product = QStringLiteral("AI Mouse");
    info.usagePage = 0xff00;
    info.interfaceNumber = interfaceNumber;
    return info;
}

const QString kKey = QStringLiteral("Maker-AI Mouse-22136-4660");

QMap<QString, IDeviceListener *> listeners()
{
    return RunEnv::listenersCopy();
}

// Deletes every context still registered, as quitting does.
void releaseDevices()
{
    QSet<DeviceContext *> contexts;
    for (IDeviceListener *listener : RunEnv::listenersCopy())
        contexts << listener->context();
    for (DeviceContext *context : RunEnv::devicesCopy())
        contexts << context;
    clearRegistries();
    qDeleteAll(contexts);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestHidMonitor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DeviceContext::registerMetaTypes();
        installRecordingLogic();
        HidMonitor::instance();
        // Gaming mice get a listener that reads nothing.
        IDeviceFactory::setListenerMaker(
            IDeviceFactory::ListenerKind::GameDevice, [](DeviceContext *context) {
                return static_cast<IDeviceListener *>(new ProbeDeviceListener(context));
            });
        loadMouseProduct("\"device\":\"Probe\",\"deviceCreateMode\":1,\"identification\":["
                         "{\"vid\":\"1234\",\"pid\":\"5678\",\"usagePage\":\"-1\",\"model\":67},"
                         "{\"vid\":\"056d\",\"pid\":\"00b9\",\"usagePage\":\"-1\",\"model\":1},"
                         "{\"vid\":\"046d\",\"pid\":\"00ba\",\"usagePage\":\"-1\",\"model\":2},"
                         "{\"vid\":\"1234\",\"pid\":\"0001\",\"usagePage\":\"-1\",\"model\":3}]");
    }

    void init() { m_hid = std::make_unique<FakeHidScope>(); }

    void cleanup()
    {
        HidMonitor::instance()->setMainWindow(nullptr);
        releaseDevices();
        m_hid.reset();
    }

    void oneListenerPerDevice()
    {
        FakeHidScope &hid = *m_hid;
        FakeHidDevice &first = hid.add(mouseInterface(0x1234, 0x5678, 0));
        FakeHidDevice &second = hid.add(mouseInterface(0x1234, 0x5678, 1));
        FakeHidDevice &unknown = hid.add(mouseInterface(0x4321, 0x8765));
        LogCapture log;
        HidMonitor::instance()->scan();
        QCOMPARE(first.openCount(), 1);
        QCOMPARE(second.openCount(), 0);
        QCOMPARE(unknown.openCount(), 0);
        QCOMPARE(listeners().keys(), QStringList{kKey});
        QVERIFY(qobject_cast<HidDeviceListener *>(listeners().value(kKey)));
        // The scan's tag comes first; the listener, already reading, adds its own behind it.
        const QList<DeviceTag> tags = RunEnv::deviceTagsCopy().value(kKey);
        QVERIFY(!tags.isEmpty());
        QCOMPARE(tags.first().text, QStringLiteral("初步检测到设备 pid = 0x5678, vid = 0x1234"));
        QCOMPARE(tags.first().status, 1);
        QCOMPARE(tags.first().step, 0);
        QCOMPARE(log.linesWith(QStringLiteral("开启设备监听:")).size(), 1);
        QCOMPARE(log.linesWith(QStringLiteral("HID设备搜索完成")).size(), 1);

        // A second scan leaves the known device alone.
        HidMonitor::instance()->scan();
        QCOMPARE(first.openCount(), 1);
        QCOMPARE(hid.backend().openEnumerations(), 0);
    }

    void openFailureIsRetried()
    {
        FakeHidScope &hid = *m_hid;
        FakeHidDevice &mouse = hid.add(mouseInterface());
        mouse.setOpenFails(true);
        LogCapture log(QsLogging::WarnLevel);
        HidMonitor::instance()->scan();
        QCOMPARE(log.linesWith(QStringLiteral("设备打开失败: ")).size(), 1);
        QVERIFY(listeners().isEmpty());
        mouse.setOpenFails(false);
        HidMonitor::instance()->scan();
        QCOMPARE(listeners().keys(), QStringList{kKey});
    }

    void relayedWithoutMainWindow()
    {
        FakeHidScope &hid = *m_hid;
        hid.add(mouseInterface());
        QList<DeviceContext *> announced;
        QMetaObject::Connection connection = connect(
            HidMonitor::instance(), &HidMonitor::newDevice, this,
            [&announced](DeviceContext *c) { announced << c; }, Qt::QueuedConnection);
        HidMonitor::instance()->scan();
        QTRY_COMPARE(announced.size(), 1);
        disconnect(connection);
        IDeviceListener *listener = listeners().value(kKey);
        QCOMPARE(announced.first(), listener->context());
        // The other signals are not wired (disconnecting finds no connection).
        QVERIFY(!disconnect(listener, &IDeviceListener::resetListener, nullptr, nullptr));
        QVERIFY(!disconnect(listener, &IDeviceListener::notifyFirmware, nullptr, nullptr));
        QVERIFY(!disconnect(listener, &IDeviceListener::statusCodeChanged, nullptr, nullptr));
    }

    void wiredToMainWindow()
    {
        FakeHidScope &hid = *m_hid;
        FakeHidDevice &mouse = hid.add(mouseInterface());
        mouse.queueReport(QByteArray::fromHex("0aff01020304"));
        FakeMainWindow window;
        HidMonitor::instance()->setMainWindow(&window);
        HidMonitor::instance()->scan();
        QTRY_COMPARE(window.added.size(), 1);
        DeviceContext *context = window.added.first();
        QTRY_COMPARE(window.statusCodes, (QList<QPair<DeviceContext *, int>>{{context, int(SC_MultiCode)}}));
        emit context->listener->notifyFirmware(67, 5, context->device->key);
        QCOMPARE(window.firmware, (QList<QPair<int, int>>{{67, 5}}));
        QCOMPARE(window.firmwareKeys, QStringList{context->device->key});

        // Unplugged: the listener takes the device out and the window deletes the context.
        mouse.unplug();
        QTRY_COMPARE(window.removed, QList<DeviceContext *>{context});
        QVERIFY(listeners().isEmpty());
    }

    void resetListener()
    {
        FakeHidScope &hid = *m_hid;
        FakeHidDevice &mouse = hid.add(mouseInterface());
        HidMonitor::instance()->scan();
        IDeviceListener *first = listeners().value(kKey);
        DeviceContext *context = first->context();
        LogCapture log(QsLogging::DebugLevel);

        HidMonitor::instance()->onResetListener(nullptr);
        QTRY_COMPARE(log.linesWith(QStringLiteral("onResetListener")).size(), 1);

        HidMonitor::instance()->onResetListener(context);
        QCOMPARE(listeners().value(kKey), first);
        QTRY_VERIFY(listeners().value(kKey) && listeners().value(kKey) != first);
        QCOMPARE(mouse.openCount(), 2);
        QCOMPARE(mouse.closeCount(), 1);
        QTRY_COMPARE(RunEnv::devicesCopy().value(kKey), listeners().value(kKey)->context());
    }

    void resetOfADeviceRemovedMeanwhile()
    {
        FakeHidScope &hid = *m_hid;
        hid.add(mouseInterface());
        FakeMainWindow window;
        HidMonitor::instance()->setMainWindow(&window);
        HidMonitor::instance()->scan();
        QTRY_COMPARE(window.added.size(), 1);
        DeviceContext *context = window.added.first();
        HidMonitor::instance()->onResetListener(context);
        window.removeDevice(context); // the context is gone before the reset runs
        LogCapture log(QsLogging::DebugLevel);
        QTRY_COMPARE(log.linesWith(QStringLiteral("HID设备搜索完成")).size(), 1);
        QCOMPARE(log.linesWith(QStringLiteral("the device was removed already")).size(), 1);
        QCOMPARE(listeners().size(), 1);
    }

    void restartTimerScansOnce()
    {
        LogCapture log(QsLogging::InfoLevel);
        HidMonitor::instance()->restartTimer(100);
        QTest::qWait(50);
        HidMonitor::instance()->restartTimer(100);
        QTRY_COMPARE(log.linesWith(QStringLiteral("HID设备搜索完成")).size(), 1);
        QTest::qWait(200);
        QCOMPARE(log.linesWith(QStringLiteral("HID设备搜索完成")).size(), 1);
    }

    void gamingMice()
    {
        FakeHidScope &hid = *m_hid;
        FakeHidDevice &game = hid.add(mouseInterface(0x056D, 0x00B9));
        HidMonitor::instance()->scan();
        QCOMPARE(game.openCount(), 1);
        IDeviceListener *gameListener = listeners().first();
        QVERIFY(qobject_cast<ProbeDeviceListener *>(gameListener));
        QVERIFY(gameListener->context()->device->isGameDevice());

        // While it is listened to, no other device is taken on.
        FakeHidDevice &other = hid.add(mouseInterface(0x1234, 0x0001));
        LogCapture log(QsLogging::DebugLevel);
        HidMonitor::instance()->scan();
        QCOMPARE(other.openCount(), 0);
        QCOMPARE(log.linesWith(QStringLiteral("game mouse already exit!!")).size(), 1);

        // A 046d/00ba gaming mouse replaces one of another vendor.
        FakeMainWindow window;
        HidMonitor::instance()->setMainWindow(&window);
        connect(gameListener, SIGNAL(deleteDevice(DeviceContext *)), &window,
                SLOT(removeDevice(DeviceContext *)));
        FakeHidDevice &logi = hid.add(mouseInterface(0x046D, 0x00BA));
        HidMonitor::instance()->scan();
        QCOMPARE(window.removed.size(), 1);
        QCOMPARE(logi.openCount(), 1);
        QVERIFY(listeners().value(QStringLiteral("Maker-AI Mouse-186-1133")));
    }

private:
    std::unique_ptr<FakeHidScope> m_hid;
};

KELVARIN_TEST_MAIN(TestHidMonitor)
#include "tst_app_hid_monitor.moc"
