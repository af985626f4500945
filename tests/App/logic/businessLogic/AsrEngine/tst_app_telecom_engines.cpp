// What the two telecom recognisers do beyond the recogniser contract: frames, readiness, result
// handling, refusals and the signed handshake.

#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "logic/businessLogic/AsrEngine/TelecomNewEngine.h"
#include "util/AppHelper.h"
#include "util/TeleagiAuth.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include <memory>

using namespace KelvarinTest;

namespace {
const QString appId = QStringLiteral("9d8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a");
const QString appKey = QStringLiteral("1a2b3c4d5e6f708192a3b4c5d6e7f809");
const QString appSecret = QStringLiteral("f0e1d2c3b4a5968778695a4b3c2d1e0f");
const QString oldPath = QStringLiteral("/csrobot/cschannels/openapi/ws/asr");
const QString newPath = QStringLiteral("/aipaas/lm/v1/stream/cnAsr");

QByteArray chunk(int n)
{
    QByteArray bytes(320, char(0xfb));
    bytes[0] = char(n);
    return bytes;
}

class Recorder : public IAsrCallback
{
public:
    Recorder(QList<AsrResult> *into, QStringList *order) : m_into(into), m_order(order) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override
    {
        m_into->append(result);
        m_order->append(QStringLiteral("callback"));
    }

private:
    QList<AsrResult> *m_into;
    QStringList *m_order;
};

struct Rig
{
    FakeWsServer server;
    std::unique_ptr<TelecomEngine> engine;
    QList<AsrResult> signals_;
    QList<AsrResult> callbacks;
    QStringList order;
    QStringList errors;

    void attach(TelecomEngine *e)
    {
        engine.reset(e);
        engine->setCallback(new Recorder(&callbacks, &order));
        QObject::connect(e, &IAsrEngine::handleResult, [this](const AsrResult &r) {
            signals_.append(r);
            order.append(QStringLiteral("signal"));
        });
        QObject::connect(e, &IAsrEngine::error, [this](const QString &from, const QString &msg) {
            errors << from + QLatin1Char('|') + msg;
        });
    }
    QList<QByteArray> texts() const
    {
        QList<QByteArray> list;
        for (const FakeWsFrame &f : server.frames())
            list << f.data;
        return list;
    }
};

QByteArray audioFrame(const QByteArray &pcm)
{
    return "{\"audio_stream\":\"" + pcm.toBase64() + "\",\"rec_status\":1}";
}
} // namespace

class TestTelecomEngines : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { IAsrEngine::registerMetaTypes(); }
    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
    }
    void cleanup() { TeleagiAuth::instance()->setClock(nullptr); }

    void framesAndReadiness()
    {
        LogCapture log;
        Rig rig;
        AsrScripts::telecom(rig.server, appKey, appSecret, false);
        rig.attach(new TelecomEngine(rig.server.url(oldPath), appId, appKey, appSecret));
        QCOMPARE(int(rig.engine->engineType()), int(Engines::TELECOM_ASR));
        QCOMPARE(rig.engine->session()->paceInterval(), 40);
        rig.engine->init();
        QVERIFY(rig.server.waitForFrames(1)); // the start frame answers the service's 200
        const QRegularExpression start(QStringLiteral(
            R"(^\{"option":\{"enable_inverse_text_normalization":true,"enable_punctuation":true,)"
            R"("sample_rate":16000\},"rec_status":0,"req_id":"[0-9A-Fa-f]{32}"\}$)"));
        QVERIFY2(start.match(rig.server.frames().at(0).text()).hasMatch(), rig.server.frames().at(0).data);
        const FakeWsHandshake &hs = rig.server.handshakes().at(0);
        QCOMPARE(hs.path, oldPath);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$"))
                    .match(hs.query.queryItemValue(QStringLiteral("traceId")))
                    .hasMatch());

        // Audio before the ready message waits, without the connection warning; an end marker
        // inside audio is audio.
        QByteArray marker("--end--");
        marker.append('\0').append("pcm");
        QList<QByteArray> pcm;
        for (int i = 1; i <= 24; ++i)
            pcm << chunk(i);
        pcm << marker;
        for (const QByteArray &c : pcm)
            rig.engine->writeAudio(c);
        rig.engine->stop();
        QTRY_COMPARE(rig.engine->session()->pendingCount(), pcm.size());
        QCOMPARE(rig.server.frames().size(), 1);
        QVERIFY(log.linesAt(QsLogging::WarnLevel, QStringLiteral("没有连接上")).isEmpty());
        QVERIFY(!rig.engine->serverReady());

        QVERIFY(rig.server.sendText(1, AsrScripts::telecomMessage(10000)));
        QVERIFY(rig.server.waitForFrames(1 + pcm.size() + 1, 30000));
        QList<QByteArray> expected{rig.server.frames().at(0).data};
        for (const QByteArray &c : pcm)
            expected << audioFrame(c);
        expected << QByteArray(R"({"rec_status":2})");
        QCOMPARE(rig.texts(), expected);
    }

    void results_data()
    {
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QStringList>("texts");    // per delivered result: text or "final:" finishText
        QTest::addColumn<QStringList>("contents"); // the callback's content per result
        QTest::addColumn<int>("startFrames");
        const QByteArray partial = AsrScripts::telecomResult(QStringLiteral("你好"), 1);
        QTest::newRow("code 200 as text")
            << QList<QByteArray>{R"({"code":"200"})"} << QStringList() << QStringList() << 2;
        QTest::newRow("non-numeric code")
            << QList<QByteArray>{R"({"code":"abc","data":{"results":[{"text":"x"}]}})"} << QStringList()
            << QStringList() << 1;
        QTest::newRow("res_status 4") << QList<QByteArray>{AsrScripts::telecomResult(QStringLiteral("x"), 4)}
                                      << QStringList() << QStringList() << 1;
        QTest::newRow("res_status inside data is intermediate")
            << QList<
                   QByteArray>{R"({"code":10000,"data":{"res_status":3,"results":[{"text":"a"},{"text":"b"}]}})"}
            << QStringList{QStringLiteral("ab")} << QStringList{QStringLiteral("ab")} << 1;
        QTest::newRow("final keeps interim")
            << QList<QByteArray>{partial, AsrScripts::telecomResult(QStringLiteral("你好。"), 3)}
            << QStringList{QStringLiteral("你好"), QStringLiteral("final:你好。")}
            << QStringList{QStringLiteral("你好"), QStringLiteral("你好")} << 1;
    }
    void results()
    {
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, contents);
        QFETCH(int, startFrames);
        Rig rig;
        AsrScripts::telecom(rig.server, appKey, appSecret);
        rig.attach(new TelecomEngine(rig.server.url(oldPath), appId, appKey, appSecret));
        rig.engine->init();
        QTRY_VERIFY(rig.engine->serverReady());
        for (const QByteArray &m : messages)
            QVERIFY(rig.server.sendText(1, m));
        QTRY_COMPARE(rig.server.frames().size(), startFrames);
        QTRY_COMPARE(rig.callbacks.size(), texts.size());
        QTest::qWait(200);
        QStringList got;
        QStringList gotContents;
        for (const AsrResult &r : rig.callbacks) {
            got << (r.isCorrectFinish ? QStringLiteral("final:") + r.finishText : r.text);
            gotContents << r.content;
        }
        QCOMPARE(got, texts);
        QCOMPARE(gotContents, contents);
        QCOMPARE(rig.signals_.size(), texts.size());
        for (int i = 0; i < rig.signals_.size(); ++i) {
            QVERIFY(rig.signals_.at(i).content.isEmpty());
            QCOMPARE(rig.order.at(2 * i), QStringLiteral("signal"));
            QCOMPARE(rig.order.at(2 * i + 1), QStringLiteral("callback"));
        }
        QVERIFY(rig.errors.isEmpty());
    }

    void refusalReportedOnce_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("TelecomEngine 102") << false << 102 << QStringLiteral("签名不通过");
        QTest::newRow("TelecomNewEngine 10005") << true << 10005 << QStringLiteral("引擎超并发");
    }
    void refusalReportedOnce()
    {
        QFETCH(bool, isNew);
        QFETCH(int, code);
        QFETCH(QString, text);
        Rig rig;
        if (isNew) {
            AsrScripts::telecomNew(rig.server, appId, appKey);
            rig.attach(new TelecomNewEngine(rig.server.url(newPath), appId, appKey));
        } else {
            AsrScripts::telecom(rig.server, appKey, appSecret);
            rig.attach(new TelecomEngine(rig.server.url(oldPath), appId, appKey, appSecret));
        }
        rig.engine->init();
        QVERIFY(rig.server.waitForConnections(1));
        QVERIFY(rig.server.sendText(1, AsrScripts::telecomMessage(code)));
        QVERIFY(rig.server.sendText(1, AsrScripts::telecomMessage(code)));
        QTRY_COMPARE(rig.errors.size(), 1);
        QTest::qWait(100);
        QCOMPARE(rig.errors.size(), 1);
        QVERIFY(rig.errors.first().startsWith(
            rig.engine->displayName().mid(2).section(QLatin1Char(','), 0, 0) + QStringLiteral("识别服务|")));
        QVERIFY(rig.errors.first().contains(text));
    }

    void newEngineHandshakeAndStart()
    {
        Rig rig;
        AsrScripts::telecomNew(rig.server, appId, appKey);
        qint64 now = 1765940000;
        TeleagiAuth::instance()->setClock([&now] { return now; });
        auto *e = new TelecomNewEngine(rig.server.url(newPath), appId, appKey);
        rig.attach(e);
        QCOMPARE(int(e->engineType()), int(Engines::TELECOMNEW_ASR));
        QObject::connect(e->socket(), &QWebSocket::connected, [e] { e->writeAudio(chunk(7)); });
        e->init();
        QVERIFY(rig.server.waitForFrames(2));
        const FakeWsHandshake first = rig.server.handshakes().at(0);
        QCOMPARE(first.path, newPath);
        QVERIFY(first.query.isEmpty());
        const QRegularExpression start(QStringLiteral(
            R"(^\{"option":\{"enable_inverse_text_normalization":false,"enable_punctuation":true,)"
            R"("sample_rate":16000\},"rec_status":0,"req_id":"[0-9A-Fa-f]{32}"\}$)"));
        QVERIFY2(start.match(rig.server.frames().at(0).text()).hasMatch(), rig.server.frames().at(0).data);
        QCOMPARE(rig.server.frames().at(1).data, audioFrame(chunk(7)));

        // 4002 warns and gives no result even with data; res_status 4 is intermediate.
        LogCapture log;
        QByteArray busy = AsrScripts::telecomResult(QStringLiteral("x"), 1);
        busy.replace("10000", "4002");
        QVERIFY(rig.server.sendText(1, busy));
        QVERIFY(rig.server.sendText(1, AsrScripts::telecomResult(QStringLiteral("四"), 4)));
        QTRY_COMPARE(rig.callbacks.size(), 1);
        QCOMPARE(rig.callbacks.at(0).text, QStringLiteral("四"));
        QVERIFY(!rig.callbacks.at(0).isCorrectFinish);
        QVERIFY(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("并发超限!")).isEmpty());
        QCOMPARE(rig.errors.size(), 1);

        // A second attempt one second later signs anew; the app id header stays.
        QVERIFY(rig.server.closeConnection(1));
        QTRY_COMPARE(e->socket()->state(), QAbstractSocket::UnconnectedState);
        now += 1;
        e->init();
        QVERIFY(rig.server.waitForConnections(2));
        const FakeWsHandshake second = rig.server.handshakes().at(1);
        QCOMPARE(second.header("X-APP-ID"), first.header("X-APP-ID"));
        QVERIFY(second.header("Authorization") != first.header("Authorization"));
        QVERIFY(second.header("Authorization").contains("/1765940001/"));
        QCOMPARE(QString::fromUtf8(second.header("Authorization")), e->authorization());
    }

    void newEngineKeepsWss()
    {
        Configurations::get()->setNoWss(true);
        QTemporaryDir dir;
        QSslCertificate certificate;
        QSslKey key;
        QVERIFY(FakeWsServer::makeTestCertificate(dir.path(), &certificate, &key));
        FakeWsServer server;
        QVERIFY(server.listenTls(certificate, key));
        TelecomNewEngine e(server.url(newPath), appId, appKey);
        QSignalSpy errors(&e, &IAsrEngine::error);
        e.init();
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
        QCOMPARE(e.socket()->requestUrl().scheme(), QStringLiteral("wss"));
        // The old engine honours the user's setting.
        TelecomEngine old(server.url(oldPath), appId, appKey, appSecret);
        QVERIFY(old.buildRequestUrl().startsWith(QStringLiteral("wss://")));
        QCOMPARE(IAsrEngine::serviceUrl(old.buildRequestUrl()).left(5), QStringLiteral("ws://"));
        Configurations::get()->setNoWss(false);
    }
};

KELVARIN_TEST_MAIN(TestTelecomEngines)
#include "tst_app_telecom_engines.moc"
