// Device actions from a device's key report: the fake HID mouse's voice key mapped to a device
// action reaches the dispatcher through the listener and the mouse logic.
#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "FakeMainWindow.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XKeyRecorder.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/common/HidHelper.h"
#include "qui/screenshot/ScreenShotScreen.h"
#include "systems/WindowsVersion.h"

#include <QScopeGuard>

using namespace KelvarinTest;

namespace {

QByteArray mouseProduct(int voiceKeyFunction)
{
    return "\"device\":\"Test Mouse\","
           "\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\","
           "\"usagePage\":\"-1\",\"model\":7}],"
           "\"setting\":{\"voiceKeyLong_function\":" +
           QByteArray::number(voiceKeyFunction) + "}";
}

QByteArray mouseReport(int key)
{
    QByteArray bytes(32, '\0');
    bytes[0] = 0x0A;
    bytes[1] = 0x02;
    bytes[3] = 90;
    bytes[4] = 2;
    bytes[5] = static_cast<char>(key);
    bytes[7] = 0x71;
    return bytes;
}

} // namespace

class TestFunctionImplDeviceKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHidScope> hid;
    FakeHidDevice *device = nullptr;
    DeviceContext *context = nullptr;
    FakeMainWindow *window = nullptr;
    FunctionImpl *dispatcher = nullptr;

    // A mouse whose voice key runs the function type, set up as the main window sets up a device.
    void connectMouse(int functionType)
    {
        QVERIFY(loadMouseProduct(mouseProduct(functionType)));
        hid = std::make_unique<FakeHidScope>();
        device = &hid->add({QString(), 0x1234, 0x5678, QString(), 0x100, QStringLiteral("Maker"),
                            QStringLiteral("AI Mouse"), 0xff00});
        QByteArray identification = mouseReport(0);
        identification[1] = 0x01;
        device->replyTo(QByteArray::fromHex("0a04a0"), {identification}, true);
        const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
        DeviceHardwareInfo probe(*list.begin());
        QVERIFY(HidHelper::instance()->open(&probe));
        context = new DeviceContext();
        context->device = new DeviceHardwareInfo(probe);
        auto *listener = new HidDeviceListener(context);
        listener->setTiming({5, 1, 0, 20});
        context->listener = listener;
        ListenerSignals signals_(listener);
        listener->startListen();
        QTRY_COMPARE_WITH_TIMEOUT(signals_.newDevices.size(), 1, 5000);
        auto *mouse = qobject_cast<MouseDevice *>(context->logic);
        QVERIFY(mouse);
        // The stored settings of the device key outlive a test; the key's function is set here.
        QVERIFY(context->setting);
        context->setting->setValue(QStringLiteral("voiceKeyLong_function"), functionType);
        window = new FakeMainWindow;
        dispatcher = new FunctionImpl(window, context);
        connect(mouse, &IDeviceLogic::invokeFunction, dispatcher, &FunctionImpl::invokeFunction);
    }

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display");
        Configurations::get()->load();
        Configurations::get()->appConfig.noNetworkModel = true;
        DeviceEnums::registerMetaTypes();
        DeviceContext::registerMetaTypes();
    }

    void cleanup()
    {
        delete context;
        context = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete window;
        window = nullptr;
        hid.reset();
        clearRegistries();
    }

    // Enter goes out once, on the key's release.
    void enterOnRelease()
    {
        XKeyRecorder keys;
        QVERIFY(keys.start());
        connectMouse(KA_Key_Enter);
        keys.clear();
        device->queueReport(mouseReport(0x21));
        QTRY_COMPARE(int(context->currentAction), int(KA_Key_Enter));
        QCOMPARE(keys.records(), QStringList());
        device->queueReport(mouseReport(0x22));
        QVERIFY(keys.waitFor(2));
        QCOMPARE(keys.records(),
                 (QStringList{XKeyRecorder::record(true, 0x0D), XKeyRecorder::record(false, 0x0D)}));
    }

    // Below Windows 10 the key's release opens the selection screen.
    void screenShotOnRelease()
    {
        WindowsVersion::overrideBelowWindows10(1);
        const auto restore = qScopeGuard([] { WindowsVersion::overrideBelowWindows10(-1); });
        connectMouse(KA_SnapshotTranslation);
        device->queueReport(mouseReport(0x21));
        QTRY_COMPARE(int(context->currentAction), int(KA_SnapshotTranslation));
        QVERIFY(!dispatcher->screenShotScreen());
        device->queueReport(mouseReport(0x22));
        QTRY_VERIFY(dispatcher->screenShotScreen());
        QVERIFY(dispatcher->screenShotScreen()->isFullScreen());
        QCOMPARE(dispatcher->screenShotScreen()->context(), context);
        delete dispatcher->screenShotScreen();
    }
};

KELVARIN_TEST_MAIN(TestFunctionImplDeviceKeys)
#include "tst_app_functionimpl_device_keys_x11.moc"
