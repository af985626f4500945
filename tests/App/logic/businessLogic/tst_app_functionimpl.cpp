#include "DeviceTestSupport.h"
#include "FakeAsrEngine.h"
#include "FakeAsrScripts.h"
#include "FakeHidDevice.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "SpeechCatalogue.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "form/IMainWindow.h"
#include "form/floating/TypingTextWidget.h"
#include "form/tester/VoiceTestDialog.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/asr/AsrHandler.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/search/SearchImp.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "logic/common/HidHelper.h"
#include "util/AppHelper.h"
#include "util/StatUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace KelvarinTest;

namespace {

// The main window as the typing stage reaches it.
class FakeMainWindow : public IMainWindow
{
    Q_OBJECT
public:
    void addDevice(DeviceContext *) override {}
    void removeDevice(DeviceContext *) override {}
    void onStatusCodeChanged(DeviceContext *, StatusCodeType) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void addPlaceholderTab() override {}
    void removePlaceholderTab() override {}
    void setClipboard(QString text) override { clipboards << text; }
    void typingSlot(DeviceContext *context, QString newChar, QString oldChar, QString whole,
                    int isFinish) override
    {
        contexts << context;
        threads << QThread::currentThread();
        typed << QStringLiteral("%1|%2|%3|%4").arg(newChar, oldChar, whole).arg(isFinish);
    }
    QStringList typed;
    QStringList clipboards;
    QList<DeviceContext *> contexts;
    QList<QThread *> threads;
};

// A dispatcher that notes the thread of every request.
class ProbeFunctionImpl : public FunctionImpl
{
    Q_OBJECT
public:
    using FunctionImpl::FunctionImpl;
    void invokeFunction(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &msg) override
    {
        threads << QThread::currentThread();
        FunctionImpl::invokeFunction(type, flags, msg);
    }
    QList<QThread *> threads;
};

// A recogniser that counts the audio it is given and the live engines.
class CountingEngine : public FakeAsrEngine
{
    Q_OBJECT
public:
    explicit CountingEngine(const QString &url) : FakeAsrEngine(url) { ++live; }
    ~CountingEngine() override { --live; }
    void writeAudio(const QByteArray &pcm) override
    {
        ++writes;
        FakeAsrEngine::writeAudio(pcm);
    }
    static int live;
    std::atomic_int writes{0};
};
int CountingEngine::live = 0;

// Statistics events as "a,b,n,unit,appId,function" (usage) and "function,seconds" (function).
struct StatRecorder
{
    StatRecorder()
    {
        StatUtil::setObserver([this](const StatUtil::StatEvent &event) {
            if (const auto *u = dynamic_cast<const StatUtil::UsageEvent *>(&event))
                usage << QStringLiteral("%1,%2,%3,%4,%5,%6")
                             .arg(u->interfaceType, u->usageType)
                             .arg(u->usage)
                             .arg(u->unit, u->interfaceAppId, u->function);
            if (const auto *f = dynamic_cast<const StatUtil::FunctionEvent *>(&event))
                functions << QStringLiteral("%1,%2").arg(f->function).arg(f->duration);
        });
    }
    ~StatRecorder() { StatUtil::setObserver({}); }
    QStringList usage;
    QStringList functions;
};

// A device with settings and a product; the dispatcher is created by the test.
struct Device
{
    explicit Device(const QString &key = QStringLiteral("dev-a"))
    {
        setting.asr_languageAndAccent = installSpeechCatalogue().xfChinese;
        context->setting = &setting;
        context->device = new DeviceHardwareInfo;
        context->device->key = key;
        context->setCatalogueMatch(product, ident);
    }
    ~Device() { delete context; } // deletes the dispatcher too
    BaseSetting setting;
    ProductInfoPtr product = std::make_shared<ProductInfo>();
    std::shared_ptr<DeviceIdentifier> ident = std::make_shared<DeviceIdentifier>();
    DeviceContext *context = new DeviceContext;
};

void writeTestFile(int bytes)
{
    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/testdata");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/a.pcm"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray pcm(bytes, '\0');
    for (int i = 0; i + 1 < bytes; i += 2)
        pcm[i + 1] = static_cast<char>((i / 2) % 16 < 8 ? 0x20 : -0x20);
    file.write(pcm);
}

} // namespace

class FunctionImplTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void canStartFunction_data();
    void canStartFunction();
    void sourceKind_data();
    void sourceKind();
    void requestAndGates_data();
    void requestAndGates();
    void stopOfRunningFlowPassesGates();
    void oneDeviceAtATime();
    void pendingStopDiesWithDevice();
    void statistics_data();
    void statistics();
    void typingChainOnce();
    void queuedTypingForAGoneDevice();
    void windowlessDispatcherTypes();
    void searchAfterTypingIsOnlyFollower();
    void asrHandler();
    void callbackAdapter();
    void enginesFreedAfterRestarts();
    void voiceTestWindowTakesVoiceKey();
    void voiceKeyTypesRecognisedText();

private:
    void installMaker();
    std::unique_ptr<FakeWsServer> m_server;
    QList<QPointer<CountingEngine>> m_engines;
};

void FunctionImplTest::initTestCase()
{
    Configurations::get()->load();
    DeviceEnums::registerMetaTypes();
    DeviceContext::registerMetaTypes();
    IAsrEngine::registerMetaTypes();
}

void FunctionImplTest::init()
{
    m_server = std::make_unique<FakeWsServer>();
    m_engines.clear();
    Configurations::get()->appConfig.runFlagA = true;
    Configurations::get()->appConfig.noNetworkModel = false;
    writeTestFile(32000);
    installMaker();
}

void FunctionImplTest::cleanup()
{
    FunctionImpl::setAsrEngineMaker({});
    FunctionImpl::setClock({});
    Configurations::get()->appConfig.runFlagA = false;
    clearRegistries();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
}

void FunctionImplTest::installMaker()
{
    const QString url = m_server->url(QStringLiteral("/asr"));
    FunctionImpl::setAsrEngineMaker([this, url](const LanguageSetting *) {
        auto *engine = new CountingEngine(url);
        m_engines << engine;
        return engine;
    });
}

void FunctionImplTest::canStartFunction_data()
{
    QTest::addColumn<bool>("canVoice");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("expected");
    QTest::newRow("screenshot without voice") << false << 9 << true;
    QTest::newRow("meeting without voice") << false << 22 << false;
    QTest::newRow("recording session without voice") << false << 0 << false;
    QTest::newRow("typing without voice") << false << 7 << false;
    QTest::newRow("search with voice") << true << 16 << true;
}

void FunctionImplTest::canStartFunction()
{
    QFETCH(bool, canVoice);
    QFETCH(int, type);
    QFETCH(bool, expected);
    QCOMPARE(FunctionImpl::canStartFunction(canVoice, type), expected);
}

void FunctionImplTest::sourceKind_data()
{
    QTest::addColumn<bool>("testFile");
    QTest::addColumn<bool>("rawdata");
    QTest::addColumn<QString>("inputDevice");
    QTest::addColumn<int>("kind");
    QTest::newRow("test files first") << true << true << QString() << 2;
    QTest::newRow("raw device stream") << false << true << QString() << 1;
    QTest::newRow("audio input") << false << false << QString() << 0;
    QTest::newRow("raw data with a named input device") << false << true << QStringLiteral("Headset") << 0;
}

void FunctionImplTest::sourceKind()
{
    QFETCH(bool, testFile);
    QFETCH(bool, rawdata);
    QFETCH(QString, inputDevice);
    QFETCH(int, kind);
    QCOMPARE(FunctionImpl::audioSourceKind(testFile, rawdata, inputDevice), kind);

    Device device;
    device.ident->isRawdata = rawdata;
    device.product->inputDevice = inputDevice;
    Configurations::get()->appConfig.runFlagA = testFile;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    QCOMPARE(dispatcher->audioSourceKind(), kind);
}

void FunctionImplTest::requestAndGates_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("voiceEnabled");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("functionEvents");
    QTest::newRow("sdk number with voice off") << 10001 << 1 << false << "invokeFunction_sdk" << 0;
    QTest::newRow("typing start with voice off") << 7 << 1 << false << "Voice function is disabled" << 0;
    QTest::newRow("typing stop never started, voice off")
        << 7 << 2 << false << "Voice function is disabled" << 0;
    QTest::newRow("no-op start logs on") << 13 << 3 << true << "flags -  3,on" << 1;
    QTest::newRow("no-op stop logs off") << 20 << 2 << true << "flags -  2,off" << 1;
    QTest::newRow("unknown type") << 40 << 2 << true << "flags -  2,off" << 1;
}

void FunctionImplTest::requestAndGates()
{
    QFETCH(int, type);
    QFETCH(int, flags);
    QFETCH(bool, voiceEnabled);
    QFETCH(QString, logLine);
    QFETCH(int, functionEvents);
    Device device;
    device.product->bVoiceEnable = voiceEnabled;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    QCOMPARE(device.context->functionImpl, dispatcher);
    StatRecorder stats;
    LogCapture log;

    dispatcher->invokeFunction(KelvarinActionType(type), KelvarinFunctionFlags(flags), QStringLiteral("m"));

    QCOMPARE(int(device.context->currentAction), type);
    QCOMPARE(int(device.context->currentFlags.load()), flags);
    QCOMPARE(device.context->currentMessage, QStringLiteral("m"));
    QVERIFY2(!log.linesWith(logLine).isEmpty(), qPrintable(log.lines().join('\n')));
    QCOMPARE(stats.functions.size(), functionEvents);
    QVERIFY(stats.usage.isEmpty());
    // The SDK path builds the head node before anything else.
    QCOMPARE(dispatcher->workFlow().isNull(), functionEvents == 0 && type < KA_SdkVoice);
}

void FunctionImplTest::stopOfRunningFlowPassesGates()
{
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StatRecorder stats;
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));

    // A catalogue update turns voice off while the key is held: the release still stops the flow.
    device.product->bVoiceEnable = false;
    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::StopPending));
    QTRY_COMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
    QCOMPARE(stats.functions.size(), 1);

    // Later starts stay refused.
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
    QCOMPARE(stats.functions.size(), 1);
}

void FunctionImplTest::oneDeviceAtATime()
{
    Device a(QStringLiteral("dev-a"));
    Device b(QStringLiteral("dev-b"));
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.insert(QStringLiteral("dev-a"), a.context);
        RunEnv::devices.insert(QStringLiteral("dev-b"), b.context);
    }
    auto *dispatcherA = new FunctionImpl(nullptr, a.context);
    auto *dispatcherB = new FunctionImpl(nullptr, b.context);
    StatRecorder stats;
    LogCapture log;

    dispatcherA->invokeFunction(KA_Typing, KF_Start, QString());
    dispatcherB->invokeFunction(KA_VoiceSearch, KF_Start, QString());

    QCOMPARE(
        log.linesAt(QsLogging::WarnLevel, QStringLiteral("Only one device can execute voice function in one "
                                                         "time"))
            .size(),
        1);
    QCOMPARE(int(b.context->currentFlags.load()), int(KF_Stop));
    QVERIFY(dispatcherB->workFlow().isNull());
    QCOMPARE(dispatcherA->workFlow()->state(), int(IWorkNode::Running));
    QCOMPARE(int(a.context->currentFlags.load()), int(KF_Start));
    QVERIFY(stats.functions.isEmpty());
}

void FunctionImplTest::pendingStopDiesWithDevice()
{
    StatRecorder stats;
    {
        Device device;
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
        dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
        QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::StopPending));
    } // the device goes away with its dispatcher while the stop is pending
    // Past both programmed steps of the stop (500 ms each): neither runs on the freed objects.
    bool passed = false;
    QTimer::singleShot(1100, [&passed] { passed = true; });
    QTRY_VERIFY(passed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(CountingEngine::live, 0);
    QCOMPARE(stats.functions.size(), 1);
}

void FunctionImplTest::statistics_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("flags");   // one request per entry
    QTest::addColumn<QList<int>>("offsets"); // clock of each request, ms
    QTest::addColumn<bool>("noNetwork");
    QTest::addColumn<QStringList>("usage");
    QTest::addColumn<QStringList>("functions");
    const QStringList none;
    QTest::newRow("typing start and stop in one")
        << 7 << QList<int>{3} << QList<int>{0} << false << none << QStringList{"语音打字,0"};
    QTest::newRow("typing for two seconds")
        << 7 << QList<int>{1, 2} << QList<int>{0, 2400} << false
        << QStringList{"asr,xf_asr,2,second,,语音打字"} << QStringList{"语音打字,2"};
    QTest::newRow("typing under a second")
        << 7 << QList<int>{1, 2} << QList<int>{0, 900} << false << none << QStringList{"语音打字,0"};
    QTest::newRow("search for a second")
        << 16 << QList<int>{1, 2} << QList<int>{0, 1000} << false
        << QStringList{"asr,xf_asr,1,second,,语音搜索"} << QStringList{"语音搜索,1"};
    QTest::newRow("no-op type is timed without usage")
        << 13 << QList<int>{1, 2} << QList<int>{0, 3000} << false << none << QStringList{"鼠标灵敏度,3"};
    QTest::newRow("stop never started")
        << 20 << QList<int>{2} << QList<int>{500} << false << none << QStringList{"多通道切换,0"};
    QTest::newRow("no network drops function events only")
        << 7 << QList<int>{1, 2} << QList<int>{0, 2000} << true
        << QStringList{"asr,xf_asr,2,second,,语音打字"} << none;
}

void FunctionImplTest::statistics()
{
    QFETCH(int, type);
    QFETCH(QList<int>, flags);
    QFETCH(QList<int>, offsets);
    QFETCH(bool, noNetwork);
    QFETCH(QStringList, usage);
    QFETCH(QStringList, functions);
    Configurations::get()->appConfig.noNetworkModel = noNetwork;
    const QDateTime base(QDate(2026, 3, 1), QTime(10, 0, 0));
    int offset = 0;
    FunctionImpl::setClock([&] { return base.addMSecs(offset); });
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    StatRecorder stats;

    for (int i = 0; i < flags.size(); ++i) {
        offset = offsets.at(i);
        dispatcher->invokeFunction(KelvarinActionType(type), KelvarinFunctionFlags(flags.at(i)), QString());
    }

    QCOMPARE(stats.usage, usage);
    QCOMPARE(stats.functions, functions);
    QVERIFY(dispatcher->startTimes().isEmpty());
    Configurations::get()->appConfig.noNetworkModel = false;
}

void FunctionImplTest::typingChainOnce()
{
    Device device;
    FakeMainWindow window;
    auto *dispatcher = new FunctionImpl(&window, device.context);
    dispatcher->createTypingChain();
    const QSharedPointer<TypeImp> first = dispatcher->typeImp();
    dispatcher->createTypingChain();
    QCOMPARE(dispatcher->typeImpl(), first);
    QCOMPARE(dispatcher->typingNode()->handle(), first.staticCast<IWorkHandle>());

    emit first->typingSignal(device.context, QStringLiteral("a"), QString(), QStringLiteral("a"), 1,
                             device.context->aliveToken());
    emit first->clipboard(QStringLiteral("c"));
    QVERIFY(window.typed.isEmpty()); // queued
    QTRY_COMPARE(window.typed, QStringList{"a||a|1"});
    QCoreApplication::processEvents();
    QCOMPARE(window.typed.size(), 1);
    QCOMPARE(window.clipboards, QStringList{"c"});
    QCOMPARE(window.contexts.value(0), device.context);
}

// Text queued for a device that goes before it is typed is dropped, also when a new device's
// context takes the freed one's address (a re-plug).
void FunctionImplTest::queuedTypingForAGoneDevice()
{
    FakeMainWindow window;
    auto *context = new DeviceContext;
    context->device = new DeviceHardwareInfo;
    context->device->key = QStringLiteral("dev-gone");
    auto *dispatcher = new FunctionImpl(&window, context);
    dispatcher->createTypingChain();
    const QSharedPointer<TypeImp> stage = dispatcher->typeImp();
    emit stage->typingSignal(context, QStringLiteral("gone"), QString(), QStringLiteral("gone"), 1,
                             context->aliveToken());
    emit stage->typingEnterSignal(context, context->aliveToken());
    DeviceContext *const freed = context;
    delete context;
    auto *next = new DeviceContext;
    next->device = new DeviceHardwareInfo;
    next->device->key = QStringLiteral("dev-next");
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::devices.insert(next->device->key, next);
    }
    const auto guard = qScopeGuard([next] {
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.remove(next->device->key);
        }
        delete next;
    });
    LogCapture log;
    QCoreApplication::processEvents();
    QVERIFY(window.typed.isEmpty());
    QCOMPARE(log.linesWith(QStringLiteral("typingSlot : the device is gone already")).size(), 1);
    QCOMPARE(log.linesWith(QStringLiteral("typingEnterSlot : the device is gone already")).size(), 1);
    // The sanitizers keep freed blocks aside: there the address is never taken again.
    if (next != freed)
        QSKIP("the new context did not take the freed one's address");
}

void FunctionImplTest::windowlessDispatcherTypes()
{
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    const QSharedPointer<TypeImp> stage = dispatcher->typeImpl();
    QVERIFY(stage);
    // Nothing is connected: disconnecting finds no connection.
    QVERIFY(!QObject::disconnect(stage.data(), &TypeImp::typingSignal, nullptr, nullptr));
}

void FunctionImplTest::searchAfterTypingIsOnlyFollower()
{
    Device device;
    auto *dispatcher = new FunctionImpl(nullptr, device.context);
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QCOMPARE(dispatcher->asrNode()->nextNodes(),
             QVector<QSharedPointer<IWorkNode>>{dispatcher->typingNode().staticCast<IWorkNode>()});
    QVERIFY(m_server->waitForConnections(1));
    // A second start while running changes nothing.
    const auto asrNode = dispatcher->asrNode();
    dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
    QCOMPARE(dispatcher->asrNode(), asrNode);

    dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
    QTRY_COMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
    dispatcher->invokeFunction(KA_VoiceSearch, KF_Start, QString());
    QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
    QCOMPARE(dispatcher->asrNode()->nextNodes(),
             QVector<QSharedPointer<IWorkNode>>{dispatcher->searchNode().staticCast<IWorkNode>()});
    QCOMPARE(dispatcher->workFlow()->nextNodes(),
             QVector<QSharedPointer<IWorkNode>>{dispatcher->asrNode().staticCast<IWorkNode>()});
    QCOMPARE(dispatcher->recordCallback()->recordStatus(),
             dispatcher->searchImp().staticCast<IRecordStatus>());
}

void FunctionImplTest::asrHandler()
{
    auto engine = QSharedPointer<CountingEngine>::create(m_server->url(QStringLiteral("/asr")));
    AsrHandler handler(engine);
    QByteArray pcm(640, '\1');
    AsrResult result;
    LogCapture log;

    auto asr = WorkDataPtr::create(nullptr);
    asr->nodeType = NodeType_Asr;
    asr->payload = &result;
    QVERIFY(!handler.messageHandle(asr));
    QCOMPARE(int(engine->writes), 0);
    QCOMPARE(log.linesWith(QStringLiteral("Expected data type is:")).size(), 1);

    auto audio = WorkDataPtr::create(nullptr);
    audio->nodeType = NodeType_Device;
    audio->payload = &pcm;
    QVERIFY(!handler.messageHandle(audio));
    QCOMPARE(int(engine->writes), 1);

    QVERIFY(handler.startHandle());
    QVERIFY(handler.stopHandle());
    QCOMPARE(engine->calls, QStringList({"start", "stop"}));
}

// Records the Asr records it receives under its name.
class ResultSink : public IWorkHandle
{
public:
    ResultSink(QStringList *log, QString name) : m_log(log), m_name(std::move(name)) {}
    bool startHandle() override { return true; }
    bool stopHandle() override { return true; }
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override
    {
        if (data->isType(NodeType_Asr))
            *m_log << m_name + QLatin1Char(':') + static_cast<const AsrResult *>(data->payload)->text +
                          QLatin1Char(':') + QString::number(quintptr(data->context));
        return {};
    }

private:
    QStringList *m_log;
    QString m_name;
};

void FunctionImplTest::callbackAdapter()
{
    Device device;
    QStringList received;
    auto node = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"),
                                                     QSharedPointer<ResultSink>::create(&received, "asr"));
    AsrCallbackAdapter adapter(node, device.context);
    AsrResult result;
    result.text = QStringLiteral("t");
    adapter.onAsrResult(nullptr, result); // nobody after the node
    QVERIFY(received.isEmpty());

    node->addNext(QSharedPointer<WorkNode>::create(QStringLiteral("1"),
                                                   QSharedPointer<ResultSink>::create(&received, "one")));
    node->addNext(QSharedPointer<WorkNode>::create(QStringLiteral("2"),
                                                   QSharedPointer<ResultSink>::create(&received, "two")));
    adapter.onAsrResult(nullptr, result);
    const QString ctx = QString::number(quintptr(device.context));
    QCOMPARE(received, QStringList({"one:t:" + ctx, "two:t:" + ctx}));

    // The adapter does not keep the node alive.
    node.reset();
    QVERIFY(adapter.node().isNull());
    adapter.onAsrResult(nullptr, result);
    QCOMPARE(received.size(), 2);
}

void FunctionImplTest::enginesFreedAfterRestarts()
{
    // The service closes each session after its end.
    m_server->setHandler([](const FakeWsFrame &f) {
        return f.data == "--end--" ? QList<FakeWsReply>{FakeWsReply::close(1000)} : QList<FakeWsReply>();
    });
    {
        Device device;
        auto *dispatcher = new FunctionImpl(nullptr, device.context);
        for (int i = 0; i < 10; ++i) {
            dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
            QCOMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Running));
            dispatcher->invokeFunction(KA_Typing, KF_Stop, QString());
            QTRY_COMPARE(dispatcher->workFlow()->state(), int(IWorkNode::Stopped));
        }
        QCOMPARE(m_engines.size(), 10);
        // A replaced engine goes once its session has closed.
        QTRY_COMPARE_WITH_TIMEOUT(CountingEngine::live, 1, 15000);
        QVERIFY(m_engines.last());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(CountingEngine::live, 0);
}

namespace {

const QByteArray kMouseProduct = "\"device\":\"Test Mouse\","
                                 "\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\","
                                 "\"usagePage\":\"-1\",\"model\":7}],"
                                 "\"setting\":{\"voiceKeyLong_function\":7}";

// Records the texts each typing bubble showed while visible: a queued text is replaced by the
// next queued call, so the bubble is read before every event it receives.
class BubbleWatcher : public QObject
{
public:
    BubbleWatcher() { qApp->installEventFilter(this); }
    ~BubbleWatcher() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *bubble = qobject_cast<TypingTextWidget *>(watched)) {
            if (bubble->isVisible() && !bubble->text().isEmpty() &&
                (shown.isEmpty() || shown.last() != bubble->text()))
                shown << bubble->text();
        }
        return QObject::eventFilter(watched, event);
    }
};

QByteArray mouseReport(int key)
{
    QByteArray bytes(32, '\0');
    bytes[0] = 0x0A;
    bytes[1] = 0x02;
    bytes[3] = 90;
    bytes[4] = 2;
    bytes[5] = static_cast<char>(key);
    bytes[7] = 0x71;
    return bytes;
}

} // namespace

void FunctionImplTest::voiceKeyTypesRecognisedText()
{
    QVERIFY(loadMouseProduct(kMouseProduct));
    FakeHidScope hid;
    FakeHidDevice &device = hid.add({QString(), 0x1234, 0x5678, QString(), 0x100, QStringLiteral("Maker"),
                                     QStringLiteral("AI Mouse"), 0xff00});
    QByteArray identification = mouseReport(0);
    identification[1] = 0x01;
    device.replyTo(QByteArray::fromHex("0a04a0"), {identification}, true);
    // The service answers the first audio frame with a final result.
    m_server->enqueue(FakeWsReply::text(R"({"recognizeText": "你好世界", "type": 1})"),
                      FakeWsServer::isBinary());

    const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
    DeviceHardwareInfo probe(*list.begin());
    QVERIFY(HidHelper::instance()->open(&probe));
    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo(probe);
    auto *listener = new HidDeviceListener(context);
    listener->setTiming({5, 1, 0, 20});
    context->listener = listener;
    ListenerSignals signals_(listener);
    const auto cleanupContext = qScopeGuard([context] {
        delete context;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    listener->startListen();
    QTRY_COMPARE_WITH_TIMEOUT(signals_.newDevices.size(), 1, 5000);
    auto *mouse = qobject_cast<MouseDevice *>(context->logic);
    QVERIFY(mouse);
    QVERIFY(context->setting);
    context->setting->asr_languageAndAccent = installSpeechCatalogue().xfChinese;

    // The main window's device set-up.
    FakeMainWindow window;
    auto *dispatcher = new ProbeFunctionImpl(&window, context);
    connect(mouse, &IDeviceLogic::invokeFunction, dispatcher, &FunctionImpl::invokeFunction);

    BubbleWatcher bubbleTexts;
    device.queueReport(mouseReport(0x21));
    QTRY_VERIFY_WITH_TIMEOUT(!window.typed.isEmpty(), 15000);
    TypingTextWidget *bubble = dispatcher->typeImp()->dialog();
    QVERIFY(bubble);
    QTRY_VERIFY(bubbleTexts.shown.contains(QStringLiteral("你好世界")));
    QCOMPARE(window.typed.first().section(QLatin1Char('|'), 2, 2), QStringLiteral("你好世界"));
    QCOMPARE(window.contexts.first(), context);
    QCOMPARE(window.threads.first(), QThread::currentThread());
    QVERIFY(!dispatcher->threads.isEmpty());
    for (QThread *thread : dispatcher->threads)
        QCOMPARE(thread, QThread::currentThread());
    QCOMPARE(int(context->currentAction), int(KA_Typing));
    QCOMPARE(dispatcher->recordDeviceAdapter()->type(), int(RecordDeviceAdapter::FileDataType));

    // The key's release (or the end of the test file) stops the flow.
    device.queueReport(mouseReport(0x22));
    QTRY_COMPARE_WITH_TIMEOUT(dispatcher->workFlow()->state(), int(IWorkNode::Stopped), 10000);
    QVERIFY(bubble->isHidden());
    QVERIFY(m_engines.last());
    QVERIFY(m_engines.last()->calls.contains(QStringLiteral("stop")));
}

// With the voice test window open, the voice key of a device runs a test against the AIUI
// service: the window gets the source, the levels, the engine's state and results, and the log.
void FunctionImplTest::voiceTestWindowTakesVoiceKey()
{
    const QString appId = QStringLiteral("aiui-app");
    const QString appKey = QStringLiteral("aiui-key");
    AsrScripts::aiui(*m_server, appId, appKey);
    const QString url = m_server->url(QStringLiteral("/v1/aiui"));
    EngineConfig entry(QStringLiteral("aiui"), url, appId, appKey, QStringLiteral("secret"),
                       QStringLiteral("aiui"), Engines::AIUI, Engines::ASR);
    Languages::LanguageParam param;
    FunctionImpl::setAsrEngineMaker([&](const LanguageSetting *) {
        LanguageSetting setting;
        setting.engine = &entry;
        setting.param = &param;
        return AsrEngineHelper::createAsrEngine(&setting);
    });
    m_server->enqueue(
        FakeWsReply::text(AsrScripts::aiuiResult(QStringLiteral("你好"), QStringLiteral("rpl"))),
        FakeWsServer::isBinary());
    m_server->enqueue({FakeWsReply::text(AsrScripts::aiuiResult(QStringLiteral("你好世界"),
                                                                QStringLiteral("rpl"), true, true)),
                       FakeWsReply::close(1000)},
                      [](const FakeWsFrame &frame) { return frame.binary && frame.data == "--end--"; });
    writeTestFile(320000);
    Configurations::get()->appConfig.language = QStringLiteral("zh-CN");

    QVERIFY(loadMouseProduct(kMouseProduct));
    FakeHidScope hid;
    FakeHidDevice &device = hid.add({QString(), 0x1234, 0x5678, QString(), 0x100, QStringLiteral("Maker"),
                                     QStringLiteral("AI Mouse"), 0xff00});
    QByteArray identification = mouseReport(0);
    identification[1] = 0x01;
    device.replyTo(QByteArray::fromHex("0a04a0"), {identification}, true);
    const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
    DeviceHardwareInfo probe(*list.begin());
    QVERIFY(HidHelper::instance()->open(&probe));
    auto *context = new DeviceContext();
    context->device = new DeviceHardwareInfo(probe);
    auto *listener = new HidDeviceListener(context);
    listener->setTiming({5, 1, 0, 20});
    context->listener = listener;
    ListenerSignals signals_(listener);
    const auto cleanupContext = qScopeGuard([context] {
        delete context;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    listener->startListen();
    QTRY_COMPARE_WITH_TIMEOUT(signals_.newDevices.size(), 1, 5000);
    auto *mouse = qobject_cast<MouseDevice *>(context->logic);
    QVERIFY(mouse);
    QVERIFY(context->setting);
    context->setting->asr_languageAndAccent = installSpeechCatalogue().xfChinese;
    FakeMainWindow window;
    auto *dispatcher = new ProbeFunctionImpl(&window, context);
    connect(mouse, &IDeviceLogic::invokeFunction, dispatcher, &FunctionImpl::invokeFunction);

    QPointer<VoiceTestDialog> dialog = new VoiceTestDialog;
    const auto closeDialog = qScopeGuard([&dialog] { delete dialog.data(); });
    const QString log = dialog->logFilePath();
    const int logStart = QFileInfo(log).size();
    dialog->show();
    device.queueReport(mouseReport(0x21));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->windowTitle().startsWith(
                                 QStringLiteral("语音测试 - 文件数据 (FileDataType) - 当前分贝: 78 dB")),
                             15000);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("语音测试 - 文件数据 (FileDataType) - 当前分贝: 78 dB"));

    // The state check reports the connection while the key is held.
    auto logText = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().mid(logStart)) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("引擎连接成功 - 连接耗时: ")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->recognizedText().contains(QStringLiteral("你好")), 15000);
    device.queueReport(mouseReport(0x22));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->recognizedText().contains(QStringLiteral("你好世界 [首次确定结果: ")),
                             15000);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->recognizedText().contains(QStringLiteral("ASR引擎已停止")), 15000);
    QVERIFY(window.typed.isEmpty());
    const QStringList lines = dialog->recognizedText().split(QLatin1Char('\n'));
    for (const QString &line : lines)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "))
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
    QCOMPARE(dialog->recognizedText().count(QStringLiteral("[首次确定结果: ")), 1);
    QTRY_VERIFY(dialog->recognizedTextEdit()->toPlainText().contains(QStringLiteral("ASR引擎已停止")));

    const QString text = logText();
    QVERIFY(text.contains(
        QRegularExpression(QStringLiteral("\\[\\S+ \\S+\\] \\[INFO\\] 引擎状态 - 引擎状态: 已连接, "))));
    QVERIFY(text.contains(QRegularExpression(
        QStringLiteral("第1次识别 - 识别耗时: \\d+ ms - 内容: 你好\n------性能指标------\n"))));
    QVERIFY(text.contains(QRegularExpression(
        QStringLiteral("第\\d次识别 - 识别耗时: (\\d+) ms - \\[首次确定结果: \\1 ms\\] 内容: 你好你好世界\n"
                       "首次确定结果耗时: \\1 ms\n-------------------\n"))));

    // Play: a WAV beside the PCM dump.
    QVERIFY(dialog->playButton()->isEnabled());
    const QString pcm = dialog->pcmFilePath();
    QVERIFY(pcm.endsWith(QStringLiteral(".pcm")));
    QVERIFY(dialog->convertPcmToWav());
    QCOMPARE(dialog->wavFilePath(), pcm.left(pcm.size() - 4) + QStringLiteral(".wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {dialog->wavFilePath(), QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-")});
    QVERIFY(sox.waitForFinished(20000));
    QCOMPARE(sox.exitCode(), 0);
    QFile dump(pcm);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QCOMPARE(sox.readAllStandardOutput(), dump.readAll());
    dialog->close();
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(logText().endsWith(QStringLiteral("[INFO] 语音测试对话框已关闭\n")));
    QVERIFY(!RunEnv::isVoiceTestMode());
}

KELVARIN_TEST_MAIN(FunctionImplTest)
#include "tst_app_functionimpl.moc"
