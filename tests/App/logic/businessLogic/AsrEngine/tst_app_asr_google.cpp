// The Google streaming recogniser against the fake speech service (gRPC over TLS on 127.0.0.1).

#include "FakeSpeechServer.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "TestMain.h"
#include "TinyProxy.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/asr/AsrHandler.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace KelvarinTest;

namespace {

constexpr int kUnauthenticated = 16; // grpc::StatusCode::UNAUTHENTICATED

QByteArray chunk(int i)
{
    return QByteArray(1280, char('a' + i % 26));
}

// An audio request as the wire has it: field 2, length-delimited.
QByteArray audioRequest(const QByteArray &audio)
{
    QByteArray bytes("\x12");
    quint32 length = quint32(audio.size());
    do {
        char byte = char(length & 0x7f);
        length >>= 7;
        if (length)
            byte = char(byte | 0x80);
        bytes.append(byte);
    } while (length);
    return bytes + audio;
}

QByteArray decodeRaw(const QByteArray &bytes)
{
    QProcess protoc;
    protoc.start(QStringLiteral("protoc"), {QStringLiteral("--decode_raw")});
    protoc.waitForStarted();
    protoc.write(bytes);
    protoc.closeWriteChannel();
    protoc.waitForFinished();
    return protoc.readAllStandardOutput();
}

struct Result
{
    QString text;
    QString finishText;
    bool isCorrectFinish = false;
    bool operator==(const Result &o) const
    {
        return text == o.text && finishText == o.finishText && isCorrectFinish == o.isCorrectFinish;
    }
};

} // namespace

Q_DECLARE_METATYPE(Result)

namespace {

Result resultOf(const AsrResult &r)
{
    return Result{r.text, r.finishText, r.isCorrectFinish};
}

class Collect : public IAsrCallback
{
public:
    explicit Collect(QList<Result> *into, QMutex *mutex) : m_into(into), m_mutex(mutex) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override
    {
        QMutexLocker lock(m_mutex);
        m_into->append(resultOf(result));
    }

private:
    QList<Result> *m_into;
    QMutex *m_mutex;
};

} // namespace

namespace QTest {
template <> char *toString(const Result &r)
{
    return qstrdup(
        QStringLiteral("(%1|%2|%3)").arg(r.text, r.finishText).arg(r.isCorrectFinish).toUtf8().constData());
}
} // namespace QTest

// A service, its service-account key and an engine for it, with the engine's reports collected.
struct Harness
{
    explicit Harness(const QByteArray &keyJson, const QString &language = QStringLiteral("en-US"),
                     bool punctuation = true, bool trusted = true)
    {
        QVERIFY(server.start(trusted));
        setting.asr_languageAndAccent = language;
        setting.asr_enablePtt = punctuation;
        context.setting = &setting;
        makeEngine(keyJson);
    }
    ~Harness()
    {
        engine.reset();
        context.setting = nullptr;
    }
    void makeEngine(const QByteArray &keyJson)
    {
        QSettings file(AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini"),
                       QSettings::IniFormat);
        file.setValue(QStringLiteral("Engines/GoogleSpeechEndpoint"), server.target());
        file.sync();
        engine = std::make_unique<GoogleEngine>(QStringLiteral("unused"), QString::fromUtf8(keyJson));
        engine->setContext(&context);
        // Held, the worker stays connecting.
        engine->setBeforeCall([this] { QMutexLocker lock(&connecting); });
        engine->setCallback(new Collect(&callbackResults, &mutex));
        QObject::connect(engine.get(), &IAsrEngine::handleResult, &receiver,
                         [this](const AsrResult &r) { signalResults << resultOf(r); });
        QObject::connect(
            engine.get(), &IAsrEngine::error, &receiver,
            [this](const QString &from, const QString &msg) { errors << from + QStringLiteral("|") + msg; });
    }
    QList<Result> results()
    {
        QMutexLocker lock(&mutex);
        return callbackResults;
    }
    QString state()
    {
        IAsrEngine::AsrEngineState s = IAsrEngine::Unknown;
        bool connected = false;
        QString message;
        engine->getEngineState(s, connected, message);
        return QStringLiteral("%1|%2|%3").arg(int(s)).arg(connected).arg(message);
    }

    FakeSpeechServer server;
    BaseSetting setting;
    DeviceContext context;
    std::unique_ptr<GoogleEngine> engine;
    QObject receiver;
    QMutex connecting;
    QMutex mutex;
    QList<Result> callbackResults;
    QList<Result> signalResults;
    QStringList errors;
};

class TestAsrGoogle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstRequestAndCredentials_data();
    void firstRequestAndCredentials();
    void results_data();
    void results();
    void resultsThroughTheService();
    void stopOnAnIdleCall();
    void backlogInBatches();
    void stopWhileConnecting();
    void runEndsWithItsCall_data();
    void runEndsWithItsCall();
    void waitingAudioIsCopied();
    void deviceGoesWhileConnecting();
    void connectFails_data();
    void connectFails();
    void failureTextStaysOutOfTheLog();
    void throughTheProxy();
    void newCallReplacesTheOld();
    void destroyedMidStream();
    void pendingAudioCapped();
    void untrustedCertificate();
    void throughTheWorkFlow();

private:
    QTemporaryDir m_keyDir;
    QByteArray m_keyJson;
    QString m_publicKey;
    QString m_clientEmail;
};

void TestAsrGoogle::initTestCase()
{
    IAsrEngine::registerMetaTypes();
    QVERIFY(FakeSpeechServer::makeServiceAccount(m_keyDir.path(), &m_keyJson, &m_publicKey, &m_clientEmail));
}

void TestAsrGoogle::init()
{
    QDir(AppHelper::GetAppDataPath()).removeRecursively();
    QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config")));
    Configurations::get()->load();
    qunsetenv("GRPC_PROXY");
}

void TestAsrGoogle::firstRequestAndCredentials_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("punctuation");
    QTest::addColumn<QByteArray>("decoded");
    // (Language codes whose bytes do not read as a nested message, so protoc prints them as text.)
    QTest::newRow("de-DE, punctuation") << QStringLiteral("de-DE") << true
                                        << QByteArray("1 {\n  1 {\n    1: 1\n    2: 16000\n    3: \"de-DE\"\n"
                                                      "    7: 1\n    11: 1\n  }\n  3: 1\n}\n");
    // A switch that is off is absent on the wire.
    QTest::newRow("ja-JP from a language and accent, no punctuation")
        << QStringLiteral("ja-JP,mandarin") << false
        << QByteArray("1 {\n  1 {\n    1: 1\n    2: 16000\n    3: \"ja-JP\"\n    7: 1\n  }\n  3: 1\n}\n");
}

void TestAsrGoogle::firstRequestAndCredentials()
{
    QFETCH(QString, language);
    QFETCH(bool, punctuation);
    QFETCH(QByteArray, decoded);
    LogCapture log;
    Harness h(m_keyJson, language, punctuation);
    QCOMPARE(h.engine->endpoint(), h.server.target());
    h.engine->init();
    QTRY_COMPARE_WITH_TIMEOUT(h.engine->connectionState(), GoogleEngine::kConnected, 15000);
    QCOMPARE(h.state(), QStringLiteral("1|1|Connected to Google ASR Service"));
    h.engine->writeAudio(chunk(1));
    h.engine->writeAudio(chunk(2));
    h.engine->stop();
    QTRY_VERIFY_WITH_TIMEOUT(h.server.calls().value(0).halfClosed, 15000);

    const FakeSpeechCall call = h.server.calls().at(0);
    QCOMPARE(call.method, QString::fromLatin1(FakeSpeechServer::kRecognizeMethod));
    QCOMPARE(call.requests.size(), 3);
    QCOMPARE(decodeRaw(call.requests.at(0)), decoded);
    QCOMPARE(call.requests.at(1), audioRequest(chunk(1)));
    QCOMPARE(call.requests.at(2), audioRequest(chunk(2)));

    const QByteArray authorization = call.header("authorization");
    QVERIFY(authorization.startsWith("Bearer "));
    const QByteArray jwt = authorization.mid(7);
    QVERIFY(FakeSpeechServer::verifyJwt(jwt, m_publicKey));
    const QJsonObject claims = QJsonDocument::fromJson(FakeSpeechServer::jwtPayload(jwt)).object();
    QCOMPARE(claims.value(QLatin1String("iss")).toString(), m_clientEmail);
    // A JWT signed by another key does not pass.
    QTemporaryDir other;
    QByteArray otherJson;
    QString otherPublic;
    QString otherEmail;
    QVERIFY(FakeSpeechServer::makeServiceAccount(other.path(), &otherJson, &otherPublic, &otherEmail));
    QVERIFY(!FakeSpeechServer::verifyJwt(jwt, otherPublic));

    const QString all = log.lines().join(QLatin1Char('\n'));
    const QString privateKey =
        QJsonDocument::fromJson(m_keyJson).object().value(QLatin1String("private_key")).toString();
    QVERIFY(!privateKey.isEmpty());
    for (const QString &line : privateKey.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(!all.contains(line), qPrintable(line));
    QVERIFY(!all.contains(QString::fromLatin1(jwt)));
    QVERIFY(!log.linesWith(QStringLiteral("连接谷歌语音识别服务成功")).isEmpty());
}

void TestAsrGoogle::results_data()
{
    // Each step is a service response (serialised) or, starting with "{", a result JSON text.
    QTest::addColumn<QList<QByteArray>>("steps");
    QTest::addColumn<QList<Result>>("expected");
    auto response = [](const QList<FakeSpeechResult> &r) { return FakeSpeechServer::response(r); };
    const FakeSpeechResult finalAB{{QStringLiteral("a"), QStringLiteral("b")}, true, 0};
    QTest::newRow("final alternatives a, b")
        << QList<QByteArray>{response({finalAB})}
        << QList<Result>{{QStringLiteral("b"), QStringLiteral("b"), true}};
    QTest::newRow("stability 0.5 ignored, 0.51 taken")
        << QList<QByteArray>{response({{{QStringLiteral("x")}, false, 0.5f}}),
                             response({{{QStringLiteral("y")}, false, 0.51f}})}
        << QList<Result>{{QStringLiteral("y"), QString(), false}};
    QTest::newRow("interim 0.8 then final in one response")
        << QList<QByteArray>{response(
               {{{QStringLiteral("draft")}, false, 0.8f}, {{QStringLiteral("done")}, true, 0}})}
        << QList<Result>{{QStringLiteral("done"), QStringLiteral("done"), true}};
    QTest::newRow("final then interim 0.2 in one response")
        << QList<QByteArray>{response(
               {{{QStringLiteral("done")}, true, 0}, {{QStringLiteral("more")}, false, 0.2f}})}
        << QList<Result>{{QStringLiteral("done"), QStringLiteral("done"), true}};
    QTest::newRow("blank after each mark")
        << QList<QByteArray>{response({{{QStringLiteral("hello,world.ok")}, true, 0}})}
        << QList<Result>{{QStringLiteral("hello, world. ok"), QStringLiteral("hello, world. ok"), true}};
    QTest::newRow("closing question mark")
        << QList<QByteArray>{response({{{QStringLiteral("why?")}, false, 0.9f}})}
        << QList<Result>{{QStringLiteral("why? "), QString(), false}};
    QTest::newRow("code text 200, number 200, text 201")
        << QList<QByteArray>{R"({"code":"200","data":{"type":0,"recognizeText":"one"}})",
                             R"({"code":200,"data":{"type":0,"recognizeText":"two"}})",
                             R"({"code":"201","data":{"type":0,"recognizeText":"three"}})", "[1,2]"}
        << QList<Result>{{QStringLiteral("one"), QString(), false},
                         {QStringLiteral("two"), QString(), false}};
    QTest::newRow("type 0 abc then type 2 empty")
        << QList<QByteArray>{R"({"code":"200","data":{"type":0,"recognizeText":"abc"}})",
                             R"({"code":"200","data":{"type":2,"recognizeText":""}})"}
        << QList<Result>{{QStringLiteral("abc"), QString(), false},
                         {QStringLiteral("abc"), QStringLiteral("abc"), true}};
    QTest::newRow("type 2 after a final keeps its own text")
        << QList<QByteArray>{response({{{QStringLiteral("x")}, true, 0}}),
                             R"({"code":"200","data":{"type":2,"recognizeText":"end"}})"}
        << QList<Result>{{QStringLiteral("x"), QStringLiteral("x"), true},
                         {QStringLiteral("end"), QString(), true}};
    QTest::newRow("not a response") << QList<QByteArray>{QByteArray("\xff\xff\xff", 3)} << QList<Result>{};
}

void TestAsrGoogle::results()
{
    QFETCH(QList<QByteArray>, steps);
    QFETCH(QList<Result>, expected);
    LogCapture log;
    GoogleEngine engine{QString(), QString()};
    QList<Result> got;
    QMutex mutex;
    engine.setCallback(new Collect(&got, &mutex));
    for (const QByteArray &step : steps) {
        const QString json = step.startsWith('{') || step.startsWith('[') ? QString::fromUtf8(step)
                                                                          : GoogleEngine::resultJsonOf(step);
        if (!json.isEmpty())
            engine.OnTextMessageReceived(json);
    }
    QCOMPARE(got, expected);
    // Transcripts are not logged.
    for (const Result &r : expected) {
        if (r.text.size() > 1)
            QVERIFY(log.linesWith(r.text).isEmpty());
    }
}

void TestAsrGoogle::resultsThroughTheService()
{
    LogCapture log;
    Harness h(m_keyJson);
    h.server.enqueue({FakeSpeechReply::response(
                         FakeSpeechServer::response({{{QStringLiteral("hello,world")}, false, 0.8f}}))},
                     [](const FakeSpeechRequest &r) { return r.bytes.startsWith('\x12'); });
    h.server.enqueue({FakeSpeechReply::response(
                         FakeSpeechServer::response({{{QStringLiteral("hello,world.ok")}, true, 0}}))},
                     [](const FakeSpeechRequest &r) { return r.halfClose; });
    h.engine->init();
    QTRY_COMPARE_WITH_TIMEOUT(h.engine->connectionState(), GoogleEngine::kConnected, 15000);
    h.engine->start();
    QTRY_COMPARE_WITH_TIMEOUT(h.server.callCount(), 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(h.server.requests(1).size(), 1, 15000);
    h.engine->writeAudio(chunk(1));
    h.engine->stop();
    const QList<Result> expected{
        {QStringLiteral("hello, world"), QString(), false},
        {QStringLiteral("hello, world. ok"), QStringLiteral("hello, world. ok"), true}};
    // The final result comes after the half-close.
    QTRY_COMPARE_WITH_TIMEOUT(h.results(), expected, 15000);
    QTRY_COMPARE(h.signalResults, expected);
    QVERIFY(h.errors.isEmpty());
    QVERIFY(log.linesWith(QStringLiteral("hello")).isEmpty());
    // The service ended the call normally: the state stays connected.
    QCOMPARE(h.engine->connectionState(), GoogleEngine::kConnected);
}

// A stop once the written audio has gone out: the half-close follows it on the same call, once,
// and the final result still comes.
void TestAsrGoogle::stopOnAnIdleCall()
{
    Harness h(m_keyJson);
    h.server.enqueue(
        {FakeSpeechReply::response(FakeSpeechServer::response({{{QStringLiteral("done")}, true, 0}}))},
        [](const FakeSpeechRequest &r) { return r.halfClose; });
    h.engine->init();
    QTRY_COMPARE_WITH_TIMEOUT(h.engine->connectionState(), GoogleEngine::kConnected, 15000);
    for (int i = 0; i < 3; ++i)
        h.engine->writeAudio(chunk(i));
    QTRY_COMPARE_WITH_TIMEOUT(h.server.requests(0).size(), 4, 15000);
    h.engine->stop();
    h.engine->stop();
    const QList<Result> expected{{QStringLiteral("done"), QStringLiteral("done"), true}};
    QTRY_COMPARE_WITH_TIMEOUT(h.results(), expected, 15000);
    const FakeSpeechCall call = h.server.calls().at(0);
    QVERIFY(call.halfClosed);
    QCOMPARE(call.requests.size(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(call.requests.at(i + 1), audioRequest(chunk(i)));
    QVERIFY(h.errors.isEmpty());
    // Audio after the half-close is refused, not sent on the ended call.
    h.engine->writeAudio(chunk(9));
    QTRY_COMPARE(h.engine->lastError(), QStringLiteral("音频数据写入流失败"));
    QCOMPARE(h.server.requests(0).size(), 4);
}

void TestAsrGoogle::backlogInBatches()
{
    Harness h(m_keyJson);
    QList<int> pauses;
    QMutex pauseMutex;
    h.engine->setPause([&](int ms) {
        QMutexLocker lock(&pauseMutex);
        pauses << ms;
    });
    {
        QMutexLocker connecting(&h.connecting);
        h.engine->init();
        QTRY_COMPARE(h.engine->connectionState(), GoogleEngine::kConnecting);
        for (int i = 0; i < 10; ++i)
            h.engine->writeAudio(chunk(i));
        QCOMPARE(h.engine->pendingCount(), 10);
    }
    QTRY_COMPARE_WITH_TIMEOUT(h.engine->connectionState(), GoogleEngine::kConnected, 15000);
    QCOMPARE(h.engine->pendingCount(), 10);
    h.engine->writeAudio(chunk(10));
    QTRY_COMPARE_WITH_TIMEOUT(h.server.requests(0).size(), 5, 15000);
    auto joined = [](int from, int to) {
        QByteArray bytes;
        for (int i = from; i < to; ++i)
            bytes += chunk(i);
        return bytes;
    };
    const QList<QByteArray> requests = h.server.requests(0);
    QCOMPARE(requests.at(1), audioRequest(joined(0, 4)));
    QCOMPARE(requests.at(2), audioRequest(joined(4, 8)));
    QCOMPARE(requests.at(3), audioRequest(joined(8, 10)));
    QCOMPARE(requests.at(4), audioRequest(chunk(10)));
    QMutexLocker lock(&pauseMutex);
    QCOMPARE(pauses, (QList<int>{40, 40, 40}));
}

void TestAsrGoogle::stopWhileConnecting()
{
    Harness h(m_keyJson);
    h.engine->setPause([](int) {});
    h.server.enqueue(
        {FakeSpeechReply::response(FakeSpeechServer::response({{{QStringLiteral("kept")}, true, 0}}))},
        [](const FakeSpeechRequest &r) { return r.halfClose; });
    {
        QMutexLocker connecting(&h.connecting);
        h.engine->start();
        QTRY_COMPARE(h.engine->connectionState(), GoogleEngine::kConnecting);
        for (int i = 0; i < 3; ++i)
            h.engine->writeAudio(chunk(i));
        h.engine->stop();
    }
    // The audio goes out once the call is up, then the half-close; the result still comes.
    QTRY_COMPARE_WITH_TIMEOUT(h.results(),
                              (QList<Result>{{QStringLiteral("kept"), QStringLiteral("kept"), true}}), 15000);
    const FakeSpeechCall call = h.server.calls().at(0);
    QVERIFY(call.halfClosed);
    QCOMPARE(call.requests.size(), 2);
    QCOMPARE(call.requests.at(1), audioRequest(chunk(0) + chunk(1) + chunk(2)));
    QCOMPARE(h.engine->pendingCount(), 0);
}

void TestAsrGoogle::runEndsWithItsCall_data()
{
    QTest::addColumn<QString>("connection"); // "up", "failing" or "none"
    QTest::newRow("final result after the half-close") << QStringLiteral("up");
    QTest::newRow("stopped while the connection fails") << QStringLiteral("failing");
    QTest::newRow("stopped without a connection") << QStringLiteral("none");
}

// A stop gives the engine run work; it ends, once, when the run's call has ended (after its last
// result) or its connection failed, at once when there is no connection at all.
void TestAsrGoogle::runEndsWithItsCall()
{
    QFETCH(QString, connection);
    Harness h(m_keyJson);
    QAtomicInt ends;
    QAtomicInt resultsAtEnd(-1);
    QObject::connect(
        h.engine.get(), &IAsrEngine::runEnded, &h.receiver,
        [&] {
            resultsAtEnd.storeRelease(h.results().size());
            ends.fetchAndAddOrdered(1);
        },
        Qt::DirectConnection);
    if (connection == QStringLiteral("none")) {
        h.engine->stop();
        QCOMPARE(ends.loadAcquire(), 1);
        QVERIFY(!h.engine->hasRunWork());
        return;
    }
    if (connection == QStringLiteral("failing"))
        h.server.setFailure(kUnauthenticated, QStringLiteral("bad key"));
    h.server.enqueue(
        {FakeSpeechReply::response(FakeSpeechServer::response({{{QStringLiteral("done")}, true, 0}}))},
        [](const FakeSpeechRequest &r) { return r.halfClose; });
    h.engine->init();
    if (connection == QStringLiteral("up")) {
        QTRY_COMPARE_WITH_TIMEOUT(h.engine->connectionState(), GoogleEngine::kConnected, 15000);
        h.engine->writeAudio(chunk(1));
        QTRY_COMPARE_WITH_TIMEOUT(h.server.requests(0).size(), 2, 15000);
    }
    h.engine->stop();
    QTRY_COMPARE_WITH_TIMEOUT(ends.loadAcquire(), 1, 15000);
    QVERIFY(!h.engine->hasRunWork());
    if (connection == QStringLiteral("up")) {
        QCOMPARE(resultsAtEnd.loadAcquire(), 1);
        QVERIFY(h.server.calls().at(0).halfClosed);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(h.errors.size(), 1, 15000);
    }
    QCOMPARE(ends.loadAcquire(), 1);
}

void TestAsrGoogle::waitingAudioIsCopied()
{
    Harness h(m_keyJson);
    h.engine->setPause([](int) {});
    {
        QMutexLocker connecting(&h.connecting);
        h.engine->start();
        QTRY_COMPARE(h.engine->connectionState(), GoogleEngine::kConnecting);
        // A device source hands over views of one buffer that it refills for every block.
        QByteArray reused(1280, '\0');
        for (int i = 0; i < 3; ++i) {
            reused.fill(char('a' + i));
            h.engine->writeAudio(QByteArray::fromRawData(reused.constData(), reused.size()));
        }
        // The microphone hands over a view of a block that is freed after the call.
        auto *block = new char[1280];
        std::fill(block, block + 1280, 'd');
        h.engine->writeAudio(QByteArray::fromRawData(block, 1280));
        delete[] block;
        reused.fill('z');
        h.engine->stop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(h.server.calls().value(0).halfClosed, 15000);
    const FakeSpeechCall call = h.server.calls().at(0);
    QCOMPARE(call.requests.size(), 2);
    QCOMPARE(call.requests.at(1), audioRequest(chunk(0) + chunk(1) + chunk(2) + chunk(3)));
}

// The call is made with the settings of its start, read on the owning thread: the device and its
// settings may go while the worker connects.
void TestAsrGoogle::deviceGoesWhileConnecting()
{
    Harness h(m_keyJson);
    auto *setting = new BaseSetting;
    setting->asr_languageAndAccent = QStringLiteral("de-DE");
    setting->asr_enablePtt = false;
    h.context.setting = setting;
    const QByteArray expected = GoogleEngine::configRequest(setting->asrLanguage(), false);
    {
        QMutexLocker connecting(&h.connecting);
        h.engine->start();
        QTRY_COMPARE(h.engine->connectionState(), GoogleEngine::kConnecting);
        h.context.setting = nullptr;
        delete setting;
    }
    QTRY_COMPARE_WITH_TIMEOUT(h.engine->connectionState(), GoogleEngine::kConnected, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(h.server.requests(0).size(), 1, 15000);
    QCOMPARE(h.server.requests(0).at(0), expected);
    QVERIFY(expected != GoogleEngine::configRequest(BaseSetting().asrLanguage(), true));
}

void TestAsrGoogle::connectFails_data()
{
    QTest::addColumn<bool>("stall");
    QTest::addColumn<QByteArray>("key"); // empty: the test's service-account key
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("calls");
    QTest::newRow("UNAUTHENTICATED") << false << QByteArray() << QStringLiteral("bad key") << 1;
    QTest::newRow("stalled server") << true << QByteArray()
                                    << QStringLiteral("no connection to the service within 300 ms") << 0;
    QTest::newRow("unusable key") << false << QByteArray("{\"type\":\"service_account\"}")
                                  << QStringLiteral("the service-account key cannot be used") << 0;
}

void TestAsrGoogle::connectFails()
{
    QFETCH(bool, stall);
    QFETCH(QByteArray, key);
    QFETCH(QString, message);
    QFETCH(int, calls);
    QStringList events;
    QMutex eventMutex;
    LogStat::instance()->setSink([&](const QString &text, QsLogging::Level) {
        QMutexLocker lock(&eventMutex);
        events << text;
    });
    // The sink refers to this frame: remove it however the case ends.
    const auto removeSink = qScopeGuard([] { LogStat::instance()->setSink(nullptr); });
    Harness h(m_keyJson);
    if (key.isEmpty())
        h.server.setFailure(kUnauthenticated, QStringLiteral("bad key"));
    h.server.setStalled(stall);
    h.engine.reset();
    h.makeEngine(key.isEmpty() ? m_keyJson : key);
    QCOMPARE(h.engine->connectTimeout(), Configurations::get()->snapshot().asrConnectTimeoutMs);
    // Only the stalled server meets the connect limit; the others' answers must come first,
    // however slowly a busy machine runs the handshake.
    h.engine->setConnectTimeout(stall ? 300 : 600000);

    h.engine->init();
    h.engine->writeAudio(chunk(1));
    QTRY_COMPARE_WITH_TIMEOUT(h.errors.size(), 1, 15000);
    QCOMPARE(h.errors.first(),
             QStringLiteral("Google Service|Failed to connect to Google Speech Recognition Service ...") +
                 message);
    QCOMPARE(h.state(),
             QStringLiteral("2|0|Not Connected to Google ASR Service [Google ASR Error: Google Cloud错误: ") +
                 message + QStringLiteral("]"));
    {
        QMutexLocker lock(&eventMutex);
        QCOMPARE(events, QStringList{QStringLiteral("Recognize stream finished with an error: ") + message +
                                     QLatin1Char(' ')});
    }
    LogStat::instance()->setSink(nullptr);
    // The audio waits for the next connection.
    h.engine->writeAudio(chunk(2));
    QCOMPARE(h.engine->pendingCount(), 2);
    QCOMPARE(h.server.callCount(), calls);
}

// The service's error text carries secrets: the caller gets it, no log line holds them.
void TestAsrGoogle::failureTextStaysOutOfTheLog()
{
    LogCapture log;
    Harness h(m_keyJson);
    h.server.setFailure(kUnauthenticated, LogMarkers::secretsText());
    h.engine->init();
    h.engine->writeAudio(chunk(1));
    QTRY_COMPARE_WITH_TIMEOUT(h.errors.size(), 1, 15000);
    QVERIFY(h.errors.first().endsWith(LogMarkers::secretsText()));
    QVERIFY(h.state().contains(LogMarkers::secretsText()));
    QVERIFY(!log.linesWith(QStringLiteral("Recognize stream finished with an error")).isEmpty());
    const QStringList leaked = LogMarkers::leaks(log);
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
}

void TestAsrGoogle::throughTheProxy()
{
    if (!TinyProxy::available())
        QSKIP("tinyproxy is not installed");
    TinyProxy proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    qputenv("GRPC_PROXY", QStringLiteral("http://%1").arg(proxy.hostPort()).toLatin1());
    Harness h(m_keyJson);
    h.engine->init();
    QTRY_COMPARE_WITH_TIMEOUT(h.server.requests(0).size(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(proxy.output().contains(QStringLiteral("CONNECT %1").arg(h.server.target())),
                             15000);
    qunsetenv("GRPC_PROXY");
}

void TestAsrGoogle::newCallReplacesTheOld()
{
    Harness h(m_keyJson);
    h.engine->init();
    h.engine->start();
    h.engine->start();
    QTRY_COMPARE_WITH_TIMEOUT(h.server.callCount(), 3, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(h.engine->connectionState(), GoogleEngine::kConnected, 15000);
    // The service may take up calls in another order than they were made: the one call left
    // open is the newest, and the audio goes there.
    const auto cancelledCount = [&h] {
        int count = 0;
        for (const FakeSpeechCall &call : h.server.calls())
            count += call.cancelled ? 1 : 0;
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(cancelledCount(), 2, 15000);
    int live = -1;
    for (int i = 0; i < 3; ++i) {
        if (!h.server.calls().at(i).cancelled)
            live = i;
    }
    QVERIFY(live >= 0);
    h.engine->writeAudio(chunk(1));
    QTRY_COMPARE_WITH_TIMEOUT(h.server.requests(live).size(), 2, 15000);
    // A replaced call may be cancelled before its configuration reached the service; it never
    // carries audio.
    for (int i = 0; i < 3; ++i) {
        if (i != live)
            QVERIFY(h.server.requests(i).size() <= 1);
    }
}

void TestAsrGoogle::destroyedMidStream()
{
    Harness h(m_keyJson);
    h.server.enqueue(
        {FakeSpeechReply::response(FakeSpeechServer::response({{{QStringLiteral("late")}, true, 0}}))},
        [](const FakeSpeechRequest &r) { return r.bytes.startsWith('\x12'); });
    h.engine->init();
    QTRY_COMPARE_WITH_TIMEOUT(h.engine->connectionState(), GoogleEngine::kConnected, 15000);
    // Connected means written, not yet taken up by the service.
    QTRY_VERIFY_WITH_TIMEOUT(!h.server.requests(0).isEmpty(), 15000);
    for (int i = 0; i < 20; ++i)
        h.engine->writeAudio(chunk(i));
    h.engine.reset();
    QTRY_VERIFY_WITH_TIMEOUT(h.server.calls().at(0).cancelled, 15000);
    // Nothing reaches the receivers of a destroyed engine.
    QCoreApplication::processEvents();
    QVERIFY(h.signalResults.size() <= 1);
}

void TestAsrGoogle::pendingAudioCapped()
{
    QSettings ini(Configurations::get()->filePath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("/Debug/AsrPendingLimit"), 5);
    ini.sync();
    Configurations::get()->load();
    LogCapture log;
    GoogleEngine engine{QString(), QString()};
    for (int i = 0; i < 8; ++i)
        engine.writeAudio(chunk(i));
    QCOMPARE(engine.pendingCount(), 5);
    QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("later ones are dropped")).size(), 1);
}

void TestAsrGoogle::untrustedCertificate()
{
    Harness h(m_keyJson, QStringLiteral("en-US"), true, false);
    h.engine->setConnectTimeout(500);
    h.engine->init();
    QTRY_COMPARE_WITH_TIMEOUT(h.errors.size(), 1, 15000);
    QVERIFY(h.errors.first().startsWith(QStringLiteral("Google Service|Failed to connect")));
    QCOMPARE(h.server.callCount(), 0);
    QCOMPARE(h.engine->connectionState(), GoogleEngine::kNotConnected);
}

namespace {
class Sink : public IWorkHandle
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

void TestAsrGoogle::throughTheWorkFlow()
{
    // Recogniser node (the real stage and result adapter) -> engine -> service -> output node.
    Harness h(m_keyJson);
    h.server.enqueue(
        {FakeSpeechReply::response(FakeSpeechServer::response({{{QStringLiteral("par")}, false, 0.9f}}))},
        [](const FakeSpeechRequest &r) { return r.bytes.startsWith('\x12'); });
    h.server.enqueue(
        {FakeSpeechReply::response(FakeSpeechServer::response({{{QStringLiteral("partial")}, true, 0}}))},
        [](const FakeSpeechRequest &r) { return r.halfClose; });
    QSharedPointer<IAsrEngine> engine(h.engine.release());
    engine->init();
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<GoogleEngine *>(engine.data())->connectionState(),
                              GoogleEngine::kConnected, 15000);
    auto sink = QSharedPointer<Sink>::create();
    auto output = QSharedPointer<WorkNode>::create(QStringLiteral("Node Typing"), sink);
    auto asrNode = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"),
                                                        QSharedPointer<AsrHandler>::create(engine));
    asrNode->addNext(output);
    engine->setCallback(new AsrCallbackAdapter(asrNode, &h.context));
    engine.reset();
    asrNode->start();
    QTRY_COMPARE_WITH_TIMEOUT(h.server.callCount(), 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(h.server.requests(1).size(), 1, 15000);
    for (int i = 0; i < 3; ++i) {
        QByteArray pcm = chunk(i);
        auto record = QSharedPointer<WorkData>::create(nullptr);
        record->nodeType = NodeType_Device;
        record->payload = &pcm;
        asrNode->push(record);
    }
    asrNode->stop();
    QTRY_COMPARE_WITH_TIMEOUT(sink->snapshot(),
                              QStringList({QStringLiteral("par"), QStringLiteral("final:partial")}), 15000);
    QCOMPARE(h.server.requests(1).mid(1),
             (QList<QByteArray>{audioRequest(chunk(0)), audioRequest(chunk(1)), audioRequest(chunk(2))}));
    asrNode.reset(); // the node owns the stage, which owns the engine
}

KELVARIN_TEST_MAIN(TestAsrGoogle)
#include "tst_app_asr_google.moc"
