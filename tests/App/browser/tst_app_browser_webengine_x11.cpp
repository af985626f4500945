#include "SocketProbe.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <functional>
#include <memory>

namespace {

// WebEngine shares its GL context with the application; set before the application exists.
const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

const QString proxyUser = QStringLiteral("bob");
const QString proxyPassword = QStringLiteral("s3cret-pw-7431");

// A loopback server that records each request head and answers it with a scripted raw reply.
class RawServer : public QObject
{
public:
    explicit RawServer(std::function<QByteArray(const QByteArray &)> reply) : m_reply(std::move(reply))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    buffer->clear();
                    heads << head;
                    socket->write(m_reply(head));
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    static QByteArray header(const QByteArray &head, const QByteArray &name)
    {
        const QList<QByteArray> lines = head.split('\n');
        for (const QByteArray &line : lines) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }

    QList<QByteArray> heads;

private:
    QTcpServer m_server;
    std::function<QByteArray(const QByteArray &)> m_reply;
};

QByteArray page(const QByteArray &title, int status = 200, const QByteArray &extraHeaders = QByteArray())
{
    const QByteArray body = "<html><head><title>" + title + "</title></head><body></body></html>";
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

bool load(QWebEnginePage &page, const QUrl &url)
{
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(url);
    if (!finished.wait(60000))
        return false;
    return finished.first().first().toBool();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestBrowserWebEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<RawServer> m_web;
    std::unique_ptr<RawServer> m_proxy;
    std::unique_ptr<BrowserContext> m_context;
    quint16 m_debugPort = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_web = std::make_unique<RawServer>([](const QByteArray &) { return page("seen"); });
        m_proxy = std::make_unique<RawServer>([](const QByteArray &head) {
            const QByteArray expected =
                "Basic " + QByteArray(proxyUser.toUtf8() + ':' + proxyPassword.toUtf8()).toBase64();
            if (RawServer::header(head, "Proxy-Authorization") == expected)
                return page("via proxy");
            return page("denied", 407, "Proxy-Authenticate: Basic realm=\"test\"\r\n");
        });

        BrowserSettings settings;
        settings.dataFolder = m_dir.path();
        settings.language = QStringLiteral("de");
        settings.localeName = QStringLiteral("de-DE");
        settings.enableDebugUI = QStringLiteral("test");
        settings.cefUseCustomProxy = true;
        settings.customProxy =
            BrowserProxy{QStringLiteral("127.0.0.1"), m_proxy->port(), proxyUser, proxyPassword};
        const BrowserConfig config = BrowserConfig::build(settings);
        // Even a debugging address in the environment opens no port: WebEngine would read it.
        m_debugPort = freePort();
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + QByteArray::number(m_debugPort));

        const QString pages = m_dir.filePath(QStringLiteral("assets/html"));
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/sub")));
        const QList<QPair<QString, QByteArray>> files{
            {pages + QStringLiteral("/index.html"), "<title>local index</title>"},
            {pages + QStringLiteral("/sub/page.html"), "<title>sub page</title>"},
            {m_dir.filePath(QStringLiteral("assets/secret.html")), "<title>secret</title>"}};
        for (const auto &file : files) {
            QFile f(file.first);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file.second);
        }

        m_context = std::make_unique<BrowserContext>(config);
        m_context->addLocalFolderResource(QDir::toNativeSeparators(pages), localPagesUrl());
        QCOMPARE(BrowserContext::instance(), m_context.get());
    }

    void cleanupTestCase()
    {
        m_context.reset();
        QVERIFY(!BrowserContext::instance());
    }

    void pageSeesTheUserAgent()
    {
        QWebEnginePage page;
        m_context->preparePage(&page);
        QVERIFY(load(page, QUrl(QStringLiteral("http://127.0.0.1:%1/ua").arg(m_web->port()))));
        QCOMPARE(page.title(), QStringLiteral("seen"));
        QVERIFY(!m_web->heads.isEmpty());
        const QByteArray head = m_web->heads.first();
        QCOMPARE(RawServer::header(head, "User-Agent"), m_context->config().userAgent.toUtf8());
        QVERIFY(RawServer::header(head, "User-Agent").startsWith("QKelvarin Customization_Zarn "));
        QVERIFY(RawServer::header(head, "Accept-Language").startsWith("de-DE"));
        QCOMPARE(page.backgroundColor(), QColor(Qt::white));
    }

    void proxyCredentialsStayOffTheCommandLine()
    {
        QWebEnginePage page;
        m_context->preparePage(&page);
        QVERIFY(load(page, QUrl(QStringLiteral("http://kelvarin-proxy-test.invalid/"))));
        QCOMPARE(page.title(), QStringLiteral("via proxy"));
        QVERIFY(m_proxy->heads.size() >= 2);
        QVERIFY(m_proxy->heads.first().startsWith("GET http://kelvarin-proxy-test.invalid/ "));

        const QByteArray secret = proxyPassword.toUtf8();
        const QList<qint64> tree = KelvarinTest::processTree(QCoreApplication::applicationPid());
        QVERIFY2(tree.size() > 1, "the browser processes were not found");
        for (qint64 pid : tree) {
            const QByteArray cmdline = readProcFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
            QVERIFY2(!cmdline.contains(secret), cmdline.constData());
            QVERIFY(!readProcFile(QStringLiteral("/proc/%1/environ").arg(pid)).contains(secret));
        }
    }

    // Developer mode is on, yet the browser's processes listen on no TCP port (the test's own
    // servers left aside): a debugging port would let any local user act as a page.
    void developerModeOpensNoDebuggingPort()
    {
        QWebEnginePage page;
        QVERIFY(load(page, QUrl(localPagesUrl() + QStringLiteral("/index.html"))));
        QList<quint16> listening =
            KelvarinTest::listeningTcpPorts(KelvarinTest::processTree(QCoreApplication::applicationPid()));
        listening.removeAll(m_web->port());
        listening.removeAll(m_proxy->port());
        QCOMPARE(listening, QList<quint16>());
    }

    void localPagesComeFromTheFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("title");
        QTest::newRow("index") << "/index.html" << true << "local index";
        QTest::newRow("below") << "/sub/page.html" << true << "sub page";
        QTest::newRow("missing") << "/none.html" << false << "";
        QTest::newRow("escape with encoded slash") << "/..%2Fsecret.html" << false << "";
        QTest::newRow("escape from below") << "/sub/..%2F..%2Fsecret.html" << false << "";
    }

    void localPagesComeFromTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(bool, loads);
        QFETCH(QString, title);
        QWebEnginePage page;
        QCOMPARE(load(page, QUrl(localPagesUrl() + path)), loads);
        if (loads)
            QCOMPARE(page.title(), title);
        else
            QVERIFY(page.title() != QLatin1String("secret"));
    }
};

KELVARIN_TEST_MAIN(TestBrowserWebEngine)
#include "tst_app_browser_webengine_x11.moc"
