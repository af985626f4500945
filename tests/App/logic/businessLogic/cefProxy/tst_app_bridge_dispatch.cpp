#include "LogCapture.h"
#include "SocatUdpReceiver.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/CefQuery.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <stdexcept>

#include <unistd.h>

using namespace KelvarinTest;

namespace {

// Registered during static initialisation, before the logger is set up: the second one is a
// duplicate and is only logged.
struct StaticRegistration
{
    StaticRegistration(const char *name, const char *message)
    {
        const QString text = QString::fromUtf8(message);
        IDistributor::instance()->registerMethod(
            QString::fromUtf8(name), QStringLiteral("static"),
            [text](QList<QVariant> *, QMap<QString, QVariant> *) { return RestfulResult().success(text); },
            true);
    }
};
const StaticRegistration firstStatic("static/method", "first");
const StaticRegistration duplicateStatic("  static/method ", "second");

const QUrl pageOrigin(QStringLiteral("zarn-pages://qcefviewdoc/common/index.html"));

struct Answered
{
    int count = 0;
    bool success = false;
    QString response;
    int error = 0;
    QJsonObject json() const { return QJsonDocument::fromJson(response.toUtf8()).object(); }
};

CefProxy::Answer recordInto(std::shared_ptr<Answered> answered)
{
    return [answered](bool success, const QString &response, int error) {
        ++answered->count;
        answered->success = success;
        answered->response = response;
        answered->error = error;
    };
}

BridgeOriginPolicy testPolicy()
{
    BridgeOriginPolicy policy;
    policy.localPagesUrl = localPagesUrl();
    policy.pageRoots << QStringLiteral("/data/assets/html");
    policy.webServerPort = 6001;
    policy.trustedHosts << QStringLiteral("www.kelvarin.example");
    return policy;
}

// Stands in for a web view: answers arrive through responseQCefQuery.
class FakeView : public QObject
{
    Q_OBJECT
public:
    QList<CefQuery> answers;
    Q_INVOKABLE void responseQCefQuery(const CefQuery &query) { answers << query; }
signals:
    void cefQueryRequest(int browserId, qint64 frameId, const CefQuery &query);
};

} // namespace

class TestBridgeDispatch : public QObject
{
    Q_OBJECT

    QMap<QString, QVariant> m_lastItems;
    QSemaphore m_release;

    void registerEcho(const QString &name, bool synchronous)
    {
        IDistributor::instance()->registerMethod(
            name, QStringLiteral("echo"),
            [this](QList<QVariant> *arguments, QMap<QString, QVariant> *items) {
                if (arguments)
                    throw std::logic_error("arguments");
                m_lastItems = *items;
                return RestfulResult(QStringLiteral("own"))
                    .success(QStringLiteral("成功获取"), QJsonObject{{"a", 1}});
            },
            synchronous);
    }

    std::shared_ptr<Answered> query(const QString &request, const QUrl &origin = pageOrigin)
    {
        auto answered = std::make_shared<Answered>();
        CefProxy::instance()->dispatchQuery(origin, request, recordInto(answered));
        return answered;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<CefQuery>();
        CefProxy::instance()->setOriginPolicy(testPolicy());

        // Registered before main: the first of the two stays.
        const DistributorEntryPtr entry =
            IDistributor::instance()->find(DistributorKind::Query, "static/method");
        QVERIFY(entry);
        QCOMPARE(IDistributor::run(*entry, {}).message, QStringLiteral("first"));
    }

    void init() { IDistributor::instance()->clear(); }
    void cleanupTestCase() { IDistributor::instance()->clear(); }

    void registry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << int(DistributorKind::Query) << "device/current" << true;
        QTest::newRow("blanks") << int(DistributorKind::Query) << " \tdevice/current  " << true;
        QTest::newRow("letter case") << int(DistributorKind::Query) << "Device/current" << false;
        QTest::newRow("method kind") << int(DistributorKind::Method) << "device/current" << false;
        QTest::newRow("other") << int(DistributorKind::Query) << "device/cur" << false;
    }

    void registry()
    {
        QFETCH(int, kind);
        QFETCH(QString, lookup);
        QFETCH(bool, found);
        LogCapture log;
        IDistributor *distributor = IDistributor::instance();
        distributor->registerMethod(
            QStringLiteral("  device/current "), QStringLiteral(" first "),
            [](QList<QVariant> *, QMap<QString, QVariant> *) { return RestfulResult().success("first"); },
            false);
        distributor->registerMethod(
            QStringLiteral("device/current\t"), QStringLiteral("second"),
            [](QList<QVariant> *, QMap<QString, QVariant> *) { return RestfulResult().success("second"); },
            true);
        QCOMPARE(log.linesAt(QsLogging::FatalLevel, QStringLiteral("Method is duplicated - ")).size(), 1);
        QVERIFY(
            log.lines().last().trimmed().endsWith(QStringLiteral("Method is duplicated - device/current")));

        const DistributorEntryPtr entry = distributor->find(kind, lookup);
        QCOMPARE(bool(entry), found);
        if (entry) {
            QCOMPARE(entry->name, QStringLiteral("device/current"));
            QCOMPARE(entry->description, QStringLiteral(" first "));
            QCOMPARE(entry->kind, int(DistributorKind::Query));
            QVERIFY(!entry->synchronous);
            QCOMPARE(IDistributor::run(*entry, {}).message, QStringLiteral("first"));
        }
        QCOMPARE(distributor->registry().size(), 1);
        distributor->clear();
        QVERIFY(!distributor->find(DistributorKind::Query, QStringLiteral("device/current")));
        QVERIFY(distributor->registry().isEmpty());
    }

    void registryKeyOrder()
    {
        for (const char *name : {"b/x", "B/x", "a/y"})
            IDistributor::instance()->registerMethod(QString::fromUtf8(name), QString(), {}, false);
        QStringList names;
        for (const DistributorEntryPtr &entry : IDistributor::instance()->registry())
            names << entry->name;
        QCOMPARE(names, (QStringList{"B/x", "a/y", "b/x"}));
    }

    void results_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QJsonArray>("array");
        QTest::addColumn<QJsonValue>("forPages");
        QTest::addColumn<QJsonValue>("forRest");
        const QJsonObject object{{"k", "v"}};
        const QJsonArray array{1, "two"};
        QTest::newRow("text wins") << "t" << object << array << QJsonValue("t") << QJsonValue("t");
        QTest::newRow("object before array")
            << "" << object << array << QJsonValue(R"({"k":"v"})") << QJsonValue(object);
        QTest::newRow("array") << "" << QJsonObject() << array << QJsonValue(R"([1,"two"])")
                               << QJsonValue(array);
        QTest::newRow("nothing") << "" << QJsonObject() << QJsonArray() << QJsonValue(QJsonValue::Undefined)
                                 << QJsonValue(QJsonValue::Undefined);
    }

    void results()
    {
        QFETCH(QString, text);
        QFETCH(QJsonObject, object);
        QFETCH(QJsonArray, array);
        QFETCH(QJsonValue, forPages);
        QFETCH(QJsonValue, forRest);
        RestfulResult result(QStringLiteral("device/MultiCode"));
        result.success(QStringLiteral("成功获取"), object).success(QStringLiteral("成功获取"), array);
        result.success(QStringLiteral("成功获取"), text);
        QCOMPARE(result.dataObject, object);
        QCOMPARE(result.dataArray, array);
        const QString pages = result.toJsonString(true);
        QVERIFY(!pages.contains(QLatin1Char(' ')) || text.contains(QLatin1Char(' ')));
        for (bool asText : {true, false}) {
            const QJsonObject json = QJsonDocument::fromJson(result.toJsonString(asText).toUtf8()).object();
            QCOMPARE(json.value("code"), QJsonValue(0));
            QCOMPARE(json.value("message"), QJsonValue("成功获取"));
            QCOMPARE(json.value("request"), QJsonValue("device/MultiCode"));
            QCOMPARE(json.value("data"), asText ? forPages : forRest);
            QCOMPARE(json.size(), forPages.isUndefined() ? 3 : 4);
        }
    }

    void resultDefaultsAndError()
    {
        QCOMPARE(RestfulResult().toJsonString(true),
                 QStringLiteral(R"({"code":-1,"message":"未知","request":""})"));
        RestfulResult result(QStringLiteral("x"));
        result.success("ok", QJsonObject{{"a", 1}});
        result.error(1, QStringLiteral("请求没有参数"), QStringLiteral("d"));
        QCOMPARE(result.code, 1);
        QCOMPARE(result.request, QStringLiteral("x"));
        QCOMPARE(result.dataObject, (QJsonObject{{"a", 1}}));
        QCOMPARE(result.data, QStringLiteral("d"));
    }

    void queries_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QVariantMap>("items");
        const QString found; // a handled query: the JSON answer
        QTest::newRow("leading slash") << "/app/userArea" << true << found << QVariantMap();
        QTest::newRow("no slash") << "app/userArea" << true << found << QVariantMap();
        QTest::newRow("slash only") << "/" << false << "没有有效的Request" << QVariantMap();
        QTest::newRow("empty") << "" << false << "没有有效的Request" << QVariantMap();
        QTest::newRow("letter case") << "App/UserArea" << false << "Method is not Found" << QVariantMap();
        QTest::newRow("last wins") << "app/userArea?userArea=1&userArea=2" << true << found
                                   << QVariantMap{{"userArea", "2"}};
        QTest::newRow("second ? is part of the value")
            << "app/userArea?userArea=1?x=2" << true << found << QVariantMap{{"userArea", "1?x=2"}};
        QTest::newRow("flag") << "app/userArea?flag" << true << found << QVariantMap{{"flag", ""}};
        QTest::newRow("decoded") << "app/userArea?a=%E4%B8%AD+b&b=x%26y" << true << found
                                 << QVariantMap{{"a", "中 b"}, {"b", "x&y"}};
    }

    void queries()
    {
        QFETCH(QString, request);
        QFETCH(bool, success);
        QFETCH(QString, response);
        QFETCH(QVariantMap, items);
        for (bool synchronous : {true, false}) {
            IDistributor::instance()->clear();
            registerEcho(QStringLiteral("app/userArea"), synchronous);
            m_lastItems.clear();
            const auto answered = query(request);
            QTRY_COMPARE_WITH_TIMEOUT(answered->count, 1, 30000);
            QCOMPARE(answered->success, success);
            if (!success) {
                QCOMPARE(answered->response, response);
                QCOMPARE(answered->error, 1);
                continue;
            }
            QCOMPARE(answered->error, 0);
            const QJsonObject json = answered->json();
            QCOMPARE(json.value("request").toString(), request);
            QCOMPARE(json.value("code").toInt(-9), 0);
            QCOMPARE(json.value("data"), QJsonValue(R"({"a":1})"));
            QCOMPARE(QVariantMap(m_lastItems.toStdMap()), items);
        }
    }

    void origins_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("local pages") << "zarn-pages://qcefviewdoc/common/index.html#/x" << true;
        QTest::newRow("local pages, other host") << "zarn-pages://other/index.html" << false;
        QTest::newRow("file below the root") << "file:///data/assets/html/common/index.html" << true;
        QTest::newRow("file beside the root") << "file:///data/assets/htmlx/index.html" << false;
        QTest::newRow("file climbing out") << "file:///data/assets/html/../secret.html" << false;
        QTest::newRow("file on a host") << "file://host/data/assets/html/index.html" << false;
        // The inner web server listens on 127.0.0.1 only; "localhost" may be [::1] first.
        QTest::newRow("inner web server") << "http://127.0.0.1:6001/common/index.html" << true;
        QTest::newRow("inner web server by name") << "http://localhost:6001/common/index.html" << false;
        QTest::newRow("inner web server port on ::1") << "http://[::1]:6001/common/index.html" << false;
        QTest::newRow("loopback, other port") << "http://127.0.0.1:6002/x" << false;
        QTest::newRow("trusted host") << "https://WWW.kelvarin.example/page" << true;
        QTest::newRow("trusted host over http") << "http://www.kelvarin.example/page" << false;
        QTest::newRow("trusted host with user") << "https://u@www.kelvarin.example/" << false;
        QTest::newRow("look-alike host") << "https://www.kelvarin.example.evil.example/" << false;
        QTest::newRow("outside") << "https://evil.example/" << false;
        QTest::newRow("none") << "" << false;
    }

    void origins()
    {
        QFETCH(QString, origin);
        QFETCH(bool, allowed);
        registerEcho(QStringLiteral("device/deviceToken"), true);
        m_lastItems.clear();
        LogCapture log;
        const auto answered = query(QStringLiteral("device/deviceToken?password=hunter2"), QUrl(origin));
        QCOMPARE(answered->count, 1);
        QCOMPARE(answered->success, allowed);
        QCOMPARE(m_lastItems.isEmpty(), !allowed);
        if (!allowed) {
            QCOMPARE(answered->error, 1);
            const QStringList warned =
                log.linesAt(QsLogging::WarnLevel, QStringLiteral("Bridge query refused"));
            QCOMPARE(warned.size(), 1);
            QVERIFY(warned.first().contains(QStringLiteral("device/deviceToken")));
            QVERIFY(warned.first().contains(BridgeOriginPolicy::originText(QUrl(origin))));
        }
        QVERIFY(!log.lines().join('\n').contains(QStringLiteral("hunter2")));
    }

    // The custom proxy's password goes to the program's own pages only.
    void localOnlyMethod_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("local pages") << "zarn-pages://qcefviewdoc/common/index.html" << true;
        QTest::newRow("file below the root") << "file:///data/assets/html/common/index.html" << true;
        QTest::newRow("inner web server") << "http://127.0.0.1:6001/x" << true;
        QTest::newRow("trusted host") << "https://www.kelvarin.example/page" << false;
    }
    void localOnlyMethod()
    {
        QFETCH(QString, origin);
        QFETCH(bool, allowed);
        registerEcho(QStringLiteral("app/getCustomProxyServer"), true);
        const auto answered = query(QStringLiteral("app/getCustomProxyServer"), QUrl(origin));
        QCOMPARE(answered->count, 1);
        QCOMPARE(answered->success, allowed);
        if (!allowed) {
            QCOMPARE(answered->error, 1);
            QCOMPARE(answered->response, QStringLiteral("Origin is not allowed"));
        }
        // Other methods stay open to the trusted hosts.
        QVERIFY(testPolicy().allowsMethod(QUrl(QStringLiteral("https://www.kelvarin.example/page")),
                                          QStringLiteral("device/deviceToken")));
    }

    // The inner web server's pages are trusted only while this user's program listens on its port.
    void innerWebServerOfAnotherUserIsNotTrusted()
    {
        QTcpServer own;
        QVERIFY(own.listen(QHostAddress::LocalHost, 0));
        BridgeOriginPolicy policy;
        policy.webServerPort = own.serverPort();
        policy.webServerOwnerChecked = true;
        const QUrl page(QStringLiteral("http://127.0.0.1:%1/index.html").arg(own.serverPort()));
        QVERIFY(policy.allows(page));
        own.close();
        LogCapture log;
        QVERIFY(!policy.allows(page));
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("Inner web server not trusted")).size(), 1);

        if (::geteuid() != 0)
            QSKIP("Running a listener as another user needs root");
        SocatUdpReceiver other;
        other.setUser(QStringLiteral("nobody"));
        QVERIFY2(other.startTcp(policy.webServerPort), qPrintable(other.errorText()));
        QVERIFY(!policy.allows(page));
        QVERIFY(log.linesAt(QsLogging::WarnLevel, QStringLiteral("Inner web server not trusted"))
                    .last()
                    .contains(QStringLiteral("65534")));
    }

    void logsNamesOnly()
    {
        registerEcho(QStringLiteral("user/login"), false);
        LogCapture log;
        const auto answered = query(QStringLiteral("user/login?name=annika7&password=hunter2&token=abc123"));
        QTRY_COMPARE_WITH_TIMEOUT(answered->count, 1, 30000);
        const QString lines = log.lines().join('\n');
        QVERIFY(lines.contains(QStringLiteral("user/login")));
        QVERIFY(lines.contains(QStringLiteral("name,password,token")));
        QVERIFY(!lines.contains(QStringLiteral("hunter2")));
        QVERIFY(!lines.contains(QStringLiteral("abc123")));
        QVERIFY(!lines.contains(QStringLiteral("annika7")));
    }

    void throwingHandlers()
    {
        for (bool synchronous : {true, false}) {
            IDistributor::instance()->clear();
            IDistributor::instance()->registerMethod(
                QStringLiteral("x/throws"), QString(),
                [](QList<QVariant> *, QMap<QString, QVariant> *) -> RestfulResult { throw 42; }, synchronous);
            LogCapture log;
            const auto answered = query(QStringLiteral("x/throws?a=1"));
            QTRY_COMPARE_WITH_TIMEOUT(answered->count, 1, 30000);
            QTest::qWait(0);
            QCOMPARE(answered->count, 1);
            QVERIFY(answered->success);
            QCOMPARE(answered->error, -1);
            QCOMPARE(answered->json(),
                     (QJsonObject{{"code", -1}, {"message", "未知"}, {"request", "x/throws?a=1"}}));
            QCOMPARE(log.linesAt(QsLogging::FatalLevel, QStringLiteral("Exception Happen!!")).size(), 1);
        }
    }

    void asynchronousAnswersLaterOnTheGuiThread()
    {
        QThread *handlerThread = nullptr;
        IDistributor::instance()->registerMethod(
            QStringLiteral("x/slow"), QString(),
            [this, &handlerThread](QList<QVariant> *, QMap<QString, QVariant> *) {
                handlerThread = QThread::currentThread();
                m_release.acquire();
                return RestfulResult().success(QStringLiteral("done"));
            },
            false);
        QThread *answerThread = nullptr;
        auto answered = std::make_shared<Answered>();
        CefProxy::instance()->dispatchQuery(pageOrigin, QStringLiteral("x/slow"),
                                            [answered, &answerThread](bool, const QString &, int) {
                                                answerThread = QThread::currentThread();
                                                ++answered->count;
                                            });
        QCOMPARE(answered->count, 0);
        m_release.release();
        QTRY_COMPARE_WITH_TIMEOUT(answered->count, 1, 30000);
        QVERIFY(handlerThread != QThread::currentThread());
        QCOMPARE(answerThread, QThread::currentThread());
    }

    void poolIsBounded()
    {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        IDistributor::instance()->registerMethod(
            QStringLiteral("x/busy"), QString(),
            [this, &running, &most](QList<QVariant> *, QMap<QString, QVariant> *) {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                m_release.acquire();
                --running;
                return RestfulResult().success(QString());
            },
            false);
        const int queries = IDistributor::workerLimit * 4;
        auto answered = std::make_shared<Answered>();
        for (int i = 0; i < queries; ++i)
            CefProxy::instance()->dispatchQuery(pageOrigin, QStringLiteral("x/busy"), recordInto(answered));
        QTRY_COMPARE_WITH_TIMEOUT(running.load(), IDistributor::workerLimit, 30000);
        m_release.release(queries);
        QTRY_COMPARE_WITH_TIMEOUT(answered->count, queries, 30000);
        QCOMPARE(most.load(), IDistributor::workerLimit);
    }

    void clearWhileRunningKeepsTheEntry()
    {
        auto held = std::make_shared<QString>(QStringLiteral("payload"));
        IDistributor::instance()->registerMethod(
            QStringLiteral("x/held"), QString(),
            [this, held](QList<QVariant> *, QMap<QString, QVariant> *) {
                m_release.acquire();
                return RestfulResult().success(*held);
            },
            false);
        const std::weak_ptr<QString> watch = held;
        held.reset();
        const auto answered = query(QStringLiteral("x/held"));
        IDistributor::instance()->clear();
        QVERIFY(!watch.expired());
        m_release.release();
        QTRY_COMPARE_WITH_TIMEOUT(answered->count, 1, 30000);
        QCOMPARE(answered->json().value("message").toString(), QStringLiteral("payload"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 30000);
    }

    void synchronousEntriesRunOnTheGuiThreadFromAnyThread()
    {
        QThread *ranOn = nullptr;
        IDistributor::instance()->registerMethod(
            QStringLiteral("x/gui"), QString(),
            [&ranOn](QList<QVariant> *, QMap<QString, QVariant> *) {
                ranOn = QThread::currentThread();
                return RestfulResult().success(QString());
            },
            true);
        std::atomic<bool> done{false};
        std::unique_ptr<QThread> rest(QThread::create([&done] {
            IDistributor::dispatch(IDistributor::instance()->find(DistributorKind::Query, "x/gui"), {},
                                   [&done](const RestfulResult &) { done = true; });
        }));
        rest->start();
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
        rest->wait();
        QCOMPARE(ranOn, QThread::currentThread());
    }

    void viewQueries()
    {
        registerEcho(QStringLiteral("x/echo"), false);
        registerEcho(QStringLiteral("x/now"), true);
        auto view = std::make_unique<FakeView>();
        connect(view.get(), &FakeView::cefQueryRequest, CefProxy::instance(), &CefProxy::onQCefQueryProxy);
        CefQuery now(QStringLiteral("x/now?a=1"), 7);
        now.setOrigin(pageOrigin);
        emit view->cefQueryRequest(0, 0, now);
        QCOMPARE(view->answers.size(), 1);
        QCOMPARE(view->answers.first().id(), qint64(7));
        QVERIFY(view->answers.first().isSuccess());
        QCOMPARE(QJsonDocument::fromJson(view->answers.first().response().toUtf8()).object().value("request"),
                 QJsonValue("x/now?a=1"));

        // A view destroyed before its asynchronous answer gets nothing.
        IDistributor::instance()->registerMethod(
            QStringLiteral("x/wait"), QString(),
            [this](QList<QVariant> *, QMap<QString, QVariant> *) {
                m_release.acquire();
                return RestfulResult().success(QString());
            },
            false);
        CefQuery later(QStringLiteral("x/wait"), 8);
        later.setOrigin(pageOrigin);
        emit view->cefQueryRequest(0, 0, later);
        view.reset();
        m_release.release();
        QVERIFY(IDistributor::workerPool()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();

        // A query from no view is ignored.
        LogCapture log;
        CefProxy::instance()->onQCefQueryProxy(0, 0, now);
        QVERIFY(log.lines().isEmpty());
    }

    void methodCallsAreNotAnswered()
    {
        registerEcho(QStringLiteral("x/echo"), true);
        LogCapture log;
        m_lastItems.insert("marker", 1);
        CefProxy::instance()->onMethodProxy(0, 0, QStringLiteral("x/echo"), {1, "two"});
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("Method is not Found")).size(), 1);
        QVERIFY(m_lastItems.contains("marker"));
    }
};

KELVARIN_TEST_MAIN(TestBridgeDispatch)
#include "tst_app_bridge_dispatch.moc"
