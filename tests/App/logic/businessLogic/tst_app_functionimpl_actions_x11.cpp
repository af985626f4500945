// The device actions of the dispatcher: M key, keys and tools at real recorders (X RECORD,
// stand-in programs, the desktop's URL handler), web pages, main-window page calls, the
// key-status badge, the overlay and the select-to-translate toggle.
#include "FakeHttpServer.h"
#include "FakeMainWindow.h"
#include "FakeOcrServices.h"
#include "FakeWordCapture.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "SpeechCatalogue.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XKeyRecorder.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "config/KeyboardSetting.h"
#include "config/MouseSetting.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/IWebPageHost.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/Magnifier.h"
#include "form/floating/MouseKeyStatusWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/GetWordLib.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "qui/screenshot/ScreenShotScreen.h"
#include "systems/WindowsVersion.h"
#include "util/AppHelper.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>
#include <tuple>

using namespace KelvarinTest;

namespace {

constexpr int kLeftShift = 0xA0;
constexpr int kLeftCtrl = 0xA2;
constexpr int kLeftAlt = 0xA4;
constexpr int kLeftWindows = 0x5B;

// The device tab as the web pages report it.
class DeviceTabHost : public IWebPageHost
{
public:
    QString currentViewMark() const override { return QString(); }
    bool focusCurrentView() override { return false; }
    bool sendCustomJsText(KeyAction *) override { return false; }
    bool webjs_setString(const QString &) override { return false; }
    void webjs_submit1() override {}
    QRect lastAvailableGeometry() const override { return QRect(); }
    QString deviceTabAddress() const override { return address; }
    QString address;
};

using Setup = std::function<void(MouseSetting &)>;
// What a request is expected to leave: key records, the started program's arguments, URLs.
struct Expect
{
    QStringList keys;
    QString program;
    QStringList arguments;
    QStringList urls;
};

Expect keysSent(const QStringList &records)
{
    Expect e;
    e.keys = records;
    return e;
}

Expect programRun(const QString &program, const QStringList &arguments = {})
{
    Expect e;
    e.program = program;
    e.arguments = arguments;
    return e;
}

Expect urlOpened(const QString &url)
{
    Expect e;
    e.urls = QStringList{url};
    return e;
}

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Expect)

class TestFunctionImplActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<XKeyRecorder> keys;
    std::unique_ptr<ProgramRecorder> programs;
    std::unique_ptr<UrlRecorder> urls;
    std::unique_ptr<FakeMainWindow> window;
    std::unique_ptr<DeviceContext> device;
    MouseSetting *mouse = nullptr;
    FunctionImpl *function = nullptr;
    QTemporaryDir scratch;
    FakeHttpServer ocr;
    QString ocrLanguage;

    void request(int type, int flags, const QString &msg = QString())
    {
        function->invokeFunction(KelvarinActionType(type), KelvarinFunctionFlags(flags), msg);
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
        keys = std::make_unique<XKeyRecorder>();
        QVERIFY(keys->start());
        programs = std::make_unique<ProgramRecorder>();
        QVERIFY(programs->isValid());
        urls = std::make_unique<UrlRecorder>();
        window = std::make_unique<FakeMainWindow>();
        QVERIFY(ocr.isListening());
        const FakeOcr::Catalogue ocrLanguages = FakeOcr::installServices(ocr);
        ocrLanguage = ocrLanguages.baidu;
        QVERIFY(QDir().mkpath(DeviceConfigHelper::getInstance()->folder()));
        AppHelper::getInstance()->setMainWindowObject(window.get());
    }

    void cleanupTestCase()
    {
        AppHelper::getInstance()->setMainWindowObject(nullptr);
        IWebPageHost::install(nullptr);
        window.reset();
        urls.reset();
        programs.reset();
        keys.reset();
    }

    void init()
    {
        device = std::make_unique<DeviceContext>();
        device->deviceType = 1;
        mouse = new MouseSetting;
        mouse->key = QStringLiteral("actions-mouse");
        device->setting = mouse;
        function = new FunctionImpl(nullptr, device.get()); // owned by the context
        keys->clear();
        programs->clear();
        urls->urls.clear();
        window->calls.clear();
        window->keyStatuses.clear();
        window->openEverythingCount = 0;
    }

    void cleanup()
    {
        device.reset();
        delete mouse;
        mouse = nullptr;
        IWebPageHost::install(nullptr);
        GetwordTranslateImpl::getInstance()->stop();
        FreeGetWordLib();
        FakeWordCapture::uninstall();
    }

    void mKey_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("functions");
        QTest::addColumn<int>("mKeyFunction");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("saved");
        QTest::newRow("index past the list")
            << 1 << 2 << "7,8" << -1 << 1 << "" << 1 << "M设置无效!" << false;
        QTest::newRow("index into the list")
            << 1 << 2 << "7,8,16" << -1 << 1 << "" << 0 << "M键切换至: 语音搜索 " << true;
        QTest::newRow("function on a pointer")
            << 0 << -1 << "" << 1 << 1 << "" << 0 << "M键切换至: 放大镜 " << true;
        QTest::newRow("function on a mouse")
            << 1 << -1 << "" << 1 << 1 << "" << 0 << "M键切换至: 录音 " << true;
        QTest::newRow("message alone") << 1 << -1 << "" << 1 << 0x10000 << "hello" << 1 << "hello" << false;
    }
    void mKey()
    {
        QFETCH(int, deviceType);
        QFETCH(int, index);
        QFETCH(QString, functions);
        QFETCH(int, mKeyFunction);
        QFETCH(int, flags);
        QFETCH(QString, message);
        QFETCH(int, level);
        QFETCH(QString, tip);
        QFETCH(bool, saved);
        device->deviceType = deviceType;
        mouse->mKey_functionIndex = index;
        mouse->mKey_functions = functions;
        mouse->mKey_function = mKeyFunction;
        const QString file =
            DeviceConfigHelper::getInstance()->folder() + DeviceConfigHelper::fileNameFor(mouse->key);
        QFile::remove(file);
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        request(KA_MKey, flags, message);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(0).toInt(), level);
        QCOMPARE(tips.at(0).at(1).toString(), tip);
        QCOMPARE(tips.at(0).at(2).toInt(), 2000);
        QCOMPARE(QFileInfo::exists(file), saved);
        // Statistics follow a valid start only.
        QCOMPARE(function->startTimes().contains(KA_MKey), saved);
    }

    void keysAndTools_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Expect>("expect");
        const Setup none = [](MouseSetting &) {};
        QTest::newRow("11 Enter") << int(KA_Key_Enter) << none
                                  << keysSent({XKeyRecorder::record(true, 0x0D),
                                               XKeyRecorder::record(false, 0x0D)});
        QTest::newRow("12 Backspace")
            << int(KA_Key_Back) << none
            << keysSent({XKeyRecorder::record(true, 0x08), XKeyRecorder::record(false, 0x08)});
        QTest::newRow("15 Control+Shift+A")
            << int(KA_ShortCut) << Setup([](MouseSetting &s) {
                   s.mKey_shortcut_modifiers = int(Qt::ControlModifier | Qt::ShiftModifier);
                   s.mKey_shortcut_key = Qt::Key_A;
               })
            << keysSent({XKeyRecorder::record(true, kLeftCtrl), XKeyRecorder::record(true, kLeftShift),
                         XKeyRecorder::record(true, 0x41), XKeyRecorder::record(false, kLeftCtrl),
                         XKeyRecorder::record(false, kLeftShift), XKeyRecorder::record(false, 0x41)});
        QTest::newRow("14 desktop") << int(KA_Key_BackToHome) << none
                                    << keysSent({XKeyRecorder::record(true, kLeftWindows),
                                                 XKeyRecorder::record(true, 0x44),
                                                 XKeyRecorder::record(false, 0x44),
                                                 XKeyRecorder::record(false, kLeftWindows)});
        QTest::newRow("18 switch window")
            << int(KA_Key_SwitchApp) << none
            << keysSent({XKeyRecorder::record(true, kLeftAlt), XKeyRecorder::record(true, 0x09),
                         XKeyRecorder::record(false, kLeftAlt), XKeyRecorder::record(false, 0x09)});
        QTest::newRow("24 lock screen")
            << int(KA_LockScreen) << none << programRun(QStringLiteral("loginctl"), {"lock-session"});
        QTest::newRow("25 close window")
            << int(KA_CloseWindow) << none
            << keysSent({XKeyRecorder::record(true, kLeftAlt), XKeyRecorder::record(true, 0x73),
                         XKeyRecorder::record(false, kLeftAlt), XKeyRecorder::record(false, 0x73)});
        QTest::newRow("26 this PC") << int(KA_OpenMyComputer) << none
                                    << urlOpened(QUrl::fromLocalFile(QDir::homePath()).toString());
        QTest::newRow("27 calculator")
            << int(KA_OpenCalculator) << none << programRun(QStringLiteral("gnome-calculator"));
        QTest::newRow("28 task manager")
            << int(KA_OpenTaskManager) << none << programRun(QStringLiteral("gnome-system-monitor"));
        QTest::newRow("29 control panel")
            << int(KA_OpenControlPanel) << none << programRun(QStringLiteral("gnome-control-center"));
        QTest::newRow("30 programs and features")
            << int(KA_OpenProgramsAndFeatures) << none << programRun(QStringLiteral("gnome-software"));
        QTest::newRow("31 command prompt")
            << int(KA_OpenCommandPrompt) << none << programRun(QStringLiteral("x-terminal-emulator"));
        QTest::newRow("34 notepad") << int(KA_OpenNotepad) << none << programRun(QStringLiteral("gedit"));
        QTest::newRow("17 search engine") << int(KA_Search_Baidu) << Setup([](MouseSetting &s) {
            s.mKey_searchEngine = QStringLiteral("example.test");
        }) << urlOpened(QStringLiteral("http://example.test"));
        QTest::newRow("33 empty file location") << int(KA_OpenFile) << none << Expect();
    }
    // Each acts once, on the release only.
    void keysAndTools()
    {
        QFETCH(int, type);
        QFETCH(Setup, setup);
        QFETCH(Expect, expect);
        setup(*mouse);
        if (!expect.program.isEmpty())
            programs->addProgram(expect.program);
        request(type, KF_Start);
        request(type, KF_Stop);
        if (!expect.keys.isEmpty())
            QVERIFY(keys->waitFor(expect.keys.size()));
        if (!expect.program.isEmpty())
            QTRY_VERIFY(programs->hasRun(expect.program));
        QTRY_COMPARE(urls->urls.size(), expect.urls.size());
        // Anything more would have arrived with a further round trip.
        QCOMPARE(keys->records(), expect.keys);
        QStringList opened;
        for (const QUrl &url : urls->urls)
            opened << url.toString();
        QCOMPARE(opened, expect.urls);
        if (!expect.program.isEmpty())
            QCOMPARE(programs->arguments(expect.program).mid(1), expect.arguments);
    }

    // The program path goes to no shell: a name with quote, semicolon and $(...) runs as it is.
    void programPathRunsExactly()
    {
        QVERIFY(scratch.isValid());
        QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("a b")));
        const QString path = scratch.path() + QStringLiteral("/a b/it's; $(touch x).sh");
        QVERIFY(programs->addProgramAt(path));
        mouse->programLocation = path;
        request(KA_OpenProgram, KF_Start);
        QVERIFY(!programs->hasRun(path));
        request(KA_OpenProgram, KF_Stop);
        QTRY_VERIFY(programs->hasRun(path));
        QCOMPARE(programs->arguments(path).first(), path);
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("x"))));
        QVERIFY(!QFileInfo::exists(scratch.path() + QStringLiteral("/a b/x")));
    }

    void notepadMissingLogs()
    {
        ProgramRecorder empty;
        empty.hideOtherPrograms();
        LogCapture log;
        request(KA_OpenNotepad, KF_Stop);
        empty.restorePath();
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("程序启动记事本失败 ")).size(), 1);
    }

    void deviceUrl_data()
    {
        QTest::addColumn<bool>("hasTab");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("device page") << true << "http://local.test/./device/index.html"
                                     << QStringList{QStringLiteral("https://maker.test/m")};
        QTest::newRow("other page") << true << "http://local.test/home"
                                    << QStringList{QStringLiteral("http://search.test")};
        QTest::newRow("no device tab") << false << "" << QStringList();
    }
    void deviceUrl()
    {
        QFETCH(bool, hasTab);
        QFETCH(QString, address);
        QFETCH(QStringList, opened);
        DeviceTabHost host;
        host.address = hasTab ? address : QString();
        IWebPageHost::install(&host);
        mouse->mKey_url = QStringLiteral("https://maker.test/m");
        mouse->mKey_searchEngine = QStringLiteral("search.test");
        LogCapture log;
        request(KA_OpenUrl, KF_Start);
        request(KA_OpenUrl, KF_Stop);
        IWebPageHost::install(nullptr);
        QTRY_COMPARE(urls->urls.size(), opened.size());
        QStringList texts;
        for (const QUrl &url : urls->urls)
            texts << url.toString();
        QCOMPARE(texts, opened);
        QCOMPARE(log.linesWith(QStringLiteral("no device tab")).size(), hasTab ? 0 : 1);
    }

    // 37 and 38 on press and release, 21 on release only, all queued.
    void pageCalls()
    {
        auto *keyboard = new KeyboardSetting;
        keyboard->keyboard_url = QStringLiteral("kb.test");
        device->setting = keyboard;
        request(KA_KeyboardPageNavigation, KF_Start);
        request(KA_KeyboardPageNavigation, KF_Stop);
        device->setting = mouse;
        delete keyboard;
        mouse->navPageUrl = QStringLiteral("nav.test");
        request(KA_MousePageFind, KF_Start);
        request(KA_MousePageFind, KF_Stop);
        request(KA_OpenAiPage, KF_Start);
        request(KA_OpenAiPage, KF_Stop);
        QVERIFY(window->calls.isEmpty());
        QTRY_COMPARE(window->calls,
                     (QStringList{"pageNavigation kb.test", "pageNavigation kb.test", "pageFind nav.test",
                                  "pageFind nav.test", "changeToAiView"}));
    }

    void openEverything()
    {
        LogCapture log;
        request(KA_OpenEverything, KF_Start);
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("KA_OpenEverything")).size(), 1);
        QCOMPARE(window->openEverythingCount, 0);
        request(KA_OpenEverything, KF_Stop);
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("KA_OpenEverything")).size(), 4);
        QCOMPARE(window->openEverythingCount, 1);
    }

    void badge_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const SpeechCatalogue catalogue = installSpeechCatalogue();
        QTest::newRow("1d") << "1d" << 0 << "语音搜索";
        QTest::newRow("1e") << "1e" << 1 << catalogue.xfChineseName;
        QTest::newRow("1f") << "1f" << 2 << catalogue.xfChineseName + "转" + catalogue.translationEnglishName;
        QTest::newRow("30: no new status") << "30" << -1 << "";
    }
    void badge()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const SpeechCatalogue catalogue = installSpeechCatalogue();
        mouse->asr_languageAndAccent = catalogue.xfChinese;
        mouse->translation_toLanguage = catalogue.translationEnglish;
        request(KA_ShowMouseKeyInfo, KF_Start, code);
        QVERIFY(!function->mouseKeyStatusWidget());
        request(KA_ShowMouseKeyInfo, KF_Stop, code);
        MouseKeyStatusWidget *badge = function->mouseKeyStatusWidget();
        QVERIFY(badge && badge->isVisible());
        QCOMPARE(badge->kind(), kind);
        QCOMPARE(badge->text(), text);
        QCOMPARE(window->keyStatuses, QList<int>{code.toInt(nullptr, 16)});
        QCOMPARE(function->statusHideTimer()->interval(), 2000);
        QVERIFY(function->statusHideTimer()->isActive());
        QMetaObject::invokeMethod(function->statusHideTimer(), "timeout");
    }

    // The overlay's functions and gears on a pointer's settings; a stop hides, and so does closing
    // all functions.
    void overlay()
    {
        PointerSetting pointer;
        device->setting = &pointer;
        const auto restore = qScopeGuard([this] { device->setting = mouse; });
        request(KA_Volume, KF_LevelUp);
        FullScreenWidget *overlay = function->fullScreenWidget();
        QVERIFY(overlay);
        QCOMPARE(overlay->currentFunction(), int(FullScreenWidget::None));
        QCOMPARE(pointer.mKey_cursorRadius, 25);
        const auto gearOf = [&pointer](int type) {
            return type == KA_DigitalLight ? QString::number(pointer.mKey_cursorRadius)
                   : type == KA_Magnifier  ? pointer.mKey_magnifierSize
                                           : QString::number(pointer.mKey_spotLightRadius);
        };
        // Cursor and spotlight start at their lowest gear, the magnifier at its highest.
        const QList<std::tuple<int, int, QString>> table{
            {KA_DigitalLight, 2, "50"}, {KA_Magnifier, 1, "600*400"}, {KA_Spotlight, 0, "200"}};
        for (const auto &row : table) {
            const int type = std::get<0>(row);
            request(type, KF_Start);
            QCOMPARE(overlay->currentFunction(), std::get<1>(row));
            QVERIFY(overlay->isVisible());
            // The spotlight covers its screen without being a full-screen window, which would
            // take the keyboard focus.
            QVERIFY(!overlay->isFullScreen());
            if (type == KA_Spotlight)
                QCOMPARE(overlay->geometry(), QGuiApplication::screenAt(QCursor::pos())->geometry());
            QVERIFY(overlay->refreshTimer()->isActive());
            request(KA_Volume, KF_LevelUp);
            QCOMPARE(gearOf(type), std::get<2>(row));
            request(type, KF_Stop);
            QCOMPARE(overlay->currentFunction(), int(FullScreenWidget::None));
            QVERIFY(!overlay->isVisible());
            QVERIFY(!overlay->refreshTimer()->isActive());
        }
        QCOMPARE(function->fullScreenWidget(), overlay);

        request(KA_Spotlight, KF_Start);
        QVERIFY(overlay->isVisible());
        function->closeAllFunctions();
        QCOMPARE(overlay->currentFunction(), int(FullScreenWidget::None));
        QVERIFY(!overlay->isVisible());
        QVERIFY(!overlay->lens()->isVisible());
    }

    // Below Windows 10 the selection screen opens in place of the capture plug-in; it hides a
    // minimised main window and asks both OCR services for its picture.
    void screenShotSelectionScreen()
    {
        WindowsVersion::overrideBelowWindows10(1);
        const auto restore = qScopeGuard([] { WindowsVersion::overrideBelowWindows10(-1); });
        mouse->snapshot_ocrLanguage = ocrLanguage;
        ocr.reset();
        ocr.setHandler([](const FakeHttpRequest &request) {
            switch (FakeOcr::serviceOf(request)) {
            case FakeOcr::Service::BaiduToken:
                return FakeOcr::baiduToken("token-1");
            case FakeOcr::Service::Baidu:
                return FakeOcr::baiduWords({QStringLiteral("b1"), QStringLiteral("b2")});
            case FakeOcr::Service::Azure:
                return FakeOcr::azureRegions({{{QStringLiteral("a1")}}});
            default:
                return FakeHttpReply::text("not found", 404);
            }
        });
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        request(KA_SnapshotTranslation, KF_Start);
        QVERIFY(!function->screenShotScreen());
        request(KA_SnapshotTranslation, KF_Stop);
        QPointer<ScreenShotScreen> screen = function->screenShotScreen();
        QVERIFY(screen);
        QCOMPARE(screen->context(), device.get());
        QVERIFY(screen->isFullScreen());
        QVERIFY(screen->restoreMinimizedMainWindow);
        QVERIFY(!window->isVisible());
        QPixmap picture(60, 30);
        picture.fill(Qt::darkBlue);
        emit screen->catchSreenShot(ScreenShotScreen::Translate, &picture);
        const auto asked = [this] {
            QStringList services;
            for (const FakeHttpRequest &sent : ocr.requests()) {
                const FakeOcr::Service service = FakeOcr::serviceOf(sent);
                if (service == FakeOcr::Service::Baidu)
                    services << QStringLiteral("baidu");
                else if (service == FakeOcr::Service::Azure)
                    services << QStringLiteral("azure");
            }
            services.sort();
            return services;
        };
        QTRY_COMPARE_WITH_TIMEOUT(asked(), (QStringList{QStringLiteral("azure"), QStringLiteral("baidu")}),
                                  20000);
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
        // The next request replaces the screen.
        request(KA_SnapshotTranslation, KF_Stop);
        QVERIFY(!screen);
        QVERIFY(function->screenShotScreen());
        delete function->screenShotScreen();
        window->hide();
    }

    void getWordToggle_data()
    {
        QTest::addColumn<bool>("layer");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("tip");
        QTest::newRow("started") << true << true << "开启划词翻译";
        QTest::newRow("did not start") << false << false << "关闭划词翻译";
    }
    void getWordToggle()
    {
        QFETCH(bool, layer);
        QFETCH(bool, stored);
        QFETCH(QString, tip);
        if (layer)
            FakeWordCapture::install();
        else
            FakeWordCapture::installMissing();
        mouse->getword_enable = false;
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        request(KA_GetWordSwitch, KF_Start);
        QVERIFY(tips.isEmpty());
        request(KA_GetWordSwitch, KF_Stop);
        QCOMPARE(GetwordTranslateImpl::getInstance()->isRunning(), stored);
        QCOMPARE(mouse->getword_enable, stored);
        QCOMPARE(device->currentAction.load(), KA_GetWordTranslation);
        QVERIFY(!tips.isEmpty());
        QCOMPARE(tips.last().at(0).toInt(), 0);
        QCOMPARE(tips.last().at(1).toString(), tip);
        QTRY_COMPARE(window->calls,
                     QStringList{QStringLiteral("getWordSwitch ") + (stored ? "true" : "false")});
    }
};

KELVARIN_TEST_MAIN(TestFunctionImplActions)
#include "tst_app_functionimpl_actions_x11.moc"
