#include "FakeAsrEngine.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "util/AppHelper.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QWebSocket>

using KelvarinTest::FakeAsrEngine;
using KelvarinTest::FakeWsFrame;
using KelvarinTest::FakeWsReply;
using KelvarinTest::FakeWsServer;
using KelvarinTest::LogCapture;

namespace {

QByteArray chunk(int n)
{
    return QByteArray(1280, char('a' + n % 26)) + QByteArray::number(n);
}

QList<QByteArray> chunks(int from, int to)
{
    QList<QByteArray> list;
    for (int i = from; i <= to; ++i)
        list << chunk(i);
    return list;
}

QList<QByteArray> payloads(const QList<FakeWsFrame> &frames)
{
    QList<QByteArray> list;
    for (const FakeWsFrame &f : frames)
        list << (f.binary ? f.data : QByteArray("text:") + f.data);
    return list;
}

const QByteArray endFrame("text:--end--");

// The session's pacer on a timeline the test moves: each step runs at its programmed time.
struct Timeline
{
    struct Step
    {
        qint64 due;
        std::function<void()> run;
    };
    AsrSocketSession::Scheduler scheduler()
    {
        return [this](int delayMs, std::function<void()> run) {
            delays << delayMs;
            steps.append({now + delayMs, std::move(run)});
        };
    }
    // Runs every step due until now + ms, in time order (steps due together in scheduling order).
    void advance(qint64 ms)
    {
        const qint64 end = now + ms;
        for (;;) {
            int next = -1;
            for (int i = 0; i < steps.size(); ++i)
                if (steps[i].due <= end && (next < 0 || steps[i].due < steps[next].due))
                    next = i;
            if (next < 0)
                break;
            const Step step = steps.takeAt(next);
            now = step.due;
            step.run();
        }
        now = end;
    }
    qint64 now = 0;
    QList<Step> steps;
    QList<int> delays;
};

// Hands the chunks and ends written so far to the session (they are queued to its thread).
void deliver(FakeAsrEngine &engine)
{
    QCoreApplication::sendPostedEvents(engine.session(), QEvent::MetaCall);
}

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
        if (data->isType(NodeType_Asr))
            texts << static_cast<AsrResult *>(data->payload)->text;
        return {};
    }
    QStringList texts;
};

} // namespace

class TestAsrSocketSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
    }

    void bufferedChunksGoFirstInOrder();
    void backlogDrainsAtDeviceRate();
    void chunksWrittenWhileEndingGoToTheNextConnection();
    void runStartedAndEndedWhileClosing();
    void sessionAgeCutOnce();
    void chunkIsCopiedWhenWritten();
    void connectTimeoutReturnsToNoAction();
    void closeTimeoutReturnsToNoAction();
    void runEndsOnceItsSessionEnds_data();
    void runEndsOnceItsSessionEnds();
    void pendingListCapped();
    void refusedHandshake();
    void tlsErrorsFailWithoutFallback();
    void chainThroughEngineAndServer();
};

void TestAsrSocketSession::bufferedChunksGoFirstInOrder()
{
    FakeWsServer server;
    FakeAsrEngine engine(server.url(QStringLiteral("/asr?appid=app")));
    QCOMPARE(engine.session()->paceInterval(), 40);
    Timeline timeline;
    engine.session()->setScheduler(timeline.scheduler());
    engine.init();
    for (const QByteArray &c : chunks(1, 30))
        engine.writeAudio(c);
    // Once the connection is up, the backlog's first chunk goes at once, the rest by the pacer.
    QVERIFY(server.waitForFrames(1));
    QVERIFY(engine.session()->isPacing());
    QCOMPARE(timeline.delays, QList<int>{40});
    // Later chunks go behind the backlog.
    for (const QByteArray &c : chunks(31, 33))
        engine.writeAudio(c);
    deliver(engine);
    timeline.advance(60 * 40);
    QVERIFY(!engine.session()->isPacing()); // stopped at the first tick with nothing left
    QVERIFY(timeline.steps.isEmpty());
    QVERIFY(server.waitForFrames(33));
    QCOMPARE(payloads(server.frames()), chunks(1, 33));
    QCOMPARE(server.handshakes().at(0).path, QStringLiteral("/asr"));
    QCOMPARE(server.handshakes().at(0).query.queryItemValue(QStringLiteral("appid")), QStringLiteral("app"));

    engine.stop();
    QVERIFY(server.waitForFrames(34));
    QCOMPARE(payloads(server.frames()).last(), endFrame);
    QCOMPARE(engine.moduleAction(), IAsrEngine::ToStop);
}

// A device sends a block every 32 ms; a backlog paced at 40 ms must still empty.
void TestAsrSocketSession::backlogDrainsAtDeviceRate()
{
    FakeWsServer server;
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    Timeline timeline;
    engine.session()->setScheduler(timeline.scheduler());
    constexpr int kDeviceMs = 32;
    constexpr int kChunks = 3000 / kDeviceMs;
    constexpr int kWhileConnecting = 25;
    engine.init();
    int written = 0;
    for (; written < kWhileConnecting; ++written)
        engine.writeAudio(chunk(written));
    QVERIFY(server.waitForFrames(1));
    for (; written < kChunks; ++written) {
        timeline.advance(kDeviceMs);
        engine.writeAudio(chunk(written));
        deliver(engine);
    }
    engine.stop();
    deliver(engine);
    timeline.advance(1000);
    QCOMPARE(engine.session()->pendingCount(), 0);
    QVERIFY(server.waitForFrames(kChunks + 1));
    QCOMPARE(payloads(server.frames()), chunks(0, kChunks - 1) << endFrame);
}

void TestAsrSocketSession::chunksWrittenWhileEndingGoToTheNextConnection()
{
    FakeWsServer server;
    // The service closes a moment after the end frame.
    server.enqueue(FakeWsReply::close(1000).withDelay(100), FakeWsServer::textEquals("--end--"));
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    engine.init();
    QTRY_COMPARE(engine.socket()->state(), QAbstractSocket::ConnectedState);
    engine.writeAudio(chunk(1));
    engine.stop();
    engine.writeAudio(chunk(2)); // after the end frame: kept
    engine.writeAudio(chunk(3));
    QVERIFY(server.waitForClosed(1));
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::NoAction);
    QCOMPARE(payloads(server.framesOf(1)), QList<QByteArray>({chunk(1), endFrame}));

    engine.writeAudio(chunk(4)); // reopens
    QVERIFY(server.waitForFrames(5));
    QCOMPARE(payloads(server.framesOf(2)), chunks(2, 4));
}

// A second run started and ended while the first one's session closes reaches the service whole
// over the next connection.
void TestAsrSocketSession::runStartedAndEndedWhileClosing()
{
    FakeWsServer server;
    server.enqueue(FakeWsReply::close(1000).withDelay(100), FakeWsServer::textEquals("--end--"));
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    engine.init();
    QTRY_COMPARE(engine.socket()->state(), QAbstractSocket::ConnectedState);
    engine.start();
    engine.writeAudio(chunk(1));
    engine.stop();
    engine.start();
    engine.writeAudio(chunk(2));
    engine.writeAudio(chunk(3));
    engine.stop();
    deliver(engine);
    QCOMPARE(engine.moduleAction(), IAsrEngine::ToStop);
    QVERIFY(server.waitForFrames(5));
    QCOMPARE(payloads(server.framesOf(1)), QList<QByteArray>({chunk(1), endFrame}));
    QCOMPARE(payloads(server.framesOf(2)), QList<QByteArray>({chunk(2), chunk(3), endFrame}));
}

void TestAsrSocketSession::sessionAgeCutOnce()
{
    FakeWsServer server;
    server.setHandler([](const FakeWsFrame &f) {
        return f.data == "--end--" ? QList<FakeWsReply>{FakeWsReply::close(1000)} : QList<FakeWsReply>();
    });
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    qint64 now = 1000000;
    engine.session()->setClock([&now] { return now; });
    QSignalSpy cut(engine.session(), &AsrSocketSession::sessionAgeReached);
    LogCapture log;

    engine.init();
    QTRY_COMPARE(engine.socket()->state(), QAbstractSocket::ConnectedState);
    engine.writeAudio(chunk(1));
    engine.writeAudio(chunk(2));
    QVERIFY(server.waitForFrames(2));
    now += 58 * 1000; // the age limit (58 s) is reached at the next chunk
    for (const QByteArray &c : chunks(3, 6))
        engine.writeAudio(c);
    QVERIFY(server.waitForConnections(2));
    QVERIFY(server.waitForFrames(3 + 4));
    now += 1000;
    engine.writeAudio(chunk(7));
    engine.stop();
    QVERIFY(server.waitForFrames(3 + 6));

    QCOMPARE(cut.size(), 1);
    QCOMPARE(log.linesWith(QStringLiteral("服务连接超过 58 秒, 识别断开重连!")).size(), 1);
    QCOMPARE(payloads(server.framesOf(1)), QList<QByteArray>({chunk(1), chunk(2), endFrame}));
    QCOMPARE(payloads(server.framesOf(2)), chunks(3, 7) << endFrame);
}

void TestAsrSocketSession::chunkIsCopiedWhenWritten()
{
    FakeWsServer server;
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    engine.init();
    QTRY_COMPARE(engine.socket()->state(), QAbstractSocket::ConnectedState);
    QByteArray buffer(1280, 'x');
    {
        // A view of the producer's buffer, valid only during the call.
        const QByteArray view = QByteArray::fromRawData(buffer.constData(), buffer.size());
        engine.writeAudio(view);
    }
    buffer.fill('y');
    QVERIFY(server.waitForFrames(1));
    QCOMPARE(server.frames().at(0).data, QByteArray(1280, 'x'));
}

void TestAsrSocketSession::connectTimeoutReturnsToNoAction()
{
    FakeWsServer server;
    server.setHandshakeMode(FakeWsServer::Stall);
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    QCOMPARE(engine.session()->connectTimeout(), 10000);
    engine.session()->setConnectTimeout(300);
    LogCapture log;
    engine.writeAudio(chunk(1));
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::ToStart);
    QVERIFY(server.waitForTcpConnections(1));
    QTRY_COMPARE_WITH_TIMEOUT(engine.moduleAction(), IAsrEngine::NoAction, 10000);
    QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("connection not up after 300 ms")).size(), 1);
    QCOMPARE(engine.session()->pendingCount(), 1);
}

void TestAsrSocketSession::closeTimeoutReturnsToNoAction()
{
    FakeWsServer server; // never closes after the end frame
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    QCOMPARE(engine.session()->closeTimeout(), 10000);
    engine.session()->setCloseTimeout(300);
    engine.init();
    QTRY_COMPARE(engine.socket()->state(), QAbstractSocket::ConnectedState);
    LogCapture log;
    engine.stop();
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::ToStop);
    QTRY_COMPARE_WITH_TIMEOUT(engine.moduleAction(), IAsrEngine::NoAction, 10000);
    QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("did not close the session 300 ms")).size(), 1);
    QVERIFY(server.waitForClosed(1));
}

void TestAsrSocketSession::runEndsOnceItsSessionEnds_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("closed by the service") << QStringLiteral("closed");
    QTest::newRow("close time-out") << QStringLiteral("close time-out");
    QTest::newRow("connect time-out") << QStringLiteral("connect time-out");
    QTest::newRow("nothing to send") << QStringLiteral("nothing");
}

// The stop gives the engine run work; it ends, with one runEnded, when the session has nothing of
// the run left: answered, timed out (the rest of the run dropped) or never anything to send.
void TestAsrSocketSession::runEndsOnceItsSessionEnds()
{
    QFETCH(QString, ending);
    FakeWsServer server;
    if (ending == QStringLiteral("connect time-out"))
        server.setHandshakeMode(FakeWsServer::Stall);
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    engine.session()->setConnectTimeout(300);
    engine.session()->setCloseTimeout(300);
    QSignalSpy ended(&engine, &IAsrEngine::runEnded);
    LogCapture log;
    if (ending == QStringLiteral("nothing")) {
        engine.stop();
        QVERIFY(engine.hasRunWork());
        deliver(engine);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!engine.hasRunWork());
        return;
    }
    engine.writeAudio(chunk(1));
    engine.stop();
    QVERIFY(engine.hasRunWork());
    if (ending == QStringLiteral("connect time-out")) {
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
        QCOMPARE(engine.session()->pendingCount(), 0);
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("the end of the run are dropped")).size(),
                 1);
    } else {
        QVERIFY(server.waitForFrames(2));
        QCOMPARE(payloads(server.frames()), (QList<QByteArray>{chunk(1), endFrame}));
        QTRY_COMPARE(engine.moduleAction(), IAsrEngine::ToStop);
        QCOMPARE(ended.size(), 0);
        if (ending == QStringLiteral("closed"))
            QVERIFY(server.closeConnection(1));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    }
    QVERIFY(!engine.hasRunWork());
    QCOMPARE(engine.moduleAction(), IAsrEngine::NoAction);
    QCOMPARE(ended.size(), 1);
}

void TestAsrSocketSession::pendingListCapped()
{
    FakeWsServer server;
    server.setHandshakeMode(FakeWsServer::Stall);
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    QCOMPARE(engine.session()->pendingLimit(), 1500);
    engine.session()->setPendingLimit(3);
    LogCapture log;
    for (const QByteArray &c : chunks(1, 6))
        engine.writeAudio(c);
    QTRY_COMPARE(engine.session()->pendingCount(), 3);
    QTest::qWait(0);
    QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("further audio is dropped")).size(), 1);
}

void TestAsrSocketSession::refusedHandshake()
{
    FakeWsServer server;
    server.setHandshakeMode(FakeWsServer::Refuse);
    FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    QSignalSpy errors(&engine, &IAsrEngine::error);
    engine.writeAudio(chunk(1));
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 10000);
    QTRY_COMPARE(engine.moduleAction(), IAsrEngine::NoAction);
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(errors.at(0).at(1).toString().startsWith(QStringLiteral("连接状态:")));
}

void TestAsrSocketSession::tlsErrorsFailWithoutFallback()
{
    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey key;
    QVERIFY(FakeWsServer::makeTestCertificate(dir.path(), &certificate, &key));
    FakeWsServer server;
    QVERIFY(server.listenTls(certificate, key));
    QVERIFY(server.baseUrl().startsWith(QLatin1String("wss://")));

    // A certificate nobody vouches for: the connection fails and stays on wss.
    FakeAsrEngine untrusting(server.url(QStringLiteral("/asr")));
    QSignalSpy errors(&untrusting, &IAsrEngine::error);
    untrusting.writeAudio(chunk(1));
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 10000);
    QTRY_COMPARE(untrusting.moduleAction(), IAsrEngine::NoAction);
    QCOMPARE(untrusting.socket()->requestUrl().scheme(), QStringLiteral("wss"));
    QCOMPARE(server.connectionCount(), 0);
    QCOMPARE(Configurations::get()->snapshot().bNoWss, false);

    // Trusted: the same service works.
    FakeAsrEngine trusting(server.url(QStringLiteral("/asr")));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({certificate});
    trusting.socket()->setSslConfiguration(config);
    trusting.writeAudio(chunk(1));
    QVERIFY(server.waitForFrames(1));
    QCOMPARE(server.frames().at(0).data, chunk(1));
}

void TestAsrSocketSession::chainThroughEngineAndServer()
{
    FakeWsServer server;
    server.enqueue({FakeWsReply::text(R"({"recognizeText":"hel","type":0})"),
                    FakeWsReply::text(R"({"recognizeText":"hello","type":1})"), FakeWsReply::close(1000)},
                   FakeWsServer::textEquals("--end--"));
    auto *engine = new FakeAsrEngine(server.url(QStringLiteral("/asr")));
    engine->init();

    auto sink = QSharedPointer<TextSink>::create();
    auto output = QSharedPointer<WorkNode>::create(QStringLiteral("Node Typing"), sink);
    auto asrNode = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"),
                                                        QSharedPointer<EngineStage>::create(engine));
    asrNode->addNext(output);
    engine->setCallback(new PushResults(asrNode));

    asrNode->start();
    QByteArray pcm = chunk(1);
    auto record = QSharedPointer<WorkData>::create(nullptr);
    record->nodeType = NodeType_Device;
    record->payload = &pcm;
    asrNode->push(record);
    asrNode->stop();

    QTRY_COMPARE_WITH_TIMEOUT(sink->texts, QStringList({"hel", "hello"}), 10000);
    QCOMPARE(engine->getContent(), QStringLiteral("hello"));
    QCOMPARE(engine->calls, QStringList({"init", "start", "stop"}));
    QCOMPARE(payloads(server.frames()), QList<QByteArray>({chunk(1), endFrame}));
    delete engine; // deletes its callback, which held the node
}

KELVARIN_TEST_MAIN(TestAsrSocketSession)
#include "tst_app_asr_socket_session.moc"
