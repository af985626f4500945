// The recogniser contract: one table of engines, each made by the recogniser factory from an
// engine entry that points at the fake service, one set of cases run over every row.

#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "SocketProbe.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/AIUIV2Engine.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/AsrSocketSession.h"
#include "logic/businessLogic/AsrEngine/FunASREngine.h"
#include "logic/businessLogic/AsrEngine/MicrosoftEngine.h"
#include "logic/businessLogic/AsrEngine/TelecomNewEngine.h"
#include "logic/businessLogic/AsrEngine/XFEngine.h"
#include "logic/businessLogic/AsrEngine/XFLongEngine.h"
#include "logic/businessLogic/AsrEngine/XFNationalEngine.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "util/AppHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>

#include <functional>
#include <memory>

using namespace KelvarinTest;

namespace {

const QString appId = QStringLiteral("5f3a9c01");
const QString appKey = QStringLiteral("k3y9d2c81f7e4b6a0c5d8e1f2a3b4c5d");
const QString appSecret = QStringLiteral("s3cr7a1b2c3d4e5f60718293a4b5c6d7");
const QString deviceSerial = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
const QString partialText = QStringLiteral("晴朗天空");
const QString finalText = QStringLiteral("细雨绵绵");

// What a service frame carries, as the row's wire format says.
struct Wire
{
    bool isEnd = false;
    QByteArray audio; // empty for frames without audio
};

// One recogniser and its service.
struct Row
{
    std::function<IAsrEngine *(const QString &url)> make;
    std::function<void(FakeWsServer &)> script;
    std::function<Wire(const FakeWsFrame &)> read;
    std::function<QByteArray(const QString &)> partial;
    // The final result's replies to the end frame, closing as the service closes.
    std::function<QList<FakeWsReply>(const QString &)> final;
    QByteArray serviceError;
    QString path;
    QString errorFrom;
    QString finishText; // finishText of the final result
    bool signedQuery = true;          // the upgrade carries a signature to check
    bool serviceErrorSignals = false; // a service error that refuses the session is reported
    int finalIsFinish = 1;            // isFinish of the final result
    bool plugin = false;              // the connection is the speech plug-in's, not the engine's
};

// The recogniser the factory makes from an engine entry of the type whose URL (or, for the
// speech plug-in, whose region) points at the fake service.
IAsrEngine *fromEntry(int type, const QString &url)
{
    const bool plugin = type == Engines::MICROSOFT_ASR;
    EngineConfig entry(QStringLiteral("contract"), plugin ? QString() : url, appId, appKey,
                       plugin ? url : appSecret, QStringLiteral("contract"), type, Engines::ASR);
    Languages::LanguageParam param;
    LanguageSetting setting;
    setting.engine = &entry;
    setting.param = &param;
    return AsrEngineHelper::createAsrEngine(&setting);
}

// The device whose language the speech plug-in recognises.
DeviceContext *speechDevice()
{
    static BaseSetting setting;
    static DeviceContext context;
    setting.asr_languageAndAccent = QStringLiteral("zh-CN");
    context.setting = &setting;
    return &context;
}

Wire telecomWire(const FakeWsFrame &f)
{
    const QJsonObject object = QJsonDocument::fromJson(f.data).object();
    Wire w;
    w.isEnd = object.value(QLatin1String("rec_status")).toInt() == 2;
    w.audio = QByteArray::fromBase64(object.value(QLatin1String("audio_stream")).toString().toLatin1());
    return w;
}

Row rowOf(const QString &name)
{
    Row row;
    if (name == QLatin1String("AIUIEngine")) {
        row.make = [](const QString &url) { return fromEntry(Engines::AIUI, url); };
        row.script = [](FakeWsServer &s) { AsrScripts::aiui(s, appId, appKey); };
        row.read = [](const FakeWsFrame &f) {
            Wire w;
            w.isEnd = f.binary && f.data == "--end--";
            if (f.binary && !w.isEnd)
                w.audio = f.data;
            return w;
        };
        row.partial = [](const QString &t) { return AsrScripts::aiuiResult(t, QStringLiteral("rpl")); };
        row.final = [](const QString &t) {
            return QList<FakeWsReply>{
                FakeWsReply::text(AsrScripts::aiuiResult(t, QStringLiteral("rpl"), true, true)),
                FakeWsReply::close(1000)};
        };
        row.serviceError = AsrScripts::aiuiMessage("10105", QStringLiteral("error"));
        row.path = QStringLiteral("/v1/aiui");
        row.errorFrom = QStringLiteral("AIUI识别服务");
        row.finishText = partialText + finalText;
    } else if (name == QLatin1String("XFLongEngine")) {
        row.make = [](const QString &url) { return fromEntry(Engines::XFLONG_ASR, url); };
        row.script = [](FakeWsServer &s) { AsrScripts::xflong(s, appId, appKey); };
        row.read = [](const FakeWsFrame &f) {
            Wire w;
            w.isEnd = f.binary && f.data == R"({"end":true})";
            if (f.binary && !w.isEnd)
                w.audio = f.data;
            return w;
        };
        row.partial = [](const QString &t) { return AsrScripts::xflongResult(t, 1); };
        row.final = [](const QString &t) {
            return QList<FakeWsReply>{FakeWsReply::text(AsrScripts::xflongResult(t, 0)),
                                      FakeWsReply::close(1000)};
        };
        row.serviceError = AsrScripts::xflongMessage("10110", QStringLiteral("error"));
        row.path = QStringLiteral("/v1/ws");
        row.errorFrom = QStringLiteral("XFLongEngine识别服务");
        row.finishText = finalText;
    } else if (name == QLatin1String("AIUIV2Engine")) {
        row.make = [](const QString &url) {
            auto *e = qobject_cast<AIUIV2Engine *>(fromEntry(Engines::AIUI_V2, url));
            e->setDeviceSerial(deviceSerial);
            return e;
        };
        row.script = [](FakeWsServer &s) { AsrScripts::aiuiV2(s, appKey, appSecret); };
        row.read = [](const FakeWsFrame &f) {
            Wire w;
            if (!AsrScripts::aiuiV2FrameValid(f, appId, deviceSerial))
                w.audio = "bad frame";
            w.isEnd = AsrScripts::aiuiV2Status(f) == 2;
            if (!w.isEnd && w.audio.isEmpty())
                w.audio = AsrScripts::aiuiV2Audio(f);
            return w;
        };
        row.partial = [](const QString &t) { return AsrScripts::aiuiV2Result(t, 1); };
        // The service's last frame; the engine closes on it. Its own text is not used.
        row.final = [](const QString &t) {
            return QList<FakeWsReply>{FakeWsReply::text(AsrScripts::aiuiV2Result(t, 2, 2))};
        };
        row.serviceError = AsrScripts::aiuiV2Result(finalText, 1, 1, 10001);
        row.path = QStringLiteral("/v2/aiint/ws");
        row.errorFrom = QStringLiteral("AIUIV2Engine识别服务");
        row.finishText = partialText;
    } else if (name == QLatin1String("FunASREngine")) {
        row.make = [](const QString &url) { return fromEntry(Engines::FUN_ASR, url); };
        row.script = [](FakeWsServer &s) { AsrScripts::funasr(s); };
        row.read = [](const FakeWsFrame &f) {
            Wire w;
            w.isEnd = AsrScripts::funasrIsEndFrame(f);
            if (f.binary)
                w.audio = f.data;
            else if (!w.isEnd && !AsrScripts::funasrIsStartFrame(f))
                w.audio = "bad text frame";
            return w;
        };
        row.partial = [](const QString &t) { return AsrScripts::funasrOnline(t); };
        // The server does not close: the engine does once the offline result is in.
        row.final = [](const QString &t) {
            return QList<FakeWsReply>{FakeWsReply::text(AsrScripts::funasrOffline({{t, QString()}}, true))};
        };
        row.path = QStringLiteral("/funasr?mode=2pass");
        row.errorFrom = QStringLiteral("FunASR识别服务");
        row.finishText = finalText;
        row.signedQuery = false;
    } else if (name == QLatin1String("MicrosoftEngine")) {
        // The Orvane plug-in from the program's plug-in folder; the region is the fake's endpoint.
        row.make = [](const QString &url) {
            IAsrEngine *e = fromEntry(Engines::MICROSOFT_ASR, url);
            e->setContext(speechDevice());
            return e;
        };
        row.script = [](FakeWsServer &s) { AsrScripts::speech(s, appKey); };
        row.read = [](const FakeWsFrame &f) {
            const AsrScripts::SpeechAudio message = AsrScripts::speechAudio(f);
            Wire w;
            w.isEnd = message.valid && message.body.isEmpty();
            w.audio = message.body;
            // The stream's RIFF header opens the first body.
            if (w.audio.startsWith("RIFF") && w.audio.mid(8, 4) == "WAVE")
                w.audio = w.audio.mid(44);
            return w;
        };
        row.partial = [](const QString &t) { return AsrScripts::speechHypothesis(t); };
        row.final = [](const QString &t) {
            return QList<FakeWsReply>{FakeWsReply::text(AsrScripts::speechPhrase(t)),
                                      FakeWsReply::text(AsrScripts::speechTurnEnd())};
        };
        row.path = QLatin1String(AsrScripts::speechPath);
        row.finishText = finalText;
        row.finalIsFinish = -1;
        row.plugin = true;
    } else if (name.startsWith(QLatin1String("Telecom"))) {
        const bool isNew = name == QLatin1String("TelecomNewEngine");
        if (isNew) {
            row.make = [](const QString &url) { return fromEntry(Engines::TELECOMNEW_ASR, url); };
            row.script = [](FakeWsServer &s) { AsrScripts::telecomNew(s, appId, appKey); };
            row.path = QStringLiteral("/aipaas/lm/v1/stream/cnAsr");
        } else {
            row.make = [](const QString &url) { return fromEntry(Engines::TELECOM_ASR, url); };
            row.script = [](FakeWsServer &s) { AsrScripts::telecom(s, appKey, appSecret); };
            row.path = QStringLiteral("/csrobot/cschannels/openapi/ws/asr");
        }
        row.read = telecomWire;
        row.partial = [](const QString &t) { return AsrScripts::telecomResult(t, 1); };
        row.final = [](const QString &t) {
            return QList<FakeWsReply>{FakeWsReply::text(AsrScripts::telecomResult(t, 3)),
                                      FakeWsReply::close(1000)};
        };
        row.serviceError = AsrScripts::telecomMessage(10001);
        row.errorFrom = name + QStringLiteral("识别服务");
        row.finishText = finalText;
        row.serviceErrorSignals = true;
    } else {
        const int type = name == QLatin1String("XFEngine") ? Engines::XF_ASR : Engines::XFNATIONAL_ASR;
        row.make = [type](const QString &url) { return fromEntry(type, url); };
        row.script = [](FakeWsServer &s) { AsrScripts::dictation(s, appKey, appSecret); };
        row.read = [](const FakeWsFrame &f) {
            const QJsonObject data =
                QJsonDocument::fromJson(f.data).object().value(QLatin1String("data")).toObject();
            Wire w;
            w.isEnd = data.value(QLatin1String("status")).toInt() == 2;
            w.audio = QByteArray::fromBase64(data.value(QLatin1String("audio")).toString().toLatin1());
            return w;
        };
        row.partial = [](const QString &t) { return AsrScripts::dictationResult(t, QStringLiteral("rpl")); };
        // The engine closes on "ls".
        row.final = [](const QString &t) {
            return QList<FakeWsReply>{FakeWsReply::text(AsrScripts::dictationResult(t, QString(), true))};
        };
        row.serviceError = AsrScripts::dictationError(10165);
        row.path = QStringLiteral("/v2/iat");
        row.errorFrom = QStringLiteral("XFNationalEngine识别服务");
        row.finishText = partialText + finalText;
    }
    return row;
}

QByteArray chunk(int n)
{
    // Bytes whose Base64 holds "+" and "/".
    QByteArray bytes(640, char(0xfb));
    bytes[0] = char(n);
    bytes[1] = char(0xff);
    return bytes;
}

class Recorder : public IAsrCallback
{
public:
    explicit Recorder(QList<AsrResult> *into) : m_into(into) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override { m_into->append(result); }

private:
    QList<AsrResult> *m_into;
};

QWebSocket *socketOf(IAsrEngine *e)
{
    if (auto *aiui = qobject_cast<AIUIEngine *>(e))
        return aiui->socket();
    if (auto *xflong = qobject_cast<XFLongEngine *>(e))
        return xflong->socket();
    if (auto *funasr = qobject_cast<FunASREngine *>(e))
        return funasr->socket();
    if (auto *aiuiV2 = qobject_cast<AIUIV2Engine *>(e))
        return aiuiV2->socket();
    if (auto *telecom = qobject_cast<TelecomEngine *>(e))
        return telecom->socket();
    if (auto *xf = qobject_cast<XFEngine *>(e))
        return xf->socket();
    return qobject_cast<XFNationalEngine *>(e)->socket();
}

struct Harness
{
    Row row;
    FakeWsServer server;
    std::unique_ptr<IAsrEngine> engine;
    QList<AsrResult> callbackResults;
    QList<AsrResult> signalResults;
    QStringList errors;

    explicit Harness(const QString &name) : row(rowOf(name))
    {
        row.script(server);
        engine.reset(row.make(server.url(row.path)));
        engine->setCallback(new Recorder(&callbackResults));
        QObject::connect(engine.get(), &IAsrEngine::handleResult,
                         [this](const AsrResult &r) { signalResults.append(r); });
        QObject::connect(engine.get(), &IAsrEngine::error,
                         [this](const QString &from, const QString &) { errors << from; });
        if (AsrSocketSession *s = session()) {
            s->setConnectTimeout(15000);
            s->setCloseTimeout(15000);
        }
    }
    AsrSocketSession *session() const { return engine->findChild<AsrSocketSession *>(); }
    QWebSocket *socket() const { return socketOf(engine.get()); }

    // Audio and end frames of a connection, in arrival order (start frames left out).
    QList<Wire> wire(int connection = 0) const
    {
        QList<Wire> list;
        for (const FakeWsFrame &f : server.frames()) {
            const Wire w = row.read(f);
            if ((connection == 0 || f.connection == connection) && (w.isEnd || !w.audio.isEmpty()))
                list << w;
        }
        return list;
    }
    // The audio in arrival order, failing on anything after an end frame of its connection.
    QList<QByteArray> audio() const
    {
        QList<QByteArray> list;
        QSet<int> ended;
        for (const FakeWsFrame &f : server.frames()) {
            const Wire w = row.read(f);
            if (ended.contains(f.connection))
                list << QByteArray("after end");
            if (w.isEnd)
                ended.insert(f.connection);
            if (!w.audio.isEmpty())
                list << w.audio;
        }
        return list;
    }
    int endFrames() const
    {
        int n = 0;
        for (const Wire &w : wire())
            n += w.isEnd ? 1 : 0;
        return n;
    }
};

QList<QByteArray> chunks(int from, int to)
{
    QList<QByteArray> list;
    for (int i = from; i <= to; ++i)
        list << chunk(i);
    return list;
}

// The recogniser stage of a work flow, as the dispatcher wires it.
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

class FinishSink : public IWorkHandle
{
public:
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override
    {
        if (data->isType(NodeType_Asr)) {
            const auto *r = static_cast<AsrResult *>(data->payload);
            QMutexLocker lock(&mutex);
            texts << (r->isCorrectFinish ? QStringLiteral("final:") + r->finishText : r->text);
        }
        return {};
    }
    QStringList snapshot()
    {
        QMutexLocker lock(&mutex);
        return texts;
    }
    QMutex mutex;
    QStringList texts;
};

} // namespace

class TestAsrContract : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { IAsrEngine::registerMetaTypes(); }
    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
    }

    void results_data();
    void results();
    void serviceError_data() { rows(); }
    void serviceError();
    void socketError_data() { rows(); }
    void socketError();
    void handshakeStalls_data() { rows(); }
    void handshakeStalls();
    void noCloseAfterEnd_data() { rows(); }
    void noCloseAfterEnd();
    void stopWhileOpening_data() { rows(); }
    void stopWhileOpening();
    void serverClosesEarly_data() { rows(); }
    void serverClosesEarly();
    void closedMidRun_data() { sessionRows(); }
    void closedMidRun();
    void nothingAfterTheLastFinal_data() { sessionRows(); }
    void nothingAfterTheLastFinal();
    void destroyedWhileConnected_data() { rows(); }
    void destroyedWhileConnected();
    void untrustedCertificate_data() { rows(); }
    void untrustedCertificate();
    void throughTheWorkFlow_data() { rows(); }
    void throughTheWorkFlow();
    void wrongSignatureRefused_data() { rows(); }
    void wrongSignatureRefused();
    void refusalTextStaysOutOfTheLog_data() { rows(); }
    void refusalTextStaysOutOfTheLog();

private:
    void rows()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("AIUIEngine") << QStringLiteral("AIUIEngine");
        QTest::newRow("XFLongEngine") << QStringLiteral("XFLongEngine");
        QTest::newRow("XFNationalEngine") << QStringLiteral("XFNationalEngine");
        QTest::newRow("FunASREngine") << QStringLiteral("FunASREngine");
        QTest::newRow("AIUIV2Engine") << QStringLiteral("AIUIV2Engine");
        QTest::newRow("TelecomEngine") << QStringLiteral("TelecomEngine");
        QTest::newRow("TelecomNewEngine") << QStringLiteral("TelecomNewEngine");
        QTest::newRow("MicrosoftEngine") << QStringLiteral("MicrosoftEngine");
    }
    // The engines whose connection is their own session's.
    void sessionRows()
    {
        QTest::addColumn<QString>("engine");
        for (const char *name : {"XFEngine", "XFNationalEngine", "AIUIEngine", "FunASREngine", "AIUIV2Engine",
                                 "TelecomEngine", "TelecomNewEngine", "XFLongEngine"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
};

void TestAsrContract::results_data()
{
    rows();
}

void TestAsrContract::results()
{
    QFETCH(QString, engine);
    LogCapture log;
    Harness h(engine);
    h.server.enqueue(FakeWsReply::text(h.row.partial(partialText)),
                     [&h](const FakeWsFrame &f) { return !h.row.read(f).audio.isEmpty(); });
    h.server.enqueue(h.row.final(finalText), [&h](const FakeWsFrame &f) { return h.row.read(f).isEnd; });

    h.engine->init();
    QVERIFY(h.server.waitForConnections(1));
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    // The end frame follows the audio at once, not held back by Nagle's algorithm. The client
    // sets the option when its socket reports the connection, which for the plug-in's own
    // connection may come after the server saw the handshake.
    QTRY_VERIFY(KelvarinTest::tcpNoDelay(h.server.handshakes().at(0).peerPort));
    h.engine->start();
    for (const QByteArray &c : chunks(1, 5))
        h.engine->writeAudio(c);
    h.engine->stop();
    QTRY_COMPARE_WITH_TIMEOUT(h.callbackResults.size(), 2, 15000);
    QVERIFY(h.server.waitForClosed(1));
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);

    QCOMPARE(h.audio(), chunks(1, 5));
    QCOMPARE(h.endFrames(), 1);
    QCOMPARE(h.server.connectionCount(), 1);
    QCOMPARE(h.signalResults.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(h.signalResults.at(i).text, h.callbackResults.at(i).text);
        QCOMPARE(h.signalResults.at(i).finishText, h.callbackResults.at(i).finishText);
    }
    QCOMPARE(h.callbackResults.at(0).text, partialText);
    QVERIFY(!h.callbackResults.at(0).isCorrectFinish);
    QVERIFY(h.callbackResults.at(1).isCorrectFinish);
    QCOMPARE(h.callbackResults.at(1).finishText, h.row.finishText);
    QCOMPARE(h.callbackResults.at(1).isFinish, h.row.finalIsFinish);
    QVERIFY(h.errors.isEmpty());

    // The log holds no credential, signed query or recognised text.
    const FakeWsHandshake &handshake = h.server.handshakes().at(0);
    const QString query = handshake.query.toString(QUrl::FullyEncoded);
    const QString authorization = QString::fromUtf8(handshake.header("Authorization"));
    QCOMPARE(!query.isEmpty() || !authorization.isEmpty(), h.row.signedQuery);
    QStringList secrets{appKey, appSecret, partialText, finalText, deviceSerial};
    if (!query.isEmpty())
        secrets << query;
    if (!authorization.isEmpty())
        secrets << authorization.section(QLatin1Char('/'), -1);
    for (const auto &item : handshake.query.queryItems(QUrl::FullyDecoded)) {
        if (item.first == QLatin1String("checksum") || item.first == QLatin1String("signa") ||
            item.first == QLatin1String("authorization") || item.first == QLatin1String("param") ||
            item.first == QLatin1String("appSign"))
            secrets << item.second << QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    }
    const QString all = log.lines().join(QLatin1Char('\n'));
    QVERIFY(!all.isEmpty());
    for (const QString &secret : secrets)
        QVERIFY2(!all.contains(secret), qPrintable(QStringLiteral("log holds ") + secret));
}

void TestAsrContract::serviceError()
{
    QFETCH(QString, engine);
    LogCapture log;
    Harness h(engine);
    if (h.row.serviceError.isEmpty())
        QSKIP("the service has no error message");
    h.server.enqueue(FakeWsReply::text(h.row.serviceError));
    h.engine->init();
    QVERIFY(h.server.waitForConnections(1));
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    h.engine->writeAudio(chunk(1));
    QVERIFY(h.server.waitForFrames(1));
    QTRY_VERIFY(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("识别出错")).isEmpty());
    QVERIFY(h.callbackResults.isEmpty());
    QVERIFY(h.signalResults.isEmpty());
    if (h.row.serviceErrorSignals)
        QCOMPARE(h.errors, QStringList{h.row.errorFrom});
    else
        QVERIFY(h.errors.isEmpty());
    // The session goes on.
    h.engine->writeAudio(chunk(2));
    QTRY_COMPARE(h.audio(), chunks(1, 2));
}

void TestAsrContract::socketError()
{
    QFETCH(QString, engine);
    if (rowOf(engine).plugin)
        QSKIP("the engine reports no errors: the plug-in logs them");
    Harness h(engine);
    h.server.enqueue(FakeWsReply::drop());
    h.engine->init();
    QVERIFY(h.server.waitForConnections(1));
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    h.engine->writeAudio(chunk(1));
    QTRY_VERIFY(!h.errors.isEmpty());
    QCOMPARE(h.errors.first(), h.row.errorFrom);
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    QVERIFY(h.callbackResults.isEmpty());
}

void TestAsrContract::handshakeStalls()
{
    QFETCH(QString, engine);
    if (rowOf(engine).plugin)
        QSKIP("the plug-in keeps its own connection");
    LogCapture log;
    Harness h(engine);
    h.server.setHandshakeCheck(nullptr);
    h.server.setHandshakeMode(FakeWsServer::Stall);
    h.session()->setConnectTimeout(300);
    h.engine->init();
    h.engine->writeAudio(chunk(1));
    QVERIFY(h.server.waitForTcpConnections(1));
    QCOMPARE(h.engine->moduleAction(), IAsrEngine::ToStart);
    QTRY_COMPARE_WITH_TIMEOUT(h.engine->moduleAction(), IAsrEngine::NoAction, 15000);
    QVERIFY(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("not up after 300 ms")).isEmpty());
}

void TestAsrContract::noCloseAfterEnd()
{
    QFETCH(QString, engine);
    if (rowOf(engine).plugin)
        QSKIP("the plug-in keeps its own connection");
    LogCapture log;
    Harness h(engine);
    h.session()->setCloseTimeout(300);
    h.engine->init();
    QVERIFY(h.server.waitForConnections(1));
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    h.engine->writeAudio(chunk(1));
    h.engine->stop();
    QTRY_COMPARE(h.endFrames(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(h.engine->moduleAction(), IAsrEngine::NoAction, 15000);
    QVERIFY(h.server.waitForClosed(1));
    QVERIFY(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("did not close the session")).isEmpty());
}

void TestAsrContract::stopWhileOpening()
{
    QFETCH(QString, engine);
    Harness h(engine);
    h.engine->init();
    for (const QByteArray &c : chunks(1, 4))
        h.engine->writeAudio(c);
    h.engine->stop();
    QTRY_COMPARE(h.endFrames(), 1);
    QCOMPARE(h.audio(), chunks(1, 4));
    QVERIFY(h.row.read(h.server.frames().last()).isEnd);
    QCOMPARE(h.server.connectionCount(), 1);
}

void TestAsrContract::serverClosesEarly()
{
    QFETCH(QString, engine);
    if (rowOf(engine).plugin)
        QSKIP("the plug-in keeps its own connection");
    Harness h(engine);
    h.server.enqueue(FakeWsReply::close(1000),
                     [&h](const FakeWsFrame &f) { return !h.row.read(f).audio.isEmpty(); });
    h.engine->init();
    QVERIFY(h.server.waitForConnections(1));
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    h.engine->writeAudio(chunk(1));
    QVERIFY(h.server.waitForClosed(1));
    QTRY_COMPARE(h.socket()->state(), QAbstractSocket::UnconnectedState);
    h.engine->writeAudio(chunk(2));
    h.engine->writeAudio(chunk(3));
    // The next chunk opens a fresh connection and nothing is lost, also for the engines that
    // otherwise open one connection per init.
    QVERIFY(h.server.waitForConnections(2));
    QTRY_COMPARE(h.audio(), chunks(1, 3));
    QCOMPARE(h.wire(2).first().audio, chunk(2));
}

// The service closes the connection in the middle of a run: the rest of the run goes over a new
// one, its end answered there, and the run ends once.
void TestAsrContract::closedMidRun()
{
    QFETCH(QString, engine);
    LogCapture log(QsLogging::WarnLevel);
    Harness h(engine);
    h.server.enqueue(FakeWsReply::text(h.row.partial(partialText)),
                     [&h](const FakeWsFrame &f) { return h.row.read(f).audio == chunk(3); });
    h.server.enqueue(FakeWsReply::close(1000),
                     [&h](const FakeWsFrame &f) { return h.row.read(f).audio == chunk(5); });
    h.server.enqueue(h.row.final(finalText), [&h](const FakeWsFrame &f) { return h.row.read(f).isEnd; });
    QSignalSpy ended(h.engine.get(), &IAsrEngine::runEnded);
    h.engine->init();
    QVERIFY(h.server.waitForConnections(1));
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    h.engine->start();
    for (const QByteArray &c : chunks(1, 5))
        h.engine->writeAudio(c);
    QVERIFY(h.server.waitForClosed(1));
    QTRY_COMPARE(h.socket()->state(), QAbstractSocket::UnconnectedState);
    for (const QByteArray &c : chunks(6, 25))
        h.engine->writeAudio(c);
    h.engine->stop();

    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
    QCOMPARE(h.audio(), chunks(1, 25));
    QCOMPARE(h.server.connectionCount(), 2);
    QCOMPARE(h.endFrames(), 1);
    QStringList finals;
    for (const AsrResult &r : h.callbackResults) {
        if (r.isCorrectFinish)
            finals << r.finishText;
    }
    // The run's texts went on over the new connection.
    QCOMPARE(finals, QStringList{h.row.finishText});
    QVERIFY(log.linesWith(QStringLiteral("dropped")).isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 1);
}

// The final answering the end frame is the session's last result: a late one after it is not
// delivered, and the engine closes the connection itself.
void TestAsrContract::nothingAfterTheLastFinal()
{
    QFETCH(QString, engine);
    Harness h(engine);
    const FakeWsReply last = h.row.final(finalText).first();
    const FakeWsReply late = h.row.final(QStringLiteral("迟到")).first();
    h.server.enqueue({last, late, late}, [&h](const FakeWsFrame &f) { return h.row.read(f).isEnd; });
    QSignalSpy ended(h.engine.get(), &IAsrEngine::runEnded);
    h.engine->init();
    QVERIFY(h.server.waitForConnections(1));
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    h.engine->start();
    for (const QByteArray &c : chunks(1, 3))
        h.engine->writeAudio(c);
    h.engine->stop();
    QVERIFY(h.server.waitForClosed(1));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
    QCoreApplication::processEvents();
    int finals = 0;
    for (const AsrResult &r : h.callbackResults)
        finals += r.isCorrectFinish ? 1 : 0;
    QCOMPARE(finals, 1);
}

void TestAsrContract::destroyedWhileConnected()
{
    QFETCH(QString, engine);
    if (rowOf(engine).plugin)
        QSKIP("the recognition belongs to the shared plug-in, not to the engine");
    Harness h(engine);
    h.engine->init();
    QVERIFY(h.server.waitForConnections(1));
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    h.engine->writeAudio(chunk(1));
    h.engine->writeAudio(chunk(2));
    h.engine.reset();
    QVERIFY(h.server.waitForClosed(1));
    // Queued work of the engine is dropped with it.
    QCoreApplication::processEvents();
    QVERIFY(h.callbackResults.isEmpty());
}

void TestAsrContract::untrustedCertificate()
{
    QFETCH(QString, engine);
    if (rowOf(engine).plugin)
        QSKIP("the engine reports no errors (the plug-in case is in tst_app_asr_microsoft)");
    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey key;
    QVERIFY(FakeWsServer::makeTestCertificate(dir.path(), &certificate, &key));
    const Row row = rowOf(engine);
    FakeWsServer server;
    QVERIFY(server.listenTls(certificate, key));
    std::unique_ptr<IAsrEngine> e(row.make(server.url(row.path)));
    QStringList errors;
    QObject::connect(e.get(), &IAsrEngine::error,
                     [&errors](const QString &from, const QString &) { errors << from; });
    e->init();
    e->writeAudio(chunk(1));
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
    QCOMPARE(errors.first(), row.errorFrom);
    QTRY_COMPARE(e->moduleAction(), IAsrEngine::NoAction);
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(!Configurations::get()->snapshot().bNoWss);
    QCOMPARE(socketOf(e.get())->requestUrl().scheme(), QStringLiteral("wss"));
    // Another chunk tries "wss" again (where the row reopens), never "ws".
    e->writeAudio(chunk(2));
    QTest::qWait(300);
    QCOMPARE(socketOf(e.get())->requestUrl().scheme(), QStringLiteral("wss"));
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(!Configurations::get()->snapshot().bNoWss);
}

void TestAsrContract::wrongSignatureRefused()
{
    QFETCH(QString, engine);
    if (rowOf(engine).plugin)
        QSKIP("the engine reports no errors (the plug-in case is in tst_app_asr_microsoft)");
    Harness h(engine);
    if (!h.row.signedQuery)
        QSKIP("the service takes no signature");
    // The service knows other credentials: the signature does not match and the upgrade is refused.
    const Row other = rowOf(engine);
    FakeWsServer server;
    if (engine == QLatin1String("AIUIEngine"))
        AsrScripts::aiui(server, appId, QStringLiteral("another-key"));
    else if (engine == QLatin1String("XFLongEngine"))
        AsrScripts::xflong(server, appId, QStringLiteral("another-key"));
    else if (engine == QLatin1String("AIUIV2Engine"))
        AsrScripts::aiuiV2(server, appKey, QStringLiteral("another-secret"));
    else if (engine == QLatin1String("TelecomEngine"))
        AsrScripts::telecom(server, appKey, QStringLiteral("another-secret"));
    else if (engine == QLatin1String("TelecomNewEngine"))
        AsrScripts::telecomNew(server, appId, QStringLiteral("another-key"));
    else
        AsrScripts::dictation(server, appKey, QStringLiteral("another-secret"));
    std::unique_ptr<IAsrEngine> e(other.make(server.url(other.path)));
    QStringList errors;
    QObject::connect(e.get(), &IAsrEngine::error,
                     [&errors](const QString &from, const QString &) { errors << from; });
    e->init();
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
    QCOMPARE(server.refusedHandshakes(), 1);
    QCOMPARE(server.connectionCount(), 0);
    QTRY_COMPARE(e->moduleAction(), IAsrEngine::NoAction);
    // The right credentials pass the same check.
    h.engine->init();
    QVERIFY(h.server.waitForConnections(1));
    QCOMPARE(h.server.refusedHandshakes(), 0);
}

// The service refuses the upgrade with secrets in its reason phrase, which Qt's error text
// repeats: no log line holds them.
void TestAsrContract::refusalTextStaysOutOfTheLog()
{
    QFETCH(QString, engine);
    if (rowOf(engine).plugin)
        QSKIP("the engine reports no errors (the plug-in logs them)");
    LogCapture log;
    Harness h(engine);
    h.server.setHandshakeCheck([](const QUrl &, const QMap<QByteArray, QByteArray> &) { return 401; });
    h.server.setRefusalReason(LogMarkers::secretsText().toUtf8());
    h.engine->init();
    h.engine->writeAudio(chunk(1));
    QTRY_VERIFY_WITH_TIMEOUT(!h.errors.isEmpty(), 15000);
    QTRY_COMPARE(h.engine->moduleAction(), IAsrEngine::NoAction);
    QVERIFY(h.server.refusedHandshakes() >= 1);
    QVERIFY(!log.lines().isEmpty());
    const QStringList leaked = LogMarkers::leaks(log);
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
}

void TestAsrContract::throughTheWorkFlow()
{
    QFETCH(QString, engine);
    const Row row = rowOf(engine);
    FakeWsServer server;
    row.script(server);
    server.enqueue(FakeWsReply::text(row.partial(partialText)),
                   [&row](const FakeWsFrame &f) { return !row.read(f).audio.isEmpty(); });
    server.enqueue(row.final(finalText), [&row](const FakeWsFrame &f) { return row.read(f).isEnd; });
    IAsrEngine *e = row.make(server.url(row.path));
    e->init();
    auto sink = QSharedPointer<FinishSink>::create();
    auto output = QSharedPointer<WorkNode>::create(QStringLiteral("Node Typing"), sink);
    auto asrNode = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"),
                                                        QSharedPointer<EngineStage>::create(e));
    asrNode->addNext(output);
    e->setCallback(new PushResults(asrNode));
    asrNode->start();
    QList<QByteArray> pcm = chunks(1, 3);
    for (QByteArray &c : pcm) {
        auto record = QSharedPointer<WorkData>::create(nullptr);
        record->nodeType = NodeType_Device;
        record->payload = &c;
        asrNode->push(record);
    }
    asrNode->stop();
    QTRY_COMPARE_WITH_TIMEOUT(sink->snapshot(),
                              QStringList({partialText, QStringLiteral("final:") + row.finishText}), 15000);
    QList<QByteArray> audio;
    int ends = 0;
    for (const FakeWsFrame &f : server.frames()) {
        const Wire w = row.read(f);
        QCOMPARE(ends, 0);
        ends += w.isEnd ? 1 : 0;
        if (!w.audio.isEmpty())
            audio << w.audio;
    }
    QCOMPARE(audio, chunks(1, 3));
    QCOMPARE(ends, 1);
    delete e; // deletes its callback, which held the node
}

KELVARIN_TEST_MAIN(TestAsrContract)
#include "tst_app_asr_contract.moc"
