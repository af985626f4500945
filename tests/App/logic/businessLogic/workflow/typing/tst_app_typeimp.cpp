#include "FakeAsrEngine.h"
#include "FakeHttpServer.h"
#include "FakeTranslationServices.h"
#include "FakeWsServer.h"
#include "HidMouseRig.h"
#include "LogCapture.h"
#include "ScheduledSteps.h"
#include "SocatUdpReceiver.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "form/IWebPageHost.h"
#include "form/WebWindowMaker.h"
#include "form/floating/TypingTextWidget.h"
#include "form/floating/TypingTransDialog.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QUdpSocket>

#include <unistd.h>

using KelvarinTest::FakeHttpServer;
using KelvarinTest::LogCapture;
using KelvarinTest::SocatUdpReceiver;

namespace {

// The main window's pages as the typing output sees them.
class FakePageHost : public IWebPageHost
{
public:
    QString currentViewMark() const override { return mark; }
    bool focusCurrentView() override
    {
        ++focusCount;
        return true;
    }
    bool sendCustomJsText(KeyAction *action) override
    {
        customJsKeys << (action ? action->key : QString());
        customJsWindows << (action ? action->spare : nullptr);
        return true;
    }
    QRect lastAvailableGeometry() const override { return QRect(); }
    bool webjs_setString(const QString &) override { return false; }
    void webjs_submit1() override {}

    QString mark;
    int focusCount = 0;
    QStringList customJsKeys; // read in the call
    QList<void *> customJsWindows;
};

// Records every typing signal as "newChar|oldChar|curWholeText|isFinish".
struct TypingRecorder
{
    explicit TypingRecorder(TypeImp *stage, Qt::ConnectionType type = Qt::DirectConnection)
    {
        QObject::connect(
            stage, &TypeImp::typingSignal, &receiver,
            [this](DeviceContext *context, QString newChar, QString oldChar, QString whole, int isFinish) {
                contexts << context;
                typed << QStringLiteral("%1|%2|%3|%4").arg(newChar, oldChar, whole).arg(isFinish);
            },
            type);
        QObject::connect(
            stage, &TypeImp::typingEnterSignal, &receiver,
            [this](DeviceContext *context) { enters << context; }, type);
    }
    QObject receiver;
    QStringList typed;
    QList<DeviceContext *> contexts;
    QList<DeviceContext *> enters;
};

// A device with its settings and hardware record.
struct Device
{
    Device()
    {
        context->setting = &setting;
        context->device = new DeviceHardwareInfo; // owned by the context
        context->device->serialNumber = QStringLiteral("SN-0042");
        action.key = QStringLiteral("searchClick");
    }
    ~Device() { delete context; }
    void setProduct(int model) { context->device->model = model; }
    BaseSetting setting;
    DeviceContext *context = new DeviceContext;
    KeyAction action;
};

// Pushes one recogniser result: "i:<text>" interim, "f:<text>" final (isFinish 1); source is the
// record's source number.
void push(TypeImp &stage, DeviceContext *context, const QString &item, quint64 source = 0)
{
    AsrResult result;
    const QString text = item.mid(2);
    if (item.startsWith(QLatin1String("f:"))) {
        result.isCorrectFinish = true;
        result.finishText = text;
        result.text = text;
        result.isFinish = 1;
    } else {
        result.text = text;
    }
    auto data = WorkDataPtr::create(context);
    data->nodeType = NodeType_Asr;
    data->source = source;
    data->payload = &result;
    QVERIFY(!stage.messageHandle(data));
}

// The stage's delayed steps, run by the test.
struct DelayedSteps : KelvarinTest::ScheduledSteps
{
    explicit DelayedSteps(TypeImp &stage) { stage.setScheduler(scheduler()); }
};

// The recogniser stage and its result callback as the dispatcher links them.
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
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData>) override { return {}; }

private:
    IAsrEngine *m_engine;
};

class PushResults : public IAsrCallback
{
public:
    explicit PushResults(WorkNode *node) : m_node(node) {}
    void onAsrResult(IAsrEngine *, const AsrResult &result) override
    {
        AsrResult copy = result;
        auto record = WorkDataPtr::create(context());
        record->nodeType = NodeType_Asr;
        record->payload = &copy;
        m_node->pushNext(record);
    }

private:
    WorkNode *m_node;
};

QByteArray indentedJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

class TestTypeImp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typing_data();
    void typing();
    void resultsFromWorkerThreadArriveInOrder();
    void handOver_data();
    void handOver();
    void handOverKeepsEachRunsText();
    void handOverToAnotherUsersPortIsRefused_data();
    void handOverToAnotherUsersPortIsRefused();
    void handOverBesideAnotherUsersConnectedSocketIsRefused();
    void voiceTypingThroughRecogniser_data();
    void voiceTypingThroughRecogniser();
    void pageActionAfterStop_data();
    void pageActionAfterStop();
    void afterStopWaitsForTheRunsEnd_data();
    void afterStopWaitsForTheRunsEnd();
    void timersSkipRemovedDevice();
    void pageActionAfterProductReload();
    void googleStopWithoutFinal_data();
    void googleStopWithoutFinal();
    void levelShownDividedByFive_data();
    void levelShownDividedByFive();
    void translationTyping_data();
    void translationTyping();
    void translationTypingThroughTheClient();
    void translationDialogMode();
    void translationDialogKeepsEachRunsText();
    void translationDialogPosition_data();
    void translationDialogPosition();
    void missingSettingsAndLanguage();

private:
    FakePageHost m_host;
};

void TestTypeImp::initTestCase()
{
    DeviceContext::registerMetaTypes();
    Configurations::get()->load();
}

void TestTypeImp::init()
{
    m_host = FakePageHost();
    IWebPageHost::install(&m_host);
}

void TestTypeImp::cleanup()
{
    IWebPageHost::install(nullptr);
}

void TestTypeImp::typing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("google");
    QTest::addColumn<QString>("mark"); // a page action is selected when not null
    QTest::addColumn<bool>("bubbleOnly");
    QTest::addColumn<QString>("bubbleAfterInterims");
    QTest::addColumn<QStringList>("typed");

    // "newChar|oldChar|curWholeText|isFinish" of each typingSignal.
    const QStringList liveFixed = {"T1|||-1", "T2|T1||-1", "T3|T2|T3|1", "T4||T3T4|1"};
    const QStringList finalsOnly = {"T3||T3|-1", "T4||T3T4|-1"};

    QTest::newRow("mode 1 types live") << 1 << false << QString() << false << QString() << liveFixed;
    QTest::newRow("mode 0 bubble only") << 0 << false << QString() << true << "T2" << finalsOnly;
    QTest::newRow("never set (-1) bubble only") << -1 << false << QString() << true << "T2" << finalsOnly;
    QTest::newRow("mode 2 bubble only") << 2 << true << QString() << true << "T2" << finalsOnly;
    QTest::newRow("mode 3 other engine: no interim")
        << 3 << false << QString() << false << QString() << finalsOnly;
    QTest::newRow("mode 3 Google types live") << 3 << true << QString() << false << QString() << liveFixed;
    QTest::newRow("WebJs page types live") << 0 << false << "page-WebJs" << false << QString() << liveFixed;
    QTest::newRow("CustomJs page: no interim")
        << 0 << false << "customjs" << false << QString() << QStringList{"T3|T2|T3|1", "T4||T3T4|1"};
    QTest::newRow("other page mark: bubble only") << 0 << false << "plain" << true << "T2" << finalsOnly;
}

void TestTypeImp::typing()
{
    QFETCH(int, mode);
    QFETCH(bool, google);
    QFETCH(QString, mark);
    QFETCH(bool, bubbleOnly);
    QFETCH(QString, bubbleAfterInterims);
    QFETCH(QStringList, typed);

    Device device;
    device.setting.asr_typingOutputMode = mode;
    if (!mark.isNull()) {
        device.context->selectedAction = std::make_shared<KeyAction>(device.action);
        m_host.mark = mark;
    }
    TypeImp stage(device.context);
    stage.googleEngine = google;
    TypingRecorder recorder(&stage);

    QVERIFY(stage.startHandle());
    QCOMPARE(bool(stage.bubbleOnly), bubbleOnly);
    QCOMPARE(int(stage.outputMode), mode);
    QCOMPARE(bool(stage.customJs), mark.contains("customjs", Qt::CaseInsensitive));
    QVERIFY(stage.dialog()->isVisible());

    push(stage, device.context, "i:T1");
    push(stage, device.context, "i:T2");
    QCoreApplication::processEvents();
    QCOMPARE(stage.dialog()->text(), bubbleAfterInterims);
    push(stage, device.context, "f:T3");
    push(stage, device.context, "f:T4");
    QCOMPARE(recorder.typed, typed);
    for (DeviceContext *context : recorder.contexts)
        QCOMPARE(context, device.context);
    QCOMPARE(stage.texts().wholeText, QStringLiteral("T3T4"));
    QCoreApplication::processEvents();
    QCOMPARE(stage.dialog()->text(), QString()); // a final clears the bubble after showing itself

    QVERIFY(stage.stopHandle());
    QVERIFY(!stage.dialog()->isVisible());
}

void TestTypeImp::resultsFromWorkerThreadArriveInOrder()
{
    Device device;
    device.setting.asr_typingOutputMode = 3;
    TypeImp stage(device.context);
    stage.googleEngine = true;
    TypingRecorder recorder(&stage, Qt::QueuedConnection);
    QVERIFY(stage.startHandle());

    // The Google recogniser delivers on a worker thread while the GUI thread reads the texts.
    QStringList expected;
    QThread *worker = QThread::create([&] {
        for (int i = 0; i < 200; ++i)
            push(stage, device.context, QStringLiteral("i:p%1").arg(i));
        push(stage, device.context, "f:done");
    });
    worker->start();
    while (!worker->isFinished()) {
        const TypeImp::Texts texts = stage.texts();
        QVERIFY(texts.oldText == texts.partialText || texts.oldText.isEmpty() ||
                texts.partialText.isEmpty() || texts.oldText.startsWith('p'));
        QCoreApplication::processEvents();
    }
    worker->wait();
    delete worker;
    QTRY_COMPARE_WITH_TIMEOUT(recorder.typed.size(), 201, 15000);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(recorder.typed.at(i),
                 QStringLiteral("p%1|%2||-1").arg(i).arg(i ? QStringLiteral("p%1").arg(i - 1) : QString()));
    QCOMPARE(recorder.typed.last(), QStringLiteral("done|p199|done|1"));
    stage.stopHandle();
}

void TestTypeImp::handOver_data()
{
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("channel");
    QTest::newRow("40: UDP") << 40 << "udp";
    QTest::newRow("22: HTTP") << 22 << "http";
    QTest::newRow("1058: HTTP") << 1058 << "http";
    QTest::newRow("2147: HTTP") << 2147 << "http";
    QTest::newRow("other product: nothing") << 18 << "none";
}

void TestTypeImp::handOver()
{
    QFETCH(int, product);
    QFETCH(QString, channel);

    SocatUdpReceiver udp;
    QVERIFY2(udp.start(TypeImp::HandOverUdpPort), qPrintable(udp.errorText()));
    FakeHttpServer http;
    QVERIFY(http.listen(TypeImp::HandOverHttpPort));
    // A receiver that echoes what it got: its reply holds the dictated text.
    http.setDefaultReply("/api", KelvarinTest::FakeHttpReply::json(R"({"code":0,"data":"你好世界。"})"));

    Device device;
    device.setProduct(product);
    device.setting.asr_typingOutputMode = 1;
    device.context->deferTyping = true;
    TypeImp stage(device.context);
    DelayedSteps steps(stage);
    TypingRecorder recorder(&stage);
    LogCapture log(QsLogging::TraceLevel);

    QVERIFY(stage.startHandle());
    push(stage, device.context, "i:你好");
    push(stage, device.context, "f:你好世界。");
    push(stage, device.context, "i:\"引号\"");
    push(stage, device.context, "f:\"引号\"\n");
    QVERIFY(stage.stopHandle());
    QVERIFY(recorder.typed.isEmpty());

    // Programmed for 800 ms after the stop; nothing has gone out yet.
    QCOMPARE(steps.delays, QList<int>{800});
    QVERIFY(device.context->deferTyping);
    QCOMPARE(http.requestCount(), 0);

    const QString whole = QStringLiteral("你好世界。\"引号\"\n");
    QVERIFY(steps.fire());
    QVERIFY(!device.context->deferTyping);
    if (channel == QLatin1String("udp")) {
        const QByteArray expected = indentedJson({{"type", 1}, {"text", whole}});
        const int gbkSize = QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8(expected)).size();
        QVERIFY(udp.waitForBytes(gbkSize));
        QCOMPARE(SocatUdpReceiver::iconvToUtf8(udp.received(), "GBK"), expected);
    } else if (channel == QLatin1String("http")) {
        QVERIFY(http.waitForRequests(1));
        const KelvarinTest::FakeHttpRequest request = http.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.body, indentedJson({{"cmd", "voicetext"}, {"data", whole}, {"snr", "SN-0042"}}));
        QTRY_VERIFY(!log.linesWith("voice post result: ").isEmpty());
    }
    // One hand-over: nothing else went out by either way.
    QCOMPARE(log.linesWith("Data sent to UDP server.").size(), channel == QLatin1String("udp") ? 1 : 0);
    QCOMPARE(log.linesWith("[网址]").size(), channel == QLatin1String("http") ? 1 : 0);
    QCOMPARE(http.requestCount(), channel == QLatin1String("http") ? 1 : 0);
    // The dictated text never reaches the log.
    const QStringList leaked = log.linesWith("你好") + log.linesWith("引号");
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join('\n')));
    QVERIFY(recorder.typed.isEmpty());
}

// A run started before the previous run's hand-over keeps its own text: each hand-over sends
// the text of the run it belongs to, and the flag stays set for the run that follows.
void TestTypeImp::handOverKeepsEachRunsText()
{
    SocatUdpReceiver udp;
    QVERIFY2(udp.start(TypeImp::HandOverUdpPort), qPrintable(udp.errorText()));
    Device device;
    device.setProduct(40);
    device.setting.asr_typingOutputMode = 1;
    TypeImp stage(device.context);
    DelayedSteps steps(stage);
    TypingRecorder recorder(&stage);
    const QTextCodec *gbk = QTextCodec::codecForName("GBK");
    auto expect = [&](const QString &text) {
        const QByteArray json = indentedJson({{"type", 1}, {"text", text}});
        QVERIFY(udp.waitForBytes(udp.received().size() + gbk->fromUnicode(QString::fromUtf8(json)).size()));
        QVERIFY(SocatUdpReceiver::iconvToUtf8(udp.received(), "GBK").endsWith(json));
    };

    device.context->deferTyping = true;
    QVERIFY(stage.startHandle());
    push(stage, device.context, "f:第一句");
    QVERIFY(stage.stopHandle());
    // The next run starts within the 800 ms and has text before the first hand-over runs.
    device.context->deferTyping = true;
    QVERIFY(stage.startHandle());
    push(stage, device.context, "i:第二");
    push(stage, device.context, "f:第二句");
    QVERIFY(steps.fire());
    expect(QStringLiteral("第一句"));
    QVERIFY(device.context->deferTyping); // the second run's
    QVERIFY(stage.stopHandle());
    // A third run starts and stops before the second hand-over.
    QVERIFY(stage.startHandle());
    push(stage, device.context, "f:第三句");
    QVERIFY(stage.stopHandle());
    QCOMPARE(steps.delays, (QList<int>{800, 800, 800}));
    QVERIFY(steps.fire());
    expect(QStringLiteral("第二句"));
    QVERIFY(steps.fire());
    expect(QStringLiteral("第三句"));
    QVERIFY(!device.context->deferTyping);
    QVERIFY(recorder.typed.isEmpty());
}

void TestTypeImp::handOverToAnotherUsersPortIsRefused_data()
{
    QTest::addColumn<int>("product");
    QTest::addColumn<bool>("tcp");
    QTest::newRow("40: UDP") << 40 << false;
    QTest::newRow("22: HTTP") << 22 << true;
}

// A receiver of another user on the hand-over port gets nothing; the text stays in the bubble.
void TestTypeImp::handOverToAnotherUsersPortIsRefused()
{
    if (geteuid() != 0)
        QSKIP("Running a listener as another user needs root");
    QFETCH(int, product);
    QFETCH(bool, tcp);
    SocatUdpReceiver other;
    other.setUser(QStringLiteral("nobody"));
    const bool started =
        tcp ? other.startTcp(TypeImp::HandOverHttpPort) : other.start(TypeImp::HandOverUdpPort);
    QVERIFY2(started, qPrintable(other.errorText()));

    Device device;
    device.setProduct(product);
    device.setting.asr_typingOutputMode = 1;
    device.context->deferTyping = true;
    TypeImp stage(device.context);
    DelayedSteps steps(stage);
    LogCapture log;
    QVERIFY(stage.startHandle());
    push(stage, device.context, "f:私密文字");
    QVERIFY(stage.stopHandle());
    QVERIFY(steps.fire());
    QVERIFY(!device.context->deferTyping);
    QCOMPARE(log.linesWith("Hand-over refused:").size(), 1);
    QVERIFY(log.linesWith("Hand-over refused:").first().contains(QStringLiteral("65534")));
    QVERIFY(log.linesWith("私密").isEmpty());
    QCOMPARE(stage.dialog()->text(), QStringLiteral("私密文字"));
    QVERIFY(other.received().isEmpty());
    QCOMPARE(log.linesWith("Data sent to UDP server.").size(), 0);
}

// This user's receiver shares the hand-over port: another user's socket bound beside it and
// connected to the sender's port would get the datagrams; the next hand-over is refused.
void TestTypeImp::handOverBesideAnotherUsersConnectedSocketIsRefused()
{
    if (geteuid() != 0)
        QSKIP("Running a socket as another user needs root");
    QUdpSocket own;
    QVERIFY(own.bind(QHostAddress(QHostAddress::LocalHost), TypeImp::HandOverUdpPort,
                     QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    Device device;
    device.setProduct(40);
    device.setting.asr_typingOutputMode = 1;
    TypeImp stage(device.context);
    DelayedSteps steps(stage);
    LogCapture log;
    const auto handOver = [&](const char *result) {
        device.context->deferTyping = true;
        QVERIFY(stage.startHandle());
        push(stage, device.context, result);
        QVERIFY(stage.stopHandle());
        QVERIFY(steps.fire());
    };
    handOver("f:第一句");
    QVERIFY(own.waitForReadyRead(15000));
    const quint16 sender = own.receiveDatagram().senderPort();
    QVERIFY(sender > 0);

    SocatUdpReceiver other;
    other.setUser(QStringLiteral("nobody"));
    QVERIFY2(other.startConnected(TypeImp::HandOverUdpPort, sender), qPrintable(other.errorText()));
    handOver("f:私密文字");
    QCOMPARE(log.linesWith("Hand-over refused:").size(), 1);
    QVERIFY(log.linesWith("Hand-over refused:").first().contains(QStringLiteral("65534")));
    QCOMPARE(stage.dialog()->text(), QStringLiteral("私密文字"));
    QCOMPARE(log.linesWith("Data sent to UDP server.").size(), 1);
    QVERIFY(other.received().isEmpty());
}

void TestTypeImp::voiceTypingThroughRecogniser_data()
{
    QTest::addColumn<bool>("handOver");
    QTest::newRow("live typing") << false;
    QTest::newRow("hand-over by UDP") << true;
}

void TestTypeImp::voiceTypingThroughRecogniser()
{
    QFETCH(bool, handOver);
    SocatUdpReceiver udp;
    QVERIFY2(udp.start(TypeImp::HandOverUdpPort), qPrintable(udp.errorText()));

    Device device;
    device.setProduct(40);
    device.setting.asr_typingOutputMode = 1;
    device.context->deferTyping = handOver;

    // Recogniser over its WebSocket service -> recogniser node -> typing node.
    KelvarinTest::FakeWsServer server;
    KelvarinTest::FakeAsrEngine engine(server.url(QStringLiteral("/asr")));
    auto asrNode = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"),
                                                        QSharedPointer<EngineStage>::create(&engine));
    auto *callback = new PushResults(asrNode.data());
    callback->setContext(device.context);
    engine.setCallback(callback);
    auto stage = QSharedPointer<TypeImp>::create(device.context);
    DelayedSteps steps(*stage);
    asrNode->addNext(QSharedPointer<WorkNode>::create(QStringLiteral("Node Typing"), stage));
    TypingRecorder recorder(stage.data(), Qt::QueuedConnection);

    engine.init();
    QVERIFY(server.waitForConnections(1));
    QVERIFY(asrNode->start());
    QVERIFY(server.sendText(1, R"({"recognizeText": "语音", "type": 0})"));
    QVERIFY(server.sendText(1, R"({"recognizeText": "语音打字", "type": 1})"));
    QTRY_COMPARE(stage->texts().wholeText, QStringLiteral("语音打字"));
    QVERIFY(asrNode->stop());

    if (!handOver) {
        QTRY_COMPARE(recorder.typed, QStringList({"语音|||-1", "语音打字|语音|语音打字|-1"}));
        QVERIFY(steps.delays.isEmpty());
        return;
    }
    QCOMPARE(steps.delays, QList<int>{800});
    QVERIFY(steps.fire());
    const QByteArray expected = indentedJson({{"type", 1}, {"text", "语音打字"}});
    QVERIFY(
        udp.waitForBytes(QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8(expected)).size()));
    QCOMPARE(SocatUdpReceiver::iconvToUtf8(udp.received(), "GBK"), expected);
    QVERIFY(!device.context->deferTyping);
    QCoreApplication::processEvents();
    QVERIFY(recorder.typed.isEmpty());
}

void TestTypeImp::pageActionAfterStop_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("enters");
    QTest::addColumn<bool>("customJsSent");
    QTest::addColumn<bool>("actionKept");
    QTest::newRow("TypingEnter") << "chat-typingenter" << 1 << false << true;
    QTest::newRow("CustomJs") << "CustomJs" << 0 << true << false;
    QTest::newRow("other") << "WebJs" << 0 << false << false;
}

void TestTypeImp::pageActionAfterStop()
{
    QFETCH(QString, mark);
    QFETCH(int, enters);
    QFETCH(bool, customJsSent);
    QFETCH(bool, actionKept);

    Device device;
    device.context->selectedAction = std::make_shared<KeyAction>(device.action);
    m_host.mark = mark;
    TypeImp stage(device.context);
    DelayedSteps steps(stage);
    TypingRecorder recorder(&stage);
    QVERIFY(stage.startHandle());
    push(stage, device.context, "f:text");
    QVERIFY(stage.stopHandle());

    // Only the page action, 800 ms later.
    QCOMPARE(steps.delays, QList<int>{800});
    QVERIFY(recorder.enters.isEmpty() && m_host.customJsKeys.isEmpty());

    QVERIFY(steps.fire());
    QCOMPARE(recorder.enters.size(), enters);
    for (DeviceContext *context : recorder.enters)
        QCOMPARE(context, device.context);
    QCOMPARE(m_host.customJsKeys, customJsSent ? QStringList{device.action.key} : QStringList{});
    QCOMPARE(device.context->selectedAction.load() != nullptr, actionKept);
    QVERIFY(!stage.customJs);
}

void TestTypeImp::afterStopWaitsForTheRunsEnd_data()
{
    QTest::addColumn<bool>("handOver");
    QTest::addColumn<bool>("lateBeforeStep"); // the late final comes before the 800 ms step
    QTest::addColumn<bool>("late");           // false: the run ends (at its bound) without it
    QTest::newRow("hand-over, final before the step") << true << true << true;
    QTest::newRow("hand-over, final after the step") << true << false << true;
    QTest::newRow("hand-over, run ends at its bound") << true << false << false;
    QTest::newRow("page Enter, final after the step") << false << false << true;
}

// The hand-over and the page's Enter go once the run's recogniser has ended its run, no earlier
// than 800 ms after the stop, with everything the run delivered.
void TestTypeImp::afterStopWaitsForTheRunsEnd()
{
    QFETCH(bool, handOver);
    QFETCH(bool, lateBeforeStep);
    QFETCH(bool, late);
    const quint64 source = 7;
    SocatUdpReceiver udp;
    QVERIFY2(udp.start(TypeImp::HandOverUdpPort), qPrintable(udp.errorText()));
    Device device;
    device.setProduct(40);
    device.setting.asr_typingOutputMode = 1;
    if (handOver)
        device.context->deferTyping = true;
    else
        device.context->selectedAction = std::make_shared<KeyAction>(device.action);
    m_host.mark = QStringLiteral("TypingEnter|WebJs");
    TypeImp stage(device.context);
    DelayedSteps steps(stage);
    TypingRecorder recorder(&stage);
    LogCapture log(QsLogging::DebugLevel);
    const QString first = handOver ? QStringLiteral("First sentence.") : QStringLiteral("text");
    const QString last = handOver ? QStringLiteral("and the last words.") : QStringLiteral(" and when?");

    stage.setNextSource(source);
    QVERIFY(stage.startHandle());
    push(stage, device.context, "f:" + first, source);
    QVERIFY(stage.stopHandle());
    QCOMPARE(steps.delays, QList<int>{800});
    if (late && lateBeforeStep)
        push(stage, device.context, "f:" + last, source);
    QVERIFY(steps.fire());
    if (late && !lateBeforeStep)
        push(stage, device.context, "f:" + last, source);
    // Nothing goes before the run's end.
    QVERIFY(log.linesWith("Data sent to UDP server.").isEmpty());
    QVERIFY(recorder.enters.isEmpty());

    stage.endRun(source);
    if (handOver) {
        const QString whole = late ? first + last : first;
        const QByteArray expected = indentedJson({{"type", 1}, {"text", whole}});
        const int gbkSize = QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8(expected)).size();
        QVERIFY(udp.waitForBytes(gbkSize));
        QCOMPARE(SocatUdpReceiver::iconvToUtf8(udp.received(), "GBK"), expected);
        QCOMPARE(log.linesWith("Data sent to UDP server.").size(), 1);
        QVERIFY(recorder.typed.isEmpty());
    } else {
        QCOMPARE(recorder.typed.size(), 2);
        QVERIFY(recorder.typed.at(1).startsWith(last + QLatin1Char('|')));
        QCOMPARE(recorder.enters.size(), 1);
    }
    // Once.
    stage.endRun(source);
    QVERIFY(!steps.fire());
    QCOMPARE(recorder.enters.size(), handOver ? 0 : 1);
    QCOMPARE(log.linesWith("Data sent to UDP server.").size(), handOver ? 1 : 0);
}

void TestTypeImp::pageActionAfterProductReload()
{
    using KelvarinTest::HidMouseRig;
    HidMouseRig mouse;
    QVERIFY(mouse.connect(KA_AiVoice));
    auto *logic = qobject_cast<MouseDevice *>(mouse.context->logic);
    QVERIFY(logic);
    // Only the selection: the typing the key starts is not run.
    QObject::disconnect(logic, &IDeviceLogic::invokeFunction, mouse.dispatcher,
                        &FunctionImpl::invokeFunction);
    logic->setLongPressInterval(1);

    // The product as read from its settings file (cloud shape), with a "searchClick" action.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("device.json"));
    auto record = std::make_shared<ProductInfo>(*mouse.context->productInfo());
    record->md5 = QStringLiteral("m");
    record->configFile = file;
    KeyAction search;
    search.key = QStringLiteral("searchClick");
    search.action = QStringLiteral("2");
    search.url = QStringLiteral("https://search.invalid/");
    record->keyActions = {search};
    QVERIFY(mouse.context->replaceProduct(mouse.context->productInfo(), record));
    WebWindowMaker::install([](const QString &, const QString &, DeviceContext *) { return new QWidget; });
    logic->preloadPage();
    WebWindowMaker::install(WebWindowMaker::Maker());
    const QPointer<QWidget> preloaded = logic->preloadedWindow(QStringLiteral("searchClick"));
    QVERIFY(preloaded);

    mouse.device->queueReport(HidMouseRig::keyReport(0x21));
    QTRY_VERIFY_WITH_TIMEOUT(mouse.context->selectedAction.load() != nullptr, 5000);
    mouse.device->queueReport(HidMouseRig::keyReport(0x22));

    // The file's key actions changed: the reload installs a record without the old entries.
    QFile settings(file);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("{\"md5\":\"m\",\"driverSetting\":{\"device\":\"Test Mouse\"},\"deviceTabs\":[]}");
    settings.close();
    const std::weak_ptr<ProductInfo> old = record;
    const ProductInfoPtr reloaded = IDeviceFactory::installReloadedProduct(record);
    record.reset();
    QVERIFY(reloaded && reloaded->keyActions.isEmpty());
    QCOMPARE(mouse.context->productInfo(), reloaded);
    QVERIFY(old.expired());

    // The stop's page action still sends the selected action, with the window the logic keeps
    // under its key.
    m_host.mark = QStringLiteral("CustomJs");
    TypeImp stage(mouse.context);
    DelayedSteps steps(stage);
    QVERIFY(stage.startHandle());
    push(stage, mouse.context, "f:text");
    QVERIFY(stage.stopHandle());
    QCOMPARE(steps.delays, QList<int>{800});
    QVERIFY(steps.fire());
    QCOMPARE(m_host.customJsKeys, QStringList{QStringLiteral("searchClick")});
    QCOMPARE(m_host.customJsWindows, QList<void *>{preloaded.data()});
    QVERIFY(!mouse.context->selectedAction.load());
}

void TestTypeImp::timersSkipRemovedDevice()
{
    auto *device = new Device;
    device->setProduct(40);
    device->context->deferTyping = true;
    device->context->selectedAction = std::make_shared<KeyAction>(device->action);
    m_host.mark = QStringLiteral("TypingEnter");
    TypeImp stage(device->context);
    DelayedSteps steps(stage);
    TypingRecorder recorder(&stage);
    LogCapture log(QsLogging::DebugLevel);
    QVERIFY(stage.startHandle());
    push(stage, device->context, "f:text");
    QVERIFY(stage.stopHandle());
    QCOMPARE(steps.delays, (QList<int>{800, 800}));

    delete device; // the device is removed before the steps run
    QVERIFY(steps.fire() && steps.fire());
    QVERIFY(recorder.enters.isEmpty());
    QCOMPARE(log.linesWith("device gone").size(), 2);
    QVERIFY(log.linesWith("Data sent to UDP server.").isEmpty());
}

void TestTypeImp::googleStopWithoutFinal_data()
{
    QTest::addColumn<bool>("translation");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("engine");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("translated");
    QTest::newRow("bubble-only voice typing") << false << 0 << 2 << QStringList{"T2|||-1"} << QStringList();
    QTest::newRow("live voice typing")
        << false << 1 << 2 << QStringList{"T1|||-1", "T2|T1||-1"} << QStringList();
    QTest::newRow("other engine") << false << 0 << 1 << QStringList() << QStringList();
    QTest::newRow("translation typing") << true << 0 << 2 << QStringList() << QStringList{"T2"};
    QTest::newRow("translation other engine") << true << 0 << 4 << QStringList() << QStringList();
}

void TestTypeImp::googleStopWithoutFinal()
{
    QFETCH(bool, translation);
    QFETCH(int, mode);
    QFETCH(int, engine);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, translated);

    Device device;
    device.setting.asr_typingOutputMode = mode;
    TypeImp stage(device.context);
    QStringList asked;
    stage.setTranslator([&](const QString &text, const QString &, const QString &,
                            const TranslationClient::TranslateCallback &) { asked << text; });
    stage.translationMode = translation;
    stage.engineType = engine;
    stage.googleEngine = engine == 2;
    TypingRecorder recorder(&stage);
    QVERIFY(stage.startHandle());
    push(stage, device.context, "i:T1");
    push(stage, device.context, "i:T2");
    QVERIFY(stage.stopHandle());
    QCoreApplication::processEvents();
    QCOMPARE(recorder.typed, typed);
    QCOMPARE(asked, translated);
}

void TestTypeImp::levelShownDividedByFive_data()
{
    QTest::addColumn<int>("db");
    QTest::addColumn<int>("shown");
    QTest::newRow("37 dB") << 37 << 7;
    QTest::newRow("-12 dB") << -12 << -2;
    QTest::newRow("4 dB") << 4 << 0;
}

void TestTypeImp::levelShownDividedByFive()
{
    QFETCH(int, db);
    QFETCH(int, shown);
    Device device;
    TypeImp stage(device.context);
    stage.recordingVolume(db);
    QTRY_COMPARE(stage.dialog()->volumeLevel(), shown);
}

void TestTypeImp::translationTyping_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("tips");
    QTest::newRow("translated") << 0 << QStringList{"Hello||Hello|-1", "World||World|-1"} << 0;
    QTest::newRow("failed") << 4 << QStringList() << 2;
}

void TestTypeImp::translationTyping()
{
    QFETCH(int, code);
    QFETCH(QStringList, typed);
    QFETCH(int, tips);

    Device device;
    device.setting.translation_fromLanguage = QStringLiteral("zh");
    device.setting.translation_toLanguage = QStringLiteral("en");
    TypeImp stage(device.context);
    QStringList asked;
    stage.setTranslator([&](const QString &text, const QString &from, const QString &to,
                            const TranslationClient::TranslateCallback &callback) {
        asked << QStringLiteral("%1:%2>%3").arg(text, from, to);
        // A failure hands an error text over instead of a translation.
        const QString result =
            code == 0 ? (text == QStringLiteral("你好") ? "Hello" : "World") : "error 54003";
        QTimer::singleShot(0, [callback, result, code] { callback(result, code, QString(), QString()); });
    });
    stage.translationMode = true;
    TypingRecorder recorder(&stage);
    QSignalSpy tipSpy(Toast::instance(), &Toast::tipRequested);
    LogCapture log(QsLogging::WarnLevel);

    QVERIFY(stage.startHandle());
    push(stage, device.context, "i:你");
    QVERIFY(asked.isEmpty());
    push(stage, device.context, "f:你好");
    push(stage, device.context, "f:世界");
    QVERIFY(asked.isEmpty()); // queued on the stage's thread
    QTRY_COMPARE(asked, QStringList({"你好:zh>en", "世界:zh>en"}));
    QTRY_COMPARE(tipSpy.size(), tips);
    QCoreApplication::processEvents();
    QCOMPARE(recorder.typed, typed);
    QCOMPARE(log.linesWith("translation failed").size(), tips);
    QVERIFY(log.linesWith("error 54003").isEmpty());
    QCOMPARE(stage.texts().wholeText, QStringLiteral("你好世界"));
}

// Translation typing with the program's translation client against the fake Baidu service.
void TestTypeImp::translationTypingThroughTheClient()
{
    namespace FT = KelvarinTest::FakeTranslation;
    FakeHttpServer server;
    const FT::Credentials credentials{QStringLiteral("20240101000000009"), QStringLiteral("1435660288"),
                                      QStringLiteral("Ab12Cd34Ef56Gh78Ij90")};
    server.setHandler([&credentials](const KelvarinTest::FakeHttpRequest &request) {
        if (!FT::signatureFault(FT::Baidu, request, credentials).isEmpty())
            return FT::serviceErrorReply(FT::Baidu);
        const QString text = FT::requestText(FT::Baidu, request);
        return FT::translationReply(FT::Baidu, text, text == QStringLiteral("你好") ? "Hello" : "?", "zh",
                                    "ta");
    });
    Engines::get()->addEngineWithUrl("typing-baidu", "typing baidu", credentials.appId,
                                     server.url(QString::fromLatin1(FT::path(FT::Baidu))), credentials.appKey,
                                     credentials.appSecret, Engines::BAIDU_TRANS, Engines::TRANS);
    Languages::get()->addLanguage(Engines::BAIDU_TRANS, QStringLiteral("打字目标语,t-ta"),
                                  QStringLiteral("ta"), QStringLiteral("打字目标语"), 0);
    Languages::get()->addLanguageSetting(QStringLiteral("打字目标语,t-ta"), QStringLiteral("TRANS"), 1,
                                         QStringLiteral("typing-baidu,BAIDU_TRANS"));
    AppHelper::setProxyRunStateSource([] { return AppHelper::ProxyRunState(); });

    Device device;
    device.setting.translation_fromLanguage = QStringLiteral("zh");
    device.setting.translation_toLanguage = QStringLiteral("ta");
    TypeImp stage(device.context);
    stage.translationMode = true;
    TypingRecorder recorder(&stage);
    QVERIFY(stage.startHandle());
    push(stage, device.context, "f:你好");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.typed, QStringList{"Hello||Hello|-1"}, 20000);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.lastRequest().queryItems().queryItemValue("to"), QStringLiteral("ta"));
    stage.stopHandle();
    AppHelper::setProxyRunStateSource(nullptr);
}

void TestTypeImp::translationDialogMode()
{
    // The dialog translates each fragment through the program's client against the fake Baidu
    // service.
    namespace FT = KelvarinTest::FakeTranslation;
    FakeHttpServer server;
    const FT::Credentials credentials{QStringLiteral("20240101000000010"), QStringLiteral("1435660288"),
                                      QStringLiteral("Ab12Cd34Ef56Gh78Ij90")};
    server.setHandler([](const KelvarinTest::FakeHttpRequest &request) {
        const QString text = FT::requestText(FT::Baidu, request);
        return FT::translationReply(FT::Baidu, text, QStringLiteral("T(%1)").arg(text), "zh", "td");
    });
    Engines::get()->addEngineWithUrl("dialog-baidu", "dialog baidu", credentials.appId,
                                     server.url(QString::fromLatin1(FT::path(FT::Baidu))), credentials.appKey,
                                     credentials.appSecret, Engines::BAIDU_TRANS, Engines::TRANS);
    Languages::get()->addLanguage(Engines::BAIDU_TRANS, QStringLiteral("对话目标语,t-td"),
                                  QStringLiteral("td"), QStringLiteral("对话目标语"), 0);
    Languages::get()->addLanguageSetting(QStringLiteral("对话目标语,t-td"), QStringLiteral("TRANS"), 1,
                                         QStringLiteral("dialog-baidu,BAIDU_TRANS"));
    AppHelper::setProxyRunStateSource([] { return AppHelper::ProxyRunState(); });

    Device device;
    device.setting.translation_dialogMode = true;
    device.setting.translation_fromLanguage = QStringLiteral("zh");
    device.setting.translation_toLanguage = QStringLiteral("td");
    TypeImp stage(device.context);
    bool asked = false;
    stage.setTranslator([&](const QString &, const QString &, const QString &,
                            const TranslationClient::TranslateCallback &) { asked = true; });
    stage.translationMode = true;
    TypingRecorder recorder(&stage);

    QVERIFY(stage.startHandle());
    TypingTransDialog *dialog = stage.translationDialog();
    QVERIFY(dialog->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(dialog->pos(), TypeImp::transDialogPosition(area, dialog->size()));
    auto *send = dialog->findChild<QPushButton *>(QStringLiteral("btnSend"));
    QVERIFY(send);

    push(stage, device.context, "f:第一句");
    push(stage, device.context, "i:第二");
    QTRY_COMPARE_WITH_TIMEOUT(dialog->currentText(), QStringLiteral("T(第一句)"), 20000);
    QCOMPARE(dialog->sourceText(), QStringLiteral("第一句"));
    QVERIFY(recorder.typed.isEmpty());

    // Sent from the dialog: typed with the whole text and the pending interim text.
    stage.appStateAtStart = Qt::ApplicationActive;
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(recorder.typed, QStringList{"T(第一句)||第一句第二|-1"});
    QCOMPARE(m_host.focusCount, 1);
    QVERIFY(dialog->isHidden());

    // A later hide by other means than send types nothing.
    dialog->show();
    dialog->hide();
    QCOMPARE(recorder.typed.size(), 1);

    stage.appStateAtStart = Qt::ApplicationInactive;
    dialog->show();
    QMetaObject::invokeMethod(dialog, "setText", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("再来")));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->translationText(), QStringLiteral("T(再来)"), 20000);
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(m_host.focusCount, 1);
    QCOMPARE(recorder.typed.size(), 2);
    QVERIFY(recorder.typed.last().startsWith(QStringLiteral("T(再来)|")));
    QVERIFY(!asked);
    stage.stopHandle();
    AppHelper::setProxyRunStateSource(nullptr);
}

// Run 1's last sentence comes after its dialog was sent and run 2's dialog is open: it is typed
// on its own once translated, and run 2's dialog shows and sends run 2's text alone.
void TestTypeImp::translationDialogKeepsEachRunsText()
{
    namespace FT = KelvarinTest::FakeTranslation;
    FakeHttpServer server;
    const FT::Credentials credentials{QStringLiteral("20240101000000010"), QStringLiteral("1435660288"),
                                      QStringLiteral("Ab12Cd34Ef56Gh78Ij90")};
    server.setHandler([](const KelvarinTest::FakeHttpRequest &request) {
        const QString text = FT::requestText(FT::Baidu, request);
        return FT::translationReply(FT::Baidu, text, QStringLiteral("T(%1)").arg(text), "zh", "td");
    });
    Engines::get()->addEngineWithUrl("dialog-baidu", "dialog baidu", credentials.appId,
                                     server.url(QString::fromLatin1(FT::path(FT::Baidu))), credentials.appKey,
                                     credentials.appSecret, Engines::BAIDU_TRANS, Engines::TRANS);
    Languages::get()->addLanguage(Engines::BAIDU_TRANS, QStringLiteral("对话目标语,t-td"),
                                  QStringLiteral("td"), QStringLiteral("对话目标语"), 0);
    Languages::get()->addLanguageSetting(QStringLiteral("对话目标语,t-td"), QStringLiteral("TRANS"), 1,
                                         QStringLiteral("dialog-baidu,BAIDU_TRANS"));
    AppHelper::setProxyRunStateSource([] { return AppHelper::ProxyRunState(); });

    Device device;
    device.setting.translation_dialogMode = true;
    device.setting.translation_fromLanguage = QStringLiteral("zh");
    device.setting.translation_toLanguage = QStringLiteral("td");
    TypeImp stage(device.context);
    stage.translationMode = true;
    TypingRecorder recorder(&stage);
    TypingTransDialog *dialog = stage.translationDialog();
    auto *send = dialog->findChild<QPushButton *>(QStringLiteral("btnSend"));
    QVERIFY(send);

    stage.setNextSource(1);
    QVERIFY(stage.startHandle());
    push(stage, device.context, "f:一", 1);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->currentText(), QStringLiteral("T(一)"), 20000);
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(recorder.typed.size(), 1);
    QVERIFY(recorder.typed.at(0).startsWith(QStringLiteral("T(一)|")));
    QVERIFY(stage.stopHandle());

    stage.setNextSource(2);
    QVERIFY(stage.startHandle());
    QVERIFY(dialog->isVisible());
    push(stage, device.context, "f:二", 1);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.typed.size(), 2, 20000);
    QVERIFY(recorder.typed.at(1).startsWith(QStringLiteral("T(二)|")));
    stage.endRun(1);
    push(stage, device.context, "f:三", 2);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->translationText(), QStringLiteral("T(三)"), 20000);
    QCOMPARE(dialog->sourceText(), QStringLiteral("三"));
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(recorder.typed.size(), 3);
    QVERIFY(recorder.typed.at(2).startsWith(QStringLiteral("T(三)|")));
    stage.stopHandle();
    AppHelper::setProxyRunStateSource(nullptr);
}

void TestTypeImp::translationDialogPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");
    // Right edge on the area's, bottom 99 pixels above the area's, the top inside the area.
    const QSize small(360, 200);
    QTest::newRow("primary screen") << QRect(0, 0, 1920, 1040) << small << QPoint(1560, 740);
    QTest::newRow("screen below another") << QRect(0, 1080, 1920, 1040) << small << QPoint(1560, 1820);
    QTest::newRow("screen left, above") << QRect(-1280, -400, 1280, 984) << small << QPoint(-360, 284);
    // The dialog's own size on 1920 x 1080, unscaled and at a scale factor of 2.
    const QSize own(620, 465);
    QTest::newRow("1080 logical rows") << QRect(0, 0, 1920, 1080) << own << QPoint(1300, 515);
    QTest::newRow("540 logical rows") << QRect(0, 0, 960, 540) << own << QPoint(340, 0);
}

void TestTypeImp::translationDialogPosition()
{
    QFETCH(QRect, area);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    const QPoint at = TypeImp::transDialogPosition(area, size);
    QCOMPARE(at, position);
    QVERIFY(area.contains(QRect(at, size)));
}

void TestTypeImp::missingSettingsAndLanguage()
{
    // A device without a settings record, and one whose language the catalogue does not know.
    Device noSettings;
    noSettings.context->setting = nullptr;
    Device unknownLanguage;
    unknownLanguage.setting.asr_languageAndAccent = QStringLiteral("xx_unknown,accent");
    for (DeviceContext *context :
         {noSettings.context, unknownLanguage.context, static_cast<DeviceContext *>(nullptr)}) {
        TypeImp stage(context);
        QCOMPARE(stage.dialog()->title(), QString());
        TypingRecorder recorder(&stage);
        QVERIFY(stage.startHandle());
        QCOMPARE(int(stage.outputMode), BaseSetting().asr_typingOutputMode);
        QVERIFY(stage.bubbleOnly);
        push(stage, context, "f:text");
        QCOMPARE(recorder.typed, QStringList{"text||text|-1"});
        QVERIFY(stage.stopHandle());
    }
}

KELVARIN_TEST_MAIN(TestTypeImp)
#include "tst_app_typeimp.moc"
