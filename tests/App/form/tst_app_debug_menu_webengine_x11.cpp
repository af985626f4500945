// Developer mode and the debug menu of the main window: levels, texts, the tools each entry
// opens, the audio-file test on a test clock and the proxy test through the proxy-test probe.
#include "LogCapture.h"
#include "ProxyTestInterface.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/WebMainWindow.h"
#include "form/dialog/PakageHelperDialog.h"
#include "form/dialog/TesterDialog.h"
#include "form/dialog/TesterEncryptDialog.h"
#include "form/dialog/TesterGoogleASRDialog.h"
#include "form/dialog/TesterSentryDialog.h"
#include "form/dialog/TesterSpeedDialog.h"
#include "form/dialog/TesterWebServDialog.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/tester/PasteTester.h"
#include "form/tester/UsbOtaDialog.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewPool.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QWebEnginePage>

#include <memory>

using namespace KelvarinTest;

namespace {

const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

struct Step
{
    QString name;
    int delayMs;
    std::function<void()> run;
};

// The window with its delayed steps kept for the test to run.
class TestWindow : public WebMainWindow
{
    Q_OBJECT
public:
    TestWindow()
    {
        setTabScheduler([](int, std::function<void()>) {});
        setDelayedStepScheduler([this](const QString &name, int delayMs, std::function<void()> step) {
            steps.append({name, delayMs, std::move(step)});
        });
    }
    QVector<QuitStep> quitSteps() override { return {}; }
    QList<Step> steps;
};

// A dispatcher that records the requests it is handed.
class RecordingFunctionImpl : public FunctionImpl
{
    Q_OBJECT
public:
    using FunctionImpl::FunctionImpl;
    void invokeFunction(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &msg) override
    {
        calls << QStringLiteral("(%1, %2, \"%3\")").arg(int(type)).arg(int(flags)).arg(msg);
    }
    QStringList calls;
};

QString storedLevel()
{
    return Configurations::get()->value(QStringLiteral("/Debug/EnableDebugUI")).toString();
}

// The indexed entries; the server panel's action has no index.
QList<int> entryData(QToolButton *button)
{
    QList<int> data;
    for (QAction *action : button->actions()) {
        if (action->data().isValid())
            data << action->data().toInt();
    }
    return data;
}

QAction *serverPanelEntry(QToolButton *button)
{
    for (QAction *action : button->actions()) {
        if (action->text() == QStringLiteral("打开服务器面板"))
            return action;
    }
    return nullptr;
}

QAction *entry(TestWindow &window, int index)
{
    for (QAction *action : window.rightPanel()->tbnDebug()->actions()) {
        if (action->data().toInt() == index)
            return action;
    }
    return nullptr;
}

template <typename T> int windowsOf()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<T *>(widget) && widget->isVisible() ? 1 : 0;
    return count;
}

} // namespace

class TestDebugMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserContext> m_browser;
    QStringList m_boxes;
    QString probeTarget() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/Proxvel.so");
    }

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        const QString data = AppHelper::GetAppDataPath();
        const QString pages = data + QStringLiteral("/assets/html");
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/common")));
        QFile page(pages + QStringLiteral("/common/index.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>common</body></html>");
        page.close();
        BrowserSettings settings;
        settings.dataFolder = data;
        BrowserConfig config = BrowserConfig::build(settings);
        m_browser = std::make_unique<BrowserContext>(config);
        m_browser->addLocalFolderResource(pages, localPagesUrl());
        QUIHelper::setMessageBoxHandler([this](const QString &text, int type) {
            m_boxes << QStringLiteral("%1:%2").arg(type).arg(text);
            return 0;
        });
        // A probe left by an earlier run would hide the missing plug-in.
        QFile::remove(probeTarget());
    }

    void cleanup()
    {
        Configurations::get()->setEnableDebugUI(QString());
        Configurations::get()->appConfig.language = QStringLiteral("zh_CN");
        m_boxes.clear();
        WebWindow::deleteAll();
    }

    void cleanupTestCase()
    {
        QFile::remove(probeTarget());
        WebMainWindow::releaseWebViews();
        m_browser.reset();
    }

    void menuOfTheStoredLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<QString>("firstText");
        QList<int> all;
        for (int i = 0; i < 15; ++i)
            all << i;
        const QList<int> restricted{0, 1, 11, 14};
        QTest::newRow("vexomode, English") << "vexomode"
                                           << "en" << all << "Chrome Dev Tool (Built-in Browser)";
        QTest::newRow("MODE, Chinese") << "MODE"
                                       << "zh_CN" << all << "内置浏览器开发工具(Chrome Dev Tool)";
        QTest::newRow("inside a word, ZH") << "xModex"
                                           << "ZH" << all << "内置浏览器开发工具(Chrome Dev Tool)";
        QTest::newRow("test") << "test"
                              << "en" << restricted << "Chrome Dev Tool (Built-in Browser)";
        QTest::newRow("other text") << "on"
                                    << "ja" << restricted << "Chrome Dev Tool (Built-in Browser)";
        QTest::newRow("off") << ""
                             << "en" << QList<int>() << "";
    }
    void menuOfTheStoredLevel()
    {
        QFETCH(QString, level);
        QFETCH(QString, language);
        QFETCH(QList<int>, entries);
        QFETCH(QString, firstText);
        Configurations::get()->setEnableDebugUI(level);
        Configurations::get()->appConfig.language = language;
        // The constructor builds the menu of the stored level.
        TestWindow window;
        QToolButton *button = window.rightPanel()->tbnDebug();
        QCOMPARE(entryData(button), entries);
        if (!entries.isEmpty())
            QCOMPARE(button->actions().first()->text(), firstText);
        QCOMPARE(button->isHidden(), level.isEmpty());
        QCOMPARE(WebMainWindow::debugMenuText(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
    }

    void logoEntersDeveloperMode()
    {
        TestWindow window;
        QToolButton *button = window.rightPanel()->tbnDebug();
        QVERIFY(button->isHidden());
        emit window.leftPanel()->debugMode(2);
        QCOMPARE(storedLevel(), QStringLiteral("test"));
        QCOMPARE(entryData(button), QList<int>({0, 1, 11, 14}));
        QVERIFY(!button->isHidden());
        emit window.leftPanel()->debugMode(1);
        QCOMPARE(storedLevel(), QStringLiteral("vexomode"));
        QCOMPARE(entryData(button).size(), 15);

        // The last entry leaves developer mode, with every developer override.
        Configurations::get()->setValue(QStringLiteral("/Setting/AppServer"),
                                        QStringLiteral("dev.example.test"));
        Configurations::get()->setValue(QStringLiteral("/Debug/MockModel"), 1021);
        Configurations::get()->setValue(QStringLiteral("/Debug/AiVersion"), QStringLiteral("pre"));
        Configurations::get()->setValue(QStringLiteral("/Debug/UserArea"), 2);
        entry(window, 14)->trigger();
        QCOMPARE(storedLevel(), QString());
        const Configurations *settings = Configurations::get();
        QCOMPARE(settings->value(QStringLiteral("/Setting/AppServer")).toString(), QString());
        QCOMPARE(settings->value(QStringLiteral("/Debug/MockModel")).toInt(), -1);
        QCOMPARE(settings->value(QStringLiteral("/Debug/AiVersion")).toString(), QString());
        QCOMPARE(settings->value(QStringLiteral("/Debug/UserArea")).toInt(), 0);
    }

    void entriesOpenTheirTools()
    {
        Configurations::get()->setEnableDebugUI(QStringLiteral("vexomode"));
        auto window = std::make_unique<TestWindow>();
        const int before = windowsOf<TesterDialog>() + windowsOf<TesterWebServDialog>() +
                           windowsOf<TesterSentryDialog>() + windowsOf<TesterEncryptDialog>() +
                           windowsOf<UsbOtaDialog>() + windowsOf<TesterSpeedDialog>() +
                           windowsOf<TesterGoogleASRDialog>() + windowsOf<PakageHelperDialog>();
        QCOMPARE(before, 0);
        for (int index : {1, 2, 5, 8, 9, 10, 12, 13, 13})
            entry(*window, index)->trigger();
        QCOMPARE(windowsOf<TesterDialog>(), 1);
        QCOMPARE(window->findChild<TesterDialog *>()->level(), 0);
        // The developer level shows the developer switches; closing only hides the window.
        QPointer<TesterDialog> tester = window->findChild<TesterDialog *>();
        QVERIFY(tester->form().groupBoxApiEnvSwitch->isVisibleTo(tester));
        tester->close();
        QCoreApplication::processEvents();
        QVERIFY(tester);
        tester->show();
        // The tester window's paste test: another paste tester each press, gone when closed.
        auto *pasteTest = window->findChild<TesterDialog *>()->findChild<QPushButton *>("btnPasteTest");
        QVERIFY(pasteTest);
        pasteTest->click();
        pasteTest->click();
        QCOMPARE(window->findChild<TesterDialog *>()->findChildren<PasteTester *>().size(), 2);
        QPointer<PasteTester> closed = window->findChild<TesterDialog *>()->findChild<PasteTester *>();
        closed->close();
        QTRY_VERIFY(!closed);
        QCOMPARE(windowsOf<TesterWebServDialog>(), 1);
        QCOMPARE(windowsOf<TesterSentryDialog>(), 1);
        QCOMPARE(windowsOf<TesterEncryptDialog>(), 1);
        QCOMPARE(windowsOf<UsbOtaDialog>(), 1);
        QCOMPARE(windowsOf<TesterSpeedDialog>(), 1);
        QCOMPARE(windowsOf<TesterGoogleASRDialog>(), 1);
        // Each use opens a further window.
        QCOMPARE(windowsOf<PakageHelperDialog>(), 2);

        // The web windows: the info page and the tab setting.
        entry(*window, 4)->trigger();
        entry(*window, 6)->trigger();
        QCOMPARE(WebWindow::liveCount(), 2);
        QStringList addresses;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *web = qobject_cast<WebWindow *>(widget))
                addresses << web->url();
        }
        addresses.sort();
        QStringList expected{
            localPagesUrl() + QStringLiteral("/common/index.html?/test "),
            WebMainWindow::resolveTabUrl(nullptr, QStringLiteral("./common/index.html#/navTab"))};
        expected.sort();
        QCOMPARE(addresses, expected);

        // The developer tools of the current tab's page.
        CefViewWidget *current = window->currentCefView();
        QVERIFY(current);
        entry(*window, 0)->trigger();
        QVERIFY(current->devToolsView());
        QCOMPARE(current->page()->devToolsPage(), current->devToolsView()->page());

        // The debug windows go with the window.
        window.reset();
        QCOMPARE(windowsOf<TesterWebServDialog>() + windowsOf<PakageHelperDialog>() +
                     windowsOf<UsbOtaDialog>(),
                 0);
    }

    // "打开服务器面板" after the indexed entries: in full developer mode each use opens one more
    // server panel; restricted or off, there is none.
    void serverPanelAction_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("present");
        QTest::newRow("full") << "vexomode" << true;
        QTest::newRow("restricted") << "test" << false;
        QTest::newRow("off") << "" << false;
    }
    void serverPanelAction()
    {
        QFETCH(QString, level);
        QFETCH(bool, present);
        Configurations::get()->setEnableDebugUI(level);
        TestWindow window;
        QToolButton *button = window.rightPanel()->tbnDebug();
        QAction *action = serverPanelEntry(button);
        QCOMPARE(action != nullptr, present);
        QCOMPARE(windowsOf<TesterWebServDialog>(), 0);
        if (!present)
            return;
        QCOMPARE(button->actions().last(), action);
        QCOMPARE(action->parent(), &window);
        action->trigger();
        QCOMPARE(windowsOf<TesterWebServDialog>(), 1);
        action->trigger();
        QCOMPARE(windowsOf<TesterWebServDialog>(), 2);
    }

    void restrictedTesterLevel()
    {
        Configurations::get()->setEnableDebugUI(QStringLiteral("test"));
        TestWindow window;
        entry(window, 1)->trigger();
        QVERIFY(window.findChild<TesterDialog *>());
        QCOMPARE(window.findChild<TesterDialog *>()->level(), 2);
        const TesterDialog *tester = window.findChild<TesterDialog *>();
        QVERIFY(tester->form().btnVoiceTest->isVisibleTo(tester));
        QVERIFY(!tester->form().groupBoxInfoDump->isVisibleTo(tester));
    }

    void lowBatteryAlternates()
    {
        Configurations::get()->setEnableDebugUI(QStringLiteral("mode"));
        TestWindow window;
        QStringList emitted;
        connect(&window, &IMainWindow::lowBatteryWarning, this, [&emitted] { emitted << "warning"; });
        connect(&window, &IMainWindow::lowBatteryRecovery, this, [&emitted] { emitted << "recovery"; });
        for (int i = 0; i < 3; ++i)
            entry(window, 7)->trigger();
        QCOMPARE(emitted, QStringList({"warning", "recovery", "warning"}));
    }

    void audioFileTestOnTheTestClock()
    {
        Configurations::get()->setEnableDebugUI(QStringLiteral("mode"));
        AppConfig &config = Configurations::get()->appConfig;
        config.runFlagA = false;
        config.runFlagB = false;
        TestWindow window;
        auto *context = new DeviceContext;
        context->device = new DeviceHardwareInfo;
        context->device->key = QStringLiteral("audio");
        auto *dispatcher = new RecordingFunctionImpl(&window, context);
        context->functionImpl = dispatcher;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.insert(context->device->key, context);
        }

        entry(window, 3)->trigger();
        QCOMPARE(window.steps.size(), 1);
        QCOMPARE(window.steps.first().name, QStringLiteral("audioFileTest"));
        QCOMPARE(window.steps.first().delayMs, 5000);
        QVERIFY(dispatcher->calls.isEmpty());
        window.steps.takeFirst().run();
        QCOMPARE(dispatcher->calls, QStringList({"(7, 1, \"\")"}));
        QVERIFY(config.runFlagA);
        QTimer *timer = window.audioFileTestTimer();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 500);

        // Nothing until the file has ended; then one restart 2000 ms later.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QVERIFY(window.steps.isEmpty());
        config.runFlagB = true;
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(window.steps.size(), 1);
        QCOMPARE(window.steps.first().name, QStringLiteral("audioFileRestart"));
        QCOMPARE(window.steps.first().delayMs, 2000);
        window.steps.takeFirst().run();
        QCOMPARE(dispatcher->calls, QStringList({"(7, 1, \"\")", "(7, 1, \"\")"}));

        // The next selection stops it.
        entry(window, 3)->trigger();
        QCOMPARE(dispatcher->calls.last(), QStringLiteral("(7, 2, \"\")"));
        QVERIFY(!config.runFlagA);
        QVERIFY(!timer->isActive());

        // A stop selected before the start is due cancels the start.
        dispatcher->calls.clear();
        entry(window, 3)->trigger();
        entry(window, 3)->trigger();
        QCOMPARE(window.steps.size(), 1);
        window.steps.takeFirst().run();
        QCOMPARE(dispatcher->calls, QStringList({"(7, 2, \"\")"}));
        QVERIFY(!config.runFlagA);

        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.clear();
        }
        delete context;
        config.runFlagB = false;
    }

    void proxyServerTest()
    {
        Configurations *configurations = Configurations::get();
        configurations->setEnableDebugUI(QStringLiteral("test"));
        configurations->appConfig.language = QStringLiteral("en");
        TestWindow window;

        // An empty list shows only the box.
        configurations->setProxyList(QString());
        entry(window, 11)->trigger();
        QCOMPARE(m_boxes, QStringList({QStringLiteral("0:代理列表为空，无法进行代理服务器连接测试！")}));

        // A plug-in that does not load shows a box.
        m_boxes.clear();
        configurations->setProxyList(QStringLiteral("p1:80;p2:81"));
        entry(window, 11)->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(m_boxes.first().startsWith(QLatin1String("0:")));

        // Two engines, grouped by app id in ascending order; languages for the AIUI one only.
        Engines *engines = Engines::get();
        engines->addEngineWithUrl(QStringLiteral("dbgaiui"), QStringLiteral("Test AIUI"),
                                  QStringLiteral("b-app"), QStringLiteral("wss://aiui.example/v1"),
                                  QStringLiteral("bkey"), QStringLiteral("bsecret"), Engines::XF_ASR,
                                  Engines::ASR);
        engines->addEngineWithUrl(QStringLiteral("dbgxf"), QStringLiteral("Test XF"), QStringLiteral("a-app"),
                                  QStringLiteral("wss://xf.example/v2"), QStringLiteral("akey"),
                                  QStringLiteral("asecret"), Engines::XF_ASR, Engines::ASR);
        Languages *languages = Languages::get();
        languages->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("ASR"), 1,
                                      QStringLiteral("dbgaiui,XF_ASR"));
        languages->addLanguageSetting(QStringLiteral("中文简体,XF普通话"), QStringLiteral("ASR"), 1,
                                      QStringLiteral("dbgxf,XF_ASR"));
        QVERIFY(QDir().mkpath(QFileInfo(probeTarget()).path()));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/probe/Proxvel.so"),
                            probeTarget()));

        m_boxes.clear();
        LogCapture log;
        QObject *probe = proxyTestLoader()->instance;
        probe->setProperty("choice", QStringLiteral("p2:81"));
        entry(window, 11)->trigger();
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(probe->property("proxyList").toString(), QStringLiteral("p1:80;p2:81"));
        QCOMPARE(probe->property("dialogLanguage").toString(), QStringLiteral("en"));
        const QJsonArray list =
            QJsonDocument::fromJson(probe->property("engineConfig").toString().toUtf8()).array();
        QCOMPARE(list.size(), 2);
        const QJsonObject first = list.at(0).toObject();
        QCOMPARE(first.value("appId").toString(), QStringLiteral("a-app"));
        QCOMPARE(first.value("desc").toString(), QStringLiteral("Test XF"));
        QCOMPARE(first.value("appKey").toString(), QStringLiteral("akey"));
        QCOMPARE(first.value("appSecret").toString(), QStringLiteral("asecret"));
        QCOMPARE(first.value("url").toString(), QStringLiteral("wss://xf.example/v2"));
        QCOMPARE(first.value("type").toInt(), int(Engines::XF_ASR));
        QVERIFY(!first.contains("lang"));
        const QJsonObject second = list.at(1).toObject();
        QCOMPARE(second.value("appId").toString(), QStringLiteral("b-app"));
        const QJsonArray lang = second.value("lang").toArray();
        QCOMPARE(lang.size(), 1);
        QVERIFY(!lang.at(0).toObject().value("desc").toString().isEmpty());
        QVERIFY(!lang.at(0).toObject().value("param").toString().isEmpty());
        // The chosen proxy is stored; the credentials never reach the log.
        QCOMPARE(configurations->value(QStringLiteral("/Setting/ProxyServer")).toString(),
                 QStringLiteral("p2:81"));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1String("asecret")) && !line.contains(QLatin1String("bkey")),
                     qPrintable(line));

        // An empty choice stores nothing.
        probe->setProperty("choice", QString());
        entry(window, 11)->trigger();
        QCOMPARE(configurations->value(QStringLiteral("/Setting/ProxyServer")).toString(),
                 QStringLiteral("p2:81"));
    }
};

KELVARIN_TEST_MAIN(TestDebugMenu)
#include "tst_app_debug_menu_webengine_x11.moc"
