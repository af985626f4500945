#include "DeviceTestSupport.h"
#include "FakeAsrEngine.h"
#include "FakeHttpServer.h"
#include "FakeWsServer.h"
#include "GameMouseRig.h"
#include "LogCapture.h"
#include "MainWindowRig.h"
#include "RunEnv.h"
#include "ScheduledSteps.h"
#include "SpeechCatalogue.h"
#include "SpeechTestDevice.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XServer.h"
#include "browser/BrowserConfig.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "device/DeiveStatus.h"
#include "device/DeviceContext.h"
#include "form/WebMainWindow.h"
#include "form/dialog/CustomMessageBox.h"
#include "form/dialog/WebviewWidget.h"
#include "form/floating/FloatBall.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewPool.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "qui/ExTabBar.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "util/AppHelper.h"
#include "util/ScreenScaler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEnginePage>

#include <cmath>
#include <memory>

using namespace KelvarinTest;

namespace {

// Every page function native code calls is recorded with its arguments.
const QByteArray recordingPage = R"(<html><head><title>loaded</title><script>
window.calls = [];
['setBattery','updateBattery','setCharge','setCurrentDpi','setRptRate','setLightingEffect',
 'showFirmwareUpgrade','updateGameUi','updateSoundRecording','showMouseKeyStatus','onVoiceCallback',
 'updateAsrLang','setLang','alert'].forEach(function (n) {
  window[n] = function () { window.calls.push([n].concat(Array.prototype.slice.call(arguments))); };
});
</script></head><body></body></html>)";

QString calls(WebviewWidget *view)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(QStringLiteral("JSON.stringify(window.calls)"), [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        return QString();
    return result.toString();
}

// The window with its quit sequence recorded instead of run.
class QuitRecordingWindow : public WebMainWindow
{
    Q_OBJECT
public:
    QVector<QuitStep> quitSteps() override
    {
        ++quits;
        return {};
    }
    int quits = 0;
};

} // namespace

// The device status display of the main window: the pushes to the device tab, the battery
// warning, the meeting page, the web version check and the battery refresh.
class TestMainWindowStatus : public QObject
{
    Q_OBJECT

    LocalPagesBrowser m_browser;

    // The pages have loaded; a main-window tab's page has also had its load end (which hands
    // it the language), and its record starts empty after that.
    static bool loaded(std::initializer_list<WebviewWidget *> views)
    {
        const bool ready = QTest::qWaitFor(
            [&] {
                for (WebviewWidget *view : views) {
                    if (!view || view->title() != QLatin1String("loaded"))
                        return false;
                    if (qobject_cast<WebMainWindow *>(view->window()) && !view->m_pageLoaded)
                        return false;
                }
                return true;
            },
            60000);
        for (WebviewWidget *view : views) {
            if (!ready || !qobject_cast<WebMainWindow *>(view->window()))
                continue;
            bool done = false;
            view->page()->runJavaScript(QStringLiteral("window.calls = [];"),
                                        [&done](const QVariant &) { done = true; });
            if (!QTest::qWaitFor([&done] { return done; }, 30000))
                return false;
        }
        return ready;
    }

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        RunEnv::area = 1;
        QVERIFY(
            m_browser.start(recordingPage, {QStringLiteral("common/index.html"), QStringLiteral("a.html")}));
    }

    void cleanup()
    {
        QUIHelper::setMessageBoxHandler(nullptr);
        RunEnv::currentDevice = nullptr;
        RunEnv::deviceWebView = nullptr;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.clear();
        }
        WebMainWindow::releaseWebViews();
    }

    void cleanupTestCase() { m_browser.stop(); }

    // The placeholder stands in the device tab's place (type 1); the second tab is of type 0.
    void pushesReachTheDeviceTab()
    {
        WebMainWindow window;
        QVERIFY(window.addWebTab(nullptr, 1, deviceTab("A", "a.html"), 0));
        WebviewWidget *device = window.webviewAt(0);
        WebviewWidget *other = window.webviewAt(1);
        QVERIFY(loaded({device, other}));
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);

        window.setCurrentDpi(2, 1600);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("DPI: 1600"));
        QCOMPARE(tips.at(0).at(2).toInt(), 1000);
        window.setCharge(80, 1, 0);
        // Called by name, as the firmware helper does.
        QVERIFY(QMetaObject::invokeMethod(&window, "showFirmwareUpgrade", Q_ARG(bool, true)));
        // The other tab current: the device tab still receives.
        window.webTabWidget()->setCurrentIndex(1);
        window.setBattery(55);
        QTRY_COMPARE_WITH_TIMEOUT(
            calls(device),
            QStringLiteral(
                "[[\"setCurrentDpi\",2],[\"setCharge\",80],[\"showFirmwareUpgrade\",1],[\"setBattery\",55]]"),
            30000);
        QCOMPARE(calls(other), QStringLiteral("[]"));

        // No hardware record: the battery pushed is -1.
        DeviceContext context;
        RunEnv::currentDevice = &context;
        RunEnv::deviceWebView = device;
        window.updateBatteryToWebDev();
        QTRY_VERIFY_WITH_TIMEOUT(calls(device).endsWith(QStringLiteral("[\"updateBattery\",-1]]")), 30000);
        RunEnv::currentDevice = nullptr;
        RunEnv::deviceWebView = nullptr;
    }

    // A gaming mouse's device tab makes the window its game page; a state report reaches the page.
    void gameReportReachesTheDevicePage()
    {
        DeviceEnums::registerMetaTypes();
        installRecordingLogic();
        QVERIFY(loadMouseProduct("\"device\":\"Game Mouse\",\"identification\":[{\"vid\":\"046d\","
                                 "\"pid\":\"00ba\",\"usagePage\":\"-1\",\"model\":100}]"));
        GameMouseRig rig;
        QVERIFY(rig.startAndRecognise());
        {
            WebMainWindow window;
            QVERIFY(window.addWebTab(rig.context, 0, deviceTab("Device", "a.html"), 1));
            QCOMPARE(GameDevListener::gamePage(), &window);
            window.removePlaceholderTab();
            QCOMPARE(window.webTabWidget()->count(), 1);
            WebviewWidget *device = window.webviewAt(0);
            QVERIFY(loaded({device}));
            QVERIFY(rig.feed({gameStateReport([](QByteArray &b) { b[5] = 75; })}));
            QTRY_COMPARE_WITH_TIMEOUT(calls(device), QStringLiteral("[[\"setBattery\",75]]"), 30000);
            RunEnv::deviceWebView = nullptr;
        }
        QCOMPARE(GameDevListener::gamePage(), nullptr);
        clearRegistries();
    }

    void withoutADeviceTabOnlyTheTipShows()
    {
        WebMainWindow window;
        QVERIFY(window.addWebTab(nullptr, 1, deviceTab("A", "a.html"), 0));
        window.removePlaceholderTab();
        QCOMPARE(window.webTabWidget()->count(), 1);
        WebviewWidget *other = window.webviewAt(0);
        QVERIFY(loaded({other}));
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        window.setCurrentDpi(2, 1600);
        window.setBattery(10);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("DPI: 1600"));
        QTest::qWait(300);
        QCOMPARE(calls(other), QStringLiteral("[]"));
    }

    // Only text that parses as JSON reaches the page, in compact form; status 4 only switches.
    void meetingPage()
    {
        WebMainWindow window;
        QVERIFY(window.addWebTab(nullptr, 1, deviceTab("Meeting", "a.html", "conferenceAssistant"), 0));
        WebviewWidget *meeting = window.webviewAt(1);
        QVERIFY(loaded({meeting}));
        LogCapture log;
        window.changeMeetingWebViewStatus(4, QStringLiteral("{}"));
        QCOMPARE(window.webTabWidget()->currentIndex(), 1);
        window.webTabWidget()->setCurrentIndex(0);
        window.changeMeetingWebViewStatus(1, QStringLiteral("{ \"text\" : \"it's\" }"));
        QCOMPARE(window.webTabWidget()->currentIndex(), 1);
        QCOMPARE(window.webTabWidget()->zTabBar()->currentIndex(), 1);
        window.changeMeetingWebViewStatus(1, QStringLiteral("alert(1)"));
        window.changeMeetingWebViewStatus(2, QStringLiteral("1);alert(2"));
        window.changeMeetingWebViewStatus(3, QStringLiteral("[1, 2]"));
        QTRY_COMPARE_WITH_TIMEOUT(
            calls(meeting),
            QStringLiteral("[[\"onVoiceCallback\",{\"text\":\"it's\"}],[\"onVoiceCallback\",[1,2]]]"), 30000);
        QCOMPARE(log.linesWith(QStringLiteral("not JSON, dropped")).size(), 2);

        WebMainWindow bare;
        log.clear();
        bare.changeMeetingWebViewStatus(0, QStringLiteral("{}"));
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel,
                             QStringLiteral("changeMeetingWebViewStatus can't find MeetingWebView!!!!!"))
                     .size(),
                 1);
    }

    // The float ball reaches the window it registered at start-up: the meeting page gets its
    // records, and its window button brings the window up.
    void floatBallReportsToTheMeetingPage()
    {
        WebMainWindow window;
        QCOMPARE(AppHelper::getInstance()->mainWindowObject(), &window);
        QVERIFY(window.addWebTab(nullptr, 1, deviceTab("Meeting", "a.html", "conferenceAssistant"), 0));
        WebviewWidget *meeting = window.webviewAt(1);
        QVERIFY(loaded({meeting}));
        FloatBall ball;
        ball.startMeeting(1700000000, QStringLiteral("t"));
        QVERIFY(window.isVisible());
        ball.onMeetingText(QStringLiteral("hi"));
        const QString start = QStringLiteral("{\"content\":\"\",\"duration\":0,\"filePath\":\"\",\"id\":\"\","
                                             "\"status\":0,\"timestamp\":1700000000,\"title\":\"t\"}");
        QString text = start;
        text.replace(QStringLiteral("\"content\":\"\""), QStringLiteral("\"content\":\"hi\""))
            .replace(QStringLiteral("\"status\":0"), QStringLiteral("\"status\":1"));
        QTRY_COMPARE_WITH_TIMEOUT(
            calls(meeting),
            QStringLiteral("[[\"onVoiceCallback\",%1],[\"onVoiceCallback\",%2]]").arg(start, text), 30000);
        window.showMinimized();
        ball.scaleButton()->click();
        QVERIFY(!window.isMinimized());
        ball.stopMeeting();
    }

    // A meeting's sentences reach the meeting page and no log line: the recogniser's interim and
    // final results go through the chat node, the meeting helper and the float ball to the page,
    // then the meeting stops and is saved.
    void meetingSentencesStayOutOfTheLog()
    {
        FakeHttpServer api; // the meeting's save reaches no outside server
        AppConfig &config = Configurations::get()->appConfig;
        config.apiScheme = QStringLiteral("http");
        config.appServer = QStringLiteral("127.0.0.1:%1").arg(api.port());
        WebMainWindow window;
        QVERIFY(window.addWebTab(nullptr, 1, deviceTab("Meeting", "a.html", "conferenceAssistant"), 0));
        WebviewWidget *meeting = window.webviewAt(1);
        QVERIFY(loaded({meeting}));
        SpeechTestDevice device(QStringLiteral("dev-m"), true);
        device.setting.chat_enable = false;
        FakeWsServer asr;
        QList<QPointer<FakeAsrEngine>> engines;
        FunctionImpl::setAsrEngineMaker([&](const LanguageSetting *) -> IAsrEngine * {
            engines << new FakeAsrEngine(asr.url(QStringLiteral("/asr")));
            return engines.last();
        });
        const QString interim = QStringLiteral("董事会决定下季度");
        const QString sentence = QStringLiteral("董事会决定下季度裁员百分之二十");
        LogCapture log(QsLogging::TraceLevel);
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->createSpeakerFuncImpl();
        SpeakerFuncImpl *speaker = dispatcher->speakerFuncImpl();
        StepClock clock;
        speaker->setScheduler(clock.scheduler());
        dispatcher->invokeFunction(KA_Chat, KF_Start, QString());
        QTRY_VERIFY(!engines.isEmpty() && engines.first());
        engines.first()->OnTextMessageReceived(
            QStringLiteral("{\"recognizeText\": \"%1\", \"type\": 0}").arg(interim));
        engines.first()->OnTextMessageReceived(
            QStringLiteral("{\"recognizeText\": \"%1\", \"type\": 1}").arg(sentence));
        QTRY_VERIFY_WITH_TIMEOUT(calls(meeting).contains(sentence), 30000);
        dispatcher->invokeFunction(KA_Chat, KF_Stop, QString());
        while (clock.fire() >= 0) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!speaker->saveThread(), 20000);
        delete dispatcher;
        device.context->functionImpl = nullptr;
        FunctionImpl::setAsrEngineMaker({});
        config.apiScheme = Configurations::defaults().apiScheme;
        config.appServer = Configurations::defaults().appServer;
        QVERIFY(!log.linesWith(QStringLiteral("doingMeeting")).isEmpty());
        for (const QString &marker : {interim, QStringLiteral("裁员")}) {
            const QStringList leaked = log.linesWith(marker);
            QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
        }
    }

    void meetingArgument_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("argument");
        QTest::newRow("object") << "{\"a\": [1, \"x\"]}"
                                << "{\"a\":[1,\"x\"]}";
        QTest::newRow("string") << "\"a'b\""
                                << "\"a'b\"";
        QTest::newRow("number") << "12"
                                << "12";
        QTest::newRow("script") << "alert(1)"
                                << "";
        QTest::newRow("two values") << "1],[2"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void meetingArgument()
    {
        QFETCH(QString, text);
        QFETCH(QString, argument);
        QCOMPARE(WebMainWindow::meetingCallbackArgument(text), argument);
    }

    // The first report below 20 asks once; later ones only signal; 20 recovers.
    void lowBattery()
    {
        WebMainWindow window;
        QStringList boxes;
        QUIHelper::setMessageBoxHandler([&boxes](const QString &text, int) {
            boxes << text;
            return 0;
        });
        QSignalSpy warnings(&window, &IMainWindow::lowBatteryWarning);
        QSignalSpy recoveries(&window, &IMainWindow::lowBatteryRecovery);
        const auto status = [](int battery) {
            DeiveStatus s;
            s.battery = battery;
            return QVariant::fromValue(s);
        };
        window.deviceStatusChange(NT_DeviceStatus, status(-1), status(15));
        QCOMPARE(boxes, QStringList{QStringLiteral("鼠标电量低，请及时充电！")});
        QCOMPARE(warnings.size(), 1);
        window.deviceStatusChange(NT_DeviceStatus, status(15), status(12));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(warnings.size(), 2);
        window.deviceStatusChange(NT_DeviceStatus, status(12), status(20));
        QCOMPARE(recoveries.size(), 1);
        window.deviceStatusChange(NT_ProductModel, QVariant(1), QVariant(2));
        QCOMPARE(warnings.size() + recoveries.size(), 3);
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<int>("order"); // 2: not comparable
        QTest::newRow("1.2.10 over 1.2.9") << "1.2.10"
                                           << "1.2.9" << 1;
        QTest::newRow("1.10 over 1.9.1") << "1.10"
                                         << "1.9.1" << 1;
        QTest::newRow("1.9.1 over 1.10") << "1.9.1"
                                         << "1.10" << -1;
        QTest::newRow("equal, missing part") << "1.2"
                                             << "1.2.0" << 0;
        QTest::newRow("empty") << "1.2"
                               << "" << 2;
        QTest::newRow("letters") << "1.2a"
                                 << "1.2" << 2;
        QTest::newRow("signed") << "1.-2"
                                << "1.2" << 2;
        QTest::newRow("empty part") << "1..2"
                                    << "1.2" << 2;
    }
    void versionOrder()
    {
        QFETCH(QString, web);
        QFETCH(QString, installed);
        QFETCH(int, order);
        const std::optional<int> got = WebMainWindow::compareWebVersions(web, installed);
        QCOMPARE(got.value_or(2), order);
    }

    void webVersionCheck_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("web");
        QTest::addColumn<bool>("offered");
        QTest::newRow("1.2.10 over 1.2.9") << "1.2.9"
                                           << "1.2.10" << true;
        QTest::newRow("1.10 over 1.9.1") << "1.9.1"
                                         << "1.10" << true;
        QTest::newRow("1.9.1 over 1.10") << "1.10"
                                         << "1.9.1" << false;
        QTest::newRow("same") << "1.10"
                              << "1.10" << false;
    }
    void webVersionCheck()
    {
        QFETCH(QString, installed);
        QFETCH(QString, web);
        QFETCH(bool, offered);
        Configurations::get()->setCustomWebVersion(installed);
        Configurations::get()->setCleanCache(false);
        QuitRecordingWindow window;
        window.checkCustomVersion(web);
        auto *box = window.findChild<CustomMessageBox *>();
        QCOMPARE(box != nullptr, offered);
        if (!box)
            return;
        QCOMPARE(box->text(), QStringLiteral("产品功能已更新，点击确认后立即完成"));
        // Declining changes nothing; the next check offers again.
        box->cancelButton()->click();
        QCOMPARE(Configurations::get()->appConfig.customWebVersion, installed);
        QCOMPARE(window.quits, 0);
        QTRY_VERIFY(!window.findChild<CustomMessageBox *>());
        window.checkCustomVersion(web);
        box = window.findChild<CustomMessageBox *>();
        QVERIFY(box);
        box->okButton()->click();
        QCOMPARE(Configurations::get()->appConfig.customWebVersion, web);
        QCOMPARE(Configurations::get()->value(QStringLiteral("/UserSetting/CustomWebVersion")).toString(),
                 web);
        QCOMPARE(Configurations::get()->value(QStringLiteral("/Setting/bCleanCache")).toBool(), true);
        QCOMPARE(window.quits, 1);
        QVERIFY(window.isQuitting());
    }

    // An installed "0" takes the offer silently; an empty one is not a version.
    void firstWebVersionIsRecorded()
    {
        QCOMPARE(Configurations::defaults().customWebVersion, QStringLiteral("0"));
        Configurations::get()->setCustomWebVersion(QStringLiteral("0"));
        QuitRecordingWindow window;
        window.checkCustomVersion(QStringLiteral("1.4.2"));
        QVERIFY(!window.findChild<CustomMessageBox *>());
        QCOMPARE(Configurations::get()->value(QStringLiteral("/UserSetting/CustomWebVersion")).toString(),
                 QStringLiteral("1.4.2"));
        Configurations::get()->setCustomWebVersion(QString());
        LogCapture log;
        window.checkCustomVersion(QStringLiteral("1.4.3"));
        QVERIFY(!window.findChild<CustomMessageBox *>());
        QCOMPARE(log.linesWith(QStringLiteral("The data range is out of bounds")).size(), 1);
        QCOMPARE(window.quits, 0);
    }

    // Each tick asks every listener once for the device status.
    void batteryRefreshTick()
    {
        DeviceContext first;
        DeviceContext second;
        DeviceContext bare;
        auto *one = new ProbeDeviceListener(&first);
        auto *two = new ProbeDeviceListener(&second);
        first.listener = one;
        second.listener = two;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.insert(QStringLiteral("a"), &first);
            RunEnv::devices.insert(QStringLiteral("b"), &second);
            RunEnv::devices.insert(QStringLiteral("c"), &bare);
        }
        WebMainWindow window;
        QCOMPARE(window.batteryRefreshTimer()->interval(), 300000);
        QVERIFY(window.batteryRefreshTimer()->isActive());
        QVERIFY(QMetaObject::invokeMethod(window.batteryRefreshTimer(), "timeout", Qt::DirectConnection));
        QCOMPARE(one->refreshes, 1);
        QCOMPARE(two->refreshes, 1);
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.clear();
        }
    }

    void scaling_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<double>("pageZoom");
        QTest::newRow("2560x1600 at 150") << QRect(0, 0, 2560, 1600) << 150 << 14 << -0.5;
        QTest::newRow("2560x1600 at 100") << QRect(0, 0, 2560, 1600) << 100 << 16 << 0.5;
        QTest::newRow("3840x2160 at 100") << QRect(0, 0, 3840, 2160) << 100 << 26 << 3.0;
        QTest::newRow("3000x2000 at 400") << QRect(0, 0, 3000, 2000) << 400 << 19 << 1.0;
        QTest::newRow("1920x1040 at 100") << QRect(0, 0, 1920, 1040) << 100 << -1 << -0.1;
    }
    void scaling()
    {
        QFETCH(QRect, screen);
        QFETCH(int, percent);
        QFETCH(int, fontSize);
        QFETCH(double, pageZoom);
        WebMainWindow window;
        const QRect oldRect = RunEnv::screenRect;
        const int oldPercent = RunEnv::scalePercent;
        RunEnv::screenRect = screen;
        RunEnv::scalePercent = percent;
        QCOMPARE(int(ScreenScaler::findUISizeFactorValue(window.resolutions()).value.second), fontSize);
        QCOMPARE(window.findZoomValue(), pageZoom);
        RunEnv::screenRect = oldRect;
        RunEnv::scalePercent = oldPercent;
    }

    // A screen change rescales the top bar with the table's font size.
    void screenChangeSetsTheBarFont()
    {
        WebMainWindow window;
        const QRect oldRect = RunEnv::screenRect;
        const int oldPercent = RunEnv::scalePercent;
        RunEnv::screenRect = QRect(0, 0, 2560, 1600);
        RunEnv::scalePercent = 150;
        window.changeSceen(QGuiApplication::primaryScreen());
        QCOMPARE(window.leftPanel()->titleLabel()->font().pointSize(), 14);
        RunEnv::screenRect = oldRect;
        RunEnv::scalePercent = oldPercent;
    }

    void styleSheetsAndBar()
    {
        QCOMPARE(WebMainWindow::styleSheetFor(1.5, 1920), QStringLiteral(":/customization.css"));
        QCOMPARE(WebMainWindow::styleSheetFor(1.75, 1920), QStringLiteral(":/customization_zoom.css"));
        QCOMPARE(WebMainWindow::styleSheetFor(1.75, 3840), QStringLiteral(":/customization_large.css"));
        QCOMPARE(WebMainWindow::barHeightFor(60, 1.0, 1.25), 48);
        for (const char *sheet : {":/customization.css", ":/customization_zoom.css",
                                  ":/customization_large.css", ":/customize.css"})
            QVERIFY2(QFile::exists(QLatin1String(sheet)), sheet);

        // The window on this 1920 x 1040 screen at ratio 1.
        WebMainWindow window;
        QCOMPARE(window.uiScale(), 1.0);
        QCOMPARE(window.screenScaleFactor(), 1.0);
        QCOMPARE(window.barWidget()->height(), 60);
        QFile plain(QStringLiteral(":/customization.css"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QCOMPARE(qApp->styleSheet(), QString::fromUtf8(plain.readAll()));
    }

    void zoomLevelsAreSavedAndRestored()
    {
        QCOMPARE(WebMainWindow::zoomLevelsText({0.0, 1.2, -0.5}), QStringLiteral("0,1.2,-0.5"));
        QVERIFY(!WebMainWindow::storedZoomLevel(QStringLiteral("0.0,0.0"), 0, 2));
        QCOMPARE(WebMainWindow::storedZoomLevel(QStringLiteral("0,1.2"), 1, 2).value_or(0), 1.2);
        QVERIFY(!WebMainWindow::storedZoomLevel(QStringLiteral("1,x"), 1, 2));
        QVERIFY(!WebMainWindow::storedZoomLevel(QStringLiteral("1,2,3"), 0, 2));

        Configurations::get()->setZoomLevel(QStringLiteral("0.0,0.0"));
        WebMainWindow window;
        QVERIFY(window.addWebTab(nullptr, 1, deviceTab("A", "a.html"), 0));
        DeviceContext context;
        RunEnv::currentDevice = &context;
        window.zoom(2.0);
        QCOMPARE(window.cefViewAt(0)->zoomLevel(), -2.0);
        QCOMPARE(window.cefViewAt(1)->zoomLevel(), -2.0);
        // The pages ask for the save queued, by name.
        QTRY_COMPARE(Configurations::get()->value(QStringLiteral("BrowserSetting/ZoomLevel")).toString(),
                     QStringLiteral("-2,-2"));
        window.zoom(1.0);
        QCOMPARE(window.cefViewAt(1)->zoomLevel(), 0.0);
        QTRY_COMPARE(Configurations::get()->value(QStringLiteral("BrowserSetting/ZoomLevel")).toString(),
                     QStringLiteral("0,0"));
        RunEnv::currentDevice = nullptr;
        // Without a device nothing is stored.
        window.cefViewAt(0)->setZoom(1.0, true);
        QTest::qWait(50);
        QCOMPARE(Configurations::get()->value(QStringLiteral("BrowserSetting/ZoomLevel")).toString(),
                 QStringLiteral("0,0"));
    }

    // Ctrl and one notch away from the user zoom the current page in by exactly 0.1; without
    // Ctrl the wheel scrolls and the level stays.
    void ctrlWheelZooms()
    {
        WebMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        WebviewWidget *page = window.webviewAt(0);
        QVERIFY(loaded({page}));
        QTRY_VERIFY(page->focusProxy());
        const QPoint centre = page->mapToGlobal(page->rect().center());
        QVERIFY(XDisplayTools::xdotool(
            {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())}));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"),
                                        QStringLiteral("click"), QStringLiteral("4"), QStringLiteral("keyup"),
                                        QStringLiteral("ctrl")}));
        QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(page->zoomLevel(), 0.1), 10000);
        QTest::qWait(500);
        QVERIFY(qFuzzyCompare(page->zoomLevel(), 0.1));
        QVERIFY(qFuzzyCompare(page->zoomFactor(), std::pow(1.2, 0.1)));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("click"), QStringLiteral("5")}));
        QTest::qWait(500);
        QVERIFY(qFuzzyCompare(page->zoomLevel(), 0.1));
        QVERIFY(qFuzzyCompare(page->zoomFactor(), std::pow(1.2, 0.1)));
    }

    void tabNameKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("ending") << "Translate_H5"
                                << "Translate";
        QTest::newRow("only the ending") << "_H5"
                                         << "_H5";
        QTest::newRow("inside") << "a_H5b"
                                << "a_H5b";
        QTest::newRow("lower case") << "Translate_h5"
                                    << "Translate_h5";
        QTest::newRow("plain") << "Chat"
                               << "Chat";
    }
    void tabNameKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(WebMainWindow::tabNameKey(name), key);
    }

    // Every page gets the language; only the device tab reloads; the menu window is retitled.
    void languageChange()
    {
        WebMainWindow window;
        QVERIFY(window.addWebTab(nullptr, 1, deviceTab("Translate_H5", "a.html"), 0));
        WebviewWidget *device = window.webviewAt(0);
        WebviewWidget *other = window.webviewAt(1);
        QVERIFY(loaded({device, other}));
        window.onOpenSetting();
        WebWindow *menu = window.menuWebWindow();
        QVERIFY(menu);
        menu->setTitle(QStringLiteral("x"));
        Configurations::get()->setLanguage(QStringLiteral("en"));
        QVERIFY(loaded({menu->webView()}));
        // The web window hands its page the language once after loading.
        const QString once = QStringLiteral("[[\"setLang\",\"en\"]]");
        QTRY_COMPARE_WITH_TIMEOUT(calls(menu->webView()), once, 30000);
        QSignalSpy deviceLoads(device, &QWebEngineView::loadFinished);
        QSignalSpy otherLoads(other, &QWebEngineView::loadFinished);

        window.onLangChanged();
        QCOMPARE(window.webTabWidget()->zTabBar()->tabText(1), QStringLiteral("Translate"));
        QCOMPARE(menu->windowTitle(), QStringLiteral("软件设置"));
        QTRY_COMPARE_WITH_TIMEOUT(calls(other), once, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(calls(menu->webView()),
                                  QStringLiteral("[[\"setLang\",\"en\"],[\"setLang\",\"en\"]]"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(deviceLoads.size(), 1, 30000);
        QCOMPARE(otherLoads.size(), 0);
        Configurations::get()->setLanguage(QString());
    }

    void mouseKeyStatusText()
    {
        BaseSetting setting;
        DeviceContext context;
        context.setting = &setting;
        QCOMPARE(WebMainWindow::mouseKeyStatusText(29, &context), QStringLiteral("语音搜索"));
        QCOMPARE(WebMainWindow::mouseKeyStatusText(7, &context), QString());
        const SpeechCatalogue catalogue = installSpeechCatalogue();
        setting.asr_languageAndAccent = catalogue.xfChinese;
        setting.translation_toLanguage = catalogue.translationEnglish;
        QVERIFY(!catalogue.xfChineseName.isEmpty());
        QCOMPARE(WebMainWindow::mouseKeyStatusText(31, &context),
                 catalogue.xfChineseName + QStringLiteral("转") + catalogue.translationEnglishName);
        QCOMPARE(WebMainWindow::mouseKeyStatusText(30, &context), catalogue.xfChineseName);
        setting.asr_languageAndAccent = QStringLiteral("zz");
        QCOMPARE(WebMainWindow::mouseKeyStatusText(31, &context), QString());
        context.setting = nullptr;
    }

    // Without the edition's language file every entry is gone: a stored code is emptied, the
    // page reloads its language lists and the area timer follows the user area.
    void areaLanguage()
    {
        Configurations::get()->appConfig.refreshAreaLanguage = 60;
        Configurations::get()->appConfig.userArea = 0;
        WebMainWindow window;
        WebviewWidget *device = window.webviewAt(0);
        QVERIFY(loaded({device}));
        BaseSetting setting;
        setting.asr_languageAndAccent = QStringLiteral("zz");
        DeviceContext context;
        context.setting = &setting;
        RunEnv::currentDevice = &context;
        RunEnv::deviceWebView = device;
        const QString edition = RunEnv::edition;
        RunEnv::edition = QStringLiteral("no-such-edition");
        window.updateAreaLanguage();
        QCOMPARE(setting.asr_languageAndAccent, QString());
        QVERIFY(window.areaRefreshTimer()->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(calls(device), QStringLiteral("[[\"updateAsrLang\"]]"), 30000);
        Configurations::get()->appConfig.userArea = 2;
        window.updateAreaLanguage();
        QVERIFY(!window.areaRefreshTimer()->isActive());

        // "AUTO" becomes the first recognition language of the edition's file.
        const SpeechCatalogue catalogue = installSpeechCatalogue();
        const QString path = Languages::languageSettingPath(QStringLiteral("statusedition"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"([{"type":"ASR","language":"中文简体,XF普通话","area":"xftest,XF_ASR",)"
                   R"("area1":"xftest,XF_ASR"}])");
        file.close();
        RunEnv::edition = QStringLiteral("statusedition");
        setting.asr_languageAndAccent = QStringLiteral("AUTO");
        window.updateAreaLanguage();
        QCOMPARE(setting.asr_languageAndAccent, catalogue.xfChinese);
        Configurations::get()->appConfig.refreshAreaLanguage = Configurations::defaults().refreshAreaLanguage;
        Configurations::get()->appConfig.userArea = 0;
        RunEnv::edition = edition;
        RunEnv::currentDevice = nullptr;
        RunEnv::deviceWebView = nullptr;
        context.setting = nullptr;
    }
};

int main(int argc, char *argv[])
{
    XServer server(QStringLiteral("Xvfb"),
                   {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1040x24"),
                    QStringLiteral("+extension"), QStringLiteral("RANDR"), QStringLiteral("+extension"),
                    QStringLiteral("RECORD"), QStringLiteral("+extension"), QStringLiteral("XTEST")});
    if (!server.isRunning()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qunsetenv("QT_QPA_PLATFORM");
    KelvarinTest::isolateUserFolders();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestMainWindowStatus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_main_window_status_webengine_x11.moc"
