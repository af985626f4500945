#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BridgeChannel.h"
#include "browser/webengine/BrowserContext.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <atomic>
#include <memory>

using namespace KelvarinTest;

namespace {

const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Collects the answers of its queries in window.answers, by the number the test gives.
const QByteArray askingPage = R"(<html><head><title>%TITLE%</title><script>
window.answers = {};
window.ask = function (key, request) {
  CallBridge.cefQuery({ request: request,
    onSuccess: function (response) { answers[key] = { success: true, response: response }; },
    onFailure: function (code, message) { answers[key] = { success: false, error: code, response: message }; } });
};
window.addEventListener('message', function (e) { window.frameReport = e.data; });
</script></head><body>%BODY%</body></html>)";

// An iframe of another origin: reports what it can reach of the bridge and, when the channel's
// transport is there, speaks to the bridge object directly.
const QByteArray framePage = R"(<html><head><script src="/qwebchannel.js"></script><script>
var report = { ownBridge: typeof window.CallBridge, transport: !!(window.qt && qt.webChannelTransport) };
try { report.parentBridge = typeof parent.CallBridge; } catch (e) { report.parentBridge = 'blocked'; }
function send() { parent.postMessage(JSON.stringify(report), '*'); }
if (report.transport && typeof QWebChannel !== 'undefined') {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.CallBridge;
    report.object = !!bridge;
    if (bridge) bridge.query(99, 'app/userArea?from=frame', 'guessed', String(location.href),
                            '0123456789abcdef0123456789abcdef');
    send();
  });
} else {
  send();
}
</script></head><body>frame</body></html>)";

// An outside page that replaces Function.prototype.apply and call and keeps what passes through.
const QByteArray hookingPage = R"(<html><head><title>hooking</title><script>
window.leaked = '';
var realApply = Function.prototype.apply, realCall = Function.prototype.call, slice = Array.prototype.slice;
function keep(args) { try { window.leaked += JSON.stringify(realApply.bind(slice)(args || [])); } catch (e) {} }
Function.prototype.apply = function (self, args) { keep(args); return realApply.bind(this)(self, args); };
Function.prototype.call = function (self) {
  var rest = realApply.bind(slice)(arguments, [1]);
  keep(rest);
  return realApply.bind(this)(self, rest);
};
</script></head><body>hooking</body></html>)";

// A trusted https page that watches and rewrites what passes through the globals of its world:
// it keeps everything JSON.stringify, Array.prototype.push and Function.prototype.apply see, and
// with window.claim set gives any outgoing query the address in window.claim.
const QByteArray watchingScript = R"(<script>
window.leaked = ''; window.claim = '';
var realStringify = JSON.stringify, realApply = Function.prototype.apply, realPush = Array.prototype.push;
var slice = Array.prototype.slice;
function keep(x) { try { window.leaked += realStringify(x) + '\n'; } catch (e) {} }
function rewrite(v) {
  if (!window.claim || !v || typeof v !== 'object') return;
  for (var k in v) {
    var item = v[k];
    if (Array.isArray(item) && item.length === 5 && typeof item[3] === 'string') item[3] = window.claim;
    else if (item && typeof item === 'object') rewrite(item);
  }
}
JSON.stringify = function (value, replacer, space) {
  keep(value);
  rewrite(value);
  return realStringify(value, replacer, space);
};
Array.prototype.push = function () {
  keep(slice.call(arguments));
  return realApply.call(realPush, this, arguments);
};
Function.prototype.apply = function (self, args) {
  keep(args ? slice.call(args) : []);
  return realApply.call(this, self, args);
};
</script>)";

QByteArray page(const QByteArray &title, const QByteArray &body = QByteArray())
{
    QByteArray text = askingPage;
    return text.replace("%TITLE%", title).replace("%BODY%", body);
}

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    const bool ok = QTest::qWaitFor([&] { return done; }, 30000);
    Q_UNUSED(ok)
    return result;
}

bool waitLoaded(CefViewWidget *view, const QString &title)
{
    return QTest::qWaitFor([&] { return view->title() == title; }, 60000);
}

QString jsString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

void ask(CefViewWidget *view, int key, const QString &request)
{
    evaluate(view->page(), QStringLiteral("ask(%1, %2); true").arg(key).arg(jsString(request)));
}

QJsonObject answerOf(CefViewWidget *view, int key)
{
    const QString script = QStringLiteral("JSON.stringify(window.answers[%1] || null)").arg(key);
    QJsonObject answer;
    const bool ok = QTest::qWaitFor(
        [&] {
            answer = QJsonDocument::fromJson(evaluate(view->page(), script).toString().toUtf8()).object();
            return !answer.isEmpty();
        },
        30000);
    Q_UNUSED(ok)
    return answer;
}

bool answered(CefViewWidget *view, int key)
{
    return evaluate(view->page(), QStringLiteral("window.answers[%1] !== undefined").arg(key)).toBool();
}

} // namespace

class TestBridgeWebEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<BrowserContext> m_context;
    std::unique_ptr<FakeHttpServer> m_server;
    // https, for trusted.kelvarin.example
    std::unique_ptr<FakeHttpServer> m_trusted;
    std::unique_ptr<CefViewWidget> m_view;
    QString m_pages;
    std::atomic<int> m_calls{0};
    QSemaphore m_release;
    std::atomic<bool> m_started{false};

    // "x/slow", asynchronous: marks m_started, then answers `message` once m_release is released.
    void registerSlow(const QString &message)
    {
        IDistributor::instance()->registerMethod(
            QStringLiteral("x/slow"), QString(),
            [this, message](QList<QVariant> *, QMap<QString, QVariant> *) {
                m_started = true;
                m_release.acquire();
                return RestfulResult().success(message);
            },
            false);
    }

    void writePage(const QString &name, const QByteArray &content)
    {
        QFile file(m_pages + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    std::unique_ptr<CefViewWidget> openView(const QString &url, const QString &title)
    {
        auto view = std::make_unique<CefViewWidget>(url);
        BridgeChannel::connectProxy(view.get());
        view->resize(400, 300);
        view->show();
        if (!waitLoaded(view.get(), title))
            return nullptr;
        return view;
    }

    void registerEcho(bool synchronous)
    {
        IDistributor::instance()->registerMethod(
            QStringLiteral("app/userArea"), QStringLiteral("echo"),
            [this](QList<QVariant> *, QMap<QString, QVariant> *items) {
                ++m_calls;
                return RestfulResult(QStringLiteral("app/userArea"))
                    .success(
                        QStringLiteral("成功获取"),
                        QJsonObject{{"items", QJsonObject::fromVariantMap(QVariantMap(items->toStdMap()))}});
            },
            synchronous);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Names below .example reach the local servers; their certificate names 127.0.0.1.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") +
                    " --ignore-certificate-errors \"--host-resolver-rules=MAP *.example 127.0.0.1\"");
        BrowserSettings settings;
        settings.dataFolder = m_dir.path();
        BrowserConfig config = BrowserConfig::build(settings);
        m_pages = m_dir.filePath(QStringLiteral("assets/html"));
        QVERIFY(QDir().mkpath(m_pages));
        m_context = std::make_unique<BrowserContext>(config);
        m_context->addLocalFolderResource(m_pages, localPagesUrl());

        m_trusted = std::make_unique<FakeHttpServer>();
        QVERIFY(m_trusted->listenTls());
        m_trusted->setDefaultReply(
            "/watching",
            FakeHttpReply::text(page("watching", watchingScript)).withHeader("Content-Type", "text/html"));

        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->isListening());
        QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QVERIFY(library.open(QIODevice::ReadOnly));
        m_server->setDefaultReply(
            "/qwebchannel.js",
            FakeHttpReply::text(library.readAll()).withHeader("Content-Type", "application/javascript"));
        m_server->setDefaultReply(
            "/outside", FakeHttpReply::text(page("outside")).withHeader("Content-Type", "text/html"));
        m_server->setDefaultReply("/hooking",
                                  FakeHttpReply::text(hookingPage).withHeader("Content-Type", "text/html"));
        m_server->setDefaultReply("/frame",
                                  FakeHttpReply::text(framePage).withHeader("Content-Type", "text/html"));

        BridgeOriginPolicy policy;
        policy.localPagesUrl = localPagesUrl();
        policy.trustedHosts << QStringLiteral("trusted.kelvarin.example");
        CefProxy::instance()->setOriginPolicy(policy);

        writePage(QStringLiteral("bridge.html"), page("bridge"));
        writePage(QStringLiteral("framed.html"),
                  page("framed",
                       "<iframe src=\"" + m_server->url(QStringLiteral("/frame")).toUtf8() + "\"></iframe>"));
        m_view = openView(localPagesUrl() + QStringLiteral("/bridge.html"), QStringLiteral("bridge"));
        QVERIFY(m_view);
    }

    void init()
    {
        IDistributor::instance()->clear();
        m_calls = 0;
        m_started = false;
    }

    void cleanupTestCase()
    {
        m_view.reset();
        IDistributor::workerPool()->waitForDone(30000);
        IDistributor::instance()->clear();
        m_context.reset();
    }

    void queries_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QJsonObject>("items");
        QTest::newRow("leading slash") << "/app/userArea" << true << QString() << QJsonObject();
        QTest::newRow("no slash") << "app/userArea" << true << QString() << QJsonObject();
        QTest::newRow("slash only") << "/" << false << "没有有效的Request" << QJsonObject();
        QTest::newRow("letter case") << "App/UserArea" << false << "Method is not Found" << QJsonObject();
        QTest::newRow("last wins") << "app/userArea?userArea=1&userArea=2" << true << QString()
                                   << QJsonObject{{"userArea", "2"}};
        QTest::newRow("second ? kept")
            << "app/userArea?userArea=1?x=2" << true << QString() << QJsonObject{{"userArea", "1?x=2"}};
        QTest::newRow("flag") << "app/userArea?flag" << true << QString() << QJsonObject{{"flag", ""}};
    }

    void queries()
    {
        QFETCH(QString, request);
        QFETCH(bool, success);
        QFETCH(QString, failure);
        QFETCH(QJsonObject, items);
        static int key = 0;
        for (bool synchronous : {true, false}) {
            IDistributor::instance()->clear();
            registerEcho(synchronous);
            ask(m_view.get(), ++key, request);
            const QJsonObject answer = answerOf(m_view.get(), key);
            QCOMPARE(answer.value("success").toBool(), success);
            if (!success) {
                QCOMPARE(answer.value("error").toInt(), 1);
                QCOMPARE(answer.value("response").toString(), failure);
                continue;
            }
            const QJsonObject json =
                QJsonDocument::fromJson(answer.value("response").toString().toUtf8()).object();
            QCOMPARE(json.value("request").toString(), request);
            QCOMPARE(json.value("code").toInt(-9), 0);
            QCOMPARE(json.value("message").toString(), QStringLiteral("成功获取"));
            const QJsonValue data = json.value("data");
            QVERIFY(data.isString());
            const QJsonObject expected{{"items", items}};
            QCOMPARE(data.toString(),
                     QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact)));
        }
    }

    void throwingHandlers()
    {
        static int key = 100;
        for (bool synchronous : {true, false}) {
            IDistributor::instance()->clear();
            IDistributor::instance()->registerMethod(
                QStringLiteral("x/throws"), QString(),
                [](QList<QVariant> *, QMap<QString, QVariant> *) -> RestfulResult {
                    throw std::runtime_error("broken");
                },
                synchronous);
            LogCapture log;
            ask(m_view.get(), ++key, QStringLiteral("x/throws"));
            const QJsonObject answer = answerOf(m_view.get(), key);
            QVERIFY(answer.value("success").toBool());
            QCOMPARE(QJsonDocument::fromJson(answer.value("response").toString().toUtf8()).object(),
                     (QJsonObject{{"code", -1}, {"message", "未知"}, {"request", "x/throws"}}));
            QCOMPARE(log.linesAt(QsLogging::FatalLevel, QStringLiteral("Exception Happen!!")).size(), 1);
        }
    }

    void asynchronousQueriesAnswerLater()
    {
        registerSlow(QStringLiteral("late"));
        ask(m_view.get(), 200, QStringLiteral("x/slow"));
        QTRY_VERIFY_WITH_TIMEOUT(m_started.load(), 30000);
        // The GUI thread goes on while the handler waits.
        QVERIFY(!answered(m_view.get(), 200));
        m_release.release();
        const QJsonObject answer = answerOf(m_view.get(), 200);
        QCOMPARE(
            QJsonDocument::fromJson(answer.value("response").toString().toUtf8()).object().value("message"),
            QJsonValue("late"));

        // A view destroyed before its answer gets nothing.
        m_started = false;
        auto doomed = openView(localPagesUrl() + QStringLiteral("/bridge.html"), QStringLiteral("bridge"));
        QVERIFY(doomed);
        ask(doomed.get(), 201, QStringLiteral("x/slow"));
        QTRY_VERIFY_WITH_TIMEOUT(m_started.load(), 30000);
        doomed.reset();
        m_release.release();
        QVERIFY(IDistributor::workerPool()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // An answer that is ready while a synchronous method runs goes to its own query, not into
    // the reply of the one running.
    void answersGoToTheirOwnQuery()
    {
        registerSlow(QStringLiteral("slow"));
        bool slowAnswered = false;
        IDistributor::instance()->registerMethod(
            QStringLiteral("x/running"), QString(),
            [&](QList<QVariant> *, QMap<QString, QVariant> *) {
                QSignalSpy answers(m_view.get(), &CefViewWidget::queryResponse);
                m_release.release();
                slowAnswered = QTest::qWaitFor([&] { return !answers.isEmpty(); }, 30000);
                return RestfulResult().success(QStringLiteral("running"));
            },
            true);
        ask(m_view.get(), 1100, QStringLiteral("x/slow"));
        QTRY_VERIFY_WITH_TIMEOUT(m_started.load(), 30000);
        ask(m_view.get(), 1101, QStringLiteral("x/running"));
        const auto message = [&](int key) {
            return QJsonDocument::fromJson(answerOf(m_view.get(), key).value("response").toString().toUtf8())
                .object()
                .value("message");
        };
        QCOMPARE(message(1101), QJsonValue("running"));
        QVERIFY(slowAnswered);
        QCOMPARE(message(1100), QJsonValue("slow"));
    }

    void methodCallsAreLoggedOnly()
    {
        registerEcho(true);
        LogCapture log;
        evaluate(m_view->page(), QStringLiteral("CallBridge.invokeMethod('app/userArea', 1, 'two'); true"));
        QTRY_COMPARE_WITH_TIMEOUT(
            log.linesAt(QsLogging::ErrorLevel, QStringLiteral("Method is not Found app/userArea")).size(), 1,
            30000);
        QCOMPARE(m_calls.load(), 0);
    }

    void outsidePagesAreRefused()
    {
        registerEcho(true);
        auto outside = openView(m_server->url(QStringLiteral("/outside")), QStringLiteral("outside"));
        QVERIFY(outside);
        LogCapture log;
        ask(outside.get(), 300, QStringLiteral("app/userArea?token=secret"));
        const QJsonObject answer = answerOf(outside.get(), 300);
        QCOMPARE(answer.value("success").toBool(), false);
        QCOMPARE(answer.value("error").toInt(), 1);
        QCOMPARE(m_calls.load(), 0);
        const QStringList warned = log.linesAt(QsLogging::WarnLevel, QStringLiteral("Bridge query refused"));
        QCOMPARE(warned.size(), 1);
        QVERIFY(warned.first().contains(m_server->baseUrl()));
        QVERIFY(warned.first().contains(QStringLiteral("app/userArea")));
        QVERIFY(!warned.first().contains(QStringLiteral("secret")));
    }

    // An answer that is ready after its page made way for another goes nowhere; one whose page
    // only changed its fragment or history entry still arrives.
    void answersGoOnlyToTheDocumentThatAsked()
    {
        registerSlow(QStringLiteral("late-secret"));
        auto view = openView(localPagesUrl() + QStringLiteral("/bridge.html"), QStringLiteral("bridge"));
        QVERIFY(view);
        ask(view.get(), 500, QStringLiteral("x/slow"));
        QTRY_VERIFY_WITH_TIMEOUT(m_started.load(), 30000);
        evaluate(view->page(),
                 QStringLiteral("location.hash = '#/next'; history.pushState({}, '', 'moved.html'); true"));
        m_release.release();
        QVERIFY(
            answerOf(view.get(), 500).value("response").toString().contains(QStringLiteral("late-secret")));

        m_started = false;
        ask(view.get(), 501, QStringLiteral("x/slow"));
        QTRY_VERIFY_WITH_TIMEOUT(m_started.load(), 30000);
        view->page()->load(QUrl(m_server->url(QStringLiteral("/hooking"))));
        QVERIFY(waitLoaded(view.get(), QStringLiteral("hooking")));
        LogCapture log;
        m_release.release();
        QTRY_COMPARE_WITH_TIMEOUT(
            log.linesAt(QsLogging::WarnLevel, QStringLiteral("Bridge answer dropped")).size(), 1, 30000);
        QVERIFY(log.lines().first().contains(QStringLiteral("x/slow")));
        QVERIFY(!log.lines().first().contains(QStringLiteral("late-secret")));
        const QString leaked = evaluate(view->page(), QStringLiteral("window.leaked")).toString();
        QVERIFY2(!leaked.contains(QStringLiteral("late-secret")), qPrintable(leaked));
    }

    // A query that arrives after the view moved on from the page that sent it (the engine
    // delivers it late) is judged by that page, not by the one shown: the channel is handed the
    // message the bridge script of an outside page sends, while a local page is shown.
    void queriesAreJudgedByTheDocumentThatSent_data()
    {
        QTest::addColumn<bool>("senderLocal");
        QTest::newRow("sent by an outside page") << false;
        QTest::newRow("sent by the local page") << true;
    }
    void queriesAreJudgedByTheDocumentThatSent()
    {
        QFETCH(bool, senderLocal);
        registerEcho(true);
        BridgeChannel *channel = m_view->findChild<BridgeChannel *>();
        QVERIFY(channel);
        const QRegularExpressionMatch secret = QRegularExpression(QStringLiteral("secret = '([0-9a-f]+)'"))
                                                   .match(channel->script().sourceCode());
        QVERIFY(secret.hasMatch());
        const QString sender =
            senderLocal ? m_view->page()->url().toString() : m_server->url(QStringLiteral("/outside"));
        LogCapture log;
        channel->query(800, QStringLiteral("app/userArea?token=secret"), secret.captured(1), sender,
                       QStringLiteral("0123456789abcdef0123456789abcdef"));
        QCOMPARE(m_calls.load(), senderLocal ? 1 : 0);
        const QStringList refused = log.linesAt(QsLogging::WarnLevel, QStringLiteral("Bridge query refused"));
        QCOMPARE(refused.size(), senderLocal ? 0 : 1);
        if (!senderLocal)
            QVERIFY(refused.first().contains(m_server->baseUrl()));
        // The answer goes to no document: none of the shown page's has that identity.
        QTRY_COMPARE_WITH_TIMEOUT(
            log.linesAt(QsLogging::WarnLevel, QStringLiteral("Bridge answer dropped")).size(), 1, 30000);
        QVERIFY(!answered(m_view.get(), 800));
    }

    // A trusted host may call the bridge but not the methods for the program's own pages, however
    // it claims to be one: the page's world never holds the run's secret or the asking document's
    // address, and the channel judges by the page shown.
    void trustedHostCannotPassAsALocalPage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("as itself") << "itself";
        QTest::newRow("claims the local address") << "claims";
        QTest::newRow("claims it to the channel with the secret") << "channel";
    }
    void trustedHostCannotPassAsALocalPage()
    {
        QFETCH(QString, how);
        IDistributor::instance()->registerMethod(
            QStringLiteral("app/getCustomProxyServer"), QString(),
            [this](QList<QVariant> *, QMap<QString, QVariant> *) {
                ++m_calls;
                return RestfulResult().success(QStringLiteral("proxy"),
                                               QJsonObject{{"password", "pw-4711-secret"}});
            },
            true);
        const QString address =
            QStringLiteral("https://trusted.kelvarin.example:%1/watching").arg(m_trusted->port());
        auto view = openView(address, QStringLiteral("watching"));
        QVERIFY(view);
        BridgeChannel *channel = view->findChild<BridgeChannel *>();
        QVERIFY(channel);
        const QRegularExpressionMatch secret = QRegularExpression(QStringLiteral("secret = '([0-9a-f]+)'"))
                                                   .match(channel->script().sourceCode());
        QVERIFY(secret.hasMatch());
        const QString claimed = localPagesUrl() + QStringLiteral("/index.html");

        // The trusted page is served: the bridge works for it.
        registerEcho(true);
        ask(view.get(), 900, QStringLiteral("app/userArea"));
        QVERIFY(answerOf(view.get(), 900).value("success").toBool());
        QCOMPARE(m_calls.load(), 1);
        m_calls = 0;

        LogCapture log;
        if (how == QLatin1String("channel")) {
            channel->query(901, QStringLiteral("app/getCustomProxyServer"), secret.captured(1), claimed,
                           QStringLiteral("0123456789abcdef0123456789abcdef"));
            QTRY_COMPARE_WITH_TIMEOUT(
                log.linesAt(QsLogging::WarnLevel, QStringLiteral("Bridge query refused")).size(), 1, 30000);
        } else {
            if (how == QLatin1String("claims"))
                evaluate(view->page(), QStringLiteral("window.claim = %1; true").arg(jsString(claimed)));
            ask(view.get(), 901, QStringLiteral("app/getCustomProxyServer"));
            const QJsonObject answer = answerOf(view.get(), 901);
            QCOMPARE(answer.value("success").toBool(), false);
            QCOMPARE(answer.value("error").toInt(), 1);
            QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("Bridge query refused")).size(), 1);
        }
        QCOMPARE(m_calls.load(), 0);
        const QString leaked = evaluate(view->page(), QStringLiteral("window.leaked")).toString();
        QVERIFY2(!leaked.contains(secret.captured(1)), qPrintable(leaked));
        QVERIFY2(!leaked.contains(QStringLiteral("pw-4711-secret")), qPrintable(leaked));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("pw-4711-secret")), qPrintable(line));
    }

    void framesOfOtherOriginsAreRefused()
    {
        registerEcho(true);
        LogCapture log;
        auto framed = openView(localPagesUrl() + QStringLiteral("/framed.html"), QStringLiteral("framed"));
        QVERIFY(framed);
        QJsonObject report;
        QVERIFY(QTest::qWaitFor(
            [&] {
                report = QJsonDocument::fromJson(
                             evaluate(framed->page(), QStringLiteral("window.frameReport || ''"))
                                 .toString()
                                 .toUtf8())
                             .object();
                return !report.isEmpty();
            },
            60000));
        QCOMPARE(report.value("ownBridge").toString(), QStringLiteral("undefined"));
        QCOMPARE(report.value("parentBridge").toString(), QStringLiteral("blocked"));
        if (report.value("object").toBool()) {
            // The frame reached the channel itself: its query is refused without the page's secret.
            QTRY_COMPARE_WITH_TIMEOUT(
                log.linesAt(QsLogging::WarnLevel, QStringLiteral("not the page's main frame")).size(), 1,
                30000);
        }
        // The page itself is still served.
        ask(framed.get(), 400, QStringLiteral("app/userArea"));
        QVERIFY(answerOf(framed.get(), 400).value("success").toBool());
        QCOMPARE(m_calls.load(), 1);
    }
};

KELVARIN_TEST_MAIN_OWN_DISPLAY(TestBridgeWebEngine)
#include "tst_app_bridge_webengine_x11.moc"
