// Device actions from a device's key report: the fake HID mouse's voice key mapped to a device
// action reaches the dispatcher through the listener and the mouse logic.
#include "FakeHttpServer.h"
#include "FakeOcrServices.h"
#include "HidMouseRig.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XKeyRecorder.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/TranslationDialog.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/screenshot/ExternalScreenShot.h"
#include "qui/screenshot/ScreenShotScreen.h"
#include "systems/IDesktopWindows.h"
#include "systems/WindowsVersion.h"
#include "util/NetworkMonitor.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>

using namespace KelvarinTest;

namespace {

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

    HidMouseRig mouse;
    FakeHttpServer ocr;
    QString baiduLanguage;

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

    void cleanup() { mouse.disconnect(); }

    // Enter goes out once, on the key's release.
    void enterOnRelease()
    {
        XKeyRecorder keys;
        QVERIFY(keys.start());
        QVERIFY(mouse.connect(KA_Key_Enter));
        keys.clear();
        mouse.device->queueReport(HidMouseRig::keyReport(0x21));
        QTRY_COMPARE(int(mouse.context->currentAction), int(KA_Key_Enter));
        QCOMPARE(keys.records(), QStringList());
        mouse.device->queueReport(HidMouseRig::keyReport(0x22));
        QVERIFY(keys.waitFor(2));
        QCOMPARE(keys.records(),
                 (QStringList{XKeyRecorder::record(true, 0x0D), XKeyRecorder::record(false, 0x0D)}));
    }

    // A pointer's M key set to the spotlight: the press (4, flag 1) shows the overlay with the
    // hole under the cursor, the release (flag 2) hides it and stops its tick.
    void spotlightFromPointerKey()
    {
        const QPoint cursor(300, 200);
        QCursor::setPos(cursor);
        QTRY_COMPARE(QCursor::pos(), cursor);
        QVERIFY(mouse.connectPointer(KA_Spotlight));
        mouse.device->queueReport(HidMouseRig::keyReport(0x72));
        QTRY_VERIFY(mouse.dispatcher->fullScreenWidget() &&
                    mouse.dispatcher->fullScreenWidget()->isVisible());
        FullScreenWidget *overlay = mouse.dispatcher->fullScreenWidget();
        QCOMPARE(int(mouse.context->currentAction), int(KA_Spotlight));
        QCOMPARE(overlay->currentFunction(), int(FullScreenWidget::Spotlight));
        // It covers the cursor's screen without being a full-screen window, which would take the
        // keyboard focus.
        QVERIFY(!overlay->isFullScreen());
        QCOMPARE(overlay->geometry(), QGuiApplication::screenAt(cursor)->geometry());
        QCOMPARE(overlay->refreshTimer()->interval(), FullScreenWidget::TickMs);
        QVERIFY(overlay->refreshTimer()->isActive());
        const QImage painted = overlay->grab().toImage();
        const QPoint hole = cursor - overlay->geometry().topLeft();
        QCOMPARE(painted.pixelColor(hole).alpha(), 0);
        // Without a compositor the dark part is the darkened screen, opaque.
        QVERIFY(!IDesktopWindows::instance()->hasCompositor());
        QCOMPARE(painted.pixelColor(hole + QPoint(0, 120)).alpha(), 255);

        mouse.device->queueReport(HidMouseRig::keyReport(0x73));
        QTRY_VERIFY(!overlay->isVisible());
        QCOMPARE(overlay->currentFunction(), int(FullScreenWidget::None));
        QVERIFY(!overlay->refreshTimer()->isActive());
    }

    // Below Windows 10 the key's release opens the selection screen.
    void screenShotOnRelease()
    {
        WindowsVersion::overrideBelowWindows10(1);
        const auto restore = qScopeGuard([] { WindowsVersion::overrideBelowWindows10(-1); });
        QVERIFY(mouse.connect(KA_SnapshotTranslation));
        mouse.device->queueReport(HidMouseRig::keyReport(0x21));
        QTRY_COMPARE(int(mouse.context->currentAction), int(KA_SnapshotTranslation));
        QVERIFY(!mouse.dispatcher->screenShotScreen());
        mouse.device->queueReport(HidMouseRig::keyReport(0x22));
        QTRY_VERIFY(mouse.dispatcher->screenShotScreen());
        QVERIFY(mouse.dispatcher->screenShotScreen()->isFullScreen());
        QCOMPARE(mouse.dispatcher->screenShotScreen()->context(), mouse.context);
        delete mouse.dispatcher->screenShotScreen();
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
        QVERIFY(mouse.connect(KA_SnapshotTranslation));
        mouse.context->setting->snapshot_ocrLanguage = baiduLanguage;
        mouse.device->queueReport(HidMouseRig::keyReport(0x21));
        mouse.device->queueReport(HidMouseRig::keyReport(0x22));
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
        QCOMPARE(shot->context(), mouse.context);
        QVERIFY(XDisplayTools::showAndFocus(overlay));
        QVERIFY(XDisplayTools::xdotool({"mousemove", "220", "220", "mousedown", "1", "mousemove", "260",
                                        "250", "mousemove", "300", "280", "mouseup", "1", "key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(shot->dialog() && shot->dialog()->sourceText() == QStringLiteral("k1,k2"),
                                 20000);
        QVERIFY(shot->dialog()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!shot->isCapturing(), 20000);
        shot->dialog()->hide();
        QVERIFY(!mouse.dispatcher->screenShotScreen());
        // The capture thread ends by itself; it must be gone before the leak check at exit,
        // whose thread suspension can crash on a thread still ending.
        QTRY_COMPARE_WITH_TIMEOUT(threadsNamed(QStringLiteral("ScreenCapture")), 0, 20000);
    }
};

KELVARIN_TEST_MAIN(TestFunctionImplDeviceKeys)
#include "tst_app_functionimpl_device_keys_x11.moc"
