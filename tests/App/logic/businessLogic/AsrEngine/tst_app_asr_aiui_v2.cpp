// What the AIUI v2 recogniser does beyond the recogniser contract.

#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/AsrEngine/AIUIV2Engine.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "util/AppHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>

using namespace KelvarinTest;

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

const QString appId = QStringLiteral("5f3a9c01");
const QString appKey = QStringLiteral("k3y9d2c81f7e4b6a0c5d8e1f2a3b4c5d");
const QString appSecret = QStringLiteral("s3cr7a1b2c3d4e5f60718293a4b5c6d7");
const QString sn = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

class Recorder : public IAsrCallback
{
public:
    explicit Recorder(QList<AsrResult> *into) : m_into(into) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override { m_into->append(result); }

private:
    QList<AsrResult> *m_into;
};

QString describe(const AsrResult &r)
{
    return QStringLiteral("%1|%2|%3|%4").arg(r.text, r.finishText).arg(r.isCorrectFinish).arg(r.isFinish);
}

struct Connected
{
    FakeWsServer server;
    std::unique_ptr<AIUIV2Engine> engine;
    QList<AsrResult> results;

    Connected()
    {
        AsrScripts::aiuiV2(server, appKey, appSecret);
        engine.reset(new AIUIV2Engine(server.url(QStringLiteral("/v2/aiint/ws")), appId, appKey, appSecret));
        engine->setDeviceSerial(sn);
        engine->setCallback(new Recorder(&results));
    }
    bool open()
    {
        engine->init();
        if (!server.waitForConnections(1))
            return false;
        return QTest::qWaitFor([this] { return engine->moduleAction() == IAsrEngine::NoAction; }, 15000);
    }
};

} // namespace

class TestAsrAiuiV2 : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
    }

    // Status 0, then 1; the last frame 2 with no audio; the next stream starts at 0 again.
    void frameStatuses()
    {
        Connected c;
        QVERIFY(c.open());
        c.engine->writeAudio(QByteArray(1280, char(0xfb)));
        c.engine->writeAudio(QByteArray(640, 'a'));
        c.engine->stop();
        c.engine->writeAudio(QByteArray(320, 'b'));
        QVERIFY(c.server.waitForFrames(3));
        QTRY_COMPARE(c.engine->moduleAction(), IAsrEngine::ToStop);
        // The service's last frame closes the stream; the next stream starts over.
        c.server.sendText(1, AsrScripts::aiuiV2Result(QString(), 2, 2));
        QVERIFY(c.server.waitForClosed(1));
        QCOMPARE(c.server.closeCode(1), 1000);
        c.engine->init();
        QVERIFY(c.server.waitForConnections(2));
        QVERIFY(c.server.waitForFrames(4));
        QList<int> statuses;
        for (const FakeWsFrame &f : c.server.frames()) {
            QVERIFY2(AsrScripts::aiuiV2FrameValid(f, appId, sn), f.data.left(300).constData());
            statuses << AsrScripts::aiuiV2Status(f);
        }
        QCOMPARE(statuses, QList<int>({0, 1, 2, 0}));
        const QJsonObject first = QJsonDocument::fromJson(c.server.frames().at(0).data).object();
        const QJsonObject audio = first.value("payload").toObject().value("audio").toObject();
        QCOMPARE(audio.value("frame_size").toInt(), 1280);
        QCOMPARE(audio.value("audio").toString().size(), 1708);
        const QJsonObject last =
            QJsonDocument::fromJson(c.server.frames().at(2).data).object().value("payload").toObject();
        QCOMPARE(last.value("audio").toObject().value("frame_size").toInt(), 0);
        QCOMPARE(last.value("audio").toObject().value("audio").toString(), QString(""));
        QCOMPARE(AsrScripts::aiuiV2Audio(c.server.frames().at(3)), QByteArray(320, 'b'));
    }

    void results_data()
    {
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("content");
        const QByteArray a = AsrScripts::aiuiV2Result(QStringLiteral("今天"), 1);
        const QByteArray b = AsrScripts::aiuiV2Result(QStringLiteral("晴朗"), 1);
        const QByteArray end = AsrScripts::aiuiV2Result(QStringLiteral("不用"), 2);
        QTest::newRow("A, B, final") << QList<QByteArray>{a, b, end}
                                     << QStringList{"今天||0|0", "晴朗||0|0", "|晴朗|1|1"} << "今天晴朗";
        QTest::newRow("code 10000 goes on")
            << QList<QByteArray>{AsrScripts::aiuiV2Result(QStringLiteral("好"), 1, 1, 10000)}
            << QStringList{"好||0|0"} << "好";
        QTest::newRow("code 10001 refused")
            << QList<QByteArray>{AsrScripts::aiuiV2Result(QStringLiteral("好"), 1, 1, 10001)} << QStringList()
            << "";
        QTest::newRow("not JSON") << QList<QByteArray>{"nope"} << QStringList() << "";
        QTest::newRow("iat text not JSON")
            << QList<QByteArray>{R"({"header":{"code":0},"payload":{"iat":{"text":"bm9wZQ==","status":1}}})"}
            << QStringList() << "";
        QTest::newRow("ws entry without cw")
            << QList<
                   QByteArray>{QByteArray(R"({"header":{"code":0},"payload":{"iat":{"status":1,"text":")") +
                               QByteArray(
                                   R"({"text":{"ws":[{"x":1},{"cw":[{"w":"甲"},{"w":"乙"}]},{"cw":[{}]}]}})")
                                   .toBase64() +
                               "\"}}}"}
            << QStringList{"甲||0|0"} << "甲";
    }
    void results()
    {
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QStringList, expected);
        QFETCH(QString, content);
        AIUIV2Engine engine(QStringLiteral("ws://127.0.0.1:9/v2/aiint/ws"), appId, appKey, appSecret);
        QList<AsrResult> results;
        QList<AsrResult> signalled;
        engine.setCallback(new Recorder(&results));
        connect(&engine, &IAsrEngine::handleResult, [&signalled](const AsrResult &r) { signalled << r; });
        for (const QByteArray &f : frames)
            engine.OnTextMessageReceived(QString::fromUtf8(f));
        QStringList got;
        for (const AsrResult &r : results)
            got << describe(r);
        QCOMPARE(got, expected);
        QCOMPARE(engine.getContent(), content);
        QCOMPARE(signalled.size(), results.size());
        for (int i = 0; i < results.size(); ++i)
            QVERIFY(signalled[i].content.isEmpty());
        if (!results.isEmpty())
            QCOMPARE(results.last().content, content);
        engine.start();
        QTRY_COMPARE(engine.getContent(), QString());
    }

    // header.status 2 closes the connection even without a recognition result.
    void lastFrameCloses()
    {
        Connected c;
        QVERIFY(c.open());
        c.server.sendText(1, R"({"header":{"code":0,"sid":"s","status":2},"payload":{}})");
        QVERIFY(c.server.waitForClosed(1));
        QCOMPARE(c.server.closeCode(1), 1000);
        QVERIFY(c.results.isEmpty());
    }

    void signedUrl()
    {
        AIUIV2Engine engine(QStringLiteral("wss://aiui.example/v2/aiint/ws"), appId, appKey, appSecret);
        engine.setClock([] { return QDateTime(QDate(2026, 5, 2), QTime(21, 7, 3), Qt::UTC); });
        const QString url = engine.buildAuthUrl();
        QVERIFY(url.startsWith(QStringLiteral(
            "wss://aiui.example/v2/aiint/"
            "ws?host=aiui.example&date=Sat%2C%2002%20May%202026%2021%3A07%3A03%20GMT&authorization=")));
        const QUrlQuery query(QUrl(url).query());
        QCOMPARE(query.queryItems().size(), 3);
        const QByteArray origin =
            "host: aiui.example\ndate: Sat, 02 May 2026 21:07:03 GMT\nGET /v2/aiint/ws HTTP/1.1";
        const QByteArray signature =
            AsrScripts::opensslHmacBase64(QStringLiteral("sha256"), appSecret.toUtf8(), origin);
        QVERIFY(!signature.isEmpty());
        QCOMPARE(AIUIV2Engine::hmacSha256Base64(appSecret.toUtf8(), origin), QString::fromLatin1(signature));
        const QByteArray authorization = QByteArray::fromBase64(
            query.queryItemValue(QStringLiteral("authorization"), QUrl::FullyDecoded).toLatin1());
        QCOMPARE(authorization,
                 QByteArray("api_key=\"") + appKey.toUtf8() +
                     "\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", signature=\"" +
                     signature + "\"");
    }

    // The user's "/Setting/bNoWss" opens "ws"; a failed TLS handshake does not set it.
    void noWssSetting()
    {
        Configurations::get()->setNoWss(true);
        AIUIV2Engine engine(QStringLiteral("wss://127.0.0.1:9/v2/aiint/ws"), appId, appKey, appSecret);
        QSignalSpy errors(&engine, &IAsrEngine::error);
        engine.init();
        QTRY_COMPARE(engine.socket()->requestUrl().scheme(), QStringLiteral("ws"));
        QTRY_VERIFY_WITH_TIMEOUT(errors.size() >= 1, 15000);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("AIUIV2Engine识别服务"));
    }

    // Audio written while the connection opens waits and goes out in order before later audio.
    void bufferedWhileOpening()
    {
        Connected c;
        c.engine->init();
        c.engine->writeAudio(QByteArray(64, '1'));
        c.engine->writeAudio(QByteArray(64, '2'));
        QVERIFY(c.server.waitForConnections(1));
        QTRY_COMPARE(c.engine->moduleAction(), IAsrEngine::NoAction);
        c.engine->writeAudio(QByteArray(64, '3'));
        QVERIFY(c.server.waitForFrames(3));
        QCOMPARE(c.engine->session()->paceInterval(), 40);
        QList<QByteArray> audio;
        for (const FakeWsFrame &f : c.server.frames())
            audio << AsrScripts::aiuiV2Audio(f);
        QCOMPARE(audio, QList<QByteArray>({QByteArray(64, '1'), QByteArray(64, '2'), QByteArray(64, '3')}));
        QCOMPARE(AsrScripts::aiuiV2Status(c.server.frames().first()), 0);
    }
};

KELVARIN_TEST_MAIN(TestAsrAiuiV2)
#include "tst_app_asr_aiui_v2.moc"
