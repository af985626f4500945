#include "LogCapture.h"
#include "Proxvel.h"
#include "ProxySpeedTester.h"
#include "TestConfig.h"
#include "TestMain.h"
#include "TesterProxyDialog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/XFEngine.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QWebSocket>

#include <memory>

using namespace KelvarinTest;

namespace {

// "url|appId|appKey|appSecret|desc|type" of an engine entry, "appId|desc|param" of a language.
QStringList engineRows(const QVector<EngineEntry> &entries, int from)
{
    QStringList rows;
    for (int i = from; i < entries.size(); ++i) {
        const EngineEntry &e = entries.at(i);
        rows << QStringList{e.url, e.appId, e.appKey, e.appSecret, e.desc, QString::number(e.type)}.join('|');
    }
    return rows;
}

QStringList languageRows(const QVector<LanguageEntry> &entries, int from)
{
    QStringList rows;
    for (int i = from; i < entries.size(); ++i)
        rows << QStringList{entries.at(i).appId, entries.at(i).desc, entries.at(i).param}.join('|');
    return rows;
}

QWebSocket *socketOf(IAsrEngine *engine)
{
    if (auto *aiui = qobject_cast<AIUIEngine *>(engine))
        return aiui->socket();
    if (auto *xf = qobject_cast<XFEngine *>(engine))
        return xf->socket();
    return nullptr;
}

} // namespace

// The test settings, the test engines and a test whose engine entry gives no engine. The first
// engine entry of the process is of an unknown type, so that every attempt here has no engine.
class TestProxvelCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Configurations::get()->initialize();
        TestConfig::instance()->setEngineConfig(
            QStringLiteral(R"([{"desc":"unknown","type":7,"appId":"first","appKey":"k"}])"));
    }

    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Before any list is set: nothing starts and nothing is emitted.
    void listNeverSetStartsNothing()
    {
        Proxvel root;
        QSignalSpy finished(&root, &ProxyTestInterface::speedTestFinished);
        root.startTest();
        QVERIFY(root.tester());
        QVERIFY(!root.tester()->engine());
        QTest::qWait(50);
        QCOMPARE(finished.size(), 0);
    }

    void proxyList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty: the direct connection") << "" << QStringList{""};
        QTest::newRow("trailing ;: direct last") << "a;b;" << QStringList{"a", "b", ""};
        QTest::newRow("double ;: direct between") << "a;;b" << QStringList{"a", "", "b"};
        QTest::newRow("one entry") << "127.0.0.1:3128" << QStringList{"127.0.0.1:3128"};
    }

    void proxyList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        Proxvel root;
        root.setProxyList(QStringLiteral("old;list"));
        root.setProxyList(text);
        QCOMPARE(TestConfig::instance()->proxyList(), entries);
    }

    void engineConfig_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QStringList>("languages");
        QTest::newRow("all keys")
            << R"([{"url":"wss://h/v1","appId":"a","appKey":"k","appSecret":"s","desc":"AIUI","type":1,)"
               R"("lang":[{"desc":"中文","param":"main"},{"desc":"English","param":"english"}]}])"
            << QStringList{"wss://h/v1|a|k|s|AIUI|1"} << QStringList{"a|中文|main", "a|English|english"};
        QTest::newRow("missing keys") << "[{}]" << QStringList{"|||||0"} << QStringList();
        QTest::newRow("wrong types")
            << R"([{"url":1,"appId":true,"appKey":[],"appSecret":{},"desc":null,"type":"1","lang":{}}])"
            << QStringList{"|||||0"} << QStringList();
        QTest::newRow("fractional type") << R"([{"type":1.5}])" << QStringList{"|||||0"} << QStringList();
        QTest::newRow("non-object element: still an entry")
            << R"([3,{"appId":"b","type":1,"lang":["x",{"param":"p"}]}])" << QStringList{"|||||0", "|b||||1"}
            << QStringList{"b||", "b||p"};
        QTest::newRow("object text: nothing") << R"({"appId":"a"})" << QStringList() << QStringList();
        QTest::newRow("not JSON: nothing") << "[{" << QStringList() << QStringList();
        QTest::newRow("empty text: nothing") << "" << QStringList() << QStringList();
    }

    void engineConfig()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, engines);
        QFETCH(QStringList, languages);
        TestConfig *config = TestConfig::instance();
        const int enginesBefore = config->engines().size();
        const int languagesBefore = config->languages().size();
        LogCapture log;
        Proxvel root;
        root.setEngineConfig(json);
        QCOMPARE(engineRows(config->engines(), enginesBefore), engines);
        QCOMPARE(languageRows(config->languages(), languagesBefore), languages);
        // Entries carry credentials: the text and the keys are never logged.
        QCOMPARE(log.linesWith(QStringLiteral("\"k\"")), QStringList());
        QCOMPARE(log.linesWith(QStringLiteral("wss://h")), QStringList());
    }

    void secondCallAppends()
    {
        TestConfig *config = TestConfig::instance();
        const int before = config->engines().size();
        config->setEngineConfig(QStringLiteral(R"([{"appId":"x1","desc":"one"}])"));
        config->setEngineConfig(
            QStringLiteral(R"([{"appId":"x2","desc":"two"},{"appId":"x1","desc":"three"}])"));
        QCOMPARE(config->engines().size(), before + 3);
        QCOMPARE(config->firstEngine().appId, QStringLiteral("first"));
        QCOMPARE(config->engineByAppId(QStringLiteral("x1")).desc, QStringLiteral("one"));
        QCOMPARE(config->engineByAppId(QStringLiteral("x2")).desc, QStringLiteral("two"));
        const EngineEntry none = config->engineByAppId(QStringLiteral("X1"));
        QVERIFY(none.appId.isEmpty() && none.url.isEmpty() && none.type == 0);
    }

    void testEngines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("0: AIUI") << 0 << "AIUIEngine"
                                 << "Create IEngine::AIUI - wss://127.0.0.1:9/v1/aiui";
        QTest::newRow("1: XF dictation") << 1 << "XFEngine"
                                         << "Create IEngine::XF_ASR - wss://127.0.0.1:9/v1/aiui";
        QTest::newRow("2: none") << 2 << ""
                                 << "Unkown Engine: GOOGLE_ASR";
        QTest::newRow("3: none") << 3 << ""
                                 << "Unkown Engine: ENGINE_UNKNOWN";
        QTest::newRow("9: none") << 9 << ""
                                 << "Unkown Engine: 9";
        QTest::newRow("-1: none") << -1 << ""
                                  << "Unkown Engine: -1";
    }

    // The factory's engines connect directly, also with the custom proxy switched on.
    void testEngines()
    {
        QFETCH(int, type);
        QFETCH(QString, className);
        QFETCH(QString, logLine);
        Configurations *config = Configurations::get();
        config->setUseCustomProxy(true);
        QVERIFY(config->setCustomProxyServer(QStringLiteral("127.0.0.1:3128:user:password")));
        LogCapture log;
        std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createTestEngine(
            type, QStringLiteral("wss://127.0.0.1:9/v1/aiui"), QStringLiteral("id"), QStringLiteral("key"),
            QStringLiteral("secret")));
        config->setUseCustomProxy(false);
        QCOMPARE(log.linesAt(QsLogging::DebugLevel, logLine).size(), 1);
        if (className.isEmpty()) {
            QVERIFY(!engine);
            return;
        }
        QVERIFY(engine);
        QCOMPARE(QString::fromLatin1(engine->metaObject()->className()), className);
        QCOMPARE(engine->parent(), nullptr);
        QCOMPARE(engine->appSecret(), type == 1 ? QStringLiteral("secret") : QString());
        QCOMPARE(socketOf(engine.get())->proxy().type(), QNetworkProxy::NoProxy);
        QCOMPARE(engine->proxyText(), QString());
        // An empty text changes nothing.
        engine->setProxy(QString());
        QCOMPARE(socketOf(engine.get())->proxy().type(), QNetworkProxy::NoProxy);
    }

    void setProxy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << "127.0.0.1:8118"
                                       << "127.0.0.1" << 8118;
        QTest::newRow("no port: 3128") << "proxy.test"
                                       << "proxy.test" << 3128;
        QTest::newRow("unreadable port: 0") << "proxy.test:x1"
                                            << "proxy.test" << 0;
        QTest::newRow("empty port: 0") << "proxy.test:"
                                       << "proxy.test" << 0;
        QTest::newRow("port too large: 0") << "proxy.test:70000"
                                           << "proxy.test" << 0;
        QTest::newRow("hex is not decimal: 0") << "proxy.test:0x50"
                                               << "proxy.test" << 0;
        QTest::newRow("more parts: the second") << "h:81:u:p"
                                                << "h" << 81;
    }

    void setProxy()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        for (int type : {0, 1}) {
            LogCapture log;
            std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createTestEngine(
                type, QStringLiteral("wss://127.0.0.1:9/v1"), QStringLiteral("id"), QStringLiteral("key"),
                QStringLiteral("secret")));
            engine->setProxy(text);
            const QNetworkProxy proxy = socketOf(engine.get())->proxy();
            QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
            QCOMPARE(proxy.hostName(), host);
            QCOMPARE(int(proxy.port()), port);
            QVERIFY(proxy.user().isEmpty() && proxy.password().isEmpty());
            QCOMPARE(engine->proxyText(), text);
            // Only the XF engine logs the proxy it was given.
            QCOMPARE(
                log.linesAt(QsLogging::DebugLevel,
                            QStringLiteral("websocket proxy host: \"%1\" , port: %2").arg(host).arg(port))
                    .size(),
                type == 1 ? 1 : 0);
        }
    }

    // The AIUI engine's "scene" is its language parameter, "main" until one is set.
    void aiuiSceneIsTheLanguageParameter()
    {
        AIUIEngine engine(QStringLiteral("wss://127.0.0.1:9/v1"), QStringLiteral("id"),
                          QStringLiteral("key"));
        engine.buildAuthUrl();
        QCOMPARE(engine.params().value(QStringLiteral("scene")).toString(), QStringLiteral("main"));
        engine.setLanguageParam(QStringLiteral("english"));
        engine.buildAuthUrl();
        QCOMPARE(engine.params().value(QStringLiteral("scene")).toString(), QStringLiteral("english"));
    }

    // An entry whose type gives no engine: every attempt stores -1 and the test goes on, the next
    // attempt armed 500 ms after one ends; one result after the last entry.
    void entryWithoutEngineFailsAndAdvances()
    {
        TestConfig::instance()->setProxyList({QStringLiteral("127.0.0.1:1"), QString(), QStringLiteral("x")});
        LogCapture log;
        ProxySpeedTester tester;
        QCOMPARE(tester.engine(), nullptr);
        auto *next = tester.findChild<QTimer *>(QStringLiteral("nextAttempt"));
        QVERIFY(next);
        QCOMPARE(next->interval(), ProxySpeedTester::attemptPause);
        QSignalSpy armed(next, &QTimer::timeout);
        QSignalSpy finished(&tester, &ProxySpeedTester::testFinished);
        // Nothing is reported before the caller could connect.
        QVERIFY(!next->isActive());
        QVERIFY(finished.wait(10000));
        QCOMPARE(armed.size(), 2);
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        const QMap<QString, qint64> expected{{"127.0.0.1:1", -1}, {"", -1}, {"x", -1}};
        QCOMPARE(tester.results(), expected);
        QCOMPARE(log.linesWith(QStringLiteral("Unkown Engine: 7")).size(), 3);
        QCOMPARE(log.linesWith(QStringLiteral("测试结束")).size(), 1);
    }

    // A tester made without starting reports every step to whoever connected first.
    void stepsAreSignalled()
    {
        TestConfig::instance()->setProxyList({QStringLiteral("127.0.0.1:1"), QString()});
        ProxySpeedTester tester(nullptr, false);
        QStringList steps;
        connect(&tester, &ProxySpeedTester::attemptStarted, this,
                [&steps](int position, const QString &entry) {
                    steps << QStringLiteral("start %1 %2").arg(position).arg(entry);
                });
        connect(&tester, &ProxySpeedTester::attemptFailed, this,
                [&steps](const QString &entry) { steps << QStringLiteral("fail ") + entry; });
        connect(&tester, &ProxySpeedTester::attemptEnded, this,
                [&steps](int position) { steps << QStringLiteral("end %1").arg(position); });
        QSignalSpy finished(&tester, &ProxySpeedTester::testFinished);
        QVERIFY(steps.isEmpty());
        tester.startTest();
        QVERIFY(finished.wait(10000));
        QCOMPARE(steps, (QStringList{"start 0 127.0.0.1:1", "fail 127.0.0.1:1", "end 0", "start 1 ", "fail ",
                                     "end 1"}));
    }

    void proxyDisplayName_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("shown");
        QTest::newRow("host and port") << "127.0.0.1:8080"
                                       << "127.0.0.1";
        QTest::newRow("host") << "proxy.example"
                              << "proxy.example";
        QTest::newRow("port not all digits") << "proxy.example:80a"
                                             << "proxy.example:80a";
        QTest::newRow("only the last port") << "h:1:2"
                                            << "h:1";
    }

    void proxyDisplayName()
    {
        QFETCH(QString, entry);
        QFETCH(QString, shown);
        QCOMPARE(TesterProxyDialog::proxyDisplayName(entry), shown);
    }

    // A key the table lacks reads as itself, in either language.
    void textTable()
    {
        TesterProxyDialog english(nullptr, true);
        TesterProxyDialog chinese(nullptr, false);
        QCOMPARE(english.text(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
        QCOMPARE(chinese.text(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
        QCOMPARE(english.text(QStringLiteral("disconnect_engine")), QStringLiteral("disconnect ASR engine"));
        QCOMPARE(chinese.text(QStringLiteral("fail_create_engine")), QStringLiteral("创建ASR引擎失败"));
    }
};

KELVARIN_TEST_MAIN(TestProxvelCore)
#include "tst_proxvel_core.moc"
