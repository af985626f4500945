#include "FakeHttpServer.h"
#include "HeapProbe.h"
#include "LogCapture.h"
#include "QsLog.h"
#include "TestMain.h"
#include "TinyProxy.h"
#include "config/Configurations.h"
#include "orm/client/BaseClient.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/HttpInterceptor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace HttpRequest;
using KelvarinTest::FakeHttpReply;
using KelvarinTest::FakeHttpRequest;
using KelvarinTest::FakeHttpServer;

namespace {

// Interceptors that count themselves, so every test can check that each one was released.
int s_alive = 0;
int s_made = 0;

template <class Base> class Counted : public Base
{
public:
    explicit Counted(HttpClient *client) : Base(client, HttpHelper::instance())
    {
        ++s_alive;
        ++s_made;
    }
    ~Counted() override { --s_alive; }
};

// What a request's callbacks saw.
struct Outcome
{
    int successes = 0;
    int failures = 0;
    int completions = 0;
    int code = 0;
    QString body;
    Response response;
    QMap<QString, QString> headers;
};

using Items = QList<QPair<QString, QString>>;

Counted<RawHttpInterceptor> *rawFor(HttpClient &client, Outcome &out)
{
    auto *i = new Counted<RawHttpInterceptor>(&client);
    client.interceptor(i);
    i->successWithHeaders([&out](const QMap<QString, QString> &headers, const QString &body) {
         ++out.successes;
         out.body = body;
         out.headers = headers;
     })
        ->fail([&out](const QString &body, int code) {
            ++out.failures;
            out.body = body;
            out.code = code;
        })
        ->complete([&out] { ++out.completions; });
    return i;
}

Counted<DefaultHttpInterceptor> *defaultFor(HttpClient &client, Outcome &out)
{
    auto *i = new Counted<DefaultHttpInterceptor>(&client);
    client.interceptor(i);
    i->success([&out](const Response &r) {
         ++out.successes;
         out.response = r;
     })
        ->fail([&out](const Response &r, int code) {
            ++out.failures;
            out.response = r;
            out.code = code;
        })
        ->complete([&out] { ++out.completions; });
    return i;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const int kWait = 20000;

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KelvarinTest::LogCapture> m_log;

    QString url(const char *path) const { return m_server->url(QString::fromLatin1(path)); }

private slots:
    void init()
    {
        m_log.reset(); // one capture at a time
        m_log = std::make_unique<KelvarinTest::LogCapture>(QsLogging::TraceLevel);
        s_made = 0;
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->isListening());
        m_server->setDefaultReply("/ok",
                                  FakeHttpReply::json("{\"rc\":\"0\",\"msg\":\"fine\",\"data\":\"\"}"));
        m_dir = std::make_unique<QTemporaryDir>();
        Configurations::get()->appConfig.language = QStringLiteral("zh");
        Configurations::get()->appConfig.accessToken.clear();
    }

    void cleanup()
    {
        // Whatever path a request took, its interceptor is released exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(s_alive, 0, kWait);
        m_server.reset();
        m_log.reset();
    }

    void encoding_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Items>("query");
        QTest::addColumn<Items>("form");
        QTest::addColumn<int>("bodyKind"); // 0 default (JSON), 1 useJson(false), 2 json text
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        const auto kv = [](const char *k, const char *v) {
            return qMakePair(QString::fromUtf8(k), QString::fromUtf8(v));
        };

        QTest::newRow("get query") << "GET" << Items{kv("a", "1"), kv("b", "x y")} << Items{} << 0
                                   << QByteArray("/e?a=1&b=x%20y") << QByteArray() << QByteArray();
        QTest::newRow("get form in url") << "GET" << Items{} << Items{kv("k", "v")} << 0
                                         << QByteArray("/e?k=v") << QByteArray() << QByteArray();
        QTest::newRow("get query then form") << "GET" << Items{kv("q", "1")} << Items{kv("k", "v")} << 0
                                             << QByteArray("/e?q=1&k=v") << QByteArray() << QByteArray();
        QTest::newRow("delimiters, plus and non-ascii")
            << "GET" << Items{kv("a&b", "c=d+e"), kv("n", "é/?")} << Items{} << 0
            << QByteArray("/e?a%26b=c%3Dd%2Be&n=%C3%A9/?") << QByteArray() << QByteArray();
        QTest::newRow("post json sorted, last wins")
            << "POST" << Items{kv("q", "1")} << Items{kv("b", "2"), kv("a", "1"), kv("b", "3")} << 0
            << QByteArray("/e?q=1") << QByteArray("{\"a\":\"1\",\"b\":\"3\"}")
            << QByteArray("application/json;charset=utf-8");
        QTest::newRow("post form") << "POST" << Items{} << Items{kv("a", "1"), kv("b", "2")} << 1
                                   << QByteArray("/e") << QByteArray("a=1&b=2")
                                   << QByteArray("application/x-www-form-urlencoded");
        QTest::newRow("post form keeps plus and percent")
            << "POST" << Items{} << Items{kv("p", "a+b 50%")} << 1 << QByteArray("/e")
            << QByteArray("p=a%2Bb%2050%25") << QByteArray("application/x-www-form-urlencoded");
        QTest::newRow("post json line feed and percent")
            << "POST" << Items{} << Items{kv("t", "l1\nl2 50%")} << 0 << QByteArray("/e")
            << QByteArray("{\"t\":\"l1\\nl2 50%\"}") << QByteArray("application/json;charset=utf-8");
        QTest::newRow("json text wins over form")
            << "PUT" << Items{} << Items{kv("a", "1")} << 2 << QByteArray("/e") << QByteArray("{\"x\":[1]}")
            << QByteArray("application/json;charset=utf-8");
        QTest::newRow("post without items sends nothing")
            << "POST" << Items{} << Items{} << 0 << QByteArray("/e") << QByteArray()
            << QByteArray("application/json;charset=utf-8");
        QTest::newRow("delete json type, form in url, no body")
            << "DELETE" << Items{kv("q", "1")} << Items{kv("k", "v")} << 0 << QByteArray("/e?q=1&k=v")
            << QByteArray() << QByteArray("application/json;charset=utf-8");
    }
    void encoding()
    {
        QFETCH(QString, method);
        QFETCH(Items, query);
        QFETCH(Items, form);
        QFETCH(int, bodyKind);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        m_server->setDefaultReply("/e", FakeHttpReply::text("done"));

        Outcome out;
        QString sentUrl;
        {
            HttpClient client(url("/e"));
            rawFor(client, out);
            for (const auto &item : query)
                client.param(item.first, item.second);
            for (const auto &item : form)
                client.formParam(item.first, item.second);
            if (bodyKind == 1)
                client.useJson(false);
            if (bodyKind == 2)
                client.json(QStringLiteral("{\"x\":[1]}"));
            if (method == QLatin1String("GET"))
                client.get();
            else if (method == QLatin1String("POST"))
                client.post();
            else if (method == QLatin1String("PUT"))
                client.put();
            else
                client.remove();
            sentUrl = client.url();
        }
        QTRY_VERIFY_WITH_TIMEOUT(out.completions == 1, kWait);
        QCOMPARE(out.successes, 1);
        QCOMPARE(out.body, QStringLiteral("done"));
        QCOMPARE(m_server->requestCount(), 1);
        const FakeHttpRequest r = m_server->lastRequest();
        QCOMPARE(QString::fromLatin1(r.method), method);
        QCOMPARE(r.target, target);
        QCOMPARE(sentUrl, m_server->baseUrl() + QString::fromUtf8(target));
        QCOMPARE(r.body, body);
        QCOMPARE(r.header("Content-Type"), contentType);
    }

    // User text goes out encoded exactly once, as a query item and as a form field.
    void paramRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("percent escape") << "%41" << QByteArray("%2541");
        QTest::newRow("plus") << "+" << QByteArray("%2B");
        QTest::newRow("ampersand") << "&" << QByteArray("%26");
        QTest::newRow("equals") << "=" << QByteArray("%3D");
        QTest::newRow("spaces") << " a  b " << QByteArray("%20a%20%20b%20");
        QTest::newRow("chinese") << QStringLiteral("中文") << QByteArray("%E4%B8%AD%E6%96%87");
        QTest::newRow("empty") << QString() << QByteArray("");
        QTest::newRow("empty text") << QStringLiteral("") << QByteArray("");
    }
    void paramRoundTrip()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        m_server->setDefaultReply("/e", FakeHttpReply::text("done"));
        int done = 0;
        Outcome outs[2];
        for (int form = 0; form < 2; ++form) {
            HttpClient client(url("/e"));
            rawFor(client, outs[form])->complete([&done] { ++done; });
            if (form) {
                client.formParam(QStringLiteral("from"), value).useJson(false);
                client.post();
            } else {
                client.param(QStringLiteral("from"), value).param(QStringLiteral("n"), 1);
                client.get();
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, kWait);
        QCOMPARE(m_server->requestCount(), 2);
        const bool getFirst = m_server->requests().at(0).method == "GET";
        const FakeHttpRequest query = m_server->requests().at(getFirst ? 0 : 1);
        QCOMPARE(query.query, "from=" + encoded + "&n=1");
        QCOMPARE(query.queryItems().queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded),
                 value.isNull() ? QStringLiteral("") : value);
        QCOMPARE(m_server->requests().at(getFirst ? 1 : 0).body, "from=" + encoded);
    }

    void headersReplaceByName()
    {
        Outcome out;
        {
            HttpClient client(url("/ok"));
            rawFor(client, out);
            client.header(QStringLiteral("X-One"), QStringLiteral("1"))
                .header(QStringLiteral("X-One"), QStringLiteral("2"))
                .headers({{QStringLiteral("X-Two"), QStringLiteral("zwei")}});
            client.get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        const FakeHttpRequest r = m_server->lastRequest();
        QCOMPARE(r.header("X-One"), QByteArray("2"));
        QCOMPARE(r.header("X-Two"), QByteArray("zwei"));
        QCOMPARE(out.headers.value(QStringLiteral("Content-Type")),
                 QStringLiteral("application/json;charset=UTF-8"));
    }

    // A header Content-Type gives way to the JSON body's; an explicit content type stands. An
    // untraced body reaches neither the log nor the dump, only its length.
    void explicitContentTypeAndUntracedBody_data()
    {
        QTest::addColumn<bool>("explicitType");
        QTest::addColumn<bool>("traced");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("header only") << false << true << QByteArray("application/json;charset=utf-8");
        QTest::newRow("explicit, untraced") << true << false << QByteArray("application/json");
    }

    void explicitContentTypeAndUntracedBody()
    {
        QFETCH(bool, explicitType);
        QFETCH(bool, traced);
        QFETCH(QByteArray, contentType);
        m_server->setDefaultReply("/typed", FakeHttpReply::text("ok"));
        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        const QString body = QStringLiteral("{\"data\": \"dictated words\"}");
        Outcome out;
        QString dump;
        {
            HttpClient client(url("/typed"));
            rawFor(client, out);
            client.header(QStringLiteral("Content-Type"), QStringLiteral("text/plain")).json(body);
            if (explicitType)
                client.contentType(QStringLiteral("application/json"));
            client.traceBody(traced);
            client.post();
            client.dump(QDebug(&dump));
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        const FakeHttpRequest r = m_server->lastRequest();
        QCOMPARE(r.header("Content-Type"), contentType);
        QCOMPARE(r.body, body.toUtf8());
        QCOMPARE(log.linesWith(QStringLiteral("dictated words")).isEmpty(), !traced);
        QCOMPARE(dump.contains(QStringLiteral("dictated words")), traced);
        if (!traced)
            QVERIFY(!log.linesWith(QStringLiteral("<%1 bytes>").arg(body.size())).isEmpty());
    }

    void confidentialRequestLogsLengthsOnly_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("answered") << 200;
        QTest::newRow("refused") << 404;
    }

    void confidentialRequestLogsLengthsOnly()
    {
        QFETCH(int, status);
        m_server->setDefaultReply("/private", FakeHttpReply::json(R"({"dst":"reply words"})", status));
        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        Outcome out;
        QString dump;
        {
            HttpClient client(url("/private"));
            rawFor(client, out);
            client.param(QStringLiteral("q"), QStringLiteral("query words"))
                .header(QStringLiteral("Order-Num"), QStringLiteral("header words"))
                .json(QStringLiteral(R"({"text":"body words"})"))
                .confidential(true);
            client.post();
            client.dump(QDebug(&dump));
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(m_server->lastRequest().body, QByteArray(R"({"text":"body words"})"));
        QCOMPARE(out.body, QStringLiteral(R"({"dst":"reply words"})"));
        QVERIFY(!log.linesWith(QStringLiteral("/private")).isEmpty());
        for (const char *words :
             {"query words", "query%20words", "header words", "body words", "reply words"}) {
            QVERIFY2(log.linesWith(QString::fromLatin1(words)).isEmpty(), words);
            QVERIFY2(!dump.contains(QString::fromLatin1(words)), words);
        }
    }

    void replyTextAsReceived_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("text");
        QTest::newRow("line ends kept") << QByteArray("a\r\nb\nc\n") << "UTF-8"
                                        << "a\r\nb\nc\n";
        QTest::newRow("utf-8") << QByteArray("\xe4\xb8\xad") << "UTF-8" << QString::fromUtf8("\xe4\xb8\xad");
        QTest::newRow("gbk") << QTextCodec::codecForName("GBK")->fromUnicode(
                                    QString::fromUtf8("\xe4\xb8\xad\n"))
                             << "GBK" << QString::fromUtf8("\xe4\xb8\xad\n");
    }
    void replyTextAsReceived()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QFETCH(QString, text);
        m_server->enqueue("/t", FakeHttpReply::text(bytes));
        Outcome out;
        {
            HttpClient client(url("/t"));
            rawFor(client, out);
            client.charset(charset).get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.body, text);
    }

    void serverRepliesReachTheDefaultKind_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("msg");
        QTest::newRow("rc 0") << 200 << QByteArray("{\"rc\":\"0\",\"msg\":\"m\",\"data\":\"\"}") << true << 0
                              << "m";
        QTest::newRow("rc 12") << 200 << QByteArray("{\"rc\":\"12\",\"msg\":\"m\",\"data\":\"\"}") << false
                               << 12 << "m";
        QTest::newRow("404 with JSON body")
            << 404 << QByteArray("{\"rc\":\"4\",\"msg\":\"gone\",\"data\":\"\"}") << false
            << int(QNetworkReply::ContentNotFoundError) << "gone";
        QTest::newRow("500 empty") << 500 << QByteArray() << false << int(QNetworkReply::InternalServerError)
                                   << "";
    }
    void serverRepliesReachTheDefaultKind()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(int, code);
        QFETCH(QString, msg);
        m_server->enqueue("/d", FakeHttpReply::json(body, status));
        Outcome out;
        {
            HttpClient client(url("/d"));
            defaultFor(client, out);
            client.get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.successes, success ? 1 : 0);
        QCOMPARE(out.failures, success ? 0 : 1);
        QCOMPARE(out.code, code);
        QCOMPARE(out.response.msg, msg);
    }

    void connectionRefusedFails()
    {
        const QString dead = m_server->baseUrl();
        m_server.reset();
        Outcome out;
        {
            HttpClient client(dead + QStringLiteral("/x"));
            defaultFor(client, out);
            client.get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.failures, 1);
        QCOMPARE(out.code, int(QNetworkReply::ConnectionRefusedError));
        m_server = std::make_unique<FakeHttpServer>();
    }

    void clientHandlersBypassTheKind()
    {
        Outcome kind;
        QString handled;
        int completions = 0;
        {
            HttpClient client(url("/ok"));
            defaultFor(client, kind);
            client.success([&](const QString &body) { handled = body; }).complete([&] { ++completions; });
            client.get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, kWait);
        QCOMPARE(handled, QStringLiteral("{\"rc\":\"0\",\"msg\":\"fine\",\"data\":\"\"}"));
        QCOMPARE(kind.successes + kind.failures + kind.completions, 0);

        // Without an interceptor the handlers are refused and the request still goes out.
        m_log->clear();
        HttpClient bare(url("/ok"));
        bare.success([](const QString &) {});
        QCOMPARE(m_log->linesWith(QStringLiteral("需要注册拦截器, 可使用默认拦截器")).size(), 1);
        bare.get();
        QVERIFY(m_server->waitForRequests(2, kWait));
    }

    void callbacksAttachedAfterSending()
    {
        // The service clients attach the kind's callbacks and the message function after the call.
        Configurations::get()->appConfig.language = QStringLiteral("en");
        m_server->enqueue("/m", FakeHttpReply::json("{\"rc\":\"1001\",\"msg\":\"server\",\"data\":\"\"}"));
        Outcome out;
        {
            HttpClient client(url("/m"));
            auto *i = new Counted<DefaultHttpInterceptor>(&client);
            client.interceptor(i);
            client.get();
            client.errorMessage([](int code) { return QStringLiteral("text %1").arg(code); });
            i->fail([&](const Response &r, int code) {
                 out.response = r;
                 out.code = code;
             })->complete([&] { ++out.completions; });
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.code, 1001);
        QCOMPARE(out.response.msg, QStringLiteral("text 1001"));
    }

    void unsentInterceptorIsReleased()
    {
        {
            HttpClient client(url("/ok"));
            client.interceptor(new Counted<RawHttpInterceptor>(&client));
        }
        QCOMPARE(s_alive, 0);
        QCOMPARE(s_made, 1);
    }

    void invalidProxyFails_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("message");
        QTest::newRow("no colon") << "localhost"
                                  << "无效的代理格式，应该是 host:port";
        QTest::newRow("two colons") << "a:1:2"
                                    << "无效的代理格式，应该是 host:port";
        QTest::newRow("empty port") << "host:"
                                    << "无效的端口号";
        QTest::newRow("port not a number") << "host:80a"
                                           << "无效的端口号";
        QTest::newRow("port out of range") << "host:70000"
                                           << "无效的端口号";
    }
    void invalidProxyFails()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, message);
        Outcome out;
        {
            HttpClient client(url("/ok"));
            rawFor(client, out);
            client.proxy(proxy);
            client.get();
        }
        QCOMPARE(out.failures, 0); // reported through the event loop, not inside the call
        QTRY_COMPARE_WITH_TIMEOUT(out.failures, 1, kWait);
        QCOMPARE(out.body, message);
        QCOMPARE(out.code, -1);
        QVERIFY(!m_log->linesWith(message).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(s_alive, 0, kWait);
        QCOMPARE(out.completions, 0);
        QCOMPARE(m_server->requestCount(), 0);
    }

    void throughTinyproxy()
    {
        if (!KelvarinTest::TinyProxy::available())
            QSKIP("tinyproxy is not installed");
        KelvarinTest::TinyProxy proxy;
        QVERIFY2(proxy.start("alice", "s3cret"), qPrintable(proxy.errorString()));

        Outcome out;
        {
            HttpClient client(url("/ok"));
            rawFor(client, out);
            client.proxy(proxy.hostPort());
            client.proxyAuth(QStringLiteral("alice"), QStringLiteral("s3cret"));
            client.param(QStringLiteral("a"), QStringLiteral("x y")).get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QVERIFY2(out.successes == 1, qPrintable(out.body + proxy.output()));
        const FakeHttpRequest r = m_server->lastRequest();
        QCOMPARE(r.target, QByteArray("/ok?a=x%20y"));
        QVERIFY2(r.header("Via").contains("tinyproxy"), r.header("Via").constData());
        QVERIFY(!m_log->linesWith(QStringLiteral("Http 设置代理服务器")).isEmpty());

        // Wrong credentials: the proxy refuses and the server hears nothing.
        Outcome refused;
        {
            HttpClient client(url("/ok"));
            rawFor(client, refused);
            client.proxy(proxy.hostPort());
            client.proxyAuth(QStringLiteral("alice"), QStringLiteral("wrong"));
            client.get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(refused.completions, 1, kWait);
        QCOMPARE(refused.failures, 1);
        // Qt reports a refused proxy login as one of its two authentication errors.
        QVERIFY2(refused.code == QNetworkReply::ProxyAuthenticationRequiredError ||
                     refused.code == QNetworkReply::AuthenticationRequiredError,
                 qPrintable(QString::number(refused.code)));
        QCOMPARE(m_server->requestCount(), 1);

        // Later requests without a proxy do not go through it.
        Outcome direct;
        {
            HttpClient client(url("/ok"));
            rawFor(client, direct);
            client.get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(direct.completions, 1, kWait);
        QVERIFY(!m_server->lastRequest().hasHeader("Via"));
    }

    void timeoutEndsInFailure()
    {
        m_server->enqueue("/slow", FakeHttpReply::held());
        Outcome out;
        {
            HttpClient client(url("/slow"));
            defaultFor(client, out);
            client.timeout(300).get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.failures, 1);
        QCOMPARE(out.code, int(QNetworkReply::TimeoutError));
        QCOMPARE(m_server->heldCount(), 1);
        QVERIFY(HttpClient::defaultTimeout() > 0);
    }

    void timeoutSetting_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("set") << QVariant(250) << 250;
        QTest::newRow("zero falls back") << QVariant(0) << 30000;
        QTest::newRow("not a number falls back") << QVariant(QStringLiteral("soon")) << 30000;
    }
    void timeoutSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        Configurations::get()->setValue(QStringLiteral("/Setting/HttpTimeoutMs"), stored);
        Configurations::get()->load();
        QCOMPARE(HttpClient::defaultTimeout(), expected);
        if (expected != 250)
            return;
        m_server->enqueue("/slow", FakeHttpReply::held());
        Outcome out;
        {
            HttpClient client(url("/slow"));
            rawFor(client, out);
            client.get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.code, int(QNetworkReply::TimeoutError));
        Configurations::get()->setValue(QStringLiteral("/Setting/HttpTimeoutMs"), 30000);
        Configurations::get()->load();
    }

    void connectionsAreReused()
    {
        for (int i = 0; i < 3; ++i) {
            Outcome out;
            {
                HttpClient client(url("/ok"));
                rawFor(client, out);
                client.get();
            }
            QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        }
        QCOMPARE(m_server->requestCount(), 3);
        QCOMPARE(m_server->connectionCount(), 1);
    }

    void workerThreadHasItsOwnManager()
    {
        QThread thread;
        QObject worker;
        worker.moveToThread(&thread);
        thread.start();
        QAtomicInt done = 0;
        const QString target = url("/ok");
        QMetaObject::invokeMethod(&worker, [&] {
            auto sendOne = [&target](std::function<void()> then) {
                HttpClient client(target);
                auto *i = new Counted<RawHttpInterceptor>(&client);
                client.interceptor(i);
                i->complete(std::move(then));
                client.get();
            };
            // The second request goes out from the first one's completion step.
            sendOne([&done, sendOne] { sendOne([&done] { done = 1; }); });
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.loadRelaxed() == 1, kWait);
        thread.quit();
        QVERIFY(thread.wait(kWait));
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(m_server->connectionCount(), 1);
    }

    void postData()
    {
        Outcome out;
        {
            HttpClient client(url("/ok"));
            rawFor(client, out);
            client.param(QStringLiteral("k"), 1)
                .header(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
            client.postData(QByteArray("\x00\x01raw", 5));
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        const FakeHttpRequest r = m_server->lastRequest();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/ok?k=1"));
        QCOMPARE(r.body, QByteArray("\x00\x01raw", 5));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
    }

    void uploadParts_data()
    {
        QTest::addColumn<QStringList>("files"); // names below the temp folder; "" stays empty
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<QByteArray>("partName");
        QTest::newRow("one file") << QStringList{QStringLiteral("a.bin")} << false << QByteArray("file");
        QTest::newRow("two files and an empty path")
            << QStringList{QStringLiteral("a.bin"), QString(), QStringLiteral("b.bin")} << false
            << QByteArray("files");
        QTest::newRow("bytes") << QStringList() << true << QByteArray("file");
        QTest::newRow("no bytes") << QStringList() << false << QByteArray("file");
    }
    void uploadParts()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, bytes);
        QFETCH(QByteArray, partName);
        QStringList paths;
        for (const QString &name : files) {
            if (name.isEmpty()) {
                paths << QString();
                continue;
            }
            paths << m_dir->filePath(name);
            QVERIFY(writeBytes(paths.last(), name.toUtf8() + QByteArray("\r\n--\0body", 9)));
        }
        Outcome out;
        {
            HttpClient client(url("/ok"));
            rawFor(client, out);
            client.param(QStringLiteral("q"), QStringLiteral("1"));
            client.formParam(QStringLiteral("title"), QStringLiteral("two\nlines 100%"));
            client.formParam(QStringLiteral("n"), 5);
            if (files.size() == 1)
                client.upload(paths.first());
            else if (!files.isEmpty())
                client.upload(paths);
            else
                client.upload(bytes ? QByteArray("payload") : QByteArray());
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.successes, 1);
        const FakeHttpRequest r = m_server->lastRequest();
        QCOMPARE(r.target, QByteArray("/ok?q=1"));
        QVERIFY(r.header("Content-Type").startsWith("multipart/form-data; boundary="));
        bool ok = false;
        const auto parts = KelvarinTest::parseMultipart(r.header("Content-Type"), r.body, &ok);
        QVERIFY(ok);
        QCOMPARE(parts.at(0).name(), QByteArray("title"));
        QCOMPARE(parts.at(0).body, QByteArray("two\nlines 100%"));
        QVERIFY(parts.at(0).fileName().isNull());
        QVERIFY(parts.at(0).header("Content-Type").isEmpty());
        QCOMPARE(parts.at(1).name(), QByteArray("n"));
        QCOMPARE(parts.at(1).body, QByteArray("5"));
        QStringList expected;
        for (const QString &p : paths) {
            if (!p.isEmpty())
                expected << p;
        }
        if (expected.isEmpty()) {
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts.at(2).name(), QByteArray("file"));
            QCOMPARE(parts.at(2).fileName(), QByteArray("no-name"));
            QCOMPARE(parts.at(2).body, bytes ? QByteArray("payload") : QByteArray());
            return;
        }
        QCOMPARE(parts.size(), 2 + expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const auto &part = parts.at(2 + i);
            QCOMPARE(part.name(), partName);
            QCOMPARE(QString::fromUtf8(part.fileName()), expected.at(i));
            QCOMPARE(part.body, fileBytes(expected.at(i)));
        }
    }

    void uploadOfMissingFileSendsNothing()
    {
        const QString missing = m_dir->filePath(QStringLiteral("none.bin"));
        Outcome out;
        {
            HttpClient client(url("/ok"));
            rawFor(client, out);
            client.upload(QStringList{m_dir->filePath(QStringLiteral("x")), missing});
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.failures, 1, kWait);
        QCOMPARE(out.code, -1);
        QVERIFY2(out.body.startsWith(QStringLiteral("打开文件失败[")), qPrintable(out.body));
        QVERIFY(out.body.endsWith(QStringLiteral("]: ") + m_dir->filePath(QStringLiteral("x"))));
        QTRY_COMPARE_WITH_TIMEOUT(s_alive, 0, kWait);
        QCOMPARE(out.completions, 0);
        QCOMPARE(m_server->requestCount(), 0);
    }

    void download_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with length") << true;
        QTest::newRow("without length") << false;
    }
    void download()
    {
        QFETCH(bool, withLength);
        const qint64 size = 3 * 1024 * 1024 + 17;
        m_server->enqueue("/f", FakeHttpReply::generated(size, withLength));
        const QString target = m_dir->filePath(QStringLiteral("f.bin"));
        Outcome out;
        QList<qint64> totals;
        qint64 sum = 0;
        auto *client = new HttpClient(url("/f"));
        rawFor(*client, out);
        client->param(QStringLiteral("v"), 2);
        client->download(target, [&](qint64 total, qint64 chunk) {
            totals << total;
            sum += chunk;
        });
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        delete client;
        QCOMPARE(out.successes, 1);
        QCOMPARE(out.body, QStringLiteral("下载完成"));
        QCOMPARE(m_server->lastRequest().target, QByteArray("/f?v=2"));
        QCOMPARE(sum, size);
        QVERIFY(!totals.isEmpty());
        for (qint64 t : qAsConst(totals))
            QCOMPARE(t, withLength ? size : qint64(0));
        const QByteArray got = fileBytes(target);
        QCOMPARE(qint64(got.size()), size);
        QVERIFY(got == KelvarinTest::generatedBytes(0, size));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("f.bin")});
    }

    void failedDownloadKeepsTheOldFile()
    {
        const QString target = m_dir->filePath(QStringLiteral("keep.bin"));
        QVERIFY(writeBytes(target, "old content"));
        m_server->enqueue("/f", FakeHttpReply::json("{\"error\":\"missing\"}", 404));
        Outcome out;
        HttpClient client(url("/f"));
        rawFor(client, out);
        client.download(target, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.failures, 1);
        QCOMPARE(out.code, int(QNetworkReply::ContentNotFoundError));
        QVERIFY2(out.body.contains(QStringLiteral("Not Found")), qPrintable(out.body));
        QCOMPARE(fileBytes(target), QByteArray("old content"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.bin")});
    }

    void redirectedDownloadKeepsTheOldFile()
    {
        const QString target = m_dir->filePath(QStringLiteral("keep.bin"));
        QVERIFY(writeBytes(target, "old content"));
        FakeHttpReply moved = FakeHttpReply::text("<html>moved</html>", 302);
        moved.headers.append({QByteArray("Location"), QByteArray("http://127.0.0.1:1/elsewhere")});
        m_server->enqueue("/f", moved);
        Outcome out;
        HttpClient client(url("/f"));
        rawFor(client, out);
        client.download(target, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.failures, 1);
        QCOMPARE(fileBytes(target), QByteArray("old content"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.bin")});
    }

    void redirectAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("follow");
        for (const int status : {301, 302, 307, 308}) {
            QTest::addRow("%d", status) << status << false;
            QTest::addRow("%d, followed", status) << status << true;
        }
    }

    // Without followSafeRedirects a redirect fails the request and is not followed.
    void redirectAnswers()
    {
        QFETCH(int, status);
        QFETCH(bool, follow);
        FakeHttpServer target;
        QVERIFY(target.isListening());
        target.setDefaultReply("/there", FakeHttpReply::text("target answer"));
        m_server->enqueue("/moved",
                          FakeHttpReply::text("<html>moved</html>", status)
                              .withHeader("Location", target.url(QStringLiteral("/there")).toUtf8()));
        Outcome out;
        {
            HttpClient client(url("/moved"));
            rawFor(client, out);
            client.followSafeRedirects(follow);
            client.get();
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        if (follow) {
            QCOMPARE(out.successes, 1);
            QCOMPARE(out.body, QStringLiteral("target answer"));
            QCOMPARE(target.requestCount(), 1);
            return;
        }
        QCOMPARE(out.successes, 0);
        QCOMPARE(out.failures, 1);
        QVERIFY(out.code != int(QNetworkReply::NoError));
        QCOMPARE(out.body, QStringLiteral("HTTP status %1").arg(status));
        QCOMPARE(target.requestCount(), 0);
    }

    void downloadIntoMissingFolder()
    {
        const QString target = m_dir->filePath(QStringLiteral("no/such/f.bin"));
        Outcome out;
        {
            HttpClient client(url("/f"));
            rawFor(client, out);
            client.download(target, nullptr);
        }
        QTRY_COMPARE_WITH_TIMEOUT(out.failures, 1, kWait);
        QCOMPARE(out.code, -1);
        QCOMPARE(out.body, QStringLiteral("[错误] 打开文件出错: ") + target);
        QTRY_COMPARE_WITH_TIMEOUT(s_alive, 0, kWait);
        QCOMPARE(out.completions, 0);
        QCOMPARE(m_server->requestCount(), 0);
    }

    void abortDownload()
    {
        m_server->enqueue("/big", FakeHttpReply::generated(64 * 1024 * 1024));
        const QString target = m_dir->filePath(QStringLiteral("big.bin"));
        Outcome out;
        HttpClient client(url("/big"));
        rawFor(client, out);
        // The abort is asked for once, and bound to this function: progress reported in the
        // same pass as the end would otherwise leave a call of the ended client for the next test.
        QObject scope;
        bool asked = false;
        client.download(target, [&](qint64, qint64) {
            if (!asked && out.successes + out.failures == 0) {
                asked = true;
                QTimer::singleShot(0, &scope, [&client] { client.abort(); });
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        QCOMPARE(out.failures, 1);
        QCOMPARE(out.code, int(QNetworkReply::OperationCanceledError));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
        // After the end an abort touches nothing.
        QTRY_COMPARE_WITH_TIMEOUT(s_alive, 0, kWait);
        client.abort();
        QCOMPARE(out.failures, 1);
        QCOMPARE(out.completions, 1);
    }

    void bearerHeader_data()
    {
        QTest::addColumn<int>("authMode");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("raw");
        QTest::newRow("empty token") << 1 << ""
                                     << "" << QByteArray("bearer ") << false;
        QTest::newRow("token") << 1 << "abc"
                               << "" << QByteArray("bearer abc") << true;
        QTest::newRow("no auth") << 0 << "abc"
                                 << "" << QByteArray() << false;
        QTest::newRow("caller's own wins") << 1 << "abc"
                                           << "Basic x" << QByteArray("Basic x") << true;
    }
    void bearerHeader()
    {
        QFETCH(int, authMode);
        QFETCH(QString, token);
        QFETCH(QString, own);
        QFETCH(QByteArray, expected);
        QFETCH(bool, raw);
        Configurations::get()->appConfig.accessToken = token;
        BaseClient base(m_server->baseUrl() + QStringLiteral("/"), authMode);
        int completions = 0;
        {
            HttpClient client(base.baseUrl + QStringLiteral("ok"));
            IHttpInterceptor *i = raw ? static_cast<IHttpInterceptor *>(base.rawInterceptor(&client))
                                      : static_cast<IHttpInterceptor *>(base.defaultInterceptor(&client));
            QVERIFY(i);
            if (!own.isEmpty())
                client.header(QStringLiteral("Authorization"), own);
            client.get();
            if (raw)
                static_cast<RawHttpInterceptor *>(i)->complete([&] { ++completions; });
            else
                static_cast<DefaultHttpInterceptor *>(i)->complete([&] { ++completions; });
        }
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, kWait);
        const FakeHttpRequest r = m_server->lastRequest();
        QCOMPARE(r.hasHeader("Authorization"), !expected.isNull());
        QCOMPARE(r.header("Authorization"), expected);
    }

    void logsCarryNoSecrets()
    {
        m_server->enqueue("/login",
                          FakeHttpReply::json("{\"rc\":\"0\",\"data\":{\"access_token\":\"TOKEN-7\"}}"));
        // cut off: no JSON, so the request is dumped
        m_server->enqueue("/login",
                          FakeHttpReply::json("{\"rc\":\"9\",\"data\":{\"refresh_token\":\"TOKEN-8\""));
        Configurations::get()->appConfig.accessToken = QStringLiteral("BEARER-5");
        BaseClient base(m_server->baseUrl() + QStringLiteral("/"), 1);
        for (int round = 0; round < 2; ++round) {
            Outcome out;
            {
                HttpClient client(base.baseUrl + QStringLiteral("login"));
                base.defaultInterceptor(&client)->complete([&out] { ++out.completions; });
                client.param(QStringLiteral("code"), QStringLiteral("CODE-1"));
                client.formParam(QStringLiteral("name"), QStringLiteral("bob"));
                client.formParam(QStringLiteral("password"), QStringLiteral("PASS-2"));
                client.formParam(QStringLiteral("apiKey"), QStringLiteral("KEY-3"));
                client.formParam(QStringLiteral("client_secret"), QStringLiteral("SECRET-4"));
                client.useJson(round == 0);
                client.post();
            }
            QTRY_COMPARE_WITH_TIMEOUT(out.completions, 1, kWait);
        }
        QCOMPARE(m_server->requests().at(0).header("Authorization"), QByteArray("bearer BEARER-5"));
        QVERIFY(m_server->requests().at(0).body.contains("PASS-2"));
        const QString all = m_log->lines().join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("[网址]")) && all.contains(QStringLiteral("Requst Dump")),
                 qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("bob")), qPrintable(all));
        for (const char *secret : {"CODE-1", "PASS-2", "KEY-3", "SECRET-4", "BEARER-5", "TOKEN-7", "TOKEN-8"})
            QVERIFY2(!all.contains(QLatin1String(secret)),
                     qPrintable(QLatin1String(secret) + QLatin1Char('\n') + all));
    }

    // Bodies of every kind, sent and answered (as success and as failure), and every secret name
    // as a request item: at TRACE no secret reaches the log. Each secret holds "SEKRIT".
    void traceLogsCarryNoSecrets_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("plain text") << QByteArray(
            "login failed token=SEKRIT-1, Bearer SEKRIT-2 at https://u:SEKRIT-3@h/cb?access_token=SEKRIT-4"
            "#id_token=SEKRIT-5 mobile=SEKRIT-6 phone=SEKRIT-7");
        QTest::newRow("json") << QByteArray(
            "{\"url\":\"https://b.oss/k?OSSAccessKeyId=SEKRIT-1&Expires=1&Signature=SEKRIT-2&"
            "security-token=SEKRIT-3\",\"redirect\":\"https://h/cb#access_token=SEKRIT-4\","
            "\"refreshToken\":{\"value\":\"SEKRIT-5\"},\"phone\":\"SEKRIT-6\",\"note\":\"x Basic "
            "SEKRIT-7\"}");
        QTest::newRow("cut-off json") << QByteArray(
            "{\"redirect\":\"https://h/cb?access_token=SEKRIT-1\",\"password\":\"SEKRIT-2\",\"n\":");
        QTest::newRow("form") << QByteArray("phone=SEKRIT-1&appKey=SEKRIT-2&x=1&redirect=https%3A%2F%2Fh");
        QTest::newRow("multipart") << QByteArray(
            "--b7\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nSEKRIT-1\r\n"
            "--b7\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nuse token=SEKRIT-2\r\n--b7--\r\n");
        QTest::newRow("name: value") << QByteArray(
            "login failed password: SEKRIT-1; invalid token: SEKRIT-2");
        QTest::newRow("authorization scheme")
            << QByteArray("rejected Authorization: Token SEKRIT-1, Proxy-Authorization: Digest SEKRIT-2");
        QTest::newRow("authorization in json") << QByteArray(
            "{\"error\":\"Authorization: Token SEKRIT-1\",\"hint\":\"invalid token: SEKRIT-2\"}");
        QTest::newRow("xml") << QByteArray(
            "<?xml version=\"1.0\"?><login><user>bob</user><password>SEKRIT-1</password>"
            "<ns:access_token>SEKRIT-2</ns:access_token><secret><![CDATA[SEKRIT-3]]></secret>"
            "<key id=\"1\" token=\"SEKRIT-4\" apiKey='SEKRIT-5'/></login>");
        QTest::newRow("multipart, bare and single-quoted names") << QByteArray(
            "--b7\r\nContent-Disposition: form-data; name=password\r\n\r\nSEKRIT-1\r\n"
            "--b7\r\nContent-Disposition: form-data; name='token'\r\n\r\nSEKRIT-2\r\n--b7--\r\n");
    }
    void traceLogsCarryNoSecrets()
    {
        QFETCH(QByteArray, body);
        m_server->setDefaultReply("/s", FakeHttpReply::text(body));
        m_server->setDefaultReply("/f", FakeHttpReply::text(body, 500));
        const QStringList names = {
            "password",   "passwd",    "pwd",        "access_token",     "secret",        "apiKey",
            "appKey",     "accessKey", "privateKey", "Subscription-Key", "Authorization", "credential",
            "cookie",     "mobile",    "phone",      "signature",        "code",          "key",
            "verifyCode", "authCode",  "smsCode"};
        int done = 0;
        Outcome outs[6];
        int next = 0;
        for (const char *path : {"/s", "/f"}) {
            for (int kind = 0; kind < 3; ++kind) {
                HttpClient client(url(path));
                defaultFor(client, outs[next++])->complete([&done] { ++done; });
                for (const QString &name : names)
                    client.formParam(name, QString(QStringLiteral("SEKRIT-") + name));
                client.formParam(QStringLiteral("redirect"),
                                 QStringLiteral("https://h/cb?access_token=SEKRIT-r#id_token=SEKRIT-f"));
                client.formParam(QStringLiteral("note"), QStringLiteral("Bearer SEKRIT-b token=SEKRIT-t"));
                if (kind == 0)
                    client.json(QString::fromUtf8(body));
                if (kind == 1)
                    client.useJson(false);
                if (kind == 2)
                    client.get();
                else
                    client.post();
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(done, 6, kWait);
        const QString all = m_log->lines().join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("[参数]")) && all.contains(QStringLiteral("[结束] 失败")),
                 qPrintable(all));
        const QStringList leaked = m_log->linesWith(QStringLiteral("SEKRIT"));
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    }

    void streamingKeepsMemoryFlat()
    {
        // Loose check: the heap does not grow with the transfer size.
        const qint64 size = 64 * 1024 * 1024;
        const qint64 allowed = 24 * 1024 * 1024;
        m_log.reset();
        m_server->setBodyLimit(1024 * 1024);

        m_server->enqueue("/big", FakeHttpReply::generated(size));
        const QString target = m_dir->filePath(QStringLiteral("big.bin"));
        qint64 base = KelvarinTest::liveHeapBytes();
        qint64 peak = base;
        Outcome down;
        {
            HttpClient client(url("/big"));
            rawFor(client, down);
            client.download(target,
                            [&](qint64, qint64) { peak = qMax(peak, KelvarinTest::liveHeapBytes()); });
            QTRY_COMPARE_WITH_TIMEOUT(down.completions, 1, 120000);
        }
        QCOMPARE(down.successes, 1);
        QCOMPARE(QFileInfo(target).size(), size);
        QVERIFY2(peak - base < allowed,
                 qPrintable(QStringLiteral("download grew the heap by %1").arg(peak - base)));

        QTimer sampler;
        sampler.setInterval(5);
        connect(&sampler, &QTimer::timeout, [&] { peak = qMax(peak, KelvarinTest::liveHeapBytes()); });
        base = peak = KelvarinTest::liveHeapBytes();
        sampler.start();
        Outcome up;
        {
            HttpClient client(url("/ok"));
            rawFor(client, up);
            client.upload(target);
        }
        QTRY_COMPARE_WITH_TIMEOUT(up.completions, 1, 120000);
        sampler.stop();
        QCOMPARE(up.successes, 1);
        const FakeHttpRequest r = m_server->lastRequest();
        QVERIFY(r.bodySize > size);
        QVERIFY2(peak - base < allowed,
                 qPrintable(QStringLiteral("upload grew the heap by %1").arg(peak - base)));
    }
};

KELVARIN_TEST_MAIN(TestHttpClient)
#include "tst_app_http_client.moc"
