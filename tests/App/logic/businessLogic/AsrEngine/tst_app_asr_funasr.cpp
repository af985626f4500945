// What the FunASR two-pass recogniser does beyond the recogniser contract.

#include "AsrOutage.h"
#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "logic/businessLogic/AsrEngine/FunASREngine.h"
#include "util/AppHelper.h"

#include <QWebSocket>

using namespace KelvarinTest;

namespace {

class Recorder : public IAsrCallback
{
public:
    explicit Recorder(QList<AsrResult> *into) : m_into(into) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override { m_into->append(result); }

private:
    QList<AsrResult> *m_into;
};

QByteArray chunk(int n)
{
    return QByteArray(640, char(n));
}

} // namespace

class TestAsrFunAsr : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
    }

    // 1000 chunks while the service refuses connections: the backlog and the failed opens are each
    // logged when they begin and counted when they end, never per chunk or per attempt.
    void outageIsLoggedOncePerCondition()
    {
        auto *engine = new FunASREngine(QStringLiteral("ws://127.0.0.1:1"), QStringLiteral("id"), QString());
        AsrSocketSession *session = engine->session();
        QCOMPARE(session->pendingLimit(), 1500);
        const QStringList loud = loudLines(logOfOutage(engine, session, chunk));
        const QString all = loud.join(QLatin1Char('\n'));
        QVERIFY2(loud.filter(QStringLiteral("识别服务的wss端口没有连接上")).size() == 1, qPrintable(all));
        QVERIFY2(loud.filter(QStringLiteral("was not up for 980 chunks")).size() == 1, qPrintable(all));
        QVERIFY2(loud.filter(QStringLiteral("[FATAL")).size() == 1, qPrintable(all));
        QVERIFY2(loud.filter(QStringLiteral("Speech service connection failed")).size() == 1,
                 qPrintable(all));
        QVERIFY2(loud.size() == 4, qPrintable(all));
    }

    void serverUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path and query dropped") << "wss://h:10096/p?q=1"
                                                << "wss://h:10096";
        QTest::newRow("plain") << "ws://10.0.0.7:10095/"
                               << "ws://10.0.0.7:10095";
        QTest::newRow("capital scheme keeps TLS") << "WSS://h:10096/p"
                                                  << "wss://h:10096";
        QTest::newRow("no port: scheme default") << "wss://asr.example/p"
                                                 << "wss://asr.example";
        QTest::newRow("no port, plain") << "ws://h"
                                        << "ws://h";
        QTest::newRow("fragment dropped") << "ws://h:1/x#f"
                                          << "ws://h:1";
    }
    void serverUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(FunASREngine::serverUrlOf(url), expected);
        FunASREngine engine(url, QStringLiteral("id"), QString());
        engine.init();
        QCOMPARE(engine.serverUrl(), expected);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("finishText");
        QTest::addColumn<int>("isFinish");
        QTest::newRow("online piece") << AsrScripts::funasrOnline(QStringLiteral("你好")) << "你好"
                                      << "" << 0;
        QTest::newRow("offline sentences")
            << AsrScripts::funasrOffline({{QStringLiteral("你 好"), QStringLiteral("，")},
                                          {QStringLiteral("世 界"), QStringLiteral("。")}},
                                         false)
            << "" << QStringLiteral("你好，世界。") << 1;
        QTest::newRow("English words lose their blanks")
            << AsrScripts::funasrOffline({{QStringLiteral("  hello   world "), QString()}}, true) << ""
            << "helloworld" << 1;
        QTest::newRow("final without sentences") << QByteArray(R"({"text":"完","is_final":true})") << ""
                                                 << "完" << 1;
        QTest::newRow("stamp_sents not an array")
            << QByteArray(R"({"text":"x","stamp_sents":"y","is_final":false})") << ""
            << "" << 0;
        QTest::newRow("element without text_seg")
            << QByteArray(R"({"stamp_sents":[{"punc":"。"},{"text_seg":"好","punc":5}]})") << ""
            << "好" << 1;
        QTest::newRow("not JSON") << QByteArray("no json") << ""
                                  << "" << 0;
    }
    void parse()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, text);
        QFETCH(QString, finishText);
        QFETCH(int, isFinish);
        FunASREngine engine(QStringLiteral("ws://127.0.0.1:9/"), QString(), QString());
        QList<AsrResult> results;
        engine.setCallback(new Recorder(&results));
        engine.OnTextMessageReceived(QString::fromUtf8(message));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].text, text);
        QCOMPARE(results[0].finishText, finishText);
        QCOMPARE(results[0].isFinish, isFinish);
        QCOMPARE(results[0].isCorrectFinish, isFinish == 1);
        QCOMPARE(engine.onlineText(), text);
    }

    // Online pieces are appended; the content is the finished sentences and the sentence in progress.
    void content()
    {
        FunASREngine engine(QStringLiteral("ws://127.0.0.1:9/"), QString(), QString());
        engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::funasrOnline(QStringLiteral("今天"))));
        engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::funasrOnline(QStringLiteral("天气"))));
        QCOMPARE(engine.onlineText(), QStringLiteral("今天天气"));
        QCOMPARE(engine.interimText(), QStringLiteral("天气"));
        QCOMPARE(engine.getContent(), QStringLiteral("今天天气"));
        engine.OnTextMessageReceived(QString::fromUtf8(
            AsrScripts::funasrOffline({{QStringLiteral("今天 天气"), QStringLiteral("。")}}, false)));
        engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::funasrOnline(QStringLiteral("很"))));
        QCOMPARE(engine.getContent(), QStringLiteral("今天天气。很"));
        engine.start();
        QTRY_COMPARE(engine.getContent(), QString());
        QCOMPARE(engine.onlineText(), QString());
    }

    void binaryMessageOnlyLogs()
    {
        LogCapture log;
        FunASREngine engine(QStringLiteral("ws://127.0.0.1:9/"), QString(), QString());
        QList<AsrResult> results;
        engine.setCallback(new Recorder(&results));
        engine.onBinaryMessageReceived(QByteArray(7, 'x'));
        QVERIFY(results.isEmpty());
        const QStringList lines = log.linesAt(QsLogging::DebugLevel, QStringLiteral("收到二进制消息，长度:"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(QLatin1String(" 7")), qPrintable(lines[0]));
    }

    // Each connection starts with the start frame, also the one reopened after an age cut, and
    // the engine closes a connection whose server never does once the offline result is in.
    void ageCutCarriesOn()
    {
        FakeWsServer server;
        AsrScripts::funasr(server);
        server.setHandler([](const FakeWsFrame &f) {
            if (AsrScripts::funasrIsEndFrame(f))
                return QList<FakeWsReply>{FakeWsReply::text(
                    AsrScripts::funasrOffline({{QStringLiteral("好"), QStringLiteral("。")}}, true))};
            return QList<FakeWsReply>();
        });
        FunASREngine engine(server.url(QStringLiteral("/")), QString(), QString());
        QList<AsrResult> results;
        engine.setCallback(new Recorder(&results));
        engine.session()->setCloseTimeout(15000);
        qint64 now = 0;
        engine.session()->setClock([&now] { return now; });
        engine.init();
        QVERIFY(server.waitForConnections(1));
        QTRY_COMPARE(engine.moduleAction(), IAsrEngine::NoAction);
        engine.writeAudio(chunk(1));
        QVERIFY(server.waitForFrames(2));
        now += qint64(engine.reconnectInterval()) * 1000 + 1;
        engine.writeAudio(chunk(2));
        engine.writeAudio(chunk(3));
        QVERIFY(server.waitForClosed(1));
        QVERIFY(server.waitForConnections(2));
        QVERIFY(server.waitForFrames(6));
        const QList<FakeWsFrame> first = server.framesOf(1);
        QCOMPARE(first.size(), 3);
        QVERIFY(AsrScripts::funasrIsStartFrame(first[0]));
        QCOMPARE(first[1].data, chunk(1));
        QVERIFY(AsrScripts::funasrIsEndFrame(first[2]));
        QCOMPARE(server.closeCode(1), 1000);
        const QList<FakeWsFrame> second = server.framesOf(2);
        QVERIFY(AsrScripts::funasrIsStartFrame(second[0]));
        QCOMPARE(second[1].data, chunk(2));
        QCOMPARE(second[2].data, chunk(3));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].finishText, QStringLiteral("好。"));
    }

    // Neither credentials nor recognised text reach the log.
    void logHoldsNoText()
    {
        LogCapture log;
        FunASREngine engine(QStringLiteral("ws://127.0.0.1:9/"), QStringLiteral("id"),
                            QStringLiteral("secret-key-1"));
        engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::funasrOnline(QStringLiteral("机密"))));
        engine.OnTextMessageReceived(QString::fromUtf8(
            AsrScripts::funasrOffline({{QStringLiteral("秘 密"), QStringLiteral("。")}}, true)));
        const QString all = log.lines().join(QLatin1Char('\n'));
        QVERIFY(!all.isEmpty());
        QVERIFY(!all.contains(QStringLiteral("机密")));
        QVERIFY(!all.contains(QStringLiteral("秘")));
        QVERIFY(!all.contains(QStringLiteral("secret-key-1")));
    }
};

KELVARIN_TEST_MAIN(TestAsrFunAsr)
#include "tst_app_asr_funasr.moc"
