#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "NginxServer.h"
#include "RecordingSystemProxy.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "orm/data/LocalVoLists.h"
#include "systems/SystemProxy.h"
#include "util/DomainFilterManager.h"
#include "util/ProxyRequest.h"
#include "util/ProxyServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <QTemporaryFile>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace KelvarinTest;

namespace {

void setBlockedDomains(const QStringList &domains)
{
    QVector<BlockedDomainVO> records;
    for (const QString &domain : domains) {
        BlockedDomainVO record;
        record.domain = domain;
        records.append(record);
    }
    LocalVoLists::getInstance()->blockedDomains.list = records;
    DomainFilterManager::instance()->loadDomains();
}

// curl with no proxy from the environment; its output file and exit code.
struct CurlRun
{
    int exitCode = -1;
    QByteArray body;
    QString errors;
};

CurlRun runCurl(const QStringList &arguments, const QString &outFile)
{
    QProcess curl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy"})
        env.remove(QString::fromLatin1(name));
    curl.setProcessEnvironment(env);
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--max-time"),
                                                   QStringLiteral("60"), QStringLiteral("-o"), outFile} +
                                           arguments);
    CurlRun run;
    // The proxy lives in this thread: keep its event loop turning while curl runs.
    QEventLoop loop;
    QObject::connect(&curl, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(90000, &loop, &QEventLoop::quit);
    if (curl.state() != QProcess::NotRunning)
        loop.exec();
    if (curl.state() != QProcess::NotRunning) {
        curl.kill();
        curl.waitForFinished(5000);
        return run;
    }
    run.exitCode = curl.exitCode();
    run.errors = QString::fromLocal8Bit(curl.readAllStandardError());
    QFile file(outFile);
    if (file.open(QIODevice::ReadOnly))
        run.body = file.readAll();
    QFile::remove(outFile);
    return run;
}

// A listening socket whose accept queue is full: a connection to it never completes.
class FullListener
{
public:
    FullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Two connections fill a queue of length 0 (the kernel keeps one more than asked).
        for (int i = 0; i < 3; ++i) {
            auto *socket = new QTcpSocket();
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            socket->waitForConnected(200);
            m_fillers.append(socket);
        }
    }
    ~FullListener()
    {
        qDeleteAll(m_fillers);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    QList<QTcpSocket *> m_fillers;
};

// A python3 child holding idle connections to a port; they close when the child ends.
class IdleClients
{
public:
    // Opens count connections that send nothing; false when python3 is missing or did not start.
    bool start(int count, quint16 port)
    {
        static const char script[] = R"(
import resource, socket, sys
count, port = int(sys.argv[1]), int(sys.argv[2])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
want = count + 64
if soft != resource.RLIM_INFINITY and soft < want:
    resource.setrlimit(resource.RLIMIT_NOFILE, (want if hard == resource.RLIM_INFINITY else min(want, hard), hard))
held = []
for _ in range(count):
    s = socket.socket()
    s.settimeout(20)
    try:
        s.connect(("127.0.0.1", port))
        held.append(s)
    except OSError:
        s.close()
print(len(held), flush=True)
sys.stdin.read()
)";
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            return false;
        m_process.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                                    QString::number(count), QString::number(port)});
        return m_process.waitForStarted(10000);
    }
    // Whether every connection attempt has ended; the event loop turns meanwhile.
    bool waitOpened()
    {
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(m_process.canReadLine() || m_process.state() == QProcess::NotRunning,
                                     60000);
        }();
        return m_process.canReadLine();
    }
    void stop()
    {
        m_process.closeWriteChannel();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_process.state() == QProcess::NotRunning, 20000); }();
    }
    ~IdleClients()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

// Records the most connections a proxy held at any turn of the event loop.
class CountSampler
{
public:
    explicit CountSampler(const ProxyServer *proxy) : m_proxy(proxy)
    {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this]() { m_most = qMax(m_most, m_proxy->connectionCount()); });
        m_timer.start(0);
    }
    int most() const { return qMax(m_most, m_proxy->connectionCount()); }

private:
    const ProxyServer *m_proxy;
    QTimer m_timer;
    int m_most = 0;
};

// The descriptors this process holds.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// The process's soft descriptor limit lowered for a test, and put back after it.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        m_ok = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        m_ok = m_ok && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

} // namespace

class TestProxyServer : public QObject
{
    Q_OBJECT

    RecordingSystemProxy m_systemProxy;
    ProxyServer *m_proxy = nullptr;

    QString proxyAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_proxy->port()); }

    // A raw client of the proxy.
    QTcpSocket *connectClient()
    {
        auto *client = new QTcpSocket(this);
        client->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_proxy->port()));
        return client->waitForConnected(5000) ? client : nullptr;
    }

    // A client whose tunnel to the upstream port carries "GET /x" in the same packet as the
    // CONNECT; null when the proxy cannot be reached.
    QTcpSocket *tunnelWithRequest(quint16 port)
    {
        QTcpSocket *client = connectClient();
        if (client)
            client->write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n"
                                         "GET /x HTTP/1.1\r\nHost: a\r\n\r\n")
                              .arg(port)
                              .toLatin1());
        return client;
    }

    // A proxy started again with the settings of the test.
    void restartProxy()
    {
        delete m_proxy;
        m_proxy = new ProxyServer(this);
        m_proxy->setDomainFilter(DomainFilterManager::instance());
        QVERIFY(m_proxy->start(0));
    }

private slots:
    void initTestCase()
    {
        ISystemProxy::install(&m_systemProxy);
        Configurations::get()->initialize();
        setBlockedDomains({});
    }

    void init()
    {
        m_systemProxy.calls.clear();
        m_proxy = new ProxyServer(this);
        m_proxy->setDomainFilter(DomainFilterManager::instance());
        QVERIFY(m_proxy->start(0));
    }

    void cleanup()
    {
        delete m_proxy;
        m_proxy = nullptr;
        setBlockedDomains({});
        Configurations::get()->appConfig.proxyHeadLimit = 65536;
        Configurations::get()->appConfig.proxyConnectTimeoutMs = 10000;
        Configurations::get()->appConfig.proxyHeadTimeoutMs = 5000;
        Configurations::get()->appConfig.proxyConnectionLimit = 256;
    }

    void cleanupTestCase() { ISystemProxy::install(nullptr); }

    void parsesRequestHeads_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("upstreamHead");

        QTest::newRow("connect with port") << QByteArray("CONNECT h:8443 HTTP/1.1\r\nHost: h:8443\r\n\r\n")
                                           << int(ProxyRequest::Connect) << "h" << 8443 << QByteArray();
        QTest::newRow("connect without port") << QByteArray("CONNECT h HTTP/1.1\r\n\r\n")
                                              << int(ProxyRequest::Connect) << "h" << 443 << QByteArray();
        QTest::newRow("connect split before its end")
            << QByteArray("CONNECT exa") << int(ProxyRequest::Incomplete) << "" << 0 << QByteArray();
        QTest::newRow("connect to port 0") << QByteArray("CONNECT h:0 HTTP/1.1\r\n\r\n")
                                           << int(ProxyRequest::Invalid) << "" << 0 << QByteArray();
        QTest::newRow("connect beyond the port range")
            << QByteArray("CONNECT h:70000 HTTP/1.1\r\n\r\n") << int(ProxyRequest::Invalid) << "" << 0
            << QByteArray();
        QTest::newRow("connect without a host")
            << QByteArray("CONNECT \r\n\r\n") << int(ProxyRequest::Invalid) << "" << 0 << QByteArray();
        QTest::newRow("connect to IPv6 with port")
            << QByteArray("CONNECT [::1]:8443 HTTP/1.1\r\n\r\n") << int(ProxyRequest::Connect) << "::1"
            << 8443 << QByteArray();
        QTest::newRow("connect to IPv6 without port")
            << QByteArray("CONNECT [::1] HTTP/1.1\r\n\r\n") << int(ProxyRequest::Connect) << "::1" << 443
            << QByteArray();
        QTest::newRow("connect to unclosed IPv6") << QByteArray("CONNECT [::1:8443 HTTP/1.1\r\n\r\n")
                                                  << int(ProxyRequest::Invalid) << "" << 0 << QByteArray();
        QTest::newRow("connect with letters after the port")
            << QByteArray("CONNECT example.com:443abc HTTP/1.1\r\n\r\n") << int(ProxyRequest::Invalid) << ""
            << 0 << QByteArray();
        QTest::newRow("connect with an empty port")
            << QByteArray("CONNECT example.com: HTTP/1.1\r\n\r\n") << int(ProxyRequest::Connect)
            << "example.com" << 443 << QByteArray();
        QTest::newRow("connect without a version") << QByteArray("CONNECT example.com:443\r\n\r\n")
                                                   << int(ProxyRequest::Invalid) << "" << 0 << QByteArray();
        QTest::newRow("connect with a path") << QByteArray("CONNECT example.com:443/x HTTP/1.1\r\n\r\n")
                                             << int(ProxyRequest::Invalid) << "" << 0 << QByteArray();
        QTest::newRow("absolute form, proxy headers dropped")
            << QByteArray(
                   "GET http://Example.test:8080/a/b?c=1 HTTP/1.1\r\nHost: Example.test:8080\r\n"
                   "Proxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic eA==\r\nAccept: */*\r\n\r\n")
            << int(ProxyRequest::Plain) << "Example.test" << 8080
            << QByteArray("GET /a/b?c=1 HTTP/1.1\r\nHost: Example.test:8080\r\nAccept: */*\r\n"
                          "Connection: close\r\n\r\n");
        QTest::newRow("absolute form without path or port")
            << QByteArray("HEAD http://h HTTP/1.0\r\n\r\n") << int(ProxyRequest::Plain) << "h" << 80
            << QByteArray("HEAD / HTTP/1.0\r\nHost: h\r\nConnection: close\r\n\r\n");
        QTest::newRow("Host from the target, not the client")
            << QByteArray("GET http://u:p@H:81/ HTTP/1.1\r\nX: 1\r\nhost: other.test\r\n\r\n")
            << int(ProxyRequest::Plain) << "H" << 81
            << QByteArray("GET / HTTP/1.1\r\nHost: H:81\r\nX: 1\r\nConnection: close\r\n\r\n");
        QTest::newRow("several Host lines")
            << QByteArray("GET http://h/ HTTP/1.1\r\nHost: h\r\nHost: other.test\r\n\r\n")
            << int(ProxyRequest::Invalid) << "" << 0 << QByteArray();
        QTest::newRow("origin form") << QByteArray("GET / HTTP/1.1\r\nHost: h\r\n\r\n")
                                     << int(ProxyRequest::Invalid) << "" << 0 << QByteArray();
        QTest::newRow("https in absolute form") << QByteArray("GET https://h/ HTTP/1.1\r\n\r\n")
                                                << int(ProxyRequest::Invalid) << "" << 0 << QByteArray();
        QTest::newRow("header line without a colon") << QByteArray("GET http://h/ HTTP/1.1\r\nbroken\r\n\r\n")
                                                     << int(ProxyRequest::Invalid) << "" << 0 << QByteArray();
        QTest::newRow("head over the limit")
            << (QByteArray("GET http://h/ HTTP/1.1\r\nX: ") + QByteArray(600, 'x') + "\r\n\r\n")
            << int(ProxyRequest::TooLarge) << "" << 0 << QByteArray();
        QTest::newRow("unfinished head over the limit")
            << QByteArray(600, 'G') << int(ProxyRequest::TooLarge) << "" << 0 << QByteArray();
    }

    void parsesRequestHeads()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, kind);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QByteArray, upstreamHead);
        const ProxyRequest request = ProxyRequest::parse(buffer, 512);
        QCOMPARE(int(request.kind), kind);
        if (buffer.startsWith("CONNECT"))
            QCOMPARE(ProxyRequest::connectHost(buffer), kind == ProxyRequest::Connect ? host : QString());
        if (kind == ProxyRequest::Connect || kind == ProxyRequest::Plain) {
            QCOMPARE(request.host, host);
            QCOMPARE(int(request.port), port);
            QCOMPARE(request.upstreamHead, upstreamHead);
            QCOMPARE(request.headLength, buffer.indexOf("\r\n\r\n") + 4);
        }
    }

    void filtersHosts_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("capitals in the list, lower-case host")
            << QStringList{"Blocked.TEST"} << "blocked.test" << true;
        QTest::newRow("capitals in the host") << QStringList{"blocked.test"} << "BLOCKED.Test" << true;
        QTest::newRow("sub-domain passes") << QStringList{"blocked.test"} << "www.blocked.test" << false;
        QTest::newRow("parent passes") << QStringList{"www.blocked.test"} << "blocked.test" << false;
        QTest::newRow("blanks never match") << QStringList{" blocked.test "} << "blocked.test" << false;
        QTest::newRow("empty entry skipped") << QStringList{"", "other.test"} << "" << false;
        QTest::newRow("empty list blocks nothing") << QStringList{} << "blocked.test" << false;
        QTest::newRow("trailing dot in the host") << QStringList{"blocked.test"} << "Blocked.Test." << true;
        QTest::newRow("trailing dot in the list") << QStringList{"blocked.test."} << "blocked.test" << true;
        QTest::newRow("IPv6 written out") << QStringList{"::1"} << "0:0:0:0:0:0:0:1" << true;
        QTest::newRow("IPv6 in brackets") << QStringList{"::1"} << "[0:0:0:0:0:0:0:1]" << true;
        QTest::newRow("IPv6 in the list written out") << QStringList{"0:0:0:0:0:0:0:1"} << "::1" << true;
        QTest::newRow("IPv6 letter case") << QStringList{"fe80::ab"} << "FE80:0::AB" << true;
        QTest::newRow("IPv4-mapped IPv6") << QStringList{"127.0.0.1"} << "::ffff:127.0.0.1" << true;
        QTest::newRow("other address passes") << QStringList{"::1"} << "::2" << false;
        QTest::newRow("Unicode in the list, ASCII host")
            << QStringList{"bücher.example"} << "xn--bcher-kva.example" << true;
        QTest::newRow("ASCII in the list, Unicode host")
            << QStringList{"xn--bcher-kva.example"} << "bücher.example" << true;
        QTest::newRow("Chinese in the list, ASCII host")
            << QStringList{"百度.中国"} << "xn--wxtr44c.xn--fiqs8s" << true;
        QTest::newRow("ASCII in the list, Chinese host")
            << QStringList{"xn--wxtr44c.xn--fiqs8s"} << "百度.中国" << true;
        QTest::newRow("Unicode capitals and trailing dot")
            << QStringList{"bücher.example"} << "BÜCHER.example." << true;
        QTest::newRow("other Unicode name passes")
            << QStringList{"bücher.example"} << "bucher.example" << false;
    }

    // Lists written before names were compared in their ASCII form hold them as typed.
    void entryLoadedFromTheListFileInUnicode()
    {
        DataHandler<BlockedDomainVO> &list = LocalVoLists::getInstance()->blockedDomains;
        setBlockedDomains({QStringLiteral("Bücher.example")});
        QVERIFY(list.save() >= 0);
        list.list.clear();
        list.load();
        QCOMPARE(list.items().size(), 1);
        QCOMPARE(list.items().first().domain, QStringLiteral("Bücher.example"));
        DomainFilterManager::instance()->loadDomains();
        QVERIFY(DomainFilterManager::instance()->isBlocked(QStringLiteral("xn--bcher-kva.example")));
    }

    void filtersHosts()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, host);
        QFETCH(bool, blocked);
        QSignalSpy changed(DomainFilterManager::instance(), &DomainFilterManager::domainListChanged);
        setBlockedDomains(list);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(DomainFilterManager::instance()->isBlocked(host), blocked);
    }

    void blockedConnectIsClosedWithoutReply()
    {
        setBlockedDomains({QStringLiteral("Blocked.TEST")});
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write("CONNECT blocked.test:443 HTTP/1.1\r\nHost: blocked.test:443\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(client->readAll(), QByteArray());
        QVERIFY(logged.contains({QStringLiteral("阻止访问: blocked.test")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->connectionCount(), 0, 10000);
    }

    void blockedAddressWrittenOutIsRefused()
    {
        setBlockedDomains({QStringLiteral("::1")});
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write("CONNECT [0:0:0:0:0:0:0:1]:443 HTTP/1.1\r\nHost: [0:0:0:0:0:0:0:1]:443\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(client->readAll(), QByteArray());
        QVERIFY(logged.contains({QStringLiteral("阻止访问: 0:0:0:0:0:0:0:1")}));
    }

    void blockedPlainRequestGets403()
    {
        setBlockedDomains({QStringLiteral("blocked.test")});
        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write("GET http://BLOCKED.test/ HTTP/1.1\r\nHost: BLOCKED.test\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        QVERIFY(client->readAll().startsWith("HTTP/1.1 403 Forbidden\r\n"));
    }

    // The upstream of a plain request gets one Host line, the target's, whatever the client sent.
    void plainRequestCarriesTheTargetsHost_data()
    {
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<QString>("head"); // %1: the upstream's port
        QTest::addColumn<QString>("host"); // the Host line upstream; empty: 400 and nothing upstream
        const QString hostLine = QStringLiteral("Host: 127.0.0.1:%1");
        QTest::newRow("no Host header") << false << "GET http://127.0.0.1:%1/secret HTTP/1.1\r\n\r\n"
                                        << hostLine;
        QTest::newRow("Host of a listed name")
            << false << "GET http://127.0.0.1:%1/secret HTTP/1.1\r\nHost: blocked.test\r\n\r\n"
            << hostLine;
        QTest::newRow("host in lower case")
            << false << "GET http://127.0.0.1:%1/secret HTTP/1.1\r\nhost: blocked.test\r\n\r\n"
            << hostLine;
        QTest::newRow("user part") << false << "GET http://user:pw@127.0.0.1:%1/ HTTP/1.1\r\n\r\n"
                                   << hostLine;
        QTest::newRow("IPv6") << true << "GET http://[::1]:%1/ HTTP/1.1\r\nHost: blocked.test\r\n\r\n"
                              << "Host: [::1]:%1";
        QTest::newRow("two Host lines")
            << false
            << "GET http://127.0.0.1:%1/ HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nHost: blocked.test\r\n\r\n"
            << QString();
    }

    void plainRequestCarriesTheTargetsHost()
    {
        QFETCH(bool, ipv6);
        QFETCH(QString, head);
        QFETCH(QString, host);
        setBlockedDomains({QStringLiteral("blocked.test")});
        QTcpServer upstream;
        if (!upstream.listen(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost))
            QSKIP("no loopback address of this kind");
        QByteArray received;
        int accepted = 0;
        connect(&upstream, &QTcpServer::newConnection, this, [&]() {
            QTcpSocket *peer = upstream.nextPendingConnection();
            ++accepted;
            connect(peer, &QTcpSocket::readyRead, this, [&received, peer]() {
                received += peer->readAll();
                if (received.contains("\r\n\r\n")) {
                    peer->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    peer->disconnectFromHost();
                }
            });
        });
        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write(head.arg(upstream.serverPort()).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        const QByteArray answer = client->readAll();
        if (host.isEmpty()) {
            QVERIFY2(answer.startsWith("HTTP/1.1 400 Bad Request\r\n"), answer.constData());
            QCOMPARE(accepted, 0);
            return;
        }
        QVERIFY2(answer.endsWith("ok"), answer.constData());
        QStringList hostLines;
        for (const QByteArray &line : received.split('\n')) {
            if (line.toLower().startsWith("host:"))
                hostLines << QString::fromLatin1(line.trimmed());
        }
        QCOMPARE(hostLines, QStringList{host.arg(upstream.serverPort())});
    }

    void tunnelRepliesExactlyOnceBeforeUpstreamBytes()
    {
        FakeHttpServer upstream;
        upstream.setDefaultReply("/x", FakeHttpReply::text("hello"));
        QTcpSocket *client = tunnelWithRequest(upstream.port());
        QVERIFY(client);
        QVERIFY(upstream.waitForRequests(1));
        QCOMPARE(upstream.lastRequest().path, QByteArray("/x"));
        const QByteArray established("HTTP/1.1 200 Connection Established\r\n\r\n");
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += client->readAll()).endsWith("hello"), 10000);
        QVERIFY2(received.startsWith(established + "HTTP/1.1 200 "), received.constData());
        QCOMPARE(received.count("Connection Established"), 1);
    }

    // An upstream that ends its answer by closing the connection: the client gets every byte and
    // is closed, and the orderly close is no failure in the log.
    void upstreamCloseIsNoFailure()
    {
        FakeHttpServer upstream;
        FakeHttpReply reply = FakeHttpReply::text("bye");
        reply.sendLength = false;
        upstream.setDefaultReply("/x", reply);
        KelvarinTest::LogCapture log;
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        QTcpSocket *client = tunnelWithRequest(upstream.port());
        QVERIFY(client);
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += client->readAll()).endsWith("bye"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        for (const QList<QVariant> &args : qAsConst(logged))
            QVERIFY2(!args.value(0).toString().contains(QStringLiteral("失败")),
                     qPrintable(args.value(0).toString()));
        QVERIFY(log.linesWith(QStringLiteral("失败")).isEmpty());
    }

    // A client that reads slower than the upstream sends: the proxy stops reading upstream
    // instead of queueing everything, and every byte still arrives in order.
    void slowClientHoldsTheUpstreamBack()
    {
        const qint64 total = 64 * 1024 * 1024;
        QTcpServer upstream;
        QVERIFY(upstream.listen(QHostAddress::LocalHost));
        qint64 written = 0;
        QTcpSocket *writer = nullptr;
        auto pump = [&]() {
            while (writer && written < total && writer->bytesToWrite() < 256 * 1024) {
                const qint64 n = qMin<qint64>(64 * 1024, total - written);
                writer->write(generatedBytes(written, n));
                written += n;
            }
        };
        connect(&upstream, &QTcpServer::newConnection, this, [&]() {
            writer = upstream.nextPendingConnection();
            connect(writer, &QTcpSocket::bytesWritten, this, pump);
            pump();
        });

        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->setReadBufferSize(16 * 1024);
        const QByteArray established("HTTP/1.1 200 Connection Established\r\n\r\n");
        client->write(
            QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n").arg(upstream.serverPort()).toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(client->bytesAvailable() >= established.size(), 10000);
        QCOMPARE(client->read(established.size()), established);

        qint64 received = 0;
        qint64 mostInFlight = 0;
        bool intact = true;
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&]() {
            const QByteArray chunk = client->read(16 * 1024);
            intact = intact && chunk == generatedBytes(received, chunk.size());
            received += chunk.size();
            mostInFlight = qMax(mostInFlight, written - received);
        });
        reader.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(received == total || !intact, 120000);
        QVERIFY(intact);
        QVERIFY2(mostInFlight < 32 * 1024 * 1024, qPrintable(QString::number(mostInFlight)));
    }

    void unreachableUpstreamClosesTheClient()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n").arg(closedPort).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(client->readAll(), QByteArray());
        bool refused = false;
        for (const QList<QVariant> &args : qAsConst(logged))
            refused = refused ||
                      args.value(0).toString().startsWith(QStringLiteral("连接 127.0.0.1 失败: 连接被拒绝"));
        QVERIFY(refused);
    }

    void upstreamConnectTimesOut()
    {
        FullListener silent;
        QVERIFY(silent.port());
        delete m_proxy;
        Configurations::get()->appConfig.proxyConnectTimeoutMs = 300;
        m_proxy = new ProxyServer(this);
        QVERIFY(m_proxy->start(0));
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n").arg(silent.port()).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 20000);
        bool timedOut = false;
        for (const QList<QVariant> &args : qAsConst(logged))
            timedOut = timedOut || args.value(0).toString().contains(QStringLiteral("连接超时"));
        QVERIFY(timedOut);
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->connectionCount(), 0, 10000);
    }

    void overlongHeadIsRefused()
    {
        delete m_proxy;
        Configurations::get()->appConfig.proxyHeadLimit = 1024;
        m_proxy = new ProxyServer(this);
        QVERIFY(m_proxy->start(0));
        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write("GET http://127.0.0.1/ HTTP/1.1\r\nX-Long: " + QByteArray(2000, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        QVERIFY(client->readAll().startsWith("HTTP/1.1 431 "));
    }

    void connectionsBeyondTheLimitAreClosed()
    {
        Configurations::get()->appConfig.proxyConnectionLimit = 20;
        Configurations::get()->appConfig.proxyHeadTimeoutMs = 300;
        restartProxy();
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        CountSampler sampler(m_proxy);
        IdleClients idle;
        if (!idle.start(60, static_cast<quint16>(m_proxy->port())))
            QSKIP("python3 is not installed");
        QVERIFY(idle.waitOpened());
        // The held ones are closed at the end of their head time-out.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->connectionCount(), 0, 20000);
        idle.stop();
        QVERIFY2(sampler.most() <= 20, qPrintable(QString::number(sampler.most())));
        QVERIFY(logged.contains({QStringLiteral("请求头超时: 300 ms")}));
    }

    void unfinishedHeadIsClosedAtItsTimeout()
    {
        Configurations::get()->appConfig.proxyHeadTimeoutMs = 300;
        restartProxy();
        FakeHttpServer upstream;
        upstream.setDefaultReply("/x", FakeHttpReply::text("hello"));
        QTcpSocket *half = connectClient();
        QVERIFY(half);
        half->write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n").arg(upstream.port()).toLatin1());
        QTcpSocket *whole = connectClient();
        QVERIFY(whole);
        whole->write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n").arg(upstream.port()).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(half->state(), QAbstractSocket::UnconnectedState, 20000);
        QCOMPARE(half->readAll(), QByteArray());
        // The tunnel whose head came in time outlives the time-out.
        const QByteArray established("HTTP/1.1 200 Connection Established\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(whole->bytesAvailable() >= established.size(), 10000);
        QCOMPARE(whole->read(established.size()), established);
        whole->write("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += whole->readAll()).endsWith("hello"), 10000);
        QCOMPARE(upstream.requestCount(), 1);
    }

    // With the usual descriptor limit, a local program holding many idle connections leaves the
    // rest of the program its files and sockets.
    void idleConnectionsLeaveDescriptors()
    {
        DescriptorLimit limit(1024);
        QVERIFY(limit.ok());
        CountSampler sampler(m_proxy);
        IdleClients idle;
        if (!idle.start(1500, static_cast<quint16>(m_proxy->port())))
            QSKIP("python3 is not installed");
        QVERIFY(idle.waitOpened());
        QVERIFY(m_proxy->connectionCount() > 0);

        QTemporaryFile file;
        QVERIFY2(file.open(), qPrintable(file.errorString()));
        QTcpServer listener;
        QVERIFY2(listener.listen(QHostAddress::LocalHost), qPrintable(listener.errorString()));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QVERIFY2(socket.waitForConnected(5000), qPrintable(socket.errorString()));

        idle.stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->connectionCount(), 0, 20000);
        QVERIFY2(sampler.most() <= 256, qPrintable(QString::number(sampler.most())));
        FakeHttpServer upstream;
        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write(
            QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n").arg(upstream.port()).toLatin1());
        const QByteArray established("HTTP/1.1 200 Connection Established\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(client->bytesAvailable() >= established.size(), 10000);
        QCOMPARE(client->read(established.size()), established);
    }

    // Requests for the proxy's own address, however it is written, never reach the proxy again
    // (tunnels to other local ports still work, see tunnelRepliesExactlyOnceBeforeUpstreamBytes).
    void requestsForItselfAreRefused_data()
    {
        QTest::addColumn<QString>("line"); // %1: the proxy's port
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("address") << "CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n" << QByteArray();
        QTest::newRow("name") << "CONNECT localhost:%1 HTTP/1.1\r\n\r\n" << QByteArray();
        QTest::newRow("short address") << "CONNECT 127.1:%1 HTTP/1.1\r\n\r\n" << QByteArray();
        QTest::newRow("IPv4-mapped") << "CONNECT [::ffff:127.0.0.1]:%1 HTTP/1.1\r\n\r\n" << QByteArray();
        QTest::newRow("plain request") << "GET http://127.0.0.1:%1/ HTTP/1.1\r\n\r\n"
                                       << QByteArray("HTTP/1.1 403 Forbidden\r\n");
    }

    void requestsForItselfAreRefused()
    {
        QFETCH(QString, line);
        QFETCH(QByteArray, reply);
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        CountSampler sampler(m_proxy);
        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write(line.arg(m_proxy->port()).toLatin1().repeated(300));
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->connectionCount(), 0, 20000);
        QVERIFY2(sampler.most() <= 2, qPrintable(QString::number(sampler.most())));
        const QByteArray received = client->readAll();
        if (reply.isEmpty())
            QCOMPARE(received, QByteArray());
        else
            QVERIFY2(received.startsWith(reply), received.constData());
        bool refused = false;
        for (const QList<QVariant> &args : qAsConst(logged))
            refused = refused || args.value(0).toString().startsWith(QStringLiteral("拒绝访问代理自身: "));
        QVERIFY(refused);
    }

    void secondStartFailsAndKeepsRunning()
    {
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        QVERIFY(!m_proxy->start(m_proxy->port()));
        QVERIFY(m_proxy->isRunning());
        QVERIFY(logged.first().first().toString().startsWith(QStringLiteral("无法启动代理服务器: ")));
    }

    void listensOnLoopbackOnly()
    {
        QTcpSocket viaLoopback;
        viaLoopback.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_proxy->port()));
        QVERIFY(viaLoopback.waitForConnected(5000));
        QCOMPARE(viaLoopback.localAddress(), QHostAddress(QHostAddress::LocalHost));
        QTcpServer sameAddressElsewhere;
        // Another program may still take the port on a non-loopback address.
        QVERIFY(sameAddressElsewhere.listen(QHostAddress(QStringLiteral("127.0.0.2")),
                                            static_cast<quint16>(m_proxy->port())));
    }

    void stopClosesEveryTunnel()
    {
        FakeHttpServer upstream;
        QList<QTcpSocket *> clients;
        for (int i = 0; i < 2; ++i) {
            QTcpSocket *client = connectClient();
            QVERIFY(client);
            client->write(
                QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n").arg(upstream.port()).toLatin1());
            clients << client;
        }
        for (QTcpSocket *client : clients)
            QTRY_VERIFY_WITH_TIMEOUT(client->bytesAvailable() > 0, 10000);
        QCOMPARE(m_proxy->connectionCount(), 2);
        QSignalSpy status(m_proxy, &ProxyServer::statusChanged);
        m_proxy->stop();
        QCOMPARE(m_proxy->connectionCount(), 0);
        QVERIFY(!m_proxy->isRunning());
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.first().first().toBool(), false);
        for (QTcpSocket *client : clients)
            QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
    }

    // Clients spread over the workers in each state a stop can meet; the stop ends them all,
    // leaves no descriptor behind, and a connection ended just before it is not counted off the
    // next run.
    void stopEndsTheConnectionsOfEveryWorker_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("tunnels") << "tunnel";
        QTest::newRow("unfinished heads") << "half head";
        QTest::newRow("refused, end not yet counted") << "refused";
    }

    void stopEndsTheConnectionsOfEveryWorker()
    {
        QFETCH(QString, state);
        const int clientCount = 24;
        setBlockedDomains({QStringLiteral("blocked.test")});
        FakeHttpServer upstream;
        m_proxy->stop();
        const int descriptorsBefore = openDescriptors();
        QVERIFY(m_proxy->start(0));

        const QByteArray established("HTTP/1.1 200 Connection Established\r\n\r\n");
        QList<QTcpSocket *> clients;
        for (int i = 0; i < clientCount; ++i) {
            QTcpSocket *client = connectClient();
            QVERIFY(client);
            clients << client;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->connectionCount(), clientCount, 10000);
        for (QTcpSocket *client : qAsConst(clients)) {
            if (state == QLatin1String("tunnel"))
                client->write(
                    QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n").arg(upstream.port()).toLatin1());
            else if (state == QLatin1String("half head"))
                client->write("CONNECT 127.0.0.1:1 HTTP/1.1\r\n");
            else
                client->write("CONNECT blocked.test:443 HTTP/1.1\r\n\r\n");
            client->flush();
        }
        if (state == QLatin1String("tunnel")) {
            for (QTcpSocket *client : qAsConst(clients))
                QTRY_VERIFY_WITH_TIMEOUT(client->bytesAvailable() >= established.size(), 10000);
        } else if (state == QLatin1String("refused")) {
            // Waited for without turning this thread's loop: the ends the workers tell this
            // thread are still queued when the server stops and starts again.
            for (QTcpSocket *client : qAsConst(clients))
                QVERIFY(client->state() == QAbstractSocket::UnconnectedState ||
                        client->waitForDisconnected(10000));
        }

        m_proxy->stop();
        QCOMPARE(m_proxy->connectionCount(), 0);
        QVERIFY(!m_proxy->isRunning());
        QVERIFY(m_proxy->start(0));
        for (QTcpSocket *client : qAsConst(clients))
            QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
        qDeleteAll(clients);

        QTcpSocket *client = connectClient();
        QVERIFY(client);
        client->write(
            QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n").arg(upstream.port()).toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(client->bytesAvailable() >= established.size(), 10000);
        QCOMPARE(m_proxy->connectionCount(), 1);
        delete client;
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->connectionCount(), 0, 10000);
        m_proxy->stop();
        QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), descriptorsBefore, 10000);
    }

    void systemProxyFollowsTheServer()
    {
        // Stopping a stopped server leaves the desktop setting alone.
        m_proxy->stop();
        m_systemProxy.calls.clear();
        m_proxy->stop();
        QCOMPARE(m_systemProxy.calls, QStringList());

        // Started without switching the setting on: stopping does not touch it either.
        QVERIFY(m_proxy->start(0));
        m_proxy->stop();
        QCOMPARE(m_systemProxy.calls, QStringList());

        QVERIFY(m_proxy->start(0));
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        m_proxy->setSystemProxy(true);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(m_proxy->port());
        QCOMPARE(logged.first().first().toString(), QStringLiteral("系统代理已启用：") + address);
        m_proxy->stop();
        QCOMPARE(m_systemProxy.calls,
                 (QStringList{QStringLiteral("enable ") + address, QStringLiteral("restore")}));
    }

    // curl names an IPv6 server "[::1]:port" in its CONNECT; the tunnel reaches it, and the
    // domain filter judges the same host.
    void curlTunnelsToAnIPv6Server()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            QSKIP("curl is not installed");
        FakeHttpServer upstream;
        if (!upstream.listenIPv6())
            QSKIP("no IPv6 loopback address");
        upstream.setDefaultReply("/x", FakeHttpReply::text("over six"));
        const QString out = QDir(homeDir()).filePath(QStringLiteral("curl6.out"));
        const QStringList viaTunnel{QStringLiteral("-x"), proxyAddress(), QStringLiteral("-p")};
        const CurlRun run = runCurl(viaTunnel + QStringList{upstream.url(QStringLiteral("/x"))}, out);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QCOMPARE(run.body, QByteArray("over six"));

        setBlockedDomains({QStringLiteral("::1")});
        QSignalSpy logged(m_proxy, &ProxyServer::requestLogged);
        const CurlRun blocked = runCurl(viaTunnel + QStringList{upstream.url(QStringLiteral("/x"))}, out);
        QVERIFY(blocked.exitCode != 0);
        QVERIFY(logged.contains({QStringLiteral("阻止访问: ::1")}));
        QCOMPARE(upstream.requestCount(), 1);
    }

    void curlFetchesTheSameBytesThroughTheProxy_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("tunnel");
        QTest::newRow("plain request") << false << false;
        QTest::newRow("plain through a tunnel (-p)") << false << true;
        QTest::newRow("https") << true << true;
    }

    void curlFetchesTheSameBytesThroughTheProxy()
    {
        QFETCH(bool, tls);
        QFETCH(bool, tunnel);
        if (!NginxServer::available(true) || QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            QSKIP("nginx, openssl or curl is not installed");
        NginxServer nginx;
        QVERIFY(nginx.addGeneratedFile(QStringLiteral("big.bin"), 3 * 1024 * 1024 + 17));
        QVERIFY(nginx.addFile(QStringLiteral("small.txt"), "small file\n"));
        QVERIFY2(nginx.start(true), qPrintable(nginx.errorString()));

        const QString out = QDir(homeDir()).filePath(QStringLiteral("curl.out"));
        for (const QString &path : {QStringLiteral("/big.bin"), QStringLiteral("/small.txt")}) {
            const QString url = tls ? nginx.tlsUrl(path) : nginx.url(path);
            QStringList common;
            if (tls)
                common << QStringLiteral("--cacert") << nginx.certificatePath();
            const CurlRun direct = runCurl(common + QStringList{url}, out);
            QCOMPARE(direct.exitCode, 0);
            QStringList viaProxy = common + QStringList{QStringLiteral("-x"), proxyAddress()};
            if (tunnel && !tls)
                viaProxy << QStringLiteral("-p");
            const CurlRun proxied = runCurl(viaProxy + QStringList{url}, out);
            QVERIFY2(proxied.exitCode == 0, qPrintable(proxied.errors));
            QCOMPARE(proxied.body.size(), direct.body.size());
            QVERIFY(proxied.body == direct.body);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->connectionCount(), 0, 10000);
    }
};

KELVARIN_TEST_MAIN(TestProxyServer)
#include "tst_app_proxy_server.moc"
