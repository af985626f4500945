#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "ProxyTestInterface.h"
#include "SpeedTestInterface.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "qui/Toast.h"
#include "util/DomainFilterManager.h"
#include "util/SpeedTestHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

using namespace KelvarinTest;

namespace {

// Answers each chooseServer with the next scripted text, from the event loop.
class ScriptedServerTest : public SpeedTestInterface
{
    Q_OBJECT
public:
    void checkServer(const QString &server) override
    {
        checked << server;
        const bool answer = usable;
        QTimer::singleShot(0, this, [this, answer]() { emit serverUsable(answer); });
    }
    void chooseServer(const QStringList &servers) override
    {
        lists << servers;
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        QTimer::singleShot(0, this, [this, answer]() { emit bestServer(answer); });
    }

    QStringList answers;
    bool usable = true;
    QStringList checked;
    QList<QStringList> lists;
};

// Reports scripted times for every test.
class ScriptedProxyTest : public ProxyTestInterface
{
    Q_OBJECT
public:
    void setProxyList(const QString &proxies) override { proxyList = proxies; }
    void setEngineConfig(const QString &engines) override { engineConfig = engines; }
    void showTesterDialog(const QString &) override {}
    void startTest() override
    {
        ++started;
        startThread = QThread::currentThread();
        QTimer::singleShot(0, this, [this]() {
            QMap<QString, qint64> copy = results;
            emit speedTestFinished(copy);
        });
    }

    QMap<QString, qint64> results;
    QString proxyList;
    QString engineConfig;
    int started = 0;
    QThread *startThread = nullptr;
};

QString iniValue(const QString &key)
{
    return QSettings(Configurations::filePath(), QSettings::IniFormat).value(key).toString();
}

} // namespace

class TestSpeedTestHelper : public QObject
{
    Q_OBJECT

    ScriptedServerTest *m_server = nullptr;
    ScriptedProxyTest *m_proxy = nullptr;
    SpeedTestHelper *m_helper = nullptr;

private slots:
    void initTestCase()
    {
        Configurations::get()->initialize();
        Engines::get()->addEngineWithUrl(QStringLiteral("c3e17d90"), QStringLiteral("AIUI"),
                                         QStringLiteral("c3e17d90"),
                                         QStringLiteral("wss://127.0.0.1:9/v1/aiui"), QStringLiteral("key"),
                                         QStringLiteral("secret"), Engines::AIUI, Engines::ASR);
    }

    void init()
    {
        m_server = new ScriptedServerTest();
        m_proxy = new ScriptedProxyTest();
        m_helper = new SpeedTestHelper(m_server, m_proxy);
    }

    void cleanup()
    {
        delete m_helper;
        delete m_server;
        delete m_proxy;
    }

    // The edge cases of the server choice and the proxy choice, one scenario a row: the
    // server list is chosen from with the scripted answers, then the proxies are tested.
    void choosesServersAndProxies_data()
    {
        QTest::addColumn<QString>("serverList");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("expectedRounds");
        QTest::addColumn<int>("expectedTips");
        QTest::addColumn<QString>("expectedServer");
        QTest::addColumn<QVariantMap>("results");
        QTest::addColumn<bool>("autoSet");
        QTest::addColumn<QString>("configuredProxy");
        QTest::addColumn<QString>("expectedProxy");
        QTest::addColumn<bool>("expectedAutoSet");

        const QVariantMap fastestLast{{"p1:8080", 120}, {"p2:8080", -1}, {"p3:8080", 80}};
        QTest::newRow("three empty answers: three retries, no tip")
            << "a;b" << QStringList{"", "", "", "b"} << 4 << 0 << "b" << fastestLast << true << ""
            << "p3:8080" << true;
        QTest::newRow("fourth empty answer: the tip once") << "a;b" << QStringList{"", "", "", ""} << 4 << 1
                                                           << "configured.test" << fastestLast << true << ""
                                                           << "p3:8080" << true;
        QTest::newRow("equal times: the first in key order")
            << "a;;b" << QStringList{"a"} << 1 << 0 << "a" << QVariantMap{{"p1:8080", 80}, {"p2:8080", 80}}
            << true << ""
            << "p1:8080" << true;
        QTest::newRow("auto-set off, configured proxy failed but listed: nothing changes")
            << "a" << QStringList{"a"} << 1 << 0 << "a" << QVariantMap{{"p1:8080", 120}, {"p2:8080", -1}}
            << false << "p2:8080"
            << "p2:8080" << false;
        QTest::newRow("auto-set off, configured proxy missing: auto-set switched on")
            << "a" << QStringList{"a"} << 1 << 0 << "a" << QVariantMap{{"p1:8080", 120}, {"p3:8080", 80}}
            << false << "gone:8080"
            << "p3:8080" << true;
        QTest::newRow("no proxy answers: nothing changes")
            << "a" << QStringList{"a"} << 1 << 0 << "a" << QVariantMap{{"p1:8080", -1}, {"p2:8080", 0}}
            << true << "old:8080"
            << "old:8080" << true;
    }

    void choosesServersAndProxies()
    {
        QFETCH(QString, serverList);
        QFETCH(QStringList, answers);
        QFETCH(int, expectedRounds);
        QFETCH(int, expectedTips);
        QFETCH(QString, expectedServer);
        QFETCH(QVariantMap, results);
        QFETCH(bool, autoSet);
        QFETCH(QString, configuredProxy);
        QFETCH(QString, expectedProxy);
        QFETCH(bool, expectedAutoSet);

        Configurations *config = Configurations::get();
        config->appConfig.serverList = serverList;
        config->setAppServer(QStringLiteral("configured.test"));
        config->setEnableProxyAutoSet(autoSet);
        config->setProxyServer(configuredProxy);
        config->setProxyList(QStringLiteral("p1:8080;p2:8080;p3:8080"));
        m_server->answers = answers;
        for (auto it = results.constBegin(); it != results.constEnd(); ++it)
            m_proxy->results.insert(it.key(), it.value().toLongLong());

        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        m_helper->chooseAppServer();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->lists.size(), expectedRounds, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->answers.size(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(config->snapshot().appServer, expectedServer, 10000);
        QCOMPARE(m_server->lists.first(), serverList.split(QLatin1Char(';')));
        QCOMPARE(iniValue(QStringLiteral("/Setting/AppServer")), expectedServer);
        QTRY_COMPARE_WITH_TIMEOUT(tips.size(), expectedTips, 10000);
        if (expectedTips) {
            QCOMPARE(tips.first().at(0).toInt(), 1);
            QCOMPARE(tips.first().at(2).toInt(), 2000);
        }

        QSignalSpy finished(m_helper, &SpeedTestHelper::proxyTestFinished);
        const int test = m_helper->testProxyServers();
        QVERIFY(test > 0);
        QVERIFY(m_helper->getElapses().isEmpty());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), test);
        QCOMPARE(m_proxy->proxyList, QStringLiteral("p1:8080;p2:8080;p3:8080"));
        QCOMPARE(m_helper->getElapses(), m_proxy->results);
        QCOMPARE(config->snapshot().proxyServer, expectedProxy);
        QCOMPARE(config->snapshot().enableProxyAutoSet, expectedAutoSet);
        QCOMPARE(QSettings(Configurations::filePath(), QSettings::IniFormat)
                     .value(QStringLiteral("/Setting/EnableProxyAutoSet"))
                     .toBool(),
                 expectedAutoSet);
    }

    void sameServerIsNotWrittenAgain()
    {
        Configurations *config = Configurations::get();
        config->setAppServer(QStringLiteral("same.test"));
        // Only the file differs: a write would show there.
        config->setValue(QStringLiteral("/Setting/AppServer"), QStringLiteral("file.test"));
        config->appConfig.serverList = QStringLiteral("same.test");
        m_server->answers = QStringList{QStringLiteral("same.test")};
        m_helper->chooseAppServer();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->answers.size(), 0, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(iniValue(QStringLiteral("/Setting/AppServer")), QStringLiteral("file.test"));
    }

    void unusableServerIsReplaced()
    {
        Configurations *config = Configurations::get();
        config->setAppServer(QStringLiteral("down.test"));
        config->appConfig.serverList = QStringLiteral("down.test;up.test");
        m_server->usable = false;
        m_server->answers = QStringList{QStringLiteral("up.test")};
        m_helper->checkServerUsable();
        QCOMPARE(m_server->checked, QStringList{QStringLiteral("down.test")});
        QTRY_COMPARE_WITH_TIMEOUT(config->snapshot().appServer, QStringLiteral("up.test"), 10000);

        m_server->usable = true;
        m_helper->checkServerUsable();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->checked.size(), 2, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(m_server->lists.size(), 1);
    }

    void proxyTestHandsTheEngineAndSkipsAnEmptyList()
    {
        Configurations *config = Configurations::get();
        config->setProxyList(QString());
        QCOMPARE(m_helper->testProxyServers(), 0);
        QCOMPARE(m_proxy->started, 0);
        // Without the plug-in the test is "not available".
        config->setProxyList(QStringLiteral("p1:8080"));
        QCOMPARE(SpeedTestHelper(m_server, nullptr).testProxyServers(), 0);

        config->setProxyList(QStringLiteral("p1:8080"));
        m_proxy->results = {{QStringLiteral("p1:8080"), 50}};
        LogCapture log;
        QSignalSpy finished(m_helper, &SpeedTestHelper::proxyTestFinished);
        QVERIFY(m_helper->testProxyServers() > 0);
        QVERIFY(finished.wait(10000));
        const QJsonArray engines = QJsonDocument::fromJson(m_proxy->engineConfig.toUtf8()).array();
        QCOMPARE(engines.size(), 1);
        const QJsonObject engine = engines.first().toObject();
        QCOMPARE(engine.value("appId").toString(), QStringLiteral("c3e17d90"));
        QCOMPARE(engine.value("appSecret").toString(), QStringLiteral("secret"));
        QCOMPARE(engine.value("type").toInt(), int(Engines::AIUI));
        QCOMPARE(engine.value("url").toString(), QStringLiteral("wss://127.0.0.1:9/v1/aiui"));
        QCOMPARE(engine.value("lang").toArray().first().toObject().value("param").toString(),
                 QStringLiteral("main"));
        // Keys in key order, and the credentials never reach the log.
        QVERIFY(m_proxy->engineConfig.startsWith(QStringLiteral("[{\"appId\":")));
        QCOMPARE(log.linesWith(QStringLiteral("secret")), QStringList());
    }

    void workerThreadStartsTheTestOnTheHelpersThread()
    {
        Configurations::get()->setProxyList(QStringLiteral("p1:8080"));
        m_proxy->results = {{QStringLiteral("p1:8080"), 70}};
        QSignalSpy finished(m_helper, &SpeedTestHelper::proxyTestFinished);
        QFuture<int> started = QtConcurrent::run([this]() { return m_helper->testProxyServers(); });
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), started.result());
        QCOMPARE(m_proxy->startThread, QThread::currentThread());
        // Read from a worker while the helper's thread owns the results.
        QFuture<QMap<QString, qint64>> read = QtConcurrent::run([this]() { return m_helper->getElapses(); });
        QCOMPARE(read.result().value(QStringLiteral("p1:8080")), qint64(70));
    }

    void sharedObjectsBelongToTheApplicationThread()
    {
        QThread *helperThread =
            QtConcurrent::run([]() { return SpeedTestHelper::getInstance()->thread(); }).result();
        QCOMPARE(helperThread, QCoreApplication::instance()->thread());
        QThread *filterThread =
            QtConcurrent::run([]() { return DomainFilterManager::instance()->thread(); }).result();
        QCOMPARE(filterThread, QCoreApplication::instance()->thread());
    }

    // The real Velotr plug-in against two local servers: the one that answers first wins.
    void velotrChoosesTheFastestServer()
    {
        SpeedTestHelper *helper = SpeedTestHelper::getInstance();
        if (!helper->serverTestAvailable())
            QFAIL("the Velotr plug-in did not load");

        FakeHttpServer slow;
        FakeHttpServer fast;
        slow.setDefaultReply("/api/", FakeHttpReply::held());
        fast.setDefaultReply("/api/", FakeHttpReply::text("{}", 404));
        Configurations *config = Configurations::get();
        config->appConfig.serverList = slow.baseUrl() + QStringLiteral(";;") + fast.baseUrl();
        config->setAppServer(QStringLiteral("http://127.0.0.1:9"));
        helper->checkServerUsable();
        QTRY_COMPARE_WITH_TIMEOUT(config->snapshot().appServer, fast.baseUrl(), 20000);
        QCOMPARE(fast.lastRequest().path, QByteArray("/api/"));
        QVERIFY(slow.waitForRequests(1));
        slow.releaseHeld();
    }

    // A 5xx answer is no answer: a broken edge that answers first is not chosen, nor kept.
    void velotrPassesOverServerErrors()
    {
        SpeedTestHelper *helper = SpeedTestHelper::getInstance();
        if (!helper->serverTestAvailable())
            QFAIL("the Velotr plug-in did not load");

        FakeHttpServer broken;
        FakeHttpServer slower;
        broken.setDefaultReply("/api/", FakeHttpReply::text("bad gateway", 502));
        // Held until both were asked: the broken server has answered by then.
        slower.setDefaultReply("/api/", FakeHttpReply::held());
        Configurations *config = Configurations::get();
        config->appConfig.serverList = broken.baseUrl() + QStringLiteral(";") + slower.baseUrl();
        config->setAppServer(QStringLiteral("http://127.0.0.1:9"));
        helper->chooseAppServer();
        QVERIFY(broken.waitForRequests(1));
        QVERIFY(slower.waitForRequests(1));
        slower.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(config->snapshot().appServer, slower.baseUrl(), 20000);

        // The configured server answers 503: another is chosen.
        FakeHttpServer failing;
        FakeHttpServer working;
        failing.setDefaultReply("/api/", FakeHttpReply::text("unavailable", 503));
        working.setDefaultReply("/api/", FakeHttpReply::text("{}", 404));
        config->appConfig.serverList = working.baseUrl();
        config->setAppServer(failing.baseUrl());
        helper->checkServerUsable();
        QTRY_COMPARE_WITH_TIMEOUT(config->snapshot().appServer, working.baseUrl(), 20000);
        QCOMPARE(failing.requestCount(), 1);
    }
};

KELVARIN_TEST_MAIN(TestSpeedTestHelper)
#include "tst_app_speed_test_helper.moc"
