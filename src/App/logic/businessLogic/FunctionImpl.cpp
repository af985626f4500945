#include "logic/businessLogic/FunctionImpl.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "device/DeviceContext.h"
#include "device/DeviceTexts.h"
#include "form/IMainWindow.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/asr/AsrHandler.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/search/SearchImp.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "util/AppHelper.h"
#include "util/StatUtil.h"

#include <QMutex>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace {

QMutex seamMutex;
FunctionImpl::AsrEngineMaker engineMaker;
FunctionImpl::Clock statisticsClock;

FunctionImpl::AsrEngineMaker currentEngineMaker()
{
    QMutexLocker lock(&seamMutex);
    return engineMaker;
}

// Deletes a QObject on its own thread: at once there, otherwise from that thread's event loop.
template <typename T> void deleteOnOwnThread(T *object)
{
    if (!object)
        return;
    if (object->thread() == QThread::currentThread())
        delete object;
    else
        object->deleteLater();
}

bool isUsageFunction(int type)
{
    return type == KA_Record || type == KA_Typing || type == KA_TranslationTyping || type == KA_VoiceSearch;
}

} // namespace

FunctionImpl::FunctionImpl(IMainWindow *mainWindow, DeviceContext *context, QObject *parent)
    : QObject(parent), m_pMainWindow(mainWindow)
{
    if (context)
        context->functionImpl = this;
    setContext(context);
    QLOG_DEBUG() << "leaving FunctionImpl ...";
}

FunctionImpl::~FunctionImpl()
{
    // A flow still running stops its capture, recogniser and output before its parts go.
    if (m_pWorkFlow &&
        (m_pWorkFlow->state() == IWorkNode::Running || m_pWorkFlow->state() == IWorkNode::StopPending))
        m_pWorkFlow->stop();
    if (m_pWorkFlow)
        m_pWorkFlow->clearNext();
    if (m_pAsrNode)
        m_pAsrNode->clearNext();
    m_startTimes.clear();
    m_pSearchImp.reset();
    m_pSearchNode.reset();
    m_pTypeImp.reset();
    m_pTypingNode.reset();
    m_pAsrEngine.reset();
    m_pAsrNode.reset();
    // The source loses its receiver before either goes.
    delete m_pRecordDeviceAdapter;
    m_pRecordDeviceAdapter = nullptr;
    delete m_pRecordCallback;
    m_pRecordCallback = nullptr;
    m_pWorkFlow.reset();
    if (context() && context()->functionImpl == this)
        context()->functionImpl = nullptr;
}

void FunctionImpl::setAsrEngineMaker(AsrEngineMaker maker)
{
    QMutexLocker lock(&seamMutex);
    engineMaker = std::move(maker);
}

void FunctionImpl::setClock(Clock clock)
{
    QMutexLocker lock(&seamMutex);
    statisticsClock = std::move(clock);
}

QDateTime FunctionImpl::now()
{
    Clock clock;
    {
        QMutexLocker lock(&seamMutex);
        clock = statisticsClock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

bool FunctionImpl::canStartFunction(bool canVoice, int functionType)
{
    static const QSet<int> voiceFunctions{KA_Typing, KA_TranslationTyping, KA_VoiceSearch,
                                          KA_Chat,   KA_SubtitleRecord,    KA_Record};
    if (canVoice)
        return true;
    return !voiceFunctions.contains(functionType);
}

int FunctionImpl::audioSourceKind(bool useTestDataFile, bool isRawdata, const QString &inputDevice)
{
    if (useTestDataFile)
        return RecordDeviceAdapter::FileDataType;
    if (isRawdata && inputDevice.isEmpty())
        return RecordDeviceAdapter::RawDataType;
    return RecordDeviceAdapter::AudioType;
}

int FunctionImpl::audioSourceKind() const
{
    const DeviceContext::CatalogueMatch match =
        context() ? context()->catalogueMatch() : DeviceContext::CatalogueMatch();
    return audioSourceKind(Configurations::get()->appConfig.runFlagA, match.ident && match.ident->isRawdata,
                           match.product ? match.product->inputDevice : QString());
}

QString FunctionImpl::flagsLogText(KelvarinFunctionFlags flags)
{
    QString text = QString::number(int(flags));
    if (flags & KF_Start)
        text += QStringLiteral(",on");
    else if (flags & KF_Stop)
        text += QStringLiteral(",off");
    return text;
}

void FunctionImpl::createDeviceNode()
{
    if (m_pRecordDeviceAdapter)
        return;
    QLOG_DEBUG() << "create RecordDeviceAdapter";
    m_pRecordDeviceAdapter = new RecordDeviceAdapter(context());
    QLOG_DEBUG() << "create RecordWorkHandle";
    auto handler = QSharedPointer<RecordWorkHandler>::create(m_pRecordDeviceAdapter);
    auto node = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node Start&Device"), handler);
    QLOG_DEBUG() << "create RecordCallbackAdapter";
    m_pRecordCallback = new RecordCallbackAdapter(node);
    m_pRecordDeviceAdapter->setRecordCallback(m_pRecordCallback);
    m_pWorkFlow = node;
}

void FunctionImpl::createTypingChain()
{
    if (m_pTypeImp)
        return;
    QLOG_DEBUG() << "create TypeImpl";
    m_pTypeImp = QSharedPointer<TypeImp>(new TypeImp(context()), &deleteOnOwnThread<TypeImp>);
    m_pTypingNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node Typing"), m_pTypeImp);
    // The SDK handler's dispatcher has no window: its owner connects the stage itself.
    if (!m_pMainWindow)
        return;
    IMainWindow *window = m_pMainWindow;
    TypeImp *stage = m_pTypeImp.data();
    connect(
        stage, &TypeImp::clipboard, window, [window](QString text) { window->setClipboard(text); },
        Qt::QueuedConnection);
    connect(
        stage, &TypeImp::vkPasteSignal, window, [window] { window->vkPasteSlot(); }, Qt::QueuedConnection);
    connect(
        stage, &TypeImp::typingSignal, window,
        [window](DeviceContext *context, QString newChar, QString oldChar, QString whole, int isFinish) {
            window->typingSlot(context, newChar, oldChar, whole, isFinish);
        },
        Qt::QueuedConnection);
    connect(
        stage, &TypeImp::typingEnterSignal, window,
        [window](DeviceContext *context) { window->typingEnterSlot(context); }, Qt::QueuedConnection);
}

void FunctionImpl::createSearchChain()
{
    if (m_pSearchImp)
        return;
    QLOG_DEBUG() << "create SearchImpl";
    m_pSearchImp = QSharedPointer<SearchImp>::create();
    m_pSearchImp->setContext(context());
    m_pSearchNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node VoiceSearch"), m_pSearchImp);
}

QSharedPointer<TypeImp> FunctionImpl::typeImpl()
{
    createTypingChain();
    return m_pTypeImp;
}

bool FunctionImpl::refreshAsrEngine(QString *message)
{
    createDeviceNode();
    m_pWorkFlow->clearNext();
    const AsrEngineMaker maker = currentEngineMaker();
    IAsrEngine *made = maker ? maker(context()) : nullptr;
    if (!made) {
        if (message)
            *message = QStringLiteral("No speech engine is available");
        QLOG_ERROR() << "refreshAsrEngine: no speech engine for the device";
        return false;
    }
    // The last owner may let go on the audio thread; the engine is deleted on its own.
    QSharedPointer<IAsrEngine> engine(made, [](IAsrEngine *e) { e->deleteLater(); });
    engine->setContext(context());
    engine->init();
    auto handler = QSharedPointer<AsrHandler>::create(engine);
    auto node = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"), handler);
    engine->setCallback(new AsrCallbackAdapter(node, context()));
    m_pWorkFlow->addNext(node);
    m_pAsrEngine = engine;
    m_pAsrNode = node;
    if (m_pTypeImp) {
        m_pTypeImp->engineType.store(engine->engineType());
        m_pTypeImp->googleEngine.store(engine->engineType() == Engines::GOOGLE_ASR);
    }
    return true;
}

void FunctionImpl::invokeFunction_sdk(KelvarinActionType messageType, KelvarinFunctionFlags flags,
                                      const QString &)
{
    QLOG_DEBUG() << "invokeFunction_sdk:" << int(messageType) << flagsLogText(flags);
}

void FunctionImpl::stopWorkFlowLater(int delayMs, std::function<void()> done)
{
    if (!m_pWorkFlow || m_pWorkFlow->state() != IWorkNode::Running)
        return;
    m_pWorkFlow->setState(IWorkNode::StopPending);
    // Bound to this object: a dispatcher deleted meanwhile runs neither step.
    QTimer::singleShot(delayMs, this, [this, delayMs, done = std::move(done)]() mutable {
        QLOG_DEBUG() << "[Debug]"
                     << " 流程关闭, m_pWorkFlow->stop()";
        m_pWorkFlow->stop();
        if (m_pRecordCallback)
            m_pRecordCallback->setRecordStatus({});
        QTimer::singleShot(delayMs, this, [this, done = std::move(done)] {
            if (done)
                done();
            DeviceContext *device = context();
            const bool keepDumps =
                device && (device->currentAction == KA_Record || (int(device->currentFlags) & 0x100));
            if (!keepDumps)
                AppHelper::closeRawDataFiles();
        });
    });
}

bool FunctionImpl::isStopOfRunning(int type, KelvarinFunctionFlags flags) const
{
    if (!(flags & KF_Stop) || (flags & KF_Start))
        return false;
    if (m_startTimes.contains(type))
        return true;
    const bool flowFunction =
        type == KA_Typing || type == KA_TranslationTyping || type == KA_VoiceSearch || type == KA_Record;
    return flowFunction && m_pWorkFlow && m_pWorkFlow->state() == IWorkNode::Running;
}

void FunctionImpl::invokeFunction(KelvarinActionType messageType, KelvarinFunctionFlags flags,
                                  const QString &msg)
{
    const QString flagsText = flagsLogText(flags);
    DeviceContext *device = context();
    if (device) {
        device->currentAction = messageType;
        device->currentFlags = flags;
        device->currentMessage = msg;
    }
    if (int(messageType) >= KA_SdkVoice) {
        invokeFunction_sdk(messageType, flags, msg);
        return;
    }

    const ProductInfoPtr product = device ? device->productInfo() : ProductInfoPtr();
    const bool canVoice = !product || (product->enableAllVoice && product->bVoiceEnable);
    QLOG_DEBUG() << "canVoice  :: " << canVoice;
    const bool stopOfRunning = isStopOfRunning(messageType, flags);
    if (!stopOfRunning && !canStartFunction(canVoice, messageType)) {
        QLOG_DEBUG() << "Failed to start function regarding to voice: Voice function is disabled";
        return;
    }
    if (RunEnv::isVoiceBusyOnOtherDevice(device)) {
        device->currentFlags = KF_Stop;
        QLOG_WARN()
            << "Failed to start function regarding to voice: Only one device can execute voice function in "
               "one time";
        return;
    }
    if (!stopOfRunning && AppHelper::isCTYunForground())
        return;

    createDeviceNode();
    QLOG_DEBUG().noquote() << QStringLiteral("唤起功能: functionType - %1, flags -  %2")
                                  .arg(TUI::actionName(1000, messageType), flagsText);

    switch (messageType) {
    case KA_Typing:
    case KA_TranslationTyping:
    case KA_VoiceSearch:
        if (!voiceFlow(messageType, flags))
            return;
        break;
    default:
        // Device actions and the other voice functions are added with their handlers.
        break;
    }
    statisticsTail(messageType, flags);
}

bool FunctionImpl::voiceFlow(KelvarinActionType type, KelvarinFunctionFlags flags)
{
    if (flags & KF_Start) {
        const int state = m_pWorkFlow->state();
        if (state == IWorkNode::Running || state == IWorkNode::StopPending)
            return false;
        try {
            m_pRecordDeviceAdapter->setRecordDevice(audioSourceKind());
        } catch (const std::exception &e) {
            QLOG_ERROR() << "setRecordDevice failed:" << e.what();
            return false;
        }
        createTypingChain();
        createSearchChain();
        QString message;
        if (!refreshAsrEngine(&message)) {
            QLOG_ERROR() << "refreshAsrEngine failed:" << message;
            return false;
        }
        const QString key = context() && context()->setting ? context()->setting->key : QString();
        const QString dumpName =
            key + QDateTime::currentDateTime().toString(QStringLiteral("-yyyy-MM-dd_hh_mm_ss"));
        AppHelper::openRawDataFile(0, dumpName);
        AppHelper::openRawDataFile(1, dumpName);
        m_pAsrNode->clearNext();
        if (type == KA_VoiceSearch) {
            m_pAsrNode->addNext(m_pSearchNode);
            m_pRecordCallback->setRecordStatus(m_pSearchImp);
        } else {
            m_pAsrNode->addNext(m_pTypingNode);
            m_pTypeImp->translationMode.store(type == KA_TranslationTyping);
            m_pRecordCallback->setRecordStatus(m_pTypeImp);
        }
        QLOG_DEBUG().noquote() << QStringLiteral("KA_Typing： m_pWorkFlow->start(): %1, flags -  %2")
                                      .arg(TUI::actionName(1000, type), flagsLogText(flags));
        m_pWorkFlow->start();
        return true;
    }
    if (flags & KF_Stop) {
        createTypingChain();
        createSearchChain();
        QLOG_DEBUG() << "[Debug] 接受到关闭消息!";
        stopWorkFlowLater(500);
    }
    return true;
}

void FunctionImpl::statisticsTail(KelvarinActionType type, KelvarinFunctionFlags flags)
{
    if (flags & KF_Start)
        m_startTimes.insert(type, now());
    if (!(flags & KF_Stop))
        return;
    const QDateTime end = now();
    QDateTime start = end;
    if (m_startTimes.contains(type)) {
        start = m_startTimes.value(type);
        if (isUsageFunction(type) && m_pAsrEngine) {
            const QString engineName = Engines::engineTypeToString(m_pAsrEngine->engineType()).toLower();
            const qint64 seconds = start.isValid() ? start.secsTo(end) : 0;
            if (seconds > 0)
                StatUtil::sendUsageEvent(QStringLiteral("asr"), engineName, int(seconds),
                                         QStringLiteral("second"), QString(), StatUtil::functionName(type),
                                         nullptr, nullptr);
        }
        m_startTimes.remove(type);
    }
    if (!Configurations::get()->appConfig.noNetworkModel)
        StatUtil::sendFunctionEvent(type, start, end, context(), nullptr);
}

void FunctionImpl::handleLeftButtonScrollUp() {}

void FunctionImpl::handleLeftButtonScrollDown() {}

void FunctionImpl::subtitle_showText(QString text)
{
    QLOG_DEBUG() << "subtitle text:" << text.size() << "characters";
}

void FunctionImpl::subtitle_showTranslatedText(QString text)
{
    QLOG_DEBUG() << "subtitle translated text:" << text.size() << "characters";
}
