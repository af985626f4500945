// Device actions from a device's key report: the fake HID mouse's voice key mapped to a device
// action reaches the dispatcher through the listener and the mouse logic.
#include "DeviceTestSupport.h"
#include "FakeHidDevice.h"
#include "FakeHttpServer.h"
#include "FakeMainWindow.h"
#include "FakeOcrServices.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XKeyRecorder.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "form/floating/TranslationDialog.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/common/HidHelper.h"
#include "qui/screenshot/ExternalScreenShot.h"
#include "qui/screenshot/ScreenShotScreen.h"
#include "systems/WindowsVersion.h"
#include "util/NetworkMonitor.h"

#include <QApplication>
#include <QPainter>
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

// A window of one colour to mark.
class ColourWindow : public QWidget
{
public:
    ColourWindow() : QWidget(nullptr, Qt::FramelessWindowHint) { setFixedSize(200, 120); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(30, 200, 60)); }
};

} // namespace

class TestFunctionImplDeviceKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHidScope> hid;
    FakeHidDevice *device = nullptr;
    DeviceContext *context = nullptr;
    FakeMainWindow *window = nullptr;
    FunctionImpl *dispatcher = nullptr;
    FakeHttpServer ocr;
    QString baiduLanguage;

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
        NetworkMonitor::setHostLookup([](const QString &) { return true; });
        Configurations::get()->appConfig.noNetworkModel = true;
        DeviceEnums::registerMetaTypes();
        DeviceContext::registerMetaTypes();
        QVERIFY(ocr.isListening());
        baiduLanguage = FakeOcr::installServices(ocr).baidu;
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

    // From Windows 10 on the key's release starts the capture plug-in: a drag and Return, and the
    // Baidu lines, joined, reach the shown translation dialog.
    void screenShotThroughThePlugin()
    {
        WindowsVersion::overrideBelowWindows10(0);
        const auto restore = qScopeGuard([] { WindowsVersion::overrideBelowWindows10(-1); });
        ocr.setHandler([](const FakeHttpRequest &request) {
            switch (FakeOcr::serviceOf(request)) {
            case FakeOcr::Service::BaiduToken:
                return FakeOcr::baiduToken("token-1");
            case FakeOcr::Service::Baidu:
                return FakeOcr::baiduWords({QStringLiteral("k1"), QStringLiteral("k2")});
            default:
                return FakeHttpReply::text("not found", 404);
            }
        });
        ColourWindow marked;
        marked.move(200, 200);
        QVERIFY(XDisplayTools::showAndFocus(&marked));
        connectMouse(KA_SnapshotTranslation);
        context->setting->snapshot_ocrLanguage = baiduLanguage;
        device->queueReport(mouseReport(0x21));
        device->queueReport(mouseReport(0x22));
        QWidget *overlay = nullptr;
        const auto findOverlay = [&overlay, &marked] {
            const auto windows = QApplication::topLevelWidgets();
            for (QWidget *candidate : windows) {
                if (candidate != &marked && candidate->isVisible() && candidate->isFullScreen())
                    overlay = candidate;
            }
            return overlay != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(findOverlay(), 20000);
        ExternalScreenShot *shot = ExternalScreenShot::instance();
        QVERIFY(shot);
        QCOMPARE(shot->context(), context);
        QVERIFY(XDisplayTools::showAndFocus(overlay));
        QVERIFY(XDisplayTools::xdotool({"mousemove", "220", "220", "mousedown", "1", "mousemove", "260",
                                        "250", "mousemove", "300", "280", "mouseup", "1", "key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(shot->dialog() && shot->dialog()->sourceText() == QStringLiteral("k1,k2"),
                                 20000);
        QVERIFY(shot->dialog()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!shot->isCapturing(), 20000);
        shot->dialog()->hide();
        QVERIFY(!dispatcher->screenShotScreen());
    }
};

KELVARIN_TEST_MAIN(TestFunctionImplDeviceKeys)
#include "tst_app_functionimpl_device_keys_x11.moc"
