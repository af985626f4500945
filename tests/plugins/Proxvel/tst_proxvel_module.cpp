#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "ProxyTestInterface.h"
#include "ScriptedTcpPeer.h"
#include "TestMain.h"
#include "TinyProxy.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "util/PluginLoader.h"
#include "util/SpeedTestHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

using namespace KelvarinTest;

namespace {

const QString appId = QStringLiteral("c3e17d90");
const QString appKey = QStringLiteral("proxvel-app-key");
const QString appSecret = QStringLiteral("proxvel-app-secret");

// A loopback port nothing listens on: a proxy that refuses.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QMap<QString, qint64> resultOf(const QSignalSpy &spy, int index)
{
    return spy.at(index).first().value<QMap<QString, qint64>>();
}

} // namespace

// The built Proxvel module, reached as the program reaches it (proxyTestLoader), timing a TLS
// AIUI service through a real tinyproxy, a refusing and a stalling proxy, and directly.
class TestProxvelModule : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeWsServer> m_server;
    TinyProxy m_tinyproxy;
    QString m_closed;
    ProxyTestInterface *m_root = nullptr;

    QObject *tester() const { return m_root->findChild<QObject *>(QStringLiteral("tester")); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QMap<QString, qint64>>("QMap<QString,qint64>&");
        Configurations::get()->initialize();
        if (!TinyProxy::available())
            QSKIP("tinyproxy is not installed");
        QVERIFY2(m_tinyproxy.start(), qPrintable(m_tinyproxy.errorString()));
        m_closed = QStringLiteral("127.0.0.1:%1").arg(closedPort());

        QSslCertificate certificate;
        QSslKey key;
        QVERIFY(FakeWsServer::makeTestCertificate(m_dir.path(), &certificate, &key));
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates(trust.caCertificates() << certificate);
        QSslConfiguration::setDefaultConfiguration(trust);
        m_server = std::make_unique<FakeWsServer>();
        QVERIFY(m_server->listenTls(certificate, key));
        AsrScripts::aiui(*m_server, appId, appKey);

        // The program's catalogue entry, which the speed-test helper hands to the plug-in.
        Engines::get()->addEngineWithUrl(appId, QStringLiteral("AIUI"), appId, m_server->url("/v1/aiui"),
                                         appKey, appSecret, Engines::AIUI, Engines::ASR);
        m_root = availablePlugin(&proxyTestLoader, "Proxvel");
        QVERIFY2(m_root, "the Proxvel plug-in did not load");
        const QJsonObject entry{{"desc", "AIUI"},
                                {"type", 0},
                                {"appId", appId},
                                {"appKey", appKey},
                                {"appSecret", appSecret},
                                {"url", m_server->url("/v1/aiui")},
                                {"lang", QJsonArray{QJsonObject{{"desc", "中文"}, {"param", "main"}}}}};
        m_root->setEngineConfig(QString::fromUtf8(QJsonDocument(QJsonArray{entry}).toJson()));
    }

    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // One result after the last entry, keyed by the entries as given; the attempts one after
    // another, each next one armed 500 ms after the previous one ended.
    void timesEveryEntryOnce()
    {
        const QString proxy = m_tinyproxy.hostPort();
        const int handshakes = m_server->connectionCount();
        LogCapture log;
        QSignalSpy finished(m_root, &ProxyTestInterface::speedTestFinished);
        m_root->setProxyList(QStringList{proxy, m_closed, QString(), proxy}.join(';'));
        m_root->startTest();
        auto *next = tester()->findChild<QTimer *>(QStringLiteral("nextAttempt"));
        QVERIFY(next);
        QSignalSpy armed(next, &QTimer::timeout);
        QVERIFY(finished.wait(60000));
        QTest::qWait(700);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(next->interval(), 500);
        QCOMPARE(armed.size(), 3);

        const QMap<QString, qint64> result = resultOf(finished, 0);
        QStringList keys{QString(), proxy, m_closed};
        keys.sort();
        QCOMPARE(result.keys(), keys);
        QVERIFY(result.value(proxy) > 0);
        QVERIFY(result.value(QString()) > 0);
        QCOMPARE(result.value(m_closed), qint64(-1));
        // The repeated entry holds the later attempt's time.
        const QStringList times = log.linesWith(proxy + QStringLiteral(" 连接 AIUI 服务器成功"));
        QCOMPARE(times.size(), 2);
        const QRegularExpression ms(QStringLiteral("用时： (\\d+) ms"));
        QCOMPARE(ms.match(times.last()).captured(1).toLongLong(), result.value(proxy));
        QCOMPARE(log.linesWith(m_closed + QStringLiteral(" 连接 AIUI 服务器失败")).size(), 1);

        // Two tunnels through tinyproxy; three signed handshakes, none refused.
        const QString connect = QStringLiteral("CONNECT 127.0.0.1:%1").arg(m_server->port());
        QTRY_COMPARE(m_tinyproxy.output().count(connect), 2);
        QCOMPARE(m_server->connectionCount(), handshakes + 3);
        QCOMPARE(m_server->refusedHandshakes(), 0);
        for (int i = handshakes; i < m_server->connectionCount(); ++i) {
            const FakeWsHandshake &h = m_server->handshakes().at(i);
            QCOMPARE(h.query.queryItemValue(QStringLiteral("appid")), appId);
            QCOMPARE(h.query.queryItemValue(QStringLiteral("signtype")), QStringLiteral("sha256"));
            QVERIFY(m_server->waitForClosed(h.connection));
            QCOMPARE(m_server->closeCode(h.connection), 1000);
        }
        // No line holds a credential, the checksum or the signed query.
        for (const FakeWsHandshake &h : m_server->handshakes())
            QCOMPARE(log.linesWith(h.query.queryItemValue(QStringLiteral("checksum"))), QStringList());
        for (const QString &secret :
             {appKey, appSecret, QStringLiteral("checksum"), QStringLiteral("param=")})
            QCOMPARE(log.linesWith(secret), QStringList());
    }

    // A proxy that accepts but never answers: the attempt ends with -1 at the connect limit and
    // the test goes on.
    void stallingProxyEndsAtTheLimit()
    {
        ScriptedTcpPeer stalling;
        QVERIFY(stalling.listen());
        const QString proxy = QStringLiteral("127.0.0.1:%1").arg(stalling.port());
        Configurations *config = Configurations::get();
        const int limit = config->appConfig.asrConnectTimeoutMs;
        config->appConfig.asrConnectTimeoutMs = 1500;
        QSignalSpy finished(m_root, &ProxyTestInterface::speedTestFinished);
        m_root->setProxyList(proxy + QStringLiteral(";"));
        m_root->startTest();
        auto *attemptLimit = tester()->findChild<QTimer *>(QStringLiteral("attemptLimit"));
        QVERIFY(attemptLimit);
        QCOMPARE(attemptLimit->interval(), 1500);
        // The direct attempt that follows has the usual limit.
        config->appConfig.asrConnectTimeoutMs = limit;
        QVERIFY(finished.wait(60000));
        QVERIFY(stalling.hasClient());
        const QMap<QString, qint64> result = resultOf(finished, 0);
        QCOMPARE(result.value(proxy, 0), qint64(-1));
        QVERIFY(result.value(QString()) > 0);
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
    }

    // A new test replaces the running one, which never reports; a receiver of the result may
    // start the next test at once.
    void newTestReplacesTheRunningOne()
    {
        // The replaced test is in the middle of an attempt through a proxy that never answers.
        ScriptedTcpPeer stalling;
        QVERIFY(stalling.listen());
        QSignalSpy finished(m_root, &ProxyTestInterface::speedTestFinished);
        m_root->setProxyList(QStringLiteral("127.0.0.1:%1;").arg(stalling.port()));
        m_root->startTest();
        QPointer<QObject> replaced = tester();
        QTRY_VERIFY_WITH_TIMEOUT(stalling.hasClient(), 30000);
        m_root->setProxyList(QString());
        m_root->startTest();
        QVERIFY(finished.wait(60000));
        QTest::qWait(700);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(resultOf(finished, 0).keys(), QStringList{QString()});
        QVERIFY(replaced.isNull());

        int received = 0;
        QMetaObject::Connection restart =
            connect(m_root, &ProxyTestInterface::speedTestFinished, this, [this, &received]() {
                if (++received == 1)
                    m_root->startTest();
            });
        finished.clear();
        m_root->startTest();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
        disconnect(restart);
        QTest::qWait(700);
        QCOMPARE(finished.size(), 2);
    }

    // The program's own road: the speed-test helper hands its AIUI entry and proxy list to the
    // module and makes the fastest proxy its proxy server.
    void speedTestHelperChoosesTheProxy()
    {
        Configurations *config = Configurations::get();
        const QString proxy = m_tinyproxy.hostPort();
        config->setProxyList(proxy + QStringLiteral(";") + m_closed);
        config->setEnableProxyAutoSet(true);
        config->setProxyServer(QStringLiteral("127.0.0.1:9"));
        SpeedTestHelper *helper = SpeedTestHelper::getInstance();
        QVERIFY(helper->proxyTestAvailable());
        QSignalSpy finished(helper, &SpeedTestHelper::proxyTestFinished);
        const int test = helper->testProxyServers();
        QVERIFY(test > 0);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().toInt(), test);
        QCOMPARE(helper->getElapses().value(m_closed), qint64(-1));
        QVERIFY(helper->getElapses().value(proxy) > 0);
        QCOMPARE(config->snapshot().proxyServer, proxy);
        QCOMPARE(QSettings(Configurations::filePath(), QSettings::IniFormat)
                     .value(QStringLiteral("/Setting/ProxyServer"))
                     .toString(),
                 proxy);
    }
};

KELVARIN_TEST_MAIN(TestProxvelModule)
#include "tst_proxvel_module.moc"
