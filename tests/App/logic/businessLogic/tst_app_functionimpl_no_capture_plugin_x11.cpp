// Screenshot translation from a device key on a program folder without the capture plug-in: the
// selection screen takes over. The test runs from a folder of its own without a "plugins" folder.
#include "FakeHttpServer.h"
#include "FakeOcrServices.h"
#include "HidMouseRig.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/floating/TranslationDialog.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "qui/screenshot/ExternalScreenShot.h"
#include "qui/screenshot/ScreenShotButtons.h"
#include "qui/screenshot/ScreenShotScreen.h"
#include "systems/WindowsVersion.h"
#include "util/PluginLoader.h"

#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace KelvarinTest;

namespace {

QStringList at(const QPoint &p)
{
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

// A left drag over the screen; each step waits until the screen has seen it.
bool drag(ScreenShotScreen *screen, const QPoint &from, const QPoint &via, const QPoint &to)
{
    if (!XDisplayTools::xdotool(at(from) + QStringList{"mousedown", "1"}) ||
        !QTest::qWaitFor([&] { return screen->startPoint() == from; }))
        return false;
    for (const QPoint &p : {via, to}) {
        if (!XDisplayTools::xdotool(at(p)) || !QTest::qWaitFor([&] { return screen->endPoint() == p; }))
            return false;
    }
    return XDisplayTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

} // namespace

class TestFunctionImplNoCapturePlugin : public QObject
{
    Q_OBJECT

    HidMouseRig mouse;
    FakeHttpServer ocr;
    QString baiduLanguage;

    int requestsOf(FakeOcr::Service service) const
    {
        int count = 0;
        for (const FakeHttpRequest &request : ocr.requests())
            count += FakeOcr::serviceOf(request) == service ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display");
        QVERIFY(!QFileInfo::exists(pluginFilePath(QStringLiteral("Snapvo"))));
        Configurations::get()->load();
        Configurations::get()->appConfig.noNetworkModel = true;
        DeviceEnums::registerMetaTypes();
        DeviceContext::registerMetaTypes();
        QVERIFY(ocr.isListening());
        baiduLanguage = FakeOcr::installServices(ocr).baidu;
        ocr.setHandler([](const FakeHttpRequest &request) {
            switch (FakeOcr::serviceOf(request)) {
            case FakeOcr::Service::BaiduToken:
                return FakeOcr::baiduToken("token-1");
            case FakeOcr::Service::Baidu:
                return FakeOcr::baiduWords({QStringLiteral("s1"), QStringLiteral("s2")});
            case FakeOcr::Service::Azure:
                return FakeOcr::azureRegions({{{QStringLiteral("s1")}, {QStringLiteral("s2")}}});
            default:
                return FakeHttpReply::text("not found", 404);
            }
        });
    }

    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
        if (TranslationDialog *dialog = ScreenShotButtons::sharedDialog())
            dialog->hide();
        if (mouse.dispatcher)
            delete mouse.dispatcher->screenShotScreen();
        mouse.disconnect();
    }

    // From Windows 10 on the key's release asks for the capture plug-in; it is missing, so the
    // user is told and the selection screen opens, whose translate asks both OCR services.
    void selectionScreenInstead()
    {
        WindowsVersion::overrideBelowWindows10(0);
        const auto restore = qScopeGuard([] { WindowsVersion::overrideBelowWindows10(-1); });
        QVERIFY(mouse.connect(KA_SnapshotTranslation));
        mouse.context->setting->snapshot_ocrLanguage = baiduLanguage;
        LogCapture log;
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        mouse.device->queueReport(HidMouseRig::keyReport(0x21));
        QTRY_COMPARE(int(mouse.context->currentAction), int(KA_SnapshotTranslation));
        QVERIFY(!mouse.dispatcher->screenShotScreen());
        mouse.device->queueReport(HidMouseRig::keyReport(0x22));
        QTRY_VERIFY(mouse.dispatcher->screenShotScreen());
        QPointer<ScreenShotScreen> screen = mouse.dispatcher->screenShotScreen();
        QVERIFY(screen->isFullScreen());
        QCOMPARE(screen->context(), mouse.context);
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("capture plug-in is not available")).size(),
                 1);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(0).toInt(), 2);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("截图插件加载失败"));

        QVERIFY(XDisplayTools::showAndFocus(screen));
        QVERIFY(drag(screen, QPoint(300, 300), QPoint(350, 330), QPoint(420, 360)));
        QTRY_VERIFY(screen->toolbar() && screen->toolbar()->isVisible());
        screen->toolbar()->form().btnTranslate->click();
        QTRY_VERIFY_WITH_TIMEOUT(screen->translationDialog() &&
                                     screen->translationDialog()->sourceText() == QStringLiteral("s1,s2"),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
        QCOMPARE(requestsOf(FakeOcr::Service::Baidu), 1);
        QCOMPARE(requestsOf(FakeOcr::Service::Azure), 1);

        // The next press does not load the plug-in again; a new screen replaces the first.
        mouse.device->queueReport(HidMouseRig::keyReport(0x21));
        mouse.device->queueReport(HidMouseRig::keyReport(0x22));
        QTRY_VERIFY(!screen);
        QVERIFY(mouse.dispatcher->screenShotScreen());
        QCOMPARE(log.linesWith(QStringLiteral("Plug-in not loaded")).size(), 1);
    }

    // The device goes while its selection screen is open: the screen goes with its dispatcher,
    // so no selection made later hands the deleted context to the translation dialog.
    void selectionScreenGoesWithTheDevice()
    {
        WindowsVersion::overrideBelowWindows10(0);
        const auto restore = qScopeGuard([] { WindowsVersion::overrideBelowWindows10(-1); });
        QVERIFY(mouse.connect(KA_SnapshotTranslation));
        mouse.device->queueReport(HidMouseRig::keyReport(0x21));
        mouse.device->queueReport(HidMouseRig::keyReport(0x22));
        QTRY_VERIFY(mouse.dispatcher && mouse.dispatcher->screenShotScreen());
        QPointer<ScreenShotScreen> screen = mouse.dispatcher->screenShotScreen();
        QTRY_VERIFY(screen->isVisible());
        mouse.disconnect();
        QVERIFY(!screen || !screen->isVisible());
        QTRY_VERIFY(!screen);
    }
};

KELVARIN_TEST_MAIN(TestFunctionImplNoCapturePlugin)
#include "tst_app_functionimpl_no_capture_plugin_x11.moc"
