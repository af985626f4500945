#include "AsrOutage.h"
#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "logic/businessLogic/AsrEngine/XFEngine.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "util/AppHelper.h"
#include "util/XFRequestSigner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocket>

#include <clocale>
#include <ctime>

using KelvarinTest::FakeWsFrame;
using KelvarinTest::FakeWsReply;
using KelvarinTest::FakeWsServer;
using KelvarinTest::LogCapture;
namespace Scripts = KelvarinTest::AsrScripts;

namespace {

const QString apiKey = QStringLiteral("4f1e2d3c4b5a69788796a5b4c3d2e1f0");
const QString apiSecret = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
const QString appId = QStringLiteral("5f3a9c1e");

QJsonObject json(const FakeWsFrame &frame)
{
    return QJsonDocument::fromJson(frame.data).object();
}

int statusOf(const FakeWsFrame &frame)
{
    return json(frame).value(QLatin1String("data")).toObject().value(QLatin1String("status")).toInt(-1);
}

QList<int> statuses(const QList<FakeWsFrame> &frames)
{
    QList<int> list;
    for (const FakeWsFrame &f : frames)
        list << statusOf(f);
    return list;
}

QByteArray chunk(int n)
{
    return QByteArray(1280, char('a' + n % 26)) + QByteArray::number(n);
}

// Receives results and journals them after the signal's journal entry.
class ResultReceiver : public IAsrCallback
{
public:
    explicit ResultReceiver(QStringList *journal) : m_journal(journal) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override
    {
        *m_journal << QStringLiteral("callback:") + result.text;
    }

private:
    QStringList *m_journal;
};

struct Expected
{
    QString text;
    QString finishText;
    bool isCorrectFinish;
    int isFinish;
};

// Sets the C library's and Qt's default locale for the life of the object.
class LocaleScope
{
public:
    explicit LocaleScope(const QByteArray &name)
    {
        m_previous = std::setlocale(LC_ALL, nullptr);
        m_applied = !name.isEmpty() && std::setlocale(LC_ALL, name.constData()) != nullptr;
        if (m_applied)
            QLocale::setDefault(QLocale(QString::fromLatin1(name.left(name.indexOf('.')))));
    }
    ~LocaleScope()
    {
        std::setlocale(LC_ALL, m_previous.constData());
        QLocale::setDefault(QLocale::c());
    }
    bool applied() const { return m_applied; }

private:
    QByteArray m_previous;
    bool m_applied = false;
};

// The recogniser stage and its callback, as the dispatcher wires them.
class EngineStage : public IWorkHandle
{
public:
    explicit EngineStage(IAsrEngine *engine) : m_engine(engine) {}
    bool startHandle() override
    {
        m_engine->start();
        return true;
    }
    bool stopHandle() override
    {
        m_engine->stop();
        return true;
    }
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override
    {
        if (data->isType(NodeType_Device))
            m_engine->writeAudio(*static_cast<QByteArray *>(data->payload));
        return {};
    }

private:
    IAsrEngine *m_engine;
};

class PushResults : public IAsrCallback
{
public:
    explicit PushResults(QSharedPointer<WorkNode> node) : m_node(std::move(node)) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override
    {
        AsrResult copy = result;
        auto record = QSharedPointer<WorkData>::create(context());
        record->nodeType = NodeType_Asr;
        record->payload = &copy;
        m_node->pushNext(record);
    }

private:
    QSharedPointer<WorkNode> m_node;
};

class TextSink : public IWorkHandle
{
public:
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override
    {
        if (data->isType(NodeType_Asr)) {
            const AsrResult *r = static_cast<AsrResult *>(data->payload);
            finished += r->finishText;
        }
        return {};
    }
    QString finished;
};

// A source that the test drives.
class ScriptedSource : public IRecordDevice
{
public:
    void start() override {}
    void stop() override {}
    void setRecordCallback(IRecordCallback *callback) override { m_callback = callback; }
    void deliver(const QByteArray &chunk) { m_callback->onRecordData(chunk); }

private:
    IRecordCallback *m_callback = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Expected)

class TestXFEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
        IAsrEngine::registerMetaTypes();
    }

    void signatureMatchesOpenssl_data();
    void signatureMatchesOpenssl();
    void queryValuesArePercentEncoded();
    void wrongSignatureIsRefusedAndRetried();
    void unusableUrlReturnsToNoAction();
    void outageIsLoggedOncePerCondition_data();
    void outageIsLoggedOncePerCondition();
    void framesAsTheServiceSeesThem_data();
    void framesAsTheServiceSeesThem();
    void resultAssembly_data();
    void resultAssembly();
    void serviceErrorsAreDropped_data();
    void serviceErrorsAreDropped();
    void agedSessionContinuesOnANewConnection();
    void cleanForgetsTextsAndAudio();
    void logsHoldNeitherQueryNorSpeech();
    void voiceChainEndToEnd();
};

void TestXFEngine::signatureMatchesOpenssl_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("C") << QByteArray();
    QTest::newRow("de_DE.UTF-8") << QByteArray("de_DE.UTF-8");
}

void TestXFEngine::signatureMatchesOpenssl()
{
    QFETCH(QByteArray, locale);
    LocaleScope scope(locale);
    if (!locale.isEmpty()) {
        QVERIFY2(scope.applied(), "the locale is not installed (locales-all)");
        // The C library really speaks German now: a Thursday is "Do".
        std::tm day{};
        day.tm_year = 126;
        day.tm_mon = 11;
        day.tm_mday = 17;
        day.tm_wday = 4;
        char name[16] = {};
        std::strftime(name, sizeof name, "%a", &day);
        QCOMPARE(QByteArray(name), QByteArray("Do"));
    }

    const QDateTime time(QDate(2026, 12, 17), QTime(2, 5, 9), Qt::UTC);
    QCOMPARE(XFRequestSigner::httpDate(time), QStringLiteral("Thu, 17 Dec 2026 02:05:09 GMT"));

    XFEngine engine(QStringLiteral("wss://iat-api.example.test/v2/iat"), appId, apiKey, apiSecret);
    const QUrl signedUrl(engine.buildAuthUrl());
    QCOMPARE(signedUrl.adjusted(QUrl::RemoveQuery).toString(),
             QStringLiteral("wss://iat-api.example.test/v2/iat"));
    const QUrlQuery query(signedUrl);
    QCOMPARE(query.queryItems().size(), 3);
    QCOMPARE(query.queryItems().at(0).first, QStringLiteral("authorization"));
    QCOMPARE(query.queryItems().at(1).first, QStringLiteral("host"));
    QCOMPARE(query.queryItems().at(2).first, QStringLiteral("date"));
    const QString host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    const QString date = query.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
    QCOMPARE(host, QStringLiteral("iat-api.example.test"));
    QVERIFY2(QRegularExpression(QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                                               "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                                               "\\d\\d:\\d\\d:\\d\\d GMT$"))
                 .match(date)
                 .hasMatch(),
             qPrintable(date));

    const QString authorization = QString::fromUtf8(QByteArray::fromBase64(
        query.queryItemValue(QStringLiteral("authorization"), QUrl::FullyDecoded).toLatin1()));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^api_key=\"(.*)\", algorithm=\"(.*)\", headers=\"(.*)\", "
                                          "signature=\"(.*)\"$"))
            .match(authorization);
    QVERIFY2(match.hasMatch(), qPrintable(authorization));
    QCOMPARE(match.captured(1), apiKey);
    QCOMPARE(match.captured(2), QStringLiteral("hmac-sha256"));
    QCOMPARE(match.captured(3), QStringLiteral("host date request-line"));
    const QByteArray expected = Scripts::opensslHmacBase64(
        QStringLiteral("sha256"), apiSecret.toUtf8(),
        QStringLiteral("host: %1\ndate: %2\nGET /v2/iat HTTP/1.1").arg(host, date).toUtf8());
    QVERIFY(!expected.isEmpty());
    QCOMPARE(match.captured(4).toLatin1(), expected);
}

void TestXFEngine::queryValuesArePercentEncoded()
{
    // A secret whose signature at this instant holds "+" (and so would be altered by a server
    // that decodes the query).
    const QDateTime time(QDate(2026, 12, 17), QTime(2, 5, 9), Qt::UTC);
    const QString url = QStringLiteral("ws://127.0.0.1:1/v2/iat");
    QString secret;
    QString signature;
    for (int i = 0; i < 200 && !signature.contains(QLatin1Char('+')); ++i) {
        secret = apiSecret + QString::number(i);
        signature = XFRequestSigner::hmacSha256Base64(
            secret.toUtf8(), QStringLiteral("host: 127.0.0.1\ndate: %1\nGET /v2/iat HTTP/1.1")
                                 .arg(XFRequestSigner::httpDate(time))
                                 .toUtf8());
    }
    QVERIFY(signature.contains(QLatin1Char('+')));
    const XFEngine offline(url, appId, apiKey, secret);
    const QString signedUrl = offline.buildAuthUrl(time);
    const QString rawQuery = signedUrl.mid(signedUrl.indexOf(QLatin1Char('?')) + 1);
    for (const QString &item : rawQuery.split(QLatin1Char('&')))
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z]+=[A-Za-z0-9%._~-]*$")).match(item).hasMatch(),
                 qPrintable(item));
    QVERIFY(rawQuery.contains(QLatin1String("&date=Thu%2C%2017%20Dec%202026%2002%3A05%3A09%20GMT")));
    const QByteArray decoded =
        QByteArray::fromBase64(QUrlQuery(QUrl(signedUrl))
                                   .queryItemValue(QStringLiteral("authorization"), QUrl::FullyDecoded)
                                   .toLatin1());
    QVERIFY2(decoded.endsWith("signature=\"" + signature.toLatin1() + "\""), decoded.constData());

    // The service decodes the query and finds the signature intact.
    FakeWsServer server;
    Scripts::dictation(server, apiKey, secret);
    const XFEngine online(server.url(QStringLiteral("/v2/iat")), appId, apiKey, secret);
    QWebSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.open(QUrl(online.buildAuthUrl()));
    QVERIFY(server.waitForConnections(1));
    const QByteArray authorization =
        QByteArray::fromBase64(server.handshakes()
                                   .at(0)
                                   .query.queryItemValue(QStringLiteral("authorization"), QUrl::FullyDecoded)
                                   .toLatin1());
    QVERIFY(authorization.startsWith("api_key=\"" + apiKey.toLatin1() + "\""));
    QCOMPARE(server.refusedHandshakes(), 0);
}

void TestXFEngine::wrongSignatureIsRefusedAndRetried()
{
    FakeWsServer server;
    Scripts::dictation(server, apiKey, apiSecret);
    XFEngine engine(server.url(QStringLiteral("/v2/iat")), appId, apiKey, QStringLiteral("not-the-secret"));
    QSignalSpy errors(&engine, &IAsrEngine::error);
    LogCapture log;
    engine.init();
    QTRY_COMPARE(server.refusedHandshakes(), 1);
    QTRY_VERIFY(!errors.isEmpty());
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("TransferEngine(中转服务)"));
    QVERIFY(errors.at(0).at(1).toString().startsWith(QStringLiteral("连接状态:")));
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::NoAction);

    // The next chunk opens again.
    engine.writeAudio(chunk(1));
    QTRY_COMPARE(server.refusedHandshakes(), 2);
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::NoAction);
    QCOMPARE(server.connectionCount(), 0);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(QLatin1String("authorization")), qPrintable(line));
}

void TestXFEngine::unusableUrlReturnsToNoAction()
{
    XFEngine engine(QString(), appId, apiKey, apiSecret);
    LogCapture log;
    engine.init();
    QTRY_COMPARE(log.linesWith(QStringLiteral("打开连接失败")).size(), 1);
    QCOMPARE(engine.moduleAction(), IAsrEngine::NoAction);
    // Each chunk tries again and is kept meanwhile; the address is reported once for them all,
    // and so is the dropping beyond the limit, with its count when the run ends.
    engine.session()->setPendingLimit(20);
    for (int i = 0; i < 1000; ++i)
        engine.writeAudio(chunk(1));
    QTRY_COMPARE(engine.session()->pendingCount(), 20);
    QCOMPARE(engine.moduleAction(), IAsrEngine::NoAction);
    engine.clean();
    QTRY_COMPARE(engine.session()->pendingCount(), 0);
    QTRY_COMPARE(log.linesWith(QStringLiteral("chunks were dropped")).size(), 1);
    QCOMPARE(log.linesWith(QStringLiteral("打开连接失败")).size(), 1);
    QCOMPARE(log.linesWith(QStringLiteral("further audio is dropped")).size(), 1);
    QVERIFY(log.linesWith(QStringLiteral("chunks were dropped")).first().contains(QStringLiteral(" 980 ")));
}

void TestXFEngine::outageIsLoggedOncePerCondition_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("failure"); // the line of the first failure
    QTest::addColumn<QString>("count");   // the line counting the failures
    QTest::newRow("unusable address") << QString() << "打开连接失败"
                                      << "the service URL was refused 1000 times";
    QTest::newRow("refused") << "ws://127.0.0.1:1/v2/iat"
                             << "连接状态"
                             << "Speech service connection failed";
}

// 1000 chunks while the service is down: each condition is logged when it begins and counted
// when it ends, never per chunk or per attempt.
void TestXFEngine::outageIsLoggedOncePerCondition()
{
    QFETCH(QString, url);
    QFETCH(QString, failure);
    QFETCH(QString, count);
    auto *engine = new XFEngine(url, appId, apiKey, apiSecret);
    QCOMPARE(engine->session()->pendingLimit(), 1500);
    const QStringList lines = KelvarinTest::logOfOutage(engine, engine->session(), chunk);
    const QStringList loud = KelvarinTest::loudLines(lines);
    const QString all = loud.join(QLatin1Char('\n'));
    QCOMPARE(loud.filter(QStringLiteral("识别服务的wss端口没有连接上")).size(), 1);
    QCOMPARE(loud.filter(QStringLiteral("was not up for 980 chunks")).size(), 1);
    QCOMPARE(loud.filter(QStringLiteral("[FATAL")).size(), 1);
    QVERIFY2(loud.filter(QStringLiteral("[FATAL")).first().contains(failure), qPrintable(all));
    QVERIFY2(loud.filter(count).size() == 1, qPrintable(all));
    QVERIFY2(loud.size() == 4, qPrintable(all));
}

void TestXFEngine::framesAsTheServiceSeesThem_data()
{
    QTest::addColumn<QString>("languageAndAccent");
    QTest::addColumn<bool>("ptt");
    QTest::addColumn<int>("outputMode");
    QTest::addColumn<QString>("business");

    QTest::newRow("language only, wpgs off")
        << "en_us" << false << 0
        << R"({"accent":"mandarin","domain":"iat","dwa":"","language":"en_us","ptt":0,"vad_eos":20000})";
    QTest::newRow("accent and rlang, wpgs on")
        << "zh_cn,cantonese,zh-hk" << true << 1
        << R"({"accent":"cantonese","domain":"iat","dwa":"wpgs","language":"zh_cn","ptt":1,"rlang":"zh-hk","vad_eos":20000})";
}

void TestXFEngine::framesAsTheServiceSeesThem()
{
    QFETCH(QString, languageAndAccent);
    QFETCH(bool, ptt);
    QFETCH(int, outputMode);
    QFETCH(QString, business);

    FakeWsServer server;
    Scripts::dictation(server, apiKey, apiSecret);
    DeviceContext context;
    BaseSetting setting;
    setting.asr_languageAndAccent = languageAndAccent;
    setting.asr_enablePtt = ptt;
    setting.asr_typingOutputMode = outputMode;
    setting.asr_enableWpgs = true;
    context.setting = &setting;

    XFEngine engine(server.url(QStringLiteral("/v2/iat")), appId, apiKey, apiSecret);
    QCOMPARE(engine.displayName(), QStringLiteral("讯飞云平台") + appId);
    engine.setContext(&context);
    engine.init();
    engine.start();
    for (int i = 1; i <= 3; ++i)
        engine.writeAudio(chunk(i));
    engine.stop();
    QVERIFY(server.waitForFrames(4));
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(statuses(server.frames()), (QList<int>{0, 1, 1, 2}));
    for (int i = 0; i < 4; ++i) {
        const QJsonObject frame = json(server.frames().at(i));
        QCOMPARE(frame.keys(), (QStringList{"business", "common", "data"}));
        QCOMPARE(frame.value(QLatin1String("common")).toObject(), (QJsonObject{{"app_id", appId}}));
        QCOMPARE(QString::fromUtf8(QJsonDocument(frame.value(QLatin1String("business")).toObject())
                                       .toJson(QJsonDocument::Compact)),
                 business);
        const QJsonObject data = frame.value(QLatin1String("data")).toObject();
        QCOMPARE(data.value(QLatin1String("format")).toString(), QStringLiteral("audio/L16;rate=16000"));
        QCOMPARE(data.value(QLatin1String("encoding")).toString(), QStringLiteral("raw"));
        const QByteArray audio = i < 3 ? chunk(i + 1).toBase64() : QByteArray();
        QCOMPARE(data.value(QLatin1String("audio")).toString().toLatin1(), audio);
    }
    context.setting = nullptr;
}

void TestXFEngine::resultAssembly_data()
{
    QTest::addColumn<bool>("wpgs");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QList<Expected>>("expected");
    QTest::addColumn<QString>("content");

    QTest::newRow("without wpgs")
        << false
        << QList<QByteArray>{Scripts::dictationResult("A"), Scripts::dictationResult("B"),
                             Scripts::dictationResult("C", QString(), true)}
        << QList<Expected>{{"", "", true, -1}, {"A", "A", true, -1}, {"C", "BC", true, 1}} << "ABC";
    QTest::newRow("wpgs: rpl replaces, apd finishes the one before")
        << true
        << QList<QByteArray>{Scripts::dictationResult("A", "apd"), Scripts::dictationResult("Ab", "rpl"),
                             Scripts::dictationResult("Abc", "rpl"), Scripts::dictationResult("D", "apd"),
                             Scripts::dictationResult("E", "apd", true)}
        << QList<Expected>{{"", "", true, -1},
                           {"Ab", "", false, -1},
                           {"Abc", "", false, -1},
                           {"Abc", "Abc", true, -1},
                           {"E", "DE", true, 1}}
        << "AbcDE";
    QTest::newRow("wpgs: a message without pgs finishes like apd")
        << true << QList<QByteArray>{Scripts::dictationResult("A", "rpl"), Scripts::dictationResult("B")}
        << QList<Expected>{{"A", "", false, -1}, {"A", "A", true, -1}} << "AB";
}

void TestXFEngine::resultAssembly()
{
    QFETCH(bool, wpgs);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QList<Expected>, expected);
    QFETCH(QString, content);

    FakeWsServer server;
    Scripts::dictation(server, apiKey, apiSecret);
    DeviceContext context;
    BaseSetting setting;
    setting.asr_typingOutputMode = wpgs ? 1 : 0;
    setting.asr_enableWpgs = true;
    context.setting = &setting;
    XFEngine engine(server.url(QStringLiteral("/v2/iat")), appId, apiKey, apiSecret);
    engine.setContext(&context);
    QStringList journal;
    engine.setCallback(new ResultReceiver(&journal));
    QList<AsrResult> results;
    connect(&engine, &IAsrEngine::handleResult, this, [&](const AsrResult &r) {
        results << r;
        journal << QStringLiteral("signal:") + r.text;
    });
    engine.init();
    QTRY_COMPARE(engine.socket()->state(), QAbstractSocket::ConnectedState);

    for (const QByteArray &message : messages)
        QVERIFY(server.sendText(1, message));
    QTRY_COMPARE(results.size(), expected.size());
    QStringList order;
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(results[i].text, expected[i].text);
        QCOMPARE(results[i].finishText, expected[i].finishText);
        QCOMPARE(results[i].isCorrectFinish, expected[i].isCorrectFinish);
        QCOMPARE(results[i].isFinish, expected[i].isFinish);
        QVERIFY(results[i].content.isEmpty());
        order << QStringLiteral("signal:") + expected[i].text
              << QStringLiteral("callback:") + expected[i].text;
    }
    QCOMPARE(journal, order);
    QCOMPARE(engine.getContent(), content);
    // "ls" ends the service session: the engine closes normally.
    if (expected.last().isFinish == 1) {
        QVERIFY(server.waitForClosed(1));
        QCOMPARE(server.closeCode(1), 1000);
    }
    context.setting = nullptr;
}

void TestXFEngine::serviceErrorsAreDropped_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("logged");
    QTest::newRow("text code")
        << QByteArray(
               R"({"code":"10165","message":"invalid handle","data":{"result":{"ws":[{"cw":[{"w":"x"}]}]}}})")
        << "识别出错";
    QTest::newRow("numeric code") << Scripts::dictationError(10165) << "识别出错";
    QTest::newRow("not an object") << QByteArray("[1,2]") << "Not object:";
    QTest::newRow("not JSON") << QByteArray("{\"code\":0,") << "Not object:";
}

void TestXFEngine::serviceErrorsAreDropped()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, logged);
    FakeWsServer server;
    XFEngine engine(server.url(QStringLiteral("/v2/iat")), appId, apiKey, apiSecret);
    QSignalSpy results(&engine, &IAsrEngine::handleResult);
    QSignalSpy errors(&engine, &IAsrEngine::error);
    engine.init();
    QTRY_COMPARE(engine.socket()->state(), QAbstractSocket::ConnectedState);
    LogCapture log;
    QVERIFY(server.sendText(1, message));
    // A good message after it is parsed, so the bad one has been handled by then.
    QVERIFY(server.sendText(1, R"({"code":0,"data":{"result":{"ws":[{"cw":[{"w":"ok"}]}]}}})"));
    QTRY_COMPARE(results.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(log.linesWith(logged).size(), 1);
    if (logged == QStringLiteral("识别出错"))
        QVERIFY(log.linesWith(logged).at(0).contains(QLatin1String("10165")));
}

void TestXFEngine::agedSessionContinuesOnANewConnection()
{
    FakeWsServer server;
    Scripts::dictation(server, apiKey, apiSecret);
    // The service answers every audio frame with its text, and the end with the last result.
    int answered = 0;
    server.setHandler([&answered](const FakeWsFrame &f) {
        const int status = statusOf(f);
        if (status == 2)
            return QList<FakeWsReply>{
                FakeWsReply::text(Scripts::dictationResult(QString(), QString(), true))};
        return QList<FakeWsReply>{FakeWsReply::text(Scripts::dictationResult(QString::number(++answered)))};
    });
    XFEngine engine(server.url(QStringLiteral("/v2/iat")), appId, apiKey, apiSecret);
    QCOMPARE(engine.session()->paceInterval(), 40);
    qint64 now = 5000000;
    engine.session()->setClock([&now] { return now; });
    engine.session()->setSessionAgeLimit(engine.reconnectInterval());
    QSignalSpy results(&engine, &IAsrEngine::handleResult);
    engine.init();
    engine.start();
    QTRY_COMPARE(engine.socket()->state(), QAbstractSocket::ConnectedState);
    engine.writeAudio(chunk(1));
    engine.writeAudio(chunk(2));
    QVERIFY(server.waitForFrames(2));
    QTRY_COMPARE(results.count(), 2);

    now += qint64(engine.reconnectInterval()) * 1000;
    engine.writeAudio(chunk(3)); // ends the aged session, waits for the new one
    engine.writeAudio(chunk(4));
    QVERIFY(server.waitForConnections(2));
    QVERIFY(server.waitForFrames(5));
    QCOMPARE(statuses(server.framesOf(1)), (QList<int>{0, 1, 2}));
    QCOMPARE(server.closeCode(1), 1000);
    const QList<FakeWsFrame> second = server.framesOf(2);
    QCOMPARE(statusOf(second.at(0)), 0);
    QVERIFY(json(second.at(0)).contains(QLatin1String("common")));
    QVERIFY(json(second.at(0)).contains(QLatin1String("business")));
    QCOMPARE(
        json(second.at(0)).value(QLatin1String("data")).toObject().value(QLatin1String("audio")).toString(),
        QString::fromLatin1(chunk(3).toBase64()));
    QCOMPARE(statuses(server.framesOf(2)), (QList<int>{0, 1}));

    QTRY_COMPARE(results.count(), 2 + 1 + 2);
    // The texts of the first connection are kept.
    engine.stop();
    QTRY_COMPARE(results.count(), 2 + 1 + 2 + 1);
    QCOMPARE(statuses(server.framesOf(2)), (QList<int>{0, 1, 2}));
    QCOMPARE(engine.getContent(), QStringLiteral("1234"));
}

void TestXFEngine::cleanForgetsTextsAndAudio()
{
    FakeWsServer server;
    server.setHandshakeMode(FakeWsServer::Stall);
    XFEngine engine(server.url(QStringLiteral("/v2/iat")), appId, apiKey, apiSecret);
    engine.writeAudio(chunk(1));
    engine.writeAudio(chunk(2));
    QTRY_COMPARE(engine.session()->pendingCount(), 2);
    engine.OnTextMessageReceived(QString::fromUtf8(Scripts::dictationResult("A")));
    QCOMPARE(engine.getContent(), QStringLiteral("A"));
    engine.clean();
    QTRY_COMPARE(engine.session()->pendingCount(), 0);
    QCOMPARE(engine.getContent(), QString());
}

void TestXFEngine::logsHoldNeitherQueryNorSpeech()
{
    FakeWsServer server;
    Scripts::dictation(server, apiKey, apiSecret);
    server.setHandler([](const FakeWsFrame &f) {
        return statusOf(f) == 2
                   ? QList<FakeWsReply>{FakeWsReply::text(
                         Scripts::dictationResult("秘密的句子", QString(), true))}
                   : QList<FakeWsReply>{FakeWsReply::text(Scripts::dictationResult("机密口述", "rpl"))};
    });
    DeviceContext context;
    BaseSetting setting;
    setting.asr_typingOutputMode = 1;
    context.setting = &setting;
    LogCapture log;
    XFEngine engine(server.url(QStringLiteral("/v2/iat")), appId, apiKey, apiSecret);
    engine.setContext(&context);
    QSignalSpy results(&engine, &IAsrEngine::handleResult);
    engine.init();
    engine.writeAudio(chunk(1));
    engine.stop();
    QTRY_COMPARE(results.count(), 2);
    QVERIFY(server.waitForClosed(1));

    const QStringList opening = log.linesWith(QStringLiteral("识别服务正在打开连接:"));
    QCOMPARE(opening.size(), 1);
    QVERIFY2(opening.at(0).contains(server.url(QStringLiteral("/v2/iat"))), qPrintable(opening.at(0)));
    const QString query = server.handshakes().at(0).query.toString(QUrl::FullyEncoded);
    const QString signature =
        server.handshakes().at(0).query.queryItemValue(QStringLiteral("authorization"), QUrl::FullyDecoded);
    for (const QString &line : log.lines()) {
        for (const QString &secret : {QStringLiteral("authorization"), signature.left(24), apiSecret, apiKey,
                                      QStringLiteral("秘密"), QStringLiteral("机密"), query.left(40)})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
    context.setting = nullptr;
}

void TestXFEngine::voiceChainEndToEnd()
{
    FakeWsServer server;
    Scripts::dictation(server, apiKey, apiSecret);
    int n = 0;
    server.setHandler([&n](const FakeWsFrame &f) {
        return QList<FakeWsReply>{FakeWsReply::text(
            Scripts::dictationResult(QStringLiteral("w%1").arg(++n), QString(), statusOf(f) == 2))};
    });
    DeviceContext context;
    BaseSetting setting;
    setting.asr_typingOutputMode = 0;
    context.setting = &setting;
    auto *engine = new XFEngine(server.url(QStringLiteral("/v2/iat")), appId, apiKey, apiSecret);
    engine->setContext(&context);
    engine->init();

    ScriptedSource source;
    auto deviceNode = QSharedPointer<AsynWorkNode>::create(
        QStringLiteral("Node Start&Device"), QSharedPointer<RecordWorkHandler>::create(&source));
    auto asrNode = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"),
                                                        QSharedPointer<EngineStage>::create(engine));
    auto sink = QSharedPointer<TextSink>::create();
    auto typingNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node Typing"), sink);
    deviceNode->addNext(asrNode);
    asrNode->addNext(typingNode);
    auto *results = new PushResults(asrNode);
    results->setContext(&context);
    engine->setCallback(results);
    RecordCallbackAdapter callback(deviceNode);
    callback.setContext(&context);
    source.setRecordCallback(&callback);

    deviceNode->start();
    for (int i = 1; i <= 3; ++i)
        source.deliver(chunk(i));
    deviceNode->stop();
    QVERIFY(server.waitForFrames(4));
    QTRY_COMPARE(sink->finished, QStringLiteral("w1w2w3w4"));
    QCOMPARE(engine->getContent(), QStringLiteral("w1w2w3w4"));
    delete engine;
    context.setting = nullptr;
}

KELVARIN_TEST_MAIN(TestXFEngine)
#include "tst_app_xf_engine.moc"
