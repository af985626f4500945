// The Microsoft recogniser and the Orvane speech plug-in (loaded from the program's plug-in
// folder) against the local fake speech service.

#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "MicrosoftAsrHelperInteface.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/MicrosoftEngine.h"
#include "qui/Toast.h"
#include "systems/WindowsVersion.h"
#include "util/AppHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <memory>

using namespace KelvarinTest;

namespace {

const QString speechKey = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
const QString language = QStringLiteral("zh-CN");
const QString partialText = QStringLiteral("今天天气");
const QString finalText = QStringLiteral("今天天气很好。");
// RIFF, length 0, WAVE, fmt chunk of 16: PCM, mono, 16000 Hz, 32000 bytes/s, align 2, 16 bits;
// data, length 0.
const QByteArray wavHeader = QByteArray::fromHex("52494646000000005741564566"
                                                 "6d74201000000001000100"
                                                 "803e0000007d0000020010006461746100000000");

QString resultJson(const QString &text, int type)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("recognizeText"), text}, {QStringLiteral("type"), type}})
            .toJson(QJsonDocument::Compact));
}

QByteArray chunk(int n)
{
    QByteArray bytes(640, char(0x5a));
    bytes[0] = char(n);
    bytes[1] = char(0xff);
    return bytes;
}

// Records every result with the channel it came through, in arrival order.
struct Results
{
    QList<AsrResult> list;
    QStringList order;
};

class Recorder : public IAsrCallback
{
public:
    explicit Recorder(Results *into) : m_into(into) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override
    {
        m_into->list.append(result);
        m_into->order << QStringLiteral("callback");
    }

private:
    Results *m_into;
};

struct Device
{
    DeviceContext context;
    BaseSetting setting;
    Device()
    {
        setting.asr_languageAndAccent = language + QStringLiteral(",mandarin");
        context.setting = &setting;
    }
};

// A Microsoft engine entry whose region is the fake's endpoint, made through the factory.
std::unique_ptr<MicrosoftEngine> makeEngine(const QString &endpoint, Results *results, Device *device,
                                            const QString &key = speechKey)
{
    EngineConfig entry(QStringLiteral("ms"), QString(), QString(), key, endpoint, QStringLiteral("desc"),
                       Engines::MICROSOFT_ASR, Engines::ASR);
    Languages::LanguageParam param;
    LanguageSetting setting;
    setting.engine = &entry;
    setting.param = &param;
    std::unique_ptr<MicrosoftEngine> engine(
        qobject_cast<MicrosoftEngine *>(AsrEngineHelper::createAsrEngine(&setting)));
    if (!engine)
        return engine;
    if (device)
        engine->setContext(&device->context);
    if (results) {
        engine->setCallback(new Recorder(results));
        QObject::connect(engine.get(), &IAsrEngine::handleResult,
                         [results](const AsrResult &) { results->order << QStringLiteral("signal"); });
    }
    return engine;
}

QList<AsrScripts::SpeechAudio> audioMessages(const FakeWsServer &server, int connection)
{
    QList<AsrScripts::SpeechAudio> list;
    for (const FakeWsFrame &f : server.framesOf(connection)) {
        if (f.binary)
            list << AsrScripts::speechAudio(f);
    }
    return list;
}

} // namespace

class TestAsrMicrosoft : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { IAsrEngine::registerMetaTypes(); }
    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
        WindowsVersion::overrideBelowWindows10(-1);
    }
    void cleanup() { WindowsVersion::overrideBelowWindows10(-1); }

    void parsing_data();
    void parsing();
    void callbackBeforeSignal();
    void engineState_data();
    void engineState();
    void inertBelowWindows10();
    void throughTheFakeService();
    void audioFromAnotherThread();
    void stopBeforeConnected();
    void untrustedCertificate();
    void refusedKey();
    void onlyTheLastInitReceives();
};

void TestAsrMicrosoft::parsing_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("finishText");
    QTest::addColumn<bool>("isCorrectFinish");
    QTest::newRow("type 0") << resultJson(QStringLiteral("X"), 0) << "X"
                            << "" << false;
    QTest::newRow("type 1") << resultJson(QStringLiteral("X"), 1) << "X"
                            << "X" << true;
    QTest::newRow("type 2") << resultJson(QStringLiteral("X"), 2) << ""
                            << "" << false;
    QTest::newRow("type -1") << resultJson(QStringLiteral("X"), -1) << ""
                             << "" << false;
    QTest::newRow("no type") << R"({"recognizeText":"X"})"
                             << "X"
                             << "" << false;
    QTest::newRow("type as text") << R"({"recognizeText":"X","type":"1"})"
                                  << "X"
                                  << "" << false;
    QTest::newRow("not JSON") << "Path: speech.phrase"
                              << ""
                              << "" << false;
    QTest::newRow("array") << R"([{"recognizeText":"X","type":1}])"
                           << ""
                           << "" << false;
    QTest::newRow("empty") << ""
                           << ""
                           << "" << false;
}

void TestAsrMicrosoft::parsing()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(QString, finishText);
    QFETCH(bool, isCorrectFinish);
    const AsrResult r = MicrosoftEngine::parseResult(message);
    QCOMPARE(r.text, text);
    QCOMPARE(r.finishText, finishText);
    QCOMPARE(r.isCorrectFinish, isCorrectFinish);
    QCOMPARE(r.isFinish, -1);
    QVERIFY(r.content.isEmpty());
}

void TestAsrMicrosoft::callbackBeforeSignal()
{
    WindowsVersion::overrideBelowWindows10(1);
    Results results;
    auto engine = makeEngine(QString(), &results, nullptr);
    QVERIFY(engine);
    engine->start();
    engine->OnTextMessageReceived(resultJson(QStringLiteral("A"), 0));
    engine->OnTextMessageReceived(resultJson(QStringLiteral("B。"), 1));
    engine->OnTextMessageReceived(resultJson(QStringLiteral("C。"), 1));
    QCOMPARE(results.order, QStringList({"callback", "signal", "callback", "signal", "callback", "signal"}));
    QCOMPARE(results.list.size(), 3);
    // The session's final sentences, emptied by start.
    QCOMPARE(engine->getContent(), QStringLiteral("B。C。"));
    engine->start();
    QCOMPARE(engine->getContent(), QString());
}

void TestAsrMicrosoft::engineState_data()
{
    QTest::addColumn<int>("below"); // while the engine is made
    QTest::addColumn<int>("belowAfter");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("isConnected");
    QTest::addColumn<QString>("message");
    const int error = IAsrEngine::Error;
    QTest::newRow("below Windows 10")
        << 1 << 1 << "k"
        << "s" << error << false << "微软识别模块不支持Win7，需要Windows 10或更高版本";
    QTest::newRow("no plug-in instance") << 1 << 0 << "k"
                                         << "s" << error << false << "微软ASR助手实例创建失败";
    QTest::newRow("ready") << -1 << -1 << "k"
                           << "s" << int(IAsrEngine::Connected) << true << "MicrosoftAsr Service Ready";
    QTest::newRow("no secret") << -1 << -1 << "k"
                               << "" << error << false << "微软语音识别密钥未配置";
    QTest::newRow("no key") << -1 << -1 << ""
                            << "s" << error << false << "微软语音识别密钥未配置";
}

void TestAsrMicrosoft::engineState()
{
    QFETCH(int, below);
    QFETCH(int, belowAfter);
    QFETCH(QString, key);
    QFETCH(QString, secret);
    QFETCH(int, state);
    QFETCH(bool, isConnected);
    QFETCH(QString, message);
    WindowsVersion::overrideBelowWindows10(below);
    MicrosoftEngine engine(key, secret);
    QCOMPARE(engine.helper() != nullptr, below != 1);
    WindowsVersion::overrideBelowWindows10(belowAfter);
    IAsrEngine::AsrEngineState s = IAsrEngine::Unknown;
    bool connected = !isConnected;
    QString text;
    engine.getEngineState(s, connected, text);
    QCOMPARE(int(s), state);
    QCOMPARE(connected, isConnected);
    QCOMPARE(text, message);
    QCOMPARE(engine.moduleAction(), IAsrEngine::NoAction);
}

void TestAsrMicrosoft::inertBelowWindows10()
{
    FakeWsServer server;
    AsrScripts::speech(server, speechKey);
    WindowsVersion::overrideBelowWindows10(1);
    Results results;
    Device device;
    auto engine = makeEngine(server.url(QLatin1String(AsrScripts::speechPath)), &results, &device);
    QVERIFY(engine);
    QVERIFY(!engine->helper());
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    engine->init();
    QTRY_COMPARE(tips.size(), 1);
    QCOMPARE(tips.first().at(0).toInt(), 1);
    QCOMPARE(tips.first().at(1).toString(), QStringLiteral("微软识别模块不支持Win7!"));
    QCOMPARE(tips.first().at(2).toInt(), 2000);
    engine->start();
    engine->writeAudio(chunk(1));
    engine->stop();
    QTest::qWait(200);
    QCOMPARE(server.tcpConnectionCount(), 0);
    QVERIFY(results.list.isEmpty());
}

void TestAsrMicrosoft::throughTheFakeService()
{
    FakeWsServer server;
    AsrScripts::speech(server, speechKey);
    auto isAudio = [](const FakeWsFrame &f) { return AsrScripts::speechAudio(f).body.size() > 0; };
    auto isEnd = [](const FakeWsFrame &f) {
        const AsrScripts::SpeechAudio a = AsrScripts::speechAudio(f);
        return a.valid && a.body.isEmpty();
    };
    server.enqueue(FakeWsReply::text(AsrScripts::speechHypothesis(partialText)), isAudio);
    server.enqueue({FakeWsReply::text(AsrScripts::speechMessage("speech.endDetected", "{\"Offset\":1}")),
                    FakeWsReply::text(AsrScripts::speechPhrase(finalText)),
                    FakeWsReply::text(AsrScripts::speechPhrase(QString(), QStringLiteral("NoMatch"))),
                    FakeWsReply::text(AsrScripts::speechTurnEnd())},
                   isEnd);
    LogCapture log;
    Results results;
    Device device;
    auto engine = makeEngine(server.url(QLatin1String(AsrScripts::speechPath)), &results, &device);
    QVERIFY(engine);
    engine->init();
    QVERIFY(server.waitForConnections(1));
    engine->start();
    for (int i = 1; i <= 3; ++i)
        engine->writeAudio(chunk(i));
    engine->stop();
    QTRY_COMPARE_WITH_TIMEOUT(results.list.size(), 2, 15000);
    // The helper closes once the service has ended the turn.
    QVERIFY(server.waitForClosed(1));

    const FakeWsHandshake &handshake = server.handshakes().at(0);
    QCOMPARE(handshake.path, QLatin1String(AsrScripts::speechPath));
    QCOMPARE(handshake.query.queryItemValue(QStringLiteral("language")), language);
    QCOMPARE(handshake.header("Ocp-Apim-Subscription-Key"), speechKey.toUtf8());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$"))
                .match(QString::fromLatin1(handshake.header("X-ConnectionId")))
                .hasMatch());

    const QList<FakeWsFrame> frames = server.framesOf(1);
    QVERIFY(!frames.isEmpty());
    QVERIFY(AsrScripts::isSpeechConfig(frames.first()));
    QVERIFY(QJsonDocument::fromJson(frames.first().data.mid(frames.first().data.indexOf("\r\n\r\n") + 4))
                .isObject());
    const QList<AsrScripts::SpeechAudio> audio = audioMessages(server, 1);
    QCOMPARE(audio.size(), 4);
    QCOMPARE(frames.size(), 5);
    const QByteArray requestId = audio.first().header("X-RequestId");
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$"))
                .match(QString::fromLatin1(requestId))
                .hasMatch());
    const QRegularExpression timestamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    for (int i = 0; i < audio.size(); ++i) {
        const AsrScripts::SpeechAudio &a = audio.at(i);
        QVERIFY(a.valid);
        QCOMPARE(a.headers.keys(), (QList<QByteArray>{"Content-Type", "Path", "X-RequestId", "X-Timestamp"}));
        QCOMPARE(a.header("Path"), QByteArray("audio"));
        QCOMPARE(a.header("Content-Type"), QByteArray("audio/x-wav"));
        QCOMPARE(a.header("X-RequestId"), requestId);
        QVERIFY(timestamp.match(QString::fromLatin1(a.header("X-Timestamp"))).hasMatch());
    }
    // The header lines in order, the RIFF header once, the PCM unchanged, then the empty end.
    const FakeWsFrame &first = frames.at(1);
    const int headerLength = (quint8(first.data.at(0)) << 8) | quint8(first.data.at(1));
    QVERIFY(first.data.mid(2, headerLength).startsWith("Path: audio\r\nX-RequestId: "));
    QCOMPARE(audio.at(0).body, wavHeader + chunk(1));
    QCOMPARE(audio.at(1).body, chunk(2));
    QCOMPARE(audio.at(2).body, chunk(3));
    QCOMPARE(audio.at(3).body, QByteArray());

    QCOMPARE(results.list.at(0).text, partialText);
    QVERIFY(!results.list.at(0).isCorrectFinish);
    QCOMPARE(results.list.at(1).finishText, finalText);
    QVERIFY(results.list.at(1).isCorrectFinish);
    QCOMPARE(results.list.at(1).isFinish, -1);
    QCOMPARE(engine->getContent(), finalText);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(speechKey) && !line.contains(partialText), qPrintable(line));
}

void TestAsrMicrosoft::audioFromAnotherThread()
{
    FakeWsServer server;
    AsrScripts::speech(server, speechKey);
    Results results;
    Device device;
    auto engine = makeEngine(server.url(QLatin1String(AsrScripts::speechPath)), &results, &device);
    engine->init();
    engine->start();
    MicrosoftEngine *raw = engine.get();
    QThread *producer = QThread::create([raw] {
        for (int i = 1; i <= 60; ++i) {
            QByteArray buffer = chunk(i);
            raw->writeAudio(buffer);
            buffer.fill(0); // the caller's buffer is its own again
        }
    });
    producer->start();
    QVERIFY(producer->wait(30000));
    delete producer;
    engine->stop();
    QVERIFY(server.waitForFrames(62));
    const QList<AsrScripts::SpeechAudio> audio = audioMessages(server, 1);
    QCOMPARE(audio.size(), 61);
    QCOMPARE(audio.first().body, wavHeader + chunk(1));
    for (int i = 2; i <= 60; ++i)
        QCOMPARE(audio.at(i - 1).body, chunk(i));
    QVERIFY(audio.last().body.isEmpty());
}

void TestAsrMicrosoft::stopBeforeConnected()
{
    FakeWsServer server;
    AsrScripts::speech(server, speechKey);
    Results results;
    Device device;
    auto engine = makeEngine(server.url(QLatin1String(AsrScripts::speechPath)), &results, &device);
    // Everything is handed over before the connection is up: it follows the configuration, in order.
    engine->init();
    engine->writeAudio(chunk(1));
    engine->writeAudio(chunk(2));
    engine->stop();
    engine->writeAudio(chunk(3)); // after the end: not sent
    QVERIFY(server.waitForFrames(4));
    QTest::qWait(100);
    const QList<FakeWsFrame> frames = server.framesOf(1);
    QCOMPARE(frames.size(), 4);
    QVERIFY(AsrScripts::isSpeechConfig(frames.first()));
    const QList<AsrScripts::SpeechAudio> audio = audioMessages(server, 1);
    QCOMPARE(audio.at(0).body, wavHeader + chunk(1));
    QCOMPARE(audio.at(1).body, chunk(2));
    QVERIFY(audio.at(2).valid && audio.at(2).body.isEmpty());
}

void TestAsrMicrosoft::untrustedCertificate()
{
    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey key;
    QVERIFY(FakeWsServer::makeTestCertificate(dir.path(), &certificate, &key));
    FakeWsServer server;
    QVERIFY(server.listenTls(certificate, key));
    LogCapture log;
    Results results;
    Device device;
    const QString endpoint = server.url(QLatin1String(AsrScripts::speechPath));
    QVERIFY(endpoint.startsWith(QLatin1String("wss://")));
    auto engine = makeEngine(endpoint, &results, &device);
    engine->init();
    engine->writeAudio(chunk(1));
    QTRY_VERIFY_WITH_TIMEOUT(
        !log.linesAt(QsLogging::WarnLevel, QStringLiteral("certificate is not trusted")).isEmpty(), 15000);
    engine->writeAudio(chunk(2));
    engine->stop();
    QTest::qWait(300);
    QCOMPARE(server.connectionCount(), 0);
    // One socket, still aimed at "wss": nothing was retried, over "ws" or otherwise.
    const QList<QWebSocket *> sockets = engine->helper()->findChildren<QWebSocket *>();
    QCOMPARE(sockets.size(), 1);
    QCOMPARE(sockets.first()->requestUrl().scheme(), QStringLiteral("wss"));
    QVERIFY(results.list.isEmpty());
}

void TestAsrMicrosoft::refusedKey()
{
    FakeWsServer server;
    AsrScripts::speech(server, speechKey);
    LogCapture log;
    Results results;
    Device device;
    auto engine = makeEngine(server.url(QLatin1String(AsrScripts::speechPath)), &results, &device,
                             QStringLiteral("another-key"));
    engine->init();
    engine->writeAudio(chunk(1));
    QTRY_COMPARE_WITH_TIMEOUT(server.refusedHandshakes(), 1, 15000);
    QTRY_VERIFY(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("Orvane: connection error")).isEmpty());
    QCOMPARE(server.connectionCount(), 0);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(QStringLiteral("another-key")), qPrintable(line));
}

void TestAsrMicrosoft::onlyTheLastInitReceives()
{
    FakeWsServer server;
    AsrScripts::speech(server, speechKey);
    const QString endpoint = server.url(QLatin1String(AsrScripts::speechPath));
    Device device;
    Results first;
    Results second;
    auto e1 = makeEngine(endpoint, &first, &device);
    auto e2 = makeEngine(endpoint, &second, &device);
    QVERIFY(e1->helper());
    QCOMPARE(e1->helper(), e2->helper());
    MicrosoftAsrHelperInteface *helper = e1->helper();

    e1->init();
    QVERIFY(server.waitForConnections(1));
    QVERIFY(server.sendText(1, AsrScripts::speechHypothesis(QStringLiteral("a"))));
    QTRY_COMPARE(first.list.size(), 1);
    // Final results after stop still arrive.
    e1->stop();
    emit helper->textMessageReceived(resultJson(QStringLiteral("b"), 1));
    QCOMPARE(first.list.size(), 2);
    QVERIFY(second.list.isEmpty());
    // The service ends the turn the stop closed: the stopped run is over.
    QVERIFY(server.sendText(1, AsrScripts::speechTurnEnd()));
    QTRY_VERIFY(!e1->hasRunWork());

    // The replacing engine's init takes the texts over.
    e2->init();
    QVERIFY(server.waitForConnections(2));
    QVERIFY(!e1->isReceiving());
    QVERIFY(e2->isReceiving());
    QVERIFY(server.sendText(2, AsrScripts::speechPhrase(QStringLiteral("c"))));
    QTRY_COMPARE(second.list.size(), 1);
    QCOMPARE(second.list.first().finishText, QStringLiteral("c"));
    QCOMPARE(first.list.size(), 2);

    // A destroyed engine receives nothing, and the one before it stays disconnected.
    e2.reset();
    emit helper->textMessageReceived(resultJson(QStringLiteral("d"), 1));
    QCOMPARE(first.list.size(), 2);
    e1->init();
    emit helper->textMessageReceived(resultJson(QStringLiteral("e"), 1));
    QCOMPARE(first.list.size(), 3);
    QCOMPARE(e1->getContent(), QStringLiteral("be"));
}

KELVARIN_TEST_MAIN(TestAsrMicrosoft)
#include "tst_app_asr_microsoft.moc"
