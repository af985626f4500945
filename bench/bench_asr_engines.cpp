// Latency of the WebSocket recognisers' last step: from stop() (the end frame leaving on an
// idle, connected session) to the final result at the callback, through the local fake service,
// against a bare QWebSocket echo round trip on the same server, each on a fresh connection as
// the engines' rounds are (the echo on one warm connection is printed too). Every engine is made by the
// recogniser factory; the Microsoft recogniser runs through the Orvane plug-in of the program's
// plug-in folder. Each round is timed to the moment the result reaches the callback (the echo to
// the moment its message reaches the slot), not to the end of the event that brought it: what an
// engine does after reporting (closing its connection) is not part of the delay. Prints the ratios.
// Usage: bench_asr_engines [rounds [engine...]]   (default: 50, every engine)
#include "BenchRow.h"
#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/AIUIV2Engine.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/FunASREngine.h"
#include "logic/businessLogic/AsrEngine/TelecomNewEngine.h"
#include "logic/businessLogic/AsrEngine/XFLongEngine.h"
#include "logic/businessLogic/AsrEngine/XFNationalEngine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>
#include <functional>
#include <memory>

using namespace KelvarinTest;

namespace {

class Signal : public IAsrCallback
{
public:
    explicit Signal(std::function<void(const AsrResult &)> f) : m_f(std::move(f)) {}
    void onAsrResult(IAsrEngine *, const AsrResult &r) override { m_f(r); }

private:
    std::function<void(const AsrResult &)> m_f;
};

// The factory's recogniser for an engine entry of the type (for the speech plug-in, the URL is
// the region: the fake's endpoint).
IAsrEngine *fromEntry(int type, const QString &url, const QString &key, const QString &secret)
{
    const bool plugin = type == Engines::MICROSOFT_ASR;
    EngineConfig entry(QStringLiteral("bench"), plugin ? QString() : url, QStringLiteral("a"), key,
                       plugin ? url : secret, QStringLiteral("bench"), type, Engines::ASR);
    Languages::LanguageParam param;
    LanguageSetting setting;
    setting.engine = &entry;
    setting.param = &param;
    return AsrEngineHelper::createAsrEngine(&setting);
}

// Handles the events of a new connection's start-up (handshake ends on both sides, greetings)
// before a clock starts.
void settle()
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 20)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool waitFor(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

double bareEcho(int rounds)
{
    FakeWsServer server;
    server.setHandler([](const FakeWsFrame &f) { return QList<FakeWsReply>{FakeWsReply::text(f.data)}; });
    QWebSocket socket;
    int received = 0;
    QElapsedTimer t;
    qint64 at = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &) {
        at = t.nsecsElapsed();
        ++received;
    });
    socket.open(QUrl(server.url(QStringLiteral("/echo"))));
    if (!waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return -1;
    qint64 total = 0;
    for (int i = 0; i < rounds; ++i) {
        const int before = received;
        t.start();
        socket.sendTextMessage(QStringLiteral(R"({"end":true})"));
        if (!waitFor([&] { return received > before; }))
            return -1;
        total += at;
    }
    return double(total) / rounds;
}

// The same echo, each round on a fresh connection as the engines' rounds are: the peer of the
// engines' figures.
double freshEcho(int rounds)
{
    FakeWsServer server;
    server.setHandler([](const FakeWsFrame &f) { return QList<FakeWsReply>{FakeWsReply::text(f.data)}; });
    qint64 total = 0;
    for (int i = 0; i < rounds; ++i) {
        QWebSocket socket;
        bool received = false;
        QElapsedTimer t;
        qint64 at = 0;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &) {
            at = t.nsecsElapsed();
            received = true;
        });
        socket.open(QUrl(server.url(QStringLiteral("/echo"))));
        if (!waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
            return -1;
        settle();
        t.start();
        socket.sendTextMessage(QStringLiteral(R"({"end":true})"));
        if (!waitFor([&] { return received; }))
            return -1;
        total += at;
    }
    return double(total) / rounds;
}

// One engine: a fresh connection per round, the end frame answered by the final result.
double engineRound(const QString &name, int rounds)
{
    FakeWsServer server;
    BaseSetting setting;
    setting.asr_languageAndAccent = QStringLiteral("zh-CN");
    DeviceContext device;
    device.setting = &setting;
    qint64 total = 0;
    for (int i = 0; i < rounds; ++i) {
        server.reset();
        std::unique_ptr<IAsrEngine> engine;
        if (name == QLatin1String("AIUIEngine")) {
            engine.reset(fromEntry(Engines::AIUI, server.url(QStringLiteral("/v1/aiui")), QStringLiteral("k"),
                                   QString()));
            server.enqueue(FakeWsReply::text(AsrScripts::aiuiResult(QStringLiteral("end"),
                                                                    QStringLiteral("rpl"), true, true)),
                           FakeWsServer::isBinary());
        } else if (name == QLatin1String("XFLongEngine")) {
            engine.reset(fromEntry(Engines::XFLONG_ASR, server.url(QStringLiteral("/v1/ws")),
                                   QStringLiteral("k"), QString()));
            server.enqueue(FakeWsReply::text(AsrScripts::xflongResult(QStringLiteral("end"), 0)),
                           FakeWsServer::isBinary());
        } else if (name == QLatin1String("AIUIV2Engine")) {
            engine.reset(fromEntry(Engines::AIUI_V2, server.url(QStringLiteral("/v2/aiint/ws")),
                                   QStringLiteral("k"), QStringLiteral("s")));
            server.enqueue(FakeWsReply::text(AsrScripts::aiuiV2Result(QStringLiteral("end"), 2, 2)));
        } else if (name == QLatin1String("FunASREngine")) {
            engine.reset(fromEntry(Engines::FUN_ASR, server.url(QStringLiteral("/")), QString(), QString()));
            server.enqueue(
                FakeWsReply::text(AsrScripts::funasrOffline({{QStringLiteral("end"), QString()}}, true)),
                FakeWsServer::textContains("\"is_speaking\":false"));
        } else if (name == QLatin1String("TelecomEngine")) {
            AsrScripts::telecom(server, QStringLiteral("k"), QStringLiteral("s"));
            engine.reset(fromEntry(Engines::TELECOM_ASR,
                                   server.url(QStringLiteral("/csrobot/cschannels/openapi/ws/asr")),
                                   QStringLiteral("k"), QStringLiteral("s")));
            server.enqueue(FakeWsReply::text(AsrScripts::telecomResult(QStringLiteral("end"), 3)),
                           FakeWsServer::textContains(R"("rec_status":2)"));
        } else if (name == QLatin1String("TelecomNewEngine")) {
            AsrScripts::telecomNew(server, QStringLiteral("a"), QStringLiteral("k"));
            engine.reset(fromEntry(Engines::TELECOMNEW_ASR,
                                   server.url(QStringLiteral("/aipaas/lm/v1/stream/cnAsr")),
                                   QStringLiteral("k"), QString()));
            server.enqueue(FakeWsReply::text(AsrScripts::telecomResult(QStringLiteral("end"), 3)),
                           FakeWsServer::textContains(R"("rec_status":2)"));
        } else if (name == QLatin1String("MicrosoftEngine")) {
            AsrScripts::speech(server, QStringLiteral("k"));
            engine.reset(fromEntry(Engines::MICROSOFT_ASR, server.url(QLatin1String(AsrScripts::speechPath)),
                                   QStringLiteral("k"), QString()));
            engine->setContext(&device);
            server.enqueue({FakeWsReply::text(AsrScripts::speechPhrase(QStringLiteral("end"))),
                            FakeWsReply::text(AsrScripts::speechTurnEnd())},
                           [](const FakeWsFrame &f) {
                               const AsrScripts::SpeechAudio a = AsrScripts::speechAudio(f);
                               return a.valid && a.body.isEmpty();
                           });
        } else {
            engine.reset(fromEntry(Engines::XFNATIONAL_ASR, server.url(QStringLiteral("/v2/iat")),
                                   QStringLiteral("k"), QStringLiteral("s")));
            server.enqueue(
                FakeWsReply::text(AsrScripts::dictationResult(QStringLiteral("end"), QString(), true)));
        }
        bool done = false;
        QElapsedTimer t;
        qint64 at = 0;
        // The plug-in's final sentence carries no end-of-stream mark.
        const bool plugin = engine->engineType() == Engines::MICROSOFT_ASR;
        engine->setCallback(new Signal([&, plugin](const AsrResult &r) {
            if (!done && (plugin ? r.isCorrectFinish : r.isFinish == 1)) {
                at = t.nsecsElapsed();
                done = true;
            }
        }));
        engine->init();
        if (!waitFor([&] {
                auto *telecom = qobject_cast<TelecomEngine *>(engine.get());
                return engine->moduleAction() == IAsrEngine::NoAction && server.openConnectionCount() == 1 &&
                       (!telecom || telecom->serverReady()) && (!plugin || !server.frames().isEmpty());
            }))
            return -1;
        settle();
        t.start();
        engine->stop();
        if (!waitFor([&] { return done; }))
            return -1;
        total += at;
    }
    return double(total) / rounds;
}

} // namespace

int main(int argc, char *argv[])
{
    KelvarinTest::isolateUserFolders();
    QCoreApplication app(argc, argv);
    Configurations::get()->load();
    IAsrEngine::registerMetaTypes();
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 50;
    const double warm = bareEcho(rounds);
    const double echo = freshEcho(rounds);
    std::printf("bare QWebSocket echo round trip: %.1f us on one connection, %.1f us on a fresh one\n",
                warm / 1000.0, echo / 1000.0);
    QStringList names{QStringLiteral("AIUIEngine"),       QStringLiteral("XFLongEngine"),
                      QStringLiteral("XFNationalEngine"), QStringLiteral("FunASREngine"),
                      QStringLiteral("AIUIV2Engine"),     QStringLiteral("TelecomEngine"),
                      QStringLiteral("TelecomNewEngine"), QStringLiteral("MicrosoftEngine")};
    if (argc > 2)
        names = QCoreApplication::arguments().mid(2);
    for (const QString &name : qAsConst(names)) {
        const double ns = engineRound(name, rounds);
        std::printf("%-17s end frame -> final result: %.1f us, ratio to fresh echo %.2f\n", qPrintable(name),
                    ns / 1000.0, echo > 0 && ns > 0 ? ns / echo : -1.0);
        benchRow(qPrintable(name + QStringLiteral(" stop -> final vs fresh WebSocket echo")), ns / 1000.0,
                 echo / 1000.0, "us", Better::Lower);
    }
    return 0;
}
