#include "LogCapture.h"
#include "OtherUserListener.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/LocalAccessToken.h"
#include "util/RestServerHelper.h"
#include "util/server/LoopbackAddresses.h"
#include "util/server/RestServer.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QThread>

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace KelvarinTest;

namespace {

struct Calls
{
    QMutex mutex;
    QMap<QString, QVariant> lastItems;
    int count = 0;
    QThread *thread = nullptr;
};
Calls &calls()
{
    static Calls c;
    return c;
}

RestfulResult record(const QString &name, QMap<QString, QVariant> *items)
{
    QMutexLocker lock(&calls().mutex);
    calls().lastItems = *items;
    ++calls().count;
    calls().thread = QThread::currentThread();
    return RestfulResult(name);
}

struct Reply
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestRestServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void requests_data();
    void requests();
    void valuesAreDecodedAlikeThroughBothWays_data();
    void valuesAreDecodedAlikeThroughBothWays();
    void secondQuestionMark();
    void guiThreadMethodRunsOnGuiThread();
    void unansweredRequestTimesOut();
    void idleConnectionsLeaveWorkersFree();
    void holdsThePortOnBothLoopbackAddresses_data();
    void holdsThePortOnBothLoopbackAddresses();
    void cleanupTestCase();

private:
    // To 127.0.0.1 at the server's port unless another address and port are given; options go
    // before curl's own.
    Reply curl(const QString &method, const QString &pathAndQuery, const QStringList &headers,
               const QString &authority = QString(), const QStringList &options = QStringList());
    quint16 m_port = 0;
};

Reply TestRestServer::curl(const QString &method, const QString &pathAndQuery, const QStringList &headers,
                           const QString &authority, const QStringList &options)
{
    QStringList args = options;
    args << QStringLiteral("-s") << QStringLiteral("-g") << QStringLiteral("-i") << QStringLiteral("--noproxy")
         << QStringLiteral("*") << QStringLiteral("-X") << method;
    for (const QString &header : headers)
        args << QStringLiteral("-H") << header;
    args << QStringLiteral("http://%1%2")
                .arg(authority.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(m_port) : authority)
                .arg(pathAndQuery);
    QProcess process;
    process.start(QStringLiteral("curl"), args);
    // The GUI thread keeps its event loop while curl runs.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000); }();
    const QByteArray out = process.readAllStandardOutput();
    Reply reply;
    const int split = out.indexOf("\r\n\r\n");
    reply.head = out.left(split);
    reply.body = split < 0 ? QByteArray() : out.mid(split + 4);
    const QList<QByteArray> statusLine = reply.head.split('\n').value(0).split(' ');
    reply.status = statusLine.value(1).toInt();
    return reply;
}

void TestRestServer::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        QSKIP("curl is not installed");
    Configurations::get()->load();
    QCOMPARE(Configurations::get()->appConfig.restServerPort, 7001);
    IDistributor *distributor = IDistributor::instance();
    distributor->registerMethod(
        QStringLiteral("test/echo"), QString(),
        [](QList<QVariant> *, QMap<QString, QVariant> *items) {
            RestfulResult result = record(QStringLiteral("test/echo"), items);
            result.success(QStringLiteral("好的，收到"));
            return result;
        },
        false);
    distributor->registerMethod(
        QStringLiteral("test/error"), QString(),
        [](QList<QVariant> *, QMap<QString, QVariant> *items) {
            RestfulResult result = record(QStringLiteral("test/error"), items);
            result.error(7, QStringLiteral("bad"));
            return result;
        },
        false);
    distributor->registerMethod(
        QStringLiteral("test/throw"), QString(),
        [](QList<QVariant> *, QMap<QString, QVariant> *items) -> RestfulResult {
            record(QStringLiteral("test/throw"), items);
            throw std::runtime_error("boom");
        },
        false);
    distributor->registerMethod(
        QStringLiteral("test/gui"), QString(),
        [](QList<QVariant> *, QMap<QString, QVariant> *items) {
            return record(QStringLiteral("test/gui"), items);
        },
        true);

    m_port = freePort();
    Configurations::get()->appConfig.restServerPort = m_port;
    Configurations::get()->appConfig.restKeepAliveTimeoutSecs = 1;
    QVERIFY(RestServerHelper::instance()->startServer());
    QVERIFY(Server::RestServer::IsStarted());

    QFile token(LocalAccessToken::filePath());
    QVERIFY(token.open(QIODevice::ReadOnly));
    QCOMPARE(token.readAll(), LocalAccessToken::token());
}

void TestRestServer::requests_data()
{
    const QString bearer =
        QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(LocalAccessToken::token());
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // empty: not compared
    QTest::addColumn<bool>("handlerCalled");
    QTest::addColumn<QVariantMap>("items");

    const QVariantMap ab{{QStringLiteral("a"), QStringLiteral("1")},
                         {QStringLiteral("b"), QStringLiteral("2")}};
    QTest::newRow("get with query")
        << "GET"
        << "/api/test/echo?a=1&b=2" << QStringList{bearer} << 200
        << QStringLiteral("{\"code\":0,\"message\":\"好的，收到\",\"request\":\"test/echo\"}").toUtf8()
        << true << ab;
    QTest::newRow("repeated name keeps last")
        << "GET"
        << "/api/test/echo?a=1&a=3" << QStringList{bearer} << 200 << QByteArray() << true
        << QVariantMap{{QStringLiteral("a"), QStringLiteral("3")}};
    QTest::newRow("options") << "OPTIONS"
                             << "/api/test/echo" << QStringList{bearer} << 200
                             << QByteArray("{\"code\":0,\"msg\":\"\",\"success\":true}") << false
                             << QVariantMap();
    QTest::newRow("error result is 200")
        << "GET"
        << "/api/test/error" << QStringList{bearer} << 200
        << QByteArray("{\"code\":7,\"message\":\"bad\",\"request\":\"test/error\"}") << true << QVariantMap();
    QTest::newRow("exception is 500 json")
        << "GET"
        << "/api/test/throw" << QStringList{bearer} << 500
        << QByteArray("{\"code\":500,\"message\":\"internal error\"}") << true << QVariantMap();
    QTest::newRow("unknown method") << "GET"
                                    << "/api/test/none" << QStringList{bearer} << 404 << QByteArray() << false
                                    << QVariantMap();
    QTest::newRow("no token") << "GET"
                              << "/api/test/echo?a=1" << QStringList() << 401 << QByteArray() << false
                              << QVariantMap();
    QTest::newRow("options without token")
        << "OPTIONS"
        << "/api/test/echo" << QStringList() << 401 << QByteArray() << false << QVariantMap();
    QTest::newRow("wrong token") << "GET"
                                 << "/api/test/echo" << QStringList{QStringLiteral("Authorization: Bearer x")}
                                 << 401 << QByteArray() << false << QVariantMap();
    QTest::newRow("foreign host") << "GET"
                                  << "/api/test/echo"
                                  << QStringList{bearer, QStringLiteral("Host: evil.example:%1").arg(m_port)}
                                  << 403 << QByteArray() << false << QVariantMap();
    QTest::newRow("localhost host") << "GET"
                                    << "/api/test/echo"
                                    << QStringList{bearer, QStringLiteral("Host: localhost:%1").arg(m_port)}
                                    << 200 << QByteArray() << true << QVariantMap();
}

void TestRestServer::requests()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QStringList, headers);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, handlerCalled);
    QFETCH(QVariantMap, items);

    const int before = calls().count;
    const Reply reply = curl(method, path, headers);
    QCOMPARE(reply.status, status);
    if (!body.isEmpty())
        QCOMPARE(reply.body, body);
    QCOMPARE(calls().count, before + (handlerCalled ? 1 : 0));
    if (handlerCalled)
        QCOMPARE(QVariantMap(calls().lastItems), items);
    QVERIFY(!reply.head.toLower().contains("access-control"));
    if (status == 200) {
        QVERIFY2(reply.head.contains("Content-Length: " + QByteArray::number(reply.body.size())), reply.head);
        QVERIFY(reply.head.contains("Connection: close"));
    }
}

void TestRestServer::valuesAreDecodedAlikeThroughBothWays_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("encodeURIComponent") << "v=C%2B%2B%20100%25"
                                        << "v"
                                        << "C++ 100%";
    QTest::newRow("plus is a blank") << "v=a+b"
                                     << "v"
                                     << "a b";
    QTest::newRow("UTF-8") << "v=%E4%BD%A0%E5%A5%BD"
                           << "v"
                           << "你好";
    QTest::newRow("encoded equals and ampersand") << "v=x%3Dy%26z"
                                                  << "v"
                                                  << "x=y&z";
    QTest::newRow("encoded name") << "n%61me=1"
                                  << "name"
                                  << "1";
    QTest::newRow("lower-case hex") << "v=%2b%2f"
                                    << "v"
                                    << "+/";
    // The name ends at the first "="; the rest is the value.
    QTest::newRow("Base64 padding") << "v=QUJD=="
                                    << "v"
                                    << "QUJD==";
    QTest::newRow("equals in the value") << "v=a=b"
                                         << "v"
                                         << "a=b";
    QTest::newRow("semicolon is no separator") << "v=a;w=b"
                                               << "v"
                                               << "a;w=b";
    QTest::newRow("empty name skipped") << "=x&v=1"
                                        << "v"
                                        << "1";
    QTest::newRow("code points") << "v=%u0041%u4E2D"
                                 << "v"
                                 << "A中";
    QTest::newRow("surrogate pair") << "v=%uD83D%uDE00"
                                    << "v"
                                    << "😀";
    QTest::newRow("lone surrogate") << "v=%uD83Dx"
                                    << "v"
                                    << "\uFFFDx";
    QTest::newRow("no hex after %") << "v=%zz"
                                    << "v"
                                    << "%zz";
    QTest::newRow("% at the end") << "v=100%"
                                  << "v"
                                  << "100%";
    QTest::newRow("invalid UTF-8") << "v=%C3"
                                   << "v"
                                   << "\uFFFD";
    QTest::newRow("NUL") << "v=%00"
                         << "v" << QString(QChar(0));
}

// The same query string gives the same items through the bridge and through REST.
void TestRestServer::valuesAreDecodedAlikeThroughBothWays()
{
    QFETCH(QString, query);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const QVariantMap expected{{name, value}};

    const QString bearer =
        QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(LocalAccessToken::token());
    const Reply reply = curl(QStringLiteral("GET"), QStringLiteral("/api/test/echo?") + query, {bearer});
    QCOMPARE(reply.status, 200);
    QCOMPARE(QVariantMap(calls().lastItems), expected);

    CefProxy::ParsedQuery parsed = CefProxy::parseQuery(QStringLiteral("test/echo?") + query);
    QCOMPARE(parsed.method, QStringLiteral("test/echo"));
    QCOMPARE(QVariantMap(parsed.items), expected);
}

// A second "?" belongs to the value for the bridge; cpp-httplib refuses such a target.
void TestRestServer::secondQuestionMark()
{
    const QString bearer =
        QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(LocalAccessToken::token());
    const int before = calls().count;
    QCOMPARE(curl(QStringLiteral("GET"), QStringLiteral("/api/test/echo?v=a?b"), {bearer}).status, 400);
    QCOMPARE(calls().count, before);
    const CefProxy::ParsedQuery parsed = CefProxy::parseQuery(QStringLiteral("test/echo?v=a?b"));
    QCOMPARE(parsed.method, QStringLiteral("test/echo"));
    QCOMPARE(QVariantMap(parsed.items), (QVariantMap{{"v", "a?b"}}));
}

void TestRestServer::guiThreadMethodRunsOnGuiThread()
{
    const QString bearer =
        QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(LocalAccessToken::token());
    LogCapture log;
    const Reply reply = curl(QStringLiteral("GET"), QStringLiteral("/api/test/gui?secret=hunter2"), {bearer});
    QCOMPARE(reply.status, 200);
    QCOMPARE(calls().thread, QThread::currentThread());
    QVERIFY(log.linesWith(QStringLiteral("hunter2")).isEmpty());
}

void TestRestServer::unansweredRequestTimesOut()
{
    QCOMPARE(Server::RestServer::AnswerTimeout(), 30000);
    auto resource = std::make_shared<Server::Resource>();
    resource->set_path("/silent");
    resource->set_method_handler("GET", [](const std::shared_ptr<Server::Session> &) {});
    Server::RestServer::AddResource(resource);
    Server::RestServer::SetAnswerTimeout(100);
    const QString bearer =
        QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(LocalAccessToken::token());
    const Reply reply = curl(QStringLiteral("GET"), QStringLiteral("/silent"), {bearer});
    Server::RestServer::SetAnswerTimeout(30000);
    QCOMPARE(reply.status, 504);
}

// A local program keeping many idle connections open, each reopened as soon as it is closed,
// does not keep a token holder from its answer.
void TestRestServer::idleConnectionsLeaveWorkersFree()
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    static const char script[] = R"(
import selectors, socket, sys
port, count = int(sys.argv[1]), int(sys.argv[2])
sel = selectors.DefaultSelector()
def open_one():
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.setblocking(False)
    sel.register(s, selectors.EVENT_READ)
for _ in range(count):
    open_one()
print("ready", flush=True)
sel.register(sys.stdin, selectors.EVENT_READ)
while True:
    for key, _ in sel.select():
        if key.fileobj is sys.stdin:
            sys.exit(0)
        try:
            data = key.fileobj.recv(4096)
        except OSError:
            data = b""
        if not data:
            sel.unregister(key.fileobj)
            key.fileobj.close()
            open_one()
)";
    QProcess idle;
    idle.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                           QString::number(m_port), QStringLiteral("200")});
    QVERIFY(idle.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(idle.canReadLine() || idle.state() == QProcess::NotRunning, 60000);
    QCOMPARE(idle.readLine(), QByteArray("ready\n"));

    const QString bearer =
        QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(LocalAccessToken::token());
    const Reply reply = curl(QStringLiteral("GET"), QStringLiteral("/api/test/echo?a=1"), {bearer},
                             QString(), {QStringLiteral("--max-time"), QStringLiteral("10")});
    QVERIFY(idle.state() == QProcess::Running);
    // Killed: an orderly end could wait behind a reconnect the busy server has not accepted yet.
    idle.kill();
    QVERIFY(idle.waitForFinished(20000));
    QCOMPARE(reply.status, 200);
}

// Clients that resolve "localhost" may try [::1] first: the server holds its port there as well,
// or does not start, so that another user listening there first never gets a request (and its
// token).
void TestRestServer::holdsThePortOnBothLoopbackAddresses_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("[::1] taken by another user") << true;
    QTest::newRow("[::1] free") << false;
}

void TestRestServer::holdsThePortOnBothLoopbackAddresses()
{
    QFETCH(bool, taken);
    if (!OtherUserListener::possible())
        QSKIP("Listening as another user needs root");
    if (!Server::ipv6LoopbackAvailable())
        QSKIP("No IPv6 loopback");
    const quint16 port = freePort();
    OtherUserListener other;
    if (taken)
        QVERIFY2(other.start(port), qPrintable(other.errorText()));

    QVERIFY(Server::RestServer::Stop());
    const auto restart = qScopeGuard([this] {
        Server::RestServer::Stop();
        Configurations::get()->appConfig.restServerPort = m_port;
        QVERIFY(RestServerHelper::instance()->startServer());
    });
    Configurations::get()->appConfig.restServerPort = port;
    LogCapture log;
    QCOMPARE(RestServerHelper::instance()->startServer(), !taken);
    QCOMPARE(Server::RestServer::IsStarted(), !taken);
    const QString bearer =
        QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(LocalAccessToken::token());
    if (taken) {
        QCOMPARE(log.linesWith(QStringLiteral("cannot listen on [::1] port")).size(), 1);
        // Nothing is left listening on 127.0.0.1 either.
        QCOMPARE(curl(QStringLiteral("GET"), QStringLiteral("/api/test/echo"), {bearer},
                      QStringLiteral("127.0.0.1:%1").arg(port))
                     .status,
                 0);
        QCOMPARE(other.accepted(), 0);
        return;
    }
    const Reply reply = curl(QStringLiteral("GET"), QStringLiteral("/api/test/echo?a=6"), {bearer},
                             QStringLiteral("[::1]:%1").arg(port));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body,
             QStringLiteral("{\"code\":0,\"message\":\"好的，收到\",\"request\":\"test/echo\"}").toUtf8());
}

void TestRestServer::cleanupTestCase()
{
    QVERIFY(Server::RestServer::Stop());
    QVERIFY(!Server::RestServer::IsStarted());
    // A busy port is reported, not claimed as started.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    Configurations::get()->appConfig.restServerPort = holder.serverPort();
    LogCapture log;
    QVERIFY(!RestServerHelper::instance()->startServer());
    QVERIFY(log.linesWith(QStringLiteral("Restful server is started at")).isEmpty());

    // So is a port held by a listener that lets others share it (SO_REUSEPORT): sharing would
    // split the connections, tokens included, between the two.
    const int shared = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(shared >= 0);
    const int yes = 1;
    QCOMPARE(::setsockopt(shared, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes), 0);
    QCOMPARE(::setsockopt(shared, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(shared, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(shared, 4), 0);
    socklen_t length = sizeof address;
    QCOMPARE(::getsockname(shared, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const bool started = Server::RestServer::Start(ntohs(address.sin_port), 1);
    if (started)
        Server::RestServer::Stop();
    ::close(shared);
    QVERIFY(!started);
}

KELVARIN_TEST_MAIN(TestRestServer)
#include "tst_app_rest_server.moc"
