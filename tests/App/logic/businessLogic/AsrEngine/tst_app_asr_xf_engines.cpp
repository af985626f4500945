// What the AIUI, iFlytek long-speech and international dictation recognisers and the iFlytek
// request signer do beyond the recogniser contract.

#include "AsrOutage.h"
#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "logic/businessLogic/AsrEngine/XFLongEngine.h"
#include "logic/businessLogic/AsrEngine/XFNationalEngine.h"
#include "logic/businessLogic/AsrEngine/XFResultAssembler.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/XFRequestSigner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QWebSocket>

#include <clocale>
#include <memory>

using namespace KelvarinTest;

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

const QString appId = QStringLiteral("5f3a9c01");
const QString appKey = QStringLiteral("k3y9d2c81f7e4b6a0c5d8e1f2a3b4c5d");
const QString appSecret = QStringLiteral("s3cr7a1b2c3d4e5f60718293a4b5c6d7");

class Recorder : public IAsrCallback
{
public:
    explicit Recorder(QList<AsrResult> *into, QStringList *order = nullptr) : m_into(into), m_order(order) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override
    {
        m_into->append(result);
        if (m_order)
            m_order->append(QStringLiteral("callback"));
    }

private:
    QList<AsrResult> *m_into;
    QStringList *m_order;
};

QString describe(const AsrResult &r)
{
    return QStringLiteral("%1|%2|%3|%4").arg(r.text, r.finishText).arg(r.isCorrectFinish).arg(r.isFinish);
}

QJsonObject frameJson(const FakeWsFrame &f)
{
    return QJsonDocument::fromJson(f.data).object();
}

// A settings record with the ASR language setting.
struct Device
{
    DeviceContext context;
    BaseSetting setting;
    explicit Device(const QString &languageAndAccent, bool ptt = true)
    {
        setting.asr_languageAndAccent = languageAndAccent;
        setting.asr_enablePtt = ptt;
        setting.asr_typingOutputMode = 1;
        setting.asr_enableWpgs = true;
        context.setting = &setting;
        context.serverAuthUserId = QStringLiteral("u1");
    }
};

} // namespace

class TestAsrXfEngines : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { IAsrEngine::registerMetaTypes(); }
    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
    }

    // Signer
    void signerKnownAnswers();
    void signerEnglishDateUnderGermanLocale();
    void signedUrlEncodesEveryValue();
    void digestLine();

    // AIUI
    void aiuiUrlAndParams();
    void aiuiResults_data();
    void aiuiResults();
    void aiuiClockSkewTip();
    void aiuiEngineState();
    void aiuiStateSignals();

    // XFLong
    void xflongSignature();
    void xflongResults();
    void xflongStopQueuedWhileClosed();

    // XFNational
    void nationalHandshakeUnderGermanLocale();
    void nationalStatuses();
    void nationalLanguageParts_data();
    void nationalLanguageParts();
    void nationalAssembly_data();
    void nationalAssembly();
    void nationalNumericErrorCode();
    void nationalSessionAgeCut();
    void engineTypes();
    void outageIsLoggedOncePerCondition_data();
    void outageIsLoggedOncePerCondition();
};

void TestAsrXfEngines::signerKnownAnswers()
{
    const QByteArray message(
        "host: api.example.test\ndate: Tue, 01 Dec 2026 08:05:09 GMT\nGET /v2/iat HTTP/1.1");
    QCOMPARE(XFRequestSigner::hmacSha256Base64(appSecret.toUtf8(), message).toLatin1(),
             AsrScripts::opensslHmacBase64(QStringLiteral("sha256"), appSecret.toUtf8(), message));
    QCOMPARE(XFRequestSigner::signatureOrigin(QStringLiteral("api.example.test"),
                                              QStringLiteral("Tue, 01 Dec 2026 08:05:09 GMT"),
                                              QStringLiteral("GET"), QStringLiteral("/v2/iat"))
                 .toUtf8(),
             message);
    QCOMPARE(XFRequestSigner::signatureOrigin(QStringLiteral("h"), QStringLiteral("d"), QStringLiteral("GET"),
                                              QStringLiteral("/p"))
                 .count(QLatin1Char('\n')),
             2);
    QCOMPARE(XFNationalEngine::hmacSha256Base64("key", "The quick brown fox jumps over the lazy dog"),
             QStringLiteral("97yD9DBThCSxMpjmqm+xQ+9NWaFJRhdZl0edvC0aPNg="));
    const QString md = XFLongEngine::md(appId, QStringLiteral("1764576309"));
    QCOMPARE(md.toLatin1(), AsrScripts::opensslHex(QStringLiteral("md5"), (appId + "1764576309").toLatin1()));
    const QString signa = XFLongEngine::signa(appKey, md);
    QCOMPARE(signa.toLatin1(),
             AsrScripts::opensslHmacBase64(QStringLiteral("sha1"), appKey.toUtf8(), md.toLatin1()));
    QCOMPARE(signa.size(), 28);
    QVERIFY(signa.endsWith(QLatin1Char('=')) && !signa.endsWith(QLatin1String("==")));
}

void TestAsrXfEngines::signerEnglishDateUnderGermanLocale()
{
    const QLocale saved;
    const QByteArray savedC = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime t(QDate(2026, 12, 1), QTime(8, 5, 9), Qt::UTC);
    const QString date = XFRequestSigner::httpDate(t);
    const QString local = XFRequestSigner::httpDate(t.toOffsetFromUtc(3600));
    QLocale::setDefault(saved);
    std::setlocale(LC_ALL, savedC.constData());
    QCOMPARE(date, QStringLiteral("Tue, 01 Dec 2026 08:05:09 GMT"));
    QCOMPARE(local, date);
}

void TestAsrXfEngines::signedUrlEncodesEveryValue()
{
    const QDateTime t(QDate(2026, 12, 1), QTime(8, 5, 9), Qt::UTC);
    // A key whose authorisation's Base64 holds "+" and "/".
    QString key;
    QString auth;
    for (int i = 0; i < 500; ++i) {
        key = QStringLiteral("key%1>ab?").arg(i);
        auth = XFRequestSigner::authorization(key, appSecret, QStringLiteral("127.0.0.1"),
                                              XFRequestSigner::httpDate(t), QStringLiteral("GET"),
                                              QStringLiteral("/v2/iat"));
        if (auth.contains(QLatin1Char('+')) && auth.contains(QLatin1Char('/')))
            break;
    }
    QVERIFY(auth.contains(QLatin1Char('+')) && auth.contains(QLatin1Char('/')));
    const QString url = XFRequestSigner::signedUrl(QStringLiteral("wss://127.0.0.1:9/v2/iat"), key, appSecret,
                                                   t, XFRequestSigner::HostDateAuthorization);
    const QString query = url.mid(url.indexOf(QLatin1Char('?')) + 1);
    QVERIFY(!query.contains(QLatin1Char('+')) && !query.contains(QLatin1Char('/')) &&
            !query.contains(QLatin1Char(' ')) && !query.contains(QLatin1Char(',')));
    QVERIFY(query.startsWith(
        QLatin1String("host=127.0.0.1&date=Tue%2C%2001%20Dec%202026%2008%3A05%3A09%20GMT&authorization=")));
    QCOMPARE(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("authorization"), QUrl::FullyDecoded), auth);
    const QString decoded = QString::fromUtf8(QByteArray::fromBase64(auth.toLatin1()));
    QVERIFY(
        decoded.startsWith(QStringLiteral("api_key=\"%1\", algorithm=\"hmac-sha256\", headers=\"host date "
                                          "request-line\", signature=\"")
                               .arg(key)));
    const QString other = XFRequestSigner::signedUrl(QStringLiteral("wss://127.0.0.1:9/v2/iat"), key,
                                                     appSecret, t, XFRequestSigner::AuthorizationHostDate);
    QVERIFY(other.contains(QLatin1String("?authorization=")));
    QVERIFY(other.contains(QLatin1String("&host=127.0.0.1&date=Tue%2C")));
}

void TestAsrXfEngines::digestLine()
{
    const QString origin =
        XFRequestSigner::signatureOrigin(QStringLiteral("h"), QStringLiteral("d"), QStringLiteral("POST"),
                                         QStringLiteral("/v2/its"), QStringLiteral("SHA-256=abc"));
    QCOMPARE(origin, QStringLiteral("host: h\ndate: d\nPOST /v2/its HTTP/1.1\ndigest: SHA-256=abc"));
    const QString auth = XFRequestSigner::authorization(
        QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("h"), QStringLiteral("d"),
        QStringLiteral("POST"), QStringLiteral("/v2/its"), QStringLiteral("SHA-256=abc"));
    QVERIFY(QByteArray::fromBase64(auth.toLatin1()).contains("headers=\"host date request-line digest\""));
}

void TestAsrXfEngines::aiuiUrlAndParams()
{
    FakeWsServer server;
    AsrScripts::aiui(server, appId, appKey);
    AIUIEngine engine(server.url(QStringLiteral("/v1/aiui")), appId, appKey);
    engine.init();
    QVERIFY(server.waitForConnections(1));
    QCOMPARE(server.refusedHandshakes(), 0);
    const QUrlQuery query = server.handshakes().at(0).query;
    QStringList keys;
    for (const auto &item : query.queryItems())
        keys << item.first;
    QCOMPARE(keys, (QStringList{"appid", "checksum", "curtime", "param", "signtype"}));
    const QJsonObject param =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(query.queryItemValue("param", QUrl::FullyDecoded).toLatin1()))
            .object();
    QCOMPARE(param.value("scene").toString(), QStringLiteral("main"));
    QCOMPARE(param.value("ptt").toString(), QStringLiteral("1"));
    QCOMPARE(param.value("dwa").toString(), QStringLiteral("wpgs"));
    QCOMPARE(param.value("auth_id").toString().size(), 32);

    // A parameter text whose Base64 holds "+" and "/" is percent-encoded; the checksum covers the raw text.
    Device device(QStringLiteral("english"), false);
    QString url;
    QString param64;
    for (int i = 0; i < 2000; ++i) {
        DeviceContext context;
        context.setting = &device.setting;
        context.serverAuthUserId =
            QString::fromUtf8("\xC2\xBEx\xC2\xBF") + QString(i % 3, QLatin1Char('x')) + QString::number(i);
        AIUIEngine probe(QStringLiteral("ws://127.0.0.1:9/v1/aiui"), appId, appKey);
        probe.setContext(&context);
        probe.setClock([] { return qint64(1764576309); });
        url = probe.buildAuthUrl();
        param64 = QUrlQuery(QUrl(url)).queryItemValue("param", QUrl::FullyDecoded);
        if (param64.contains(QLatin1Char('+')) && param64.contains(QLatin1Char('/'))) {
            QCOMPARE(probe.params().value("scene").toString(), QStringLiteral("english"));
            QCOMPARE(probe.params().value("ptt").toString(), QStringLiteral("0"));
            break;
        }
    }
    QVERIFY(param64.contains(QLatin1Char('+')) && param64.contains(QLatin1Char('/')));
    const QString rawQuery = url.mid(url.indexOf('?') + 1);
    QVERIFY(!rawQuery.contains(QLatin1Char('+')) && !rawQuery.contains(QLatin1Char('/')));
    QVERIFY(rawQuery.contains(QLatin1String("%2B")) && rawQuery.contains(QLatin1String("%2F")));
    const QByteArray expected = AsrScripts::opensslHex(
        QStringLiteral("sha256"), (appKey + QStringLiteral("1764576309") + param64).toUtf8());
    QCOMPARE(QUrlQuery(QUrl(url)).queryItemValue("checksum").toLatin1(), expected);
}

void TestAsrXfEngines::aiuiResults_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QStringList>("results"); // text|finishText|isCorrectFinish|isFinish
    QTest::addColumn<QString>("content");     // getContent afterwards
    using AsrScripts::aiuiResult;
    QTest::newRow("rpl then apd") << "main"
                                  << QList<QByteArray>{aiuiResult("A", "rpl"), aiuiResult("B", "apd")}
                                  << QStringList{"A||0|0", "A|A|1|0"} << "AB";
    QTest::newRow("english scene") << "english"
                                   << QList<QByteArray>{aiuiResult("A", "rpl"), aiuiResult("B", "apd")}
                                   << QStringList{"A||0|0", "B|A|1|0"} << "B";
    QTest::newRow("finished") << "main"
                              << QList<QByteArray>{aiuiResult("A", "rpl"), aiuiResult("B", "rpl", true, true)}
                              << QStringList{"A||0|0", "|AB|1|1"} << "A";
    QTest::newRow("other action") << "main"
                                  << QList<QByteArray>{AsrScripts::aiuiMessage("0", "started"),
                                                       R"({"code":0,"action":"result","data":{}})", "[1,2]",
                                                       "not json"}
                                  << QStringList{} << "";
    QTest::newRow("no pgs") << "main" << QList<QByteArray>{aiuiResult("A", QString())} << QStringList{"||0|0"}
                            << "";
}

void TestAsrXfEngines::aiuiResults()
{
    QFETCH(QString, scene);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QStringList, results);
    QFETCH(QString, content);
    Device device(scene);
    AIUIEngine engine(QStringLiteral("ws://127.0.0.1:9/v1/aiui"), appId, appKey);
    engine.setContext(&device.context);
    engine.buildAuthUrl();
    QList<AsrResult> fromCallback;
    engine.setCallback(new Recorder(&fromCallback));
    QList<AsrResult> fromSignal;
    connect(&engine, &IAsrEngine::handleResult, this, [&fromSignal](const AsrResult &r) { fromSignal << r; });
    for (const QByteArray &m : messages)
        engine.OnTextMessageReceived(QString::fromUtf8(m));
    QStringList got;
    for (const AsrResult &r : fromCallback)
        got << describe(r);
    QCOMPARE(got, results);
    QCOMPARE(fromSignal.size(), fromCallback.size());
    for (int i = 0; i < fromSignal.size(); ++i) {
        QCOMPARE(describe(fromSignal.at(i)), results.at(i));
        QVERIFY(fromSignal.at(i).content.isEmpty());
    }
    QCOMPARE(engine.getContent(), content);
    if (!fromCallback.isEmpty())
        QCOMPARE(fromCallback.last().content, content);
}

void TestAsrXfEngines::aiuiClockSkewTip()
{
    AIUIEngine engine(QStringLiteral("ws://127.0.0.1:9/v1/aiui"), appId, appKey);
    QList<AsrResult> results;
    engine.setCallback(new Recorder(&results));
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::aiuiMessage("10114", "error")));
    QTRY_COMPARE(tips.size(), 1);
    QCOMPARE(tips.at(0).at(0).toInt(), 2);
    QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("服务器时间与本地电脑时间不一致!"));
    QCOMPARE(tips.at(0).at(2).toInt(), 2000);
    // Other codes and a numeric 0 show nothing and give no result.
    engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::aiuiMessage("10105", "error")));
    engine.OnTextMessageReceived(
        QStringLiteral(R"({"code":0,"action":"result","data":{"text":{"ws":[],"pgs":"apd"}}})"));
    QCoreApplication::processEvents();
    QCOMPARE(tips.size(), 1);
    QVERIFY(results.isEmpty());
}

void TestAsrXfEngines::aiuiEngineState()
{
    FakeWsServer server;
    AIUIEngine engine(server.url(QStringLiteral("/v1/aiui")), appId, appKey);
    IAsrEngine::AsrEngineState state;
    bool connected = true;
    QString message;
    engine.getEngineState(state, connected, message);
    QCOMPARE(state, IAsrEngine::Disconnected);
    QVERIFY(!connected);
    QCOMPARE(message, QStringLiteral("AIUI引擎未连接"));

    server.setHandshakeMode(FakeWsServer::Stall);
    engine.init();
    QVERIFY(server.waitForTcpConnections(1));
    engine.getEngineState(state, connected, message);
    QCOMPARE(state, IAsrEngine::Unknown);
    QCOMPARE(message, QStringLiteral("AIUI引擎正在连接中"));
    engine.socket()->abort();

    FakeWsServer open;
    AIUIEngine live(open.url(QStringLiteral("/v1/aiui")), appId, appKey);
    live.init();
    QTRY_COMPARE(live.socket()->state(), QAbstractSocket::ConnectedState);
    live.getEngineState(state, connected, message);
    QCOMPARE(state, IAsrEngine::Connected);
    QVERIFY(connected);
    QCOMPARE(message, QStringLiteral("AIUI引擎已连接"));
    live.socket()->close();
    // Closing: any other socket state is an error with the socket's error text.
    if (live.socket()->state() == QAbstractSocket::ClosingState) {
        live.getEngineState(state, connected, message);
        QCOMPARE(state, IAsrEngine::Error);
        QVERIFY(message.startsWith(QStringLiteral("AIUI引擎错误: ")));
    }
}

void TestAsrXfEngines::aiuiStateSignals()
{
    FakeWsServer server;
    AIUIEngine engine(server.url(QStringLiteral("/v1/aiui")), appId, appKey);
    QSignalSpy states(&engine, &IAsrEngine::stateChange);
    QSignalSpy checks(&engine, &IAsrEngine::stateCheckCompleted);
    engine.init();
    QTRY_COMPARE(states.size(), 1);
    QCOMPARE(states.at(0).at(0).value<IAsrEngine::AsrEngineState>(), IAsrEngine::Connected);
    QCOMPARE(states.at(0).at(1).toString(), QStringLiteral("AIUI引擎已连接"));
    QCOMPARE(checks.at(0).at(1).toBool(), true);
    server.closeConnection(1);
    QTRY_VERIFY(states.size() >= 2);
    QCOMPARE(states.last().at(0).value<IAsrEngine::AsrEngineState>(), IAsrEngine::Disconnected);
    QCOMPARE(states.last().at(1).toString(), QStringLiteral("AIUI引擎已断开连接"));
    QCOMPARE(checks.last().at(1).toBool(), false);
}

void TestAsrXfEngines::xflongSignature()
{
    FakeWsServer server;
    AsrScripts::xflong(server, appId, appKey);
    XFLongEngine engine(server.url(QStringLiteral("/v1/ws")), appId, appKey);
    engine.init();
    QVERIFY(server.waitForConnections(1));
    const QUrlQuery query = server.handshakes().at(0).query;
    QCOMPARE(query.queryItemValue("lang"), QString());
    QVERIFY(query.hasQueryItem("lang"));
    QCOMPARE(query.queryItemValue("punc"), QStringLiteral("1"));
    const QString signa = query.queryItemValue("signa", QUrl::FullyDecoded);
    QCOMPARE(signa.size(), 28);

    Device device(QStringLiteral("en_us"), false);
    engine.setContext(&device.context);
    engine.setClock([] { return qint64(1764576309); });
    const QUrlQuery fixed(QUrl(engine.buildAuthUrl()));
    QCOMPARE(fixed.queryItemValue("lang"), QStringLiteral("en_us"));
    QCOMPARE(fixed.queryItemValue("punc"), QStringLiteral("0"));
    QCOMPARE(fixed.queryItemValue("ts"), QStringLiteral("1764576309"));
    const QByteArray md = AsrScripts::opensslHex(QStringLiteral("md5"), (appId + "1764576309").toLatin1());
    QCOMPARE(fixed.queryItemValue("signa", QUrl::FullyDecoded).toLatin1(),
             AsrScripts::opensslHmacBase64(QStringLiteral("sha1"), appKey.toUtf8(), md));

    // A signa holding "+" and "/" travels percent-encoded and passes the service's check.
    qint64 ts = 1764576309;
    while (!(XFLongEngine::signa(appKey, XFLongEngine::md(appId, QString::number(ts))).contains('+') &&
             XFLongEngine::signa(appKey, XFLongEngine::md(appId, QString::number(ts))).contains('/')))
        ++ts;
    engine.setClock([ts] { return ts; });
    const QString url = engine.buildAuthUrl();
    QVERIFY(url.contains(QLatin1String("%2B")) && url.contains(QLatin1String("%2F")));
    engine.socket()->abort();
    server.reset();
    AsrScripts::xflong(server, appId, appKey);
    engine.init();
    QVERIFY(server.waitForConnections(1));
    QCOMPARE(server.refusedHandshakes(), 0);
    QCOMPARE(server.handshakes().last().query.queryItemValue("ts"), QString::number(ts));
}

void TestAsrXfEngines::xflongResults()
{
    XFLongEngine engine(QStringLiteral("ws://127.0.0.1:9/v1/ws"), appId, appKey);
    QList<AsrResult> results;
    QStringList order;
    engine.setCallback(new Recorder(&results, &order));
    connect(&engine, &IAsrEngine::handleResult, this, [&order](const AsrResult &) { order << "signal"; });
    engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::xflongMessage("0", "started")));
    engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::xflongMessage("10800", "error")));
    engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::xflongResult("你好", 1)));
    engine.OnTextMessageReceived(QString::fromUtf8(AsrScripts::xflongResult("你好吗", 0)));
    QCOMPARE(order, (QStringList{"signal", "callback", "signal", "callback"}));
    QCOMPARE(describe(results.at(0)), QStringLiteral("你好||0|0"));
    QCOMPARE(describe(results.at(1)), QStringLiteral("|你好吗|1|1"));
    QCOMPARE(engine.getContent(), QStringLiteral("你好"));
}

void TestAsrXfEngines::xflongStopQueuedWhileClosed()
{
    FakeWsServer server;
    XFLongEngine engine(server.url(QStringLiteral("/v1/ws")), appId, appKey);
    // Closed: the end waits for init.
    engine.stop();
    QTest::qWait(100);
    QCOMPARE(server.tcpConnectionCount(), 0);
    engine.init();
    QVERIFY(server.waitForFrames(1));
    QCOMPARE(server.frames().at(0).data, QByteArray(R"({"end":true})"));
    QVERIFY(server.frames().at(0).binary);
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::ToStop);

    // Connected, nothing pending: at once.
    FakeWsServer second;
    XFLongEngine live(second.url(QStringLiteral("/v1/ws")), appId, appKey);
    live.init();
    QVERIFY(second.waitForConnections(1));
    QTRY_COMPARE(live.moduleAction(), IAsrEngine::NoAction);
    live.stop();
    QVERIFY(second.waitForFrames(1));
    QCOMPARE(second.frames().at(0).data, QByteArray(R"({"end":true})"));
}

void TestAsrXfEngines::nationalHandshakeUnderGermanLocale()
{
    const QByteArray savedC = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FakeWsServer server;
    AsrScripts::dictation(server, appKey, appSecret);
    XFNationalEngine engine(server.url(QStringLiteral("/v2/iat")), appId, appKey, appSecret);
    // A Saturday in May: German day and month names differ from the English ones.
    engine.setClock([] { return QDateTime(QDate(2026, 5, 2), QTime(21, 7, 3), Qt::UTC); });
    engine.init();
    const bool connected = server.waitForConnections(1);
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, savedC.constData());
    QVERIFY(connected);
    QCOMPARE(server.refusedHandshakes(), 0);
    const QUrlQuery query = server.handshakes().at(0).query;
    QStringList keys;
    for (const auto &item : query.queryItems())
        keys << item.first;
    QCOMPARE(keys, (QStringList{"host", "date", "authorization"}));
    QCOMPARE(query.queryItemValue("date", QUrl::FullyDecoded),
             QStringLiteral("Sat, 02 May 2026 21:07:03 GMT"));
}

void TestAsrXfEngines::nationalStatuses()
{
    FakeWsServer server;
    XFNationalEngine engine(server.url(QStringLiteral("/v2/iat")), appId, appKey, appSecret);
    engine.init();
    QVERIFY(server.waitForConnections(1));
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::NoAction);
    engine.writeAudio("aaaa");
    engine.writeAudio("bbbb");
    engine.clean(); // keeps the frame status
    engine.writeAudio("cccc");
    engine.stop();
    QVERIFY(server.waitForFrames(4));
    // The service closes the session; the next chunk opens a new one.
    server.closeConnection(1);
    QTRY_COMPARE(engine.socket()->state(), QAbstractSocket::UnconnectedState);
    engine.writeAudio("dddd");
    QVERIFY(server.waitForFrames(5));
    QList<int> statuses;
    QStringList audio;
    for (const FakeWsFrame &f : server.frames()) {
        const QJsonObject o = frameJson(f);
        statuses << o.value("data").toObject().value("status").toInt();
        audio << QString::fromLatin1(
            QByteArray::fromBase64(o.value("data").toObject().value("audio").toString().toLatin1()));
        QCOMPARE(o.value("common").toObject().value("app_id").toString(), appId);
        QVERIFY(o.value("business").toObject().contains("dwa"));
        QVERIFY(!o.value("business").toObject().contains("vad_eos"));
        QCOMPARE(o.value("data").toObject().value("format").toString(),
                 QStringLiteral("audio/L16;rate=16000"));
        QVERIFY(o.value("data").toObject().contains("audio"));
    }
    QCOMPARE(statuses, (QList<int>{0, 1, 1, 2, 0}));
    QCOMPARE(audio, (QStringList{"aaaa", "bbbb", "cccc", "", "dddd"}));
    QCOMPARE(server.frames().at(4).connection, 2);
}

void TestAsrXfEngines::nationalLanguageParts_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("rlang"); // "-" when the key is absent
    QTest::newRow("one part") << "ja_jp"
                              << "ja_jp"
                              << "mandarin"
                              << "-";
    QTest::newRow("two parts") << "zh_cn,cantonese"
                               << "zh_cn"
                               << "cantonese"
                               << "-";
    QTest::newRow("three parts") << "zh_cn,mandarin,zh-hk"
                                 << "zh_cn"
                                 << "mandarin"
                                 << "zh-hk";
}

void TestAsrXfEngines::nationalLanguageParts()
{
    QFETCH(QString, setting);
    QFETCH(QString, language);
    QFETCH(QString, accent);
    QFETCH(QString, rlang);
    Device device(setting, false);
    device.setting.asr_typingOutputMode = 0; // no dynamic correction
    XFNationalEngine engine(QStringLiteral("ws://127.0.0.1:9/v2/iat"), appId, appKey, appSecret);
    engine.setContext(&device.context);
    engine.initParams();
    const QJsonObject business = engine.params().value("business").toObject();
    QCOMPARE(business.value("language").toString(), language);
    QCOMPARE(business.value("accent").toString(), accent);
    QCOMPARE(business.contains("rlang") ? business.value("rlang").toString() : QStringLiteral("-"), rlang);
    QCOMPARE(business.value("ptt").toInt(-1), 0);
    QCOMPARE(business.value("domain").toString(), QStringLiteral("iat"));
    QVERIFY(business.contains("dwa"));
    QCOMPARE(business.value("dwa").toString(), QString());
}

void TestAsrXfEngines::nationalAssembly_data()
{
    QTest::addColumn<bool>("wpgs");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("content");
    using AsrScripts::dictationResult;
    QTest::newRow("a, b, c without correction")
        << false
        << QList<QByteArray>{dictationResult("a"), dictationResult("b"),
                             dictationResult("c", QString(), true)}
        << QStringList{"||1|-1", "a|a|1|-1", "c|bc|1|1"} << "abc";
    QTest::newRow("rpl replaces, apd finishes")
        << true
        << QList<QByteArray>{dictationResult("a", "rpl"), dictationResult("ab", "rpl"),
                             dictationResult("c", "apd")}
        << QStringList{"a||0|-1", "ab||0|-1", "ab|ab|1|-1"} << "abc";
    QTest::newRow("no pgs with correction is apd")
        << true << QList<QByteArray>{dictationResult("a", "rpl"), dictationResult("b")}
        << QStringList{"a||0|-1", "a|a|1|-1"} << "ab";
    QTest::newRow("errors and other texts give nothing")
        << true
        << QList<QByteArray>{AsrScripts::dictationError(10165), R"({"code":"10165"})", "[]", "x",
                             R"({"code":1,"data":{"result":{"ws":[{"cw":[{"w":"z"}]}]}}})"}
        << QStringList{} << "";
}

void TestAsrXfEngines::nationalAssembly()
{
    QFETCH(bool, wpgs);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QStringList, results);
    QFETCH(QString, content);
    Device device(QStringLiteral("en_us"));
    device.setting.asr_typingOutputMode = wpgs ? 1 : 0;
    XFNationalEngine engine(QStringLiteral("ws://127.0.0.1:9/v2/iat"), appId, appKey, appSecret);
    engine.setContext(&device.context);
    QList<AsrResult> got;
    QStringList order;
    engine.setCallback(new Recorder(&got, &order));
    connect(&engine, &IAsrEngine::handleResult, this, [&order](const AsrResult &) { order << "signal"; });
    for (const QByteArray &m : messages)
        engine.OnTextMessageReceived(QString::fromUtf8(m));
    QStringList described;
    for (const AsrResult &r : got)
        described << describe(r);
    QCOMPARE(described, results);
    QCOMPARE(order.size(), 2 * results.size());
    for (int i = 0; i < order.size(); i += 2)
        QCOMPARE(order.at(i), QStringLiteral("signal"));
    QCOMPARE(engine.getContent(), content);
    engine.clean();
    QCOMPARE(engine.getContent(), QString());
}

void TestAsrXfEngines::nationalNumericErrorCode()
{
    XFResultAssembler::Message m;
    QCOMPARE(XFResultAssembler::parse(R"({"code":0,"data":{"result":{"ws":[]}}})", &m),
             XFResultAssembler::Result);
    QCOMPARE(XFResultAssembler::parse(R"({"code":"0"})", &m), XFResultAssembler::Result);
    QCOMPARE(XFResultAssembler::parse(R"({"data":{}})", &m), XFResultAssembler::Result);
    QCOMPARE(XFResultAssembler::parse(R"({"code":10165})", &m), XFResultAssembler::ServiceError);
    QCOMPARE(m.code, QStringLiteral("10165"));
    QCOMPARE(XFResultAssembler::parse(R"({"code":"10165"})", &m), XFResultAssembler::ServiceError);
    QCOMPARE(XFResultAssembler::parse(R"({"code":true})", &m), XFResultAssembler::ServiceError);
    QCOMPARE(XFResultAssembler::parse("[0]", &m), XFResultAssembler::NotObject);
}

void TestAsrXfEngines::nationalSessionAgeCut()
{
    FakeWsServer server;
    XFNationalEngine engine(server.url(QStringLiteral("/v2/iat")), appId, appKey, appSecret);
    qint64 now = 1000000;
    engine.session()->setClock([&now] { return now; });
    QCOMPARE(engine.reconnectInterval(), 58);
    engine.init();
    QVERIFY(server.waitForConnections(1));
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::NoAction);
    engine.writeAudio("c1");
    now += 57999;
    engine.writeAudio("c2");
    QVERIFY(server.waitForFrames(2));
    QCOMPARE(server.frames().size(), 2);
    now += 1;
    engine.writeAudio("c3"); // the first chunk after 58 s: ends the session
    engine.writeAudio("c4");
    QVERIFY(server.waitForFrames(3));
    QCOMPARE(frameJson(server.frames().at(2)).value("data").toObject().value("status").toInt(), 2);
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::ToStop);
    // The service closes; the session goes on over a fresh connection, nothing lost or doubled.
    server.closeConnection(1);
    QVERIFY(server.waitForConnections(2));
    QVERIFY(server.waitForFrames(5));
    QTest::qWait(100);
    QCOMPARE(server.frames().size(), 5);
    QStringList audio;
    QList<int> statuses;
    for (const FakeWsFrame &f : server.frames()) {
        const QJsonObject data = frameJson(f).value("data").toObject();
        audio << QString::fromLatin1(QByteArray::fromBase64(data.value("audio").toString().toLatin1()));
        statuses << data.value("status").toInt();
    }
    QCOMPARE(audio, (QStringList{"c1", "c2", "", "c3", "c4"}));
    QCOMPARE(statuses, (QList<int>{0, 1, 2, 0, 1}));
}

void TestAsrXfEngines::engineTypes()
{
    AIUIEngine aiui(QStringLiteral("ws://127.0.0.1:9/"), appId, appKey);
    XFLongEngine xflong(QStringLiteral("ws://127.0.0.1:9/"), appId, appKey);
    XFNationalEngine national(QStringLiteral("ws://127.0.0.1:9/"), appId, appKey, appSecret);
    QCOMPARE(int(aiui.engineType()), 0);
    QCOMPARE(int(xflong.engineType()), 5);
    QCOMPARE(int(national.engineType()), 6);
    QCOMPARE(aiui.displayName(), QStringLiteral("讯飞AIUI,") + appId);
    QCOMPARE(xflong.displayName(), QStringLiteral("电信XFLongEngine,") + appId);
    QCOMPARE(national.displayName(), QStringLiteral("电信XFNationalEngine,") + appId);
    QCOMPARE(aiui.session()->paceInterval(), 20);
    QCOMPARE(national.session()->paceInterval(), 40);
    QVERIFY(!xflong.session()->opensOnAudio());
}

void TestAsrXfEngines::outageIsLoggedOncePerCondition_data()
{
    QTest::addColumn<bool>("aiui");
    QTest::newRow("AIUI") << true;
    QTest::newRow("national") << false;
}

// 1000 chunks while the service refuses connections: the backlog and the failed opens are each
// logged when they begin and counted when they end, never per chunk or per attempt.
void TestAsrXfEngines::outageIsLoggedOncePerCondition()
{
    QFETCH(bool, aiui);
    const QString url = QStringLiteral("ws://127.0.0.1:1/v2/iat");
    IAsrEngine *engine = nullptr;
    AsrSocketSession *session = nullptr;
    if (aiui) {
        auto *e = new AIUIEngine(url, appId, appKey);
        session = e->session();
        engine = e;
    } else {
        auto *e = new XFNationalEngine(url, appId, appKey, appSecret);
        session = e->session();
        engine = e;
    }
    QCOMPARE(session->pendingLimit(), 1500);
    const QStringList loud =
        loudLines(logOfOutage(engine, session, [](int n) { return QByteArray(640, char(n)); }));
    const QString all = loud.join(QLatin1Char('\n'));
    QVERIFY2(loud.filter(QStringLiteral("识别服务的wss端口没有连接上")).size() == 1, qPrintable(all));
    QVERIFY2(loud.filter(QStringLiteral("was not up for 980 chunks")).size() == 1, qPrintable(all));
    QVERIFY2(loud.filter(QStringLiteral("[FATAL")).size() == 1, qPrintable(all));
    QVERIFY2(loud.filter(QStringLiteral("Speech service connection failed")).size() == 1, qPrintable(all));
    QVERIFY2(loud.size() == 4, qPrintable(all));
}

KELVARIN_TEST_MAIN(TestAsrXfEngines)
#include "tst_app_asr_xf_engines.moc"
