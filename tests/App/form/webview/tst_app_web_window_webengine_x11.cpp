#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "form/WebMainWindow.h"
#include "form/WebWindowMaker.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WindowTitlePanel.h"
#include "form/webview/WebWinTitlePanel.h"
#include "form/webview/WebWindow.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/AppHelper.h"
#include <QLabel>
#include <QToolButton>

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>

using namespace KelvarinTest;

namespace {

const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// An AI chat page that records what native code makes it do.
const QByteArray chatPage = R"(<html><head><title>chat</title><script>
window.messages = []; window.langs = []; window.answers = {};
window.SEBR = { setMessage: function (m) { messages.push(m.message + '|' + m.isSend); } };
window.setLang = function (l) { langs.push(l); };
window.ask = function (key, request) {
  CallBridge.cefQuery({ request: request,
    onSuccess: function (response) { answers[key] = { success: true }; },
    onFailure: function (code, message) { answers[key] = { success: false, error: code }; } });
};
</script></head><body><textarea id="aiInput"></textarea></body></html>)";

QVariant evaluate(WebWindow &window, const QString &script)
{
    auto value = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    window.webView()->page()->runJavaScript(script, [value, done](const QVariant &result) {
        *value = result;
        *done = true;
    });
    QTest::qWaitFor([&] { return *done; }, 30000);
    return *value;
}

bool load(WebWindow &window, const QString &address)
{
    QSignalSpy loaded(window.webView(), &QWebEngineView::loadFinished);
    window.navigateToUrl(address);
    return loaded.wait(30000) && loaded.first().first().toBool();
}

} // namespace

// The separate web window with a real page.
class TestWebWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserContext> m_browser;
    FakeHttpServer m_server;
    QString m_chat;
    std::atomic_int m_calls{0};

    DeviceContext *registeredDevice(const QString &token)
    {
        auto *context = new DeviceContext;
        context->device = new DeviceHardwareInfo;
        context->device->key = QStringLiteral("web-window");
        context->deviceToken = token;
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.insert(context->device->key, context);
        return context;
    }

private slots:
    void initTestCase()
    {
        Configurations::get()->appConfig = Configurations::defaults();
        Configurations::get()->appConfig.language = QStringLiteral("en");
        BrowserSettings settings;
        settings.dataFolder = AppHelper::GetAppDataPath();
        BrowserConfig config = BrowserConfig::build(settings);
        const QString pages = settings.dataFolder + QStringLiteral("/assets/html");
        QVERIFY(QDir().mkpath(pages));
        QFile page(pages + QStringLiteral("/chat.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(chatPage);
        page.close();
        m_browser = std::make_unique<BrowserContext>(config);
        m_browser->addLocalFolderResource(pages, localPagesUrl());
        m_chat = localPagesUrl() + QStringLiteral("/chat.html");

        BridgeOriginPolicy policy;
        policy.localPagesUrl = localPagesUrl();
        CefProxy::instance()->setOriginPolicy(policy);
        IDistributor::instance()->registerMethod(
            QStringLiteral("app/windowEcho"), QStringLiteral("echo"),
            [this](QList<QVariant> *, QMap<QString, QVariant> *) {
                ++m_calls;
                return RestfulResult(QStringLiteral("app/windowEcho"))
                    .success(QStringLiteral("ok"), QJsonObject());
            },
            true);
        m_server.setDefaultReply("/chat",
                                 FakeHttpReply::text(chatPage).withHeader("Content-Type", "text/html"));
    }

    // The local pages' storage outlives a window: every test starts with it empty.
    void init()
    {
        WebWindow window(QString(), QString(), nullptr);
        QVERIFY(load(window, m_chat));
        evaluate(window, QStringLiteral("localStorage.clear(); true"));
    }

    void cleanup()
    {
        WebWindow::deleteAll();
        RunEnv::currentDevice = nullptr;
        QMutexLocker lock(&RunEnv::registryMutex);
        qDeleteAll(RunEnv::devices);
        RunEnv::devices.clear();
        Configurations::get()->appConfig.enableDebugUI.clear();
    }

    void cleanupTestCase()
    {
        IDistributor::instance()->clear();
        WebWindow::deleteAll();
        m_browser.reset();
    }

    void customJsQueue()
    {
        WebWindow window(QString(), QStringLiteral("customjs"), nullptr);
        QVERIFY(load(window, m_chat));
        QVERIFY(window.appendCustomJsText(QStringLiteral("Hel")));
        QVERIFY(window.appendCustomJsText(QStringLiteral("lo")));
        QVERIFY(window.sendCustomJsText());
        QTRY_COMPARE(evaluate(window, QStringLiteral("messages.join(',')")).toString(),
                     QStringLiteral("Hello|true"));
        QVERIFY(window.sendCustomJsText());
        QTRY_COMPARE(evaluate(window, QStringLiteral("messages.join(',')")).toString(),
                     QStringLiteral("Hello|true,|true"));

        // An empty mark neither queues nor sends.
        WebWindow plain(QString(), QString(), nullptr);
        QVERIFY(load(plain, m_chat));
        QVERIFY(!plain.appendCustomJsText(QStringLiteral("x")));
        QVERIFY(!plain.sendCustomJsText());
        QVERIFY(!plain.webjs_setString(QStringLiteral("x")));
        QCOMPARE(evaluate(plain, QStringLiteral("messages.length")).toInt(), 0);
    }

    void dictatedTextReachesTheInputUnchanged()
    {
        WebWindow window(QString(), QStringLiteral("WebJs"), nullptr);
        QVERIFY(load(window, m_chat));
        const QString text = QStringLiteral("it's a \\ back'slash\nnext line \"quoted\"");
        QVERIFY(window.webjs_setString(text));
        QTRY_COMPARE(evaluate(window, QStringLiteral("document.getElementById('aiInput').value")).toString(),
                     text);
    }

    void closeHidesAndKeepsThePage()
    {
        WebWindow window(QString(), QString(), nullptr);
        QVERIFY(load(window, m_chat));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.close());
        QVERIFY(window.isHidden());
        window.show();
        window.titlePanel()->btnExit()->click();
        QVERIFY(window.isHidden());
        QCOMPARE(window.webView()->url().toString(), m_chat);
        QCOMPARE(WebWindow::liveCount(), 1);
        // An empty or refused address changes nothing.
        window.navigateToUrl(QString());
        window.navigateToUrl(QStringLiteral("javascript:alert(1)"));
        window.navigateToUrl(QStringLiteral("file:///etc/passwd"));
        QCOMPARE(window.url(), m_chat);
    }

    void developerSwitch_data()
    {
        QTest::addColumn<QString>("debugUi");
        QTest::newRow("off") << QString();
        QTest::newRow("on") << QStringLiteral("1");
    }
    void developerSwitch()
    {
        QFETCH(QString, debugUi);
        Configurations::get()->appConfig.enableDebugUI = debugUi;
        WebWindow window(QString(), QString(), nullptr);
        QCOMPARE(window.titlePanel()->btnRefresh()->isHidden(), debugUi.isEmpty());
        QCOMPARE(window.devButton() != nullptr, !debugUi.isEmpty());
        if (!window.devButton())
            return;
        QCOMPARE(window.titlePanel()->layout()->indexOf(window.devButton()), 3);
        // The developer tools open in a window of their own.
        QVERIFY(load(window, m_chat));
        window.devButton()->click();
        QWidget *tools = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowTitle() == QLatin1String("DevTools") && top->isVisible())
                tools = top;
        }
        QVERIFY(tools);
        QCOMPARE(window.webView()->page()->devToolsPage(), static_cast<QWebEngineView *>(tools)->page());
    }

    void webWinTitlePanel()
    {
        WebWinTitlePanel panel;
        QCOMPARE(panel.property("canMove").toBool(), false);
        QCOMPARE(panel.lblTitle()->text(), QStringLiteral("Kelvarin"));
        QCOMPARE(panel.btnMenu()->size(), QSize(32, 32));
        QCOMPARE(panel.btnMenu()->text(), QString(QChar(0xE930)));
        QCOMPARE(panel.btnRefresh()->text(), QString(QChar(0xE8C9)));
        panel.scale(1.5);
        QCOMPARE(panel.btnRefresh()->size(), QSize(48, 48));
        QCOMPARE(panel.btnRefresh()->font().pixelSize(), 27);
        panel.setTitle(QStringLiteral("Search"));
        QCOMPARE(panel.lblTitle()->text(), QStringLiteral("Search"));
    }

    // A custom-text page of a key action is reached through the action's spare member while its
    // window lives.
    void keyActionSendsThroughItsWindow()
    {
        auto *window = new WebWindow(QString(), QStringLiteral("CustomJs"), nullptr);
        QVERIFY(load(*window, m_chat));
        WebMainWindow main;
        KeyAction action;
        action.spare = window;
        QVERIFY(window->appendCustomJsText(QStringLiteral("Hi")));
        QVERIFY(main.sendCustomJsText(&action));
        QTRY_COMPARE(evaluate(*window, QStringLiteral("messages.join(',')")).toString(),
                     QStringLiteral("Hi|true"));
        delete window;
        QVERIFY(!main.sendCustomJsText(&action));
    }

    // A local page gets the token and the language; its queries reach the bridge.
    void loadEndOfALocalPage()
    {
        DeviceContext *device = registeredDevice(QStringLiteral("tok-1"));
        WebWindow window(QString(), QString(), device);
        QCOMPARE(window.setLangTimer()->interval(), 500);
        QVERIFY(window.setLangTimer()->isSingleShot());
        QVERIFY(load(window, m_chat));
        QVERIFY(window.setLangTimer()->isActive());
        QTRY_COMPARE(evaluate(window, QStringLiteral("localStorage.getItem('KELVARIN_TOKEN')")).toString(),
                     QStringLiteral("tok-1"));
        QTRY_COMPARE(evaluate(window, QStringLiteral("langs.join(',')")).toString(), QStringLiteral("en"));
        evaluate(window, QStringLiteral("ask('a', 'app/windowEcho?x=1'); true"));
        QTRY_COMPARE(evaluate(window, QStringLiteral("answers.a && answers.a.success")).toBool(), true);
        QCOMPARE(m_calls.load(), 1);
    }

    // An outside page gets no token and its queries are refused.
    void outsidePageGetsNoToken()
    {
        DeviceContext *device = registeredDevice(QStringLiteral("tok-2"));
        WebWindow window(QString(), QString(), device);
        LogCapture log;
        QVERIFY(load(window, m_server.baseUrl() + QStringLiteral("/chat")));
        QTRY_VERIFY(!window.setLangTimer()->isActive());
        QVERIFY(evaluate(window, QStringLiteral("localStorage.getItem('KELVARIN_TOKEN') === null")).toBool());
        evaluate(window, QStringLiteral("ask('b', 'app/windowEcho?x=1'); true"));
        QTRY_COMPARE(evaluate(window, QStringLiteral("answers.b && answers.b.error")).toInt(), 1);
        QCOMPARE(m_calls.load(), 1);
    }

    // A context removed and deleted while the window lives is never read again.
    void removedContextIsNotRead()
    {
        DeviceContext *device = registeredDevice(QStringLiteral("tok-3"));
        WebWindow window(QString(), QString(), device);
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.remove(device->device->key);
        }
        delete device;
        QVERIFY(!window.liveContext());
        LogCapture log;
        QVERIFY(load(window, m_chat));
        QVERIFY(!log.linesWith(QStringLiteral("Failed to set cef token: token doesn't exists!")).isEmpty());
        QVERIFY(evaluate(window, QStringLiteral("localStorage.getItem('KELVARIN_TOKEN') === null")).toBool());
    }

    // The installed maker makes windows that load their address; teardown deletes them all.
    void makerAndTeardown()
    {
        WebWindow::installMaker();
        QPointer<QWidget> made = WebWindowMaker::make(m_chat, QStringLiteral("CustomJs"), nullptr);
        auto *window = qobject_cast<WebWindow *>(made.data());
        QVERIFY(window);
        QCOMPARE(window->url(), m_chat);
        QVERIFY(WebWindowMaker::setTitle(made, QStringLiteral("Pod")));
        QCOMPARE(window->windowTitle(), QStringLiteral("Pod"));
        QCOMPARE(WebWindow::fromSpare(static_cast<void *>(made.data())), window);
        WebWindow::deleteAll();
        QVERIFY(!made);
        QCOMPARE(WebWindow::liveCount(), 0);
        QVERIFY(!WebWindow::fromSpare(static_cast<void *>(window)));
        WebWindowMaker::install({});
    }
};

KELVARIN_TEST_MAIN(TestWebWindow)
#include "tst_app_web_window_webengine_x11.moc"
