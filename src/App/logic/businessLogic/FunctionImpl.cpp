#include "logic/businessLogic/FunctionImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "config/Engines.h"
#include "config/KeyboardSetting.h"
#include "config/MouseSetting.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceTexts.h"
#include "device/IDeviceLogic.h"
#include "form/IMainWindow.h"
#include "form/IWebPageHost.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/MouseKeyStatusWidget.h"
#include "form/floating/RecordVolumeDialog.h"
#include "form/floating/SubtitleWidget.h"
#include "form/floating/TranslationDialog.h"
#include "form/floating/TypingTextWidget.h"
#include "form/tester/VoiceTestDialog.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/asr/AsrHandler.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/businessLogic/workflow/search/SearchImp.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "logic/client/AzureOcrClient.h"
#include "logic/client/OcrClient.h"
#include "orm/http/HttpRedaction.h"
#include "qui/Toast.h"
#include "qui/screenshot/ExternalScreenShot.h"
#include "systems/OsHelperWin.h"
#include "systems/WindowsVersion.h"
#include "util/AppHelper.h"
#include "util/StatUtil.h"

#include <QMutex>
#include <QPointer>
#include <QScreen>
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

// The main window as the device actions reach it, or null.
IMainWindow *mainWindowBase()
{
    return qobject_cast<IMainWindow *>(AppHelper::getInstance()->mainWindowObject());
}

bool isUsageFunction(int type)
{
    return type == KA_Record || type == KA_Typing || type == KA_TranslationTyping || type == KA_VoiceSearch;
}

constexpr int KeepRawDumpsFlag = 0x100;

// The voice test dialog as the receiver of the audio levels. The dialog is not owned and may
// close while audio still flows: each level is queued to the GUI thread and delivered only to
// a dialog that still exists.
class VoiceTestLevelReceiver : public QObject, public IRecordStatus
{
public:
    explicit VoiceTestLevelReceiver(VoiceTestDialog *dialog) : m_dialog(dialog) {}
    void recordingVolume(int level) override
    {
        QMetaObject::invokeMethod(
            this,
            [this, level] {
                if (m_dialog)
                    m_dialog->recordingVolume(level);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<VoiceTestDialog> m_dialog;
};

QString rawDumpName(DeviceContext *context)
{
    const QString key = context && context->setting ? context->setting->key : QString();
    return key + QDateTime::currentDateTime().toString(QStringLiteral("-yyyy-MM-dd_hh_mm_ss"));
}

QString engineFailureText()
{
    return TUI::tr("识别模块创建失败，请检查语言是否设置正确!");
}

} // namespace

FunctionImpl::FunctionImpl(IMainWindow *mainWindow, DeviceContext *context, QObject *parent)
    : QObject(parent), m_pMainWindow(mainWindow)
{
    if (context)
        context->functionImpl = this;
    setContext(context);
    // Listens to the device stream from now on, so that a run gets the frames that follow its press.
    m_pRecordDeviceAdapter = new RecordDeviceAdapter(context);
    QLOG_DEBUG() << "leaving FunctionImpl ...";
}

FunctionImpl::~FunctionImpl()
{
    // An open selection screen works for this device: it goes with it (hidden at once, so no
    // later selection reaches its context; deleted once its own calls have returned).
    if (ScreenShotScreen *screen = m_pScreenShotScreen.data()) {
        screen->hide();
        screen->deleteLater();
    }
    if (context() && context()->speakerFunc == m_pSpeakerFuncImpl)
        context()->speakerFunc = nullptr;
    delete m_pSpeakerFuncImpl;
    m_pSpeakerFuncImpl = nullptr;
    delete m_pStatusHideTimer;
    m_pStatusHideTimer = nullptr;
    delete m_pMouseKeyStatusWidget;
    m_pMouseKeyStatusWidget = nullptr;
    delete m_pFullScreenWidget;
    m_pFullScreenWidget = nullptr;
    // With a main window the dialog is the window's child and goes with it.
    if (!m_pMainWindow)
        delete m_pRecordVolumeDialog;
    m_pRecordVolumeDialog = nullptr;
    if (m_pRecordImp)
        m_pRecordImp->finished = nullptr;
    delete m_pSubtitleWidget;
    m_pSubtitleWidget = nullptr;
    delete m_pAudioRecordBL;
    m_pAudioRecordBL = nullptr;
    // A flow still running stops its capture, recogniser and output before its parts go.
    if (m_pWorkFlow &&
        (m_pWorkFlow->state() == IWorkNode::Running || m_pWorkFlow->state() == IWorkNode::StopPending))
        m_pWorkFlow->stop();
    if (m_pWorkFlow)
        m_pWorkFlow->clearNext();
    if (m_pAsrNode)
        m_pAsrNode->clearNext();
    m_startTimes.clear();
    m_pRecordNode.reset();
    m_pRecordImp.reset();
    m_pSearchImp.reset();
    m_pSearchNode.reset();
    m_pTypeImp.reset();
    m_pTypingNode.reset();
    m_pAsrEngine.reset();
    m_pAsrNode.reset();
    m_retiringAsrNodes.clear();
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

IAsrEngine *FunctionImpl::makeAsrEngine(const LanguageSetting *setting)
{
    const AsrEngineMaker maker = currentEngineMaker();
    try {
        return maker ? maker(setting) : nullptr;
    } catch (const std::exception &e) {
        QLOG_ERROR() << "The speech engine could not be made:" << e.what();
        return nullptr;
    }
}

void FunctionImpl::setClock(Clock clock)
{
    QMutexLocker lock(&seamMutex);
    statisticsClock = std::move(clock);
}

void FunctionImpl::setScheduler(Scheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

void FunctionImpl::schedule(int delayMs, std::function<void()> step)
{
    if (m_scheduler) {
        m_scheduler(delayMs, std::move(step));
        return;
    }
    // Bound to this object: a dispatcher deleted meanwhile runs no step.
    QTimer::singleShot(delayMs, this, std::move(step));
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
    if (m_pWorkFlow)
        return;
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
        [window](DeviceContext *context, QString newChar, QString oldChar, QString whole, int isFinish,
                 const std::weak_ptr<int> &alive) {
            if (DeviceContext::isAlive(alive, "typingSlot"))
                window->typingSlot(context, newChar, oldChar, whole, isFinish);
        },
        Qt::QueuedConnection);
    connect(
        stage, &TypeImp::typingEnterSignal, window,
        [window](DeviceContext *context, const std::weak_ptr<int> &alive) {
            if (DeviceContext::isAlive(alive, "typingEnterSlot"))
                window->typingEnterSlot(context);
        },
        Qt::QueuedConnection);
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
    const QString text =
        context() && context()->setting ? context()->setting->asr_languageAndAccent : QString();
    QLOG_DEBUG() << "refreshAsrEngine: " << text;
    const LanguageSetting *entry = Languages::get()->findLanguageSetting(Engines::ASR, text);
    if (!entry) {
        QLOG_FATAL() << "No Lanuage is Found, Please check setting config!" << text;
        if (message)
            *message = QStringLiteral("No language entry for ") + text;
        return false;
    }
    if (m_pMainWindow)
        m_pMainWindow->googleEngineActive = entry->engine && entry->engine->type == Engines::GOOGLE_ASR;

    const AsrEngineMaker maker = currentEngineMaker();
    IAsrEngine *made = nullptr;
    try {
        made = maker ? maker(entry) : nullptr;
    } catch (const std::exception &e) {
        QLOG_ERROR() << "refreshAsrEngine: the speech engine could not be made:" << e.what();
    }
    if (!made) {
        if (message)
            *message = QStringLiteral("No speech engine is available");
        QLOG_ERROR() << "refreshAsrEngine: no speech engine for" << text;
        return false;
    }
    // The previous engine goes with its last holder (the previous speech node, or a meeting
    // assistant that still keeps it); the last owner may let go on the audio thread, so the
    // engine is deleted on its own.
    retireAsrNode();
    QSharedPointer<IAsrEngine> engine(made, [](IAsrEngine *e) { e->deleteLater(); });
    engine->setContext(context());
    engine->init();
    auto handler = QSharedPointer<AsrHandler>::create(engine);
    auto node = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"), handler);
    m_asrSource = ++m_asrSources;
    engine->setCallback(new AsrCallbackAdapter(node, context(), m_asrSource));
    // The stages after the stop wait for the end of the recogniser's run.
    const quint64 source = m_asrSource;
    connect(
        engine.data(), &IAsrEngine::runEnded, this,
        [this, source] {
            if (m_pTypeImp)
                m_pTypeImp->endRun(source);
            if (m_pSearchImp)
                m_pSearchImp->endRun(source);
        },
        Qt::QueuedConnection);
    m_pWorkFlow->addNext(node);
    m_pAsrEngine = engine;
    m_pAsrNode = node;
    if (m_pTypeImp) {
        m_pTypeImp->engineType.store(engine->engineType());
        m_pTypeImp->googleEngine.store(engine->engineType() == Engines::GOOGLE_ASR);
    }
    QLOG_DEBUG() << "refreshAsrEngine: " << text << " is setuped.";
    return true;
}

void FunctionImpl::retireAsrNode()
{
    // The typing stage holds later runs' output until this run has delivered its own.
    const quint64 source = m_asrSource;
    const auto endTypingRun = [this, source] {
        if (m_pTypeImp)
            m_pTypeImp->endRun(source);
        if (m_pSearchImp)
            m_pSearchImp->endRun(source);
    };
    if (!m_pAsrNode || !m_pAsrEngine || !m_pAsrEngine->hasRunWork()) {
        endTypingRun();
        return;
    }
    m_retiringAsrNodes.append(m_pAsrNode);
    // Weakly: the node holds the engine that holds this connection.
    const QWeakPointer<AsynWorkNode> node = m_pAsrNode;
    const auto release = [this, node, endTypingRun] {
        m_retiringAsrNodes.removeAll(node.toStrongRef());
        endTypingRun();
    };
    connect(m_pAsrEngine.data(), &IAsrEngine::runEnded, this, release, Qt::QueuedConnection);
    // An engine whose run ends on another thread may have ended it before the connection.
    if (!m_pAsrEngine->hasRunWork())
        QMetaObject::invokeMethod(this, release, Qt::QueuedConnection);
}

void FunctionImpl::invokeFunction_sdk(KelvarinActionType messageType, KelvarinFunctionFlags flags,
                                      const QString &)
{
    createDeviceNode();
    QLOG_DEBUG() << "invokeFunction_sdk";
    if (messageType != KA_SdkVoice)
        return;
    if (flags & KF_Start) {
        if (flowHolder() != NoFlow)
            return;
        try {
            m_pRecordDeviceAdapter->setRecordDevice(audioSourceKind());
        } catch (const std::exception &e) {
            QLOG_ERROR() << "setRecordDevice failed:" << e.what();
            return;
        }
        startWorkFlow(KA_SdkVoice);
    } else if (flags & KF_Stop) {
        if (!stopOfOtherRun(messageType))
            stopWorkFlowLater(500);
    }
}

bool FunctionImpl::isFlowBusy() const
{
    if (!m_pWorkFlow)
        return false;
    const int state = m_pWorkFlow->state();
    return state == IWorkNode::Running || state == IWorkNode::StopPending;
}

FunctionImpl::FlowKind FunctionImpl::flowKindOf(int functionType)
{
    switch (functionType) {
    case KA_Typing:
    case KA_TranslationTyping:
    case KA_VoiceSearch:
        return DictationFlow;
    case KA_Record:
        return RecordFlow;
    case KA_Chat:
        return MeetingFlow;
    case KA_SdkVoice:
        return SdkFlow;
    default:
        return NoFlow;
    }
}

FunctionImpl::FlowKind FunctionImpl::flowHolder() const
{
    // A meeting drives the same head node from its own start, warm-up and stop steps.
    if (m_pSpeakerFuncImpl && m_pSpeakerFuncImpl->isMeetingBusy())
        return MeetingFlow;
    return isFlowBusy() ? flowKindOf(m_flowFunction) : NoFlow;
}

bool FunctionImpl::refusedForBusyFlow(int functionType)
{
    const FlowKind holder = flowHolder();
    if (holder == NoFlow)
        return false;
    QLOG_WARN() << "Function" << functionType << "not started: the device's voice flow runs for kind"
                << int(holder);
    if (holder == MeetingFlow) {
        Toast::showTip(0, TUI::tr("正在处理会议记录中，请稍后!"), 2000);
    } else {
        QString name = TUI::actionName(1000, m_flowFunction);
        if (name.isEmpty())
            name = TNotify::tr("语音");
        Toast::showTip(0, TNotify::tr("%1进行中，请稍后!").arg(name), 2000);
    }
    return true;
}

bool FunctionImpl::stopOfOtherRun(int functionType) const
{
    const FlowKind holder = flowHolder();
    if (holder == NoFlow || holder == flowKindOf(functionType))
        return false;
    QLOG_DEBUG() << "Stop of function" << functionType << "ignored: the flow runs for kind" << int(holder);
    return true;
}

void FunctionImpl::startWorkFlow(int functionType)
{
    ++m_startSerial;
    m_flowFunction = functionType;
    m_pWorkFlow->start();
}

void FunctionImpl::openRawDumps(bool forRun)
{
    const QString name = rawDumpName(context());
    AppHelper::openRawDataFile(0, name, forRun);
    AppHelper::openRawDataFile(1, name, forRun);
}

void FunctionImpl::stopWorkFlowLater(int delayMs, std::function<void()> done)
{
    if (!m_pWorkFlow || m_pWorkFlow->state() != IWorkNode::Running)
        return;
    m_pWorkFlow->setState(IWorkNode::StopPending);
    const quint64 serial = m_startSerial;
    schedule(delayMs, [this, delayMs, serial, done = std::move(done)]() mutable {
        QLOG_DEBUG() << "[Debug]"
                     << " 流程关闭, m_pWorkFlow->stop()";
        m_pWorkFlow->stop();
        if (m_pRecordCallback)
            m_pRecordCallback->setRecordStatus({});
        schedule(delayMs, [this, serial, done = std::move(done)] {
            // A start accepted after the stop owns the dumps and the widgets now.
            if (serial != m_startSerial)
                return;
            if (done)
                done();
            DeviceContext *device = context();
            const bool keepDumps = device && (device->currentAction == KA_Record ||
                                              (int(device->currentFlags.load()) & KeepRawDumpsFlag));
            if (!keepDumps)
                AppHelper::closeRawDataFiles();
        });
    });
}

void FunctionImpl::closeAllFunctions(std::function<void(const QString &)> done)
{
    saveOpenSession(std::move(done));
    stopWorkFlowLater(10);
    if (m_pSubtitleWidget)
        m_pSubtitleWidget->hide();
    if (m_pFullScreenWidget) {
        m_pFullScreenWidget->stopFunction();
        m_pFullScreenWidget->hide();
    }
    if (m_pRecordVolumeDialog)
        m_pRecordVolumeDialog->hide();
}

void FunctionImpl::saveOpenSession(std::function<void(const QString &)> done)
{
    if (m_pAudioRecordBL && m_pAudioRecordBL->currentRecord) {
        disconnect(m_pAudioRecordBL, &AudioRecordBL::text, this, &FunctionImpl::subtitle_showText);
        disconnect(m_pAudioRecordBL, &AudioRecordBL::translatedText, this,
                   &FunctionImpl::subtitle_showTranslatedText);
        if (m_pRecordVolumeDialog)
            disconnect(m_pAudioRecordBL, &AudioRecordBL::recording, m_pRecordVolumeDialog,
                       &RecordVolumeDialog::recording);
        m_pAudioRecordBL->disconnectSources();
        m_pAudioRecordBL->stopAndSave(std::move(done));
    }
}

bool FunctionImpl::isStopOfRunning(int type, KelvarinFunctionFlags flags) const
{
    if (!(flags & KF_Stop) || (flags & KF_Start))
        return false;
    if (m_startTimes.contains(type))
        return true;
    const FlowKind kind = flowKindOf(type);
    const bool flowFunction = kind == DictationFlow || kind == RecordFlow;
    return flowFunction && flowHolder() == kind && m_pWorkFlow->state() == IWorkNode::Running;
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

    bool handled = true;
    switch (messageType) {
    case KA_SubtitleRecord:
        handled = recordingSession(flags);
        break;
    case KA_Record:
        handled = recordingFlow(flags);
        break;
    case KA_Typing:
    case KA_TranslationTyping:
    case KA_VoiceSearch:
        handled = voiceFlow(messageType, flags);
        break;
    case KA_Chat:
        handled = meetingAssistant(flags);
        break;
    case KA_GetWordTranslation:
        if (flags & KF_Start)
            GetwordTranslateImpl::getInstance()->start(device);
        else if (flags & KF_Stop)
            GetwordTranslateImpl::getInstance()->stop();
        break;
    default:
        handled = deviceAction(messageType, flags, msg);
        break;
    }
    if (handled)
        statisticsTail(messageType, flags);
}

LanguageSetting *FunctionImpl::checkedLanguage(int category, const QString &tipKey, const QString &tipDefault)
{
    BaseSetting *setting = context() ? context()->setting : nullptr;
    const QString text = !setting                   ? QString()
                         : category == Engines::ASR ? setting->asr_languageAndAccent
                                                    : setting->translation_toLanguage;
    LanguageSetting *entry = Languages::get()->findLanguageSetting(category, text);
    if (!entry && Languages::get()->settingsOfCategory(category).isEmpty()) {
        // Nothing changed: no list has been fetched yet.
        QLOG_WARN() << "No language list of category" << category << "is loaded; the choice" << text
                    << "cannot be used";
        Toast::showTip(1,
                       LangHelper::getUIString(QStringLiteral("i18n_nolanguagelist"),
                                               QStringLiteral("尚无语言列表,请连接网络后重试")),
                       5000);
    } else if (!entry) {
        QLOG_FATAL() << "No Lanuage is Found, Please check setting config!" << text;
        Toast::showTip(1, LangHelper::getUIString(tipKey, tipDefault), 5000);
    }
    return entry;
}

bool FunctionImpl::voiceFlow(KelvarinActionType type, KelvarinFunctionFlags flags)
{
    if (handleVoiceTestMode(flags))
        return false;
    if (flags & KF_Start) {
        // Only starts need the languages: a running flow stops whatever the catalogue says now.
        const LanguageSetting *asrEntry = checkedLanguage(
            Engines::ASR, QStringLiteral("i18n_noasrlanguagesetting"),
            QStringLiteral(
                "识别语言设置发生变化,请再次选择,可能的原因: 1.切换区域, 2.语言列表发生变化, 3.软件升级 !"));
        if (!asrEntry)
            return false;
        const LanguageSetting *transEntry = nullptr;
        if (type == KA_TranslationTyping) {
            transEntry = checkedLanguage(Engines::TRANS, QStringLiteral("i18n_notranlanguagesetting"),
                                         QStringLiteral("翻译语言设置发生变化,请再次选择,可能的原因: "
                                                        "1.切换区域, 2.语言列表发生变化, 3.软件升级 !"));
            if (!transEntry)
                return false;
        }
        if (refusedForBusyFlow(type))
            return false;
        try {
            m_pRecordDeviceAdapter->setRecordDevice(audioSourceKind());
        } catch (const std::exception &e) {
            QLOG_ERROR() << "setRecordDevice failed:" << e.what();
            return false;
        }
        createTypingChain();
        createSearchChain();
        if (!refreshAsrEngine()) {
            QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
            Toast::showTip(1, engineFailureText(), 2000);
            return false;
        }
        openRawDumps();
        m_pAsrNode->clearNext();
        if (type == KA_VoiceSearch) {
            m_pAsrNode->addNext(m_pSearchNode);
            m_pSearchImp->setNextSource(m_asrSource);
            m_pRecordCallback->setRecordStatus(m_pSearchImp);
            if (TypingTextWidget *bubble = m_pSearchImp->dialog())
                bubble->applyMode(KA_VoiceSearch, LangHelper::getUIString(QStringLiteral("i18n_voiceSearch"),
                                                                          QStringLiteral("语音搜索")));
        } else {
            m_pAsrNode->addNext(m_pTypingNode);
            QLOG_DEBUG() << "mic dialog show";
            const QString asrName = asrEntry->param ? asrEntry->param->displayName : QString();
            if (TypingTextWidget *bubble = m_pTypeImp->dialog()) {
                if (type == KA_TranslationTyping) {
                    const QString transName = transEntry->param ? transEntry->param->displayName : QString();
                    bubble->applyMode(KA_TranslationTyping,
                                      QStringLiteral("%1 ⇀ %2").arg(asrName, transName));
                } else {
                    bubble->applyMode(KA_Typing, asrName);
                }
            }
            m_pTypeImp->translationMode.store(type == KA_TranslationTyping);
            m_pTypeImp->setNextSource(m_asrSource);
            m_pRecordCallback->setRecordStatus(m_pTypeImp);
        }
        QLOG_DEBUG().noquote() << QStringLiteral("KA_Typing： m_pWorkFlow->start(): %1, flags -  %2")
                                      .arg(TUI::actionName(1000, type), flagsLogText(flags));
        startWorkFlow(type);
        return true;
    }
    if (flags & KF_Stop) {
        if (stopOfOtherRun(type))
            return false;
        createTypingChain();
        createSearchChain();
        QLOG_DEBUG() << "[Debug] 接受到关闭消息!";
        if (TypingTextWidget *bubble = m_pTypeImp->dialog())
            bubble->stop();
        stopWorkFlowLater(500);
    }
    return true;
}

void FunctionImpl::showSubtitleWidget()
{
    m_pSubtitleWidget->showText(QString());
    m_pSubtitleWidget->showTranslatedText(QString());
    m_pSubtitleWidget->placeAtBottom();
    m_pSubtitleWidget->show();
    m_pSubtitleWidget->updateStyle();
}

bool FunctionImpl::recordingSession(KelvarinFunctionFlags flags)
{
    createRecordingSession();
    m_pAudioRecordBL->connectSources();
    QString name = TNotify::tr("录音");
    // Only a start needs the login: an open session stops even after the login ended.
    const bool stopOfOpen = (flags & KF_Stop) && !(flags & KF_Start) && m_pAudioRecordBL->currentRecord;
    if (!stopOfOpen && !LoginBL::instance()->isLoggedIn()) {
        Toast::showTip(0, TNotify::tr("%1 功能请先登录!").arg(name), 2000);
        return false;
    }
    createSubtitleWidget();
    if (flags & KF_Start) {
        Toast::showTip(0, TNotify::tr("%1开始!").arg(name), 2000);
        m_pAudioRecordBL->start(QStringLiteral("temp"), bool(flags & KF_RecordOption),
                                bool(flags & KF_IdentifyText), bool(flags & KF_SubtitleUi));
        if (flags & KF_SubtitleUi)
            showSubtitleWidget();
        if (flags & KF_VolumeUi) {
            m_pRecordVolumeDialog->show();
            connect(m_pAudioRecordBL, &AudioRecordBL::recording, m_pRecordVolumeDialog,
                    &RecordVolumeDialog::recording, Qt::UniqueConnection);
        }
    } else if (flags & KF_Stop) {
        m_pAudioRecordBL->stopAndSave({});
        name = m_pAudioRecordBL->isSubtitle() ? TNotify::tr("字幕") : TNotify::tr("录音");
        Toast::showTip(0, TNotify::tr("%1结束!").arg(name), 2000);
        if (m_pSubtitleWidget->isVisible()) {
            m_pSubtitleWidget->showText(QString());
            m_pSubtitleWidget->showTranslatedText(QString());
            m_pSubtitleWidget->hide();
        }
        if (m_pRecordVolumeDialog->isVisible()) {
            m_pRecordVolumeDialog->hide();
            disconnect(m_pAudioRecordBL, &AudioRecordBL::recording, m_pRecordVolumeDialog,
                       &RecordVolumeDialog::recording);
        }
    }
    return true;
}

bool FunctionImpl::recordingFlow(KelvarinFunctionFlags flags)
{
    createRecordingSession();
    createSubtitleWidget();
    createRecordChain();
    if (flags & KF_Start) {
        // A second start would start capture and recogniser again under the running flow.
        if (refusedForBusyFlow(KA_Record))
            return false;
        openRawDumps();
        const DeviceContext::CatalogueMatch match =
            context() ? context()->catalogueMatch() : DeviceContext::CatalogueMatch();
        try {
            m_pRecordDeviceAdapter->setRecordDevice(
                audioSourceKind(false, match.ident && match.ident->isRawdata,
                                match.product ? match.product->inputDevice : QString()));
        } catch (const std::exception &e) {
            QLOG_ERROR() << "setRecordDevice failed:" << e.what();
            return false;
        }
        if (!refreshAsrEngine()) {
            QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
            Toast::showTip(1, engineFailureText(), 2000);
            return false;
        }
        m_pAsrNode->clearNext();
        m_pAsrNode->addNext(m_pRecordNode);
        m_pRecordCallback->setRecordStatus(m_pRecordImp);
        QLOG_DEBUG().noquote() << QStringLiteral(
                                      "KA_Typing： m_pWorkFlow->start(): %1, flags -  %2volumeUI: %3")
                                      .arg(TUI::actionName(1000, KA_Record), flagsLogText(flags))
                                      .arg(bool(flags & KF_VolumeUi));
        startWorkFlow(KA_Record);
        if (flags & KF_SubtitleUi)
            showSubtitleWidget();
        if (flags & KF_VolumeUi)
            m_pRecordVolumeDialog->show();
    } else if (flags & KF_Stop) {
        if (stopOfOtherRun(KA_Record))
            return false;
        QLOG_DEBUG() << "[Debug] 接受到关闭消息!";
        Toast::showTip(
            0, LangHelper::getUIString(QStringLiteral("i18n_record_end"), QStringLiteral("录音结束!")), 2000);
        stopWorkFlowLater(500, [this] { hideRecordingWidgets(); });
    }
    return true;
}

bool FunctionImpl::meetingAssistant(KelvarinFunctionFlags flags)
{
    createSpeakerFuncImpl();
    const DeviceContext::CatalogueMatch match =
        context() ? context()->catalogueMatch() : DeviceContext::CatalogueMatch();
    const bool rawdata = match.ident && match.ident->isRawdata;
    if (flags & KF_Start) {
        // The device's flow runs a recording or voice input: the meeting would take its
        // microphone. A meeting's own flow gets the meeting's busy tip.
        if (flowHolder() != MeetingFlow && refusedForBusyFlow(KA_Chat)) {
            QLOG_WARN() << "Meeting not started: the device's voice flow is running";
            return false;
        }
        if (!rawdata) {
            const QStringList names = OsHelperWin::getInstance()->getAudioInputDevices();
            const QString wanted =
                context() && context()->setting
                    ? context()->setting->read(QStringLiteral("audio_input_device")).toString()
                    : QString();
            if (names.isEmpty() || !names.contains(wanted, Qt::CaseSensitive)) {
                Toast::showTip(0, TUI::tr("录音设备不可用，请确认!"), 2000);
                return false;
            }
        }
        openRawDumps();
        try {
            m_pRecordDeviceAdapter->setRecordDevice(rawdata ? RecordDeviceAdapter::RawDataType
                                                            : RecordDeviceAdapter::AudioType);
        } catch (const std::exception &e) {
            QLOG_ERROR() << "setRecordDevice failed:" << e.what();
            return false;
        }
        m_pSpeakerFuncImpl->invokeFunction(KA_Chat, flags, QStringLiteral("Start Chat"));
    } else if (flags & KF_Stop) {
        QLOG_DEBUG() << "[Debug] 接受到关闭消息!";
        m_pSpeakerFuncImpl->invokeFunction(KA_Chat, flags, QStringLiteral("Stop Chat"));
    }
    return true;
}

bool FunctionImpl::handleVoiceTestMode(const KelvarinFunctionFlags &flags)
{
    if (!RunEnv::isVoiceTestMode())
        return false;
    VoiceTestDialog *dialog = RunEnv::voiceTestDialog;
    QLOG_DEBUG() << "处于语音测试模式，将识别结果发送到语音测试对话框";
    createDeviceNode();
    if (flags & KF_Start) {
        if (refusedForBusyFlow(KA_Typing))
            return true;
        const int kind = audioSourceKind();
        try {
            m_pRecordDeviceAdapter->setRecordDevice(kind);
        } catch (const std::exception &e) {
            QLOG_ERROR() << "setRecordDevice failed:" << e.what();
            return true;
        }
        if (dialog)
            dialog->setAudioType(kind);
        if (!refreshAsrEngine()) {
            QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
            Toast::showTip(1, engineFailureText(), 2000);
            return true;
        }
        // The test's run is dumped; the user's setting stays as it is.
        openRawDumps(true);
        m_pAsrNode->clearNext();
        m_pAsrNode->addNext(m_pTypingNode);
        if (m_pTypeImp)
            m_pTypeImp->setNextSource(m_asrSource);
        if (m_pAsrEngine && dialog) {
            IAsrEngine *engine = m_pAsrEngine.data();
            disconnect(engine, &IAsrEngine::handleResult, dialog, &VoiceTestDialog::onAsrResult);
            connect(engine, &IAsrEngine::handleResult, dialog, &VoiceTestDialog::onAsrResult,
                    Qt::UniqueConnection);
            m_pRecordCallback->setRecordStatus(QSharedPointer<VoiceTestLevelReceiver>(
                new VoiceTestLevelReceiver(dialog), &deleteOnOwnThread<VoiceTestLevelReceiver>));
            dialog->setAsrEngine(engine);
        }
        QLOG_DEBUG() << "语音测试模式 - 启动录音和识别流程";
        startWorkFlow(KA_Typing);
        return true;
    }
    if (flags & KF_Stop) {
        if (stopOfOtherRun(KA_Typing))
            return true;
        QLOG_DEBUG() << "语音测试模式 - 停止录音和识别流程";
        stopWorkFlowLater(500);
        if (m_pAsrEngine && dialog)
            dialog->stopAsr();
    }
    return true;
}

void FunctionImpl::createSubtitleWidget()
{
    if (m_pSubtitleWidget)
        return;
    m_pSubtitleWidget = new SubtitleWidget();
    m_pSubtitleWidget->setContext(context());
}

void FunctionImpl::createRecordingSession()
{
    if (!m_pRecordVolumeDialog) {
        QLOG_DEBUG() << "create RecordVolumeDialog";
        m_pRecordVolumeDialog = new RecordVolumeDialog(m_pMainWindow);
        if (const QScreen *screen = AppHelper::getCurrentScreen()) {
            const QRect area = screen->availableGeometry();
            const QRect own = m_pRecordVolumeDialog->geometry();
            m_pRecordVolumeDialog->move(area.right() - own.width() + 1, area.bottom() - own.height() + 1);
        }
    }
    if (!m_pAudioRecordBL) {
        QLOG_DEBUG() << "create AudioRecordBL";
        m_pAudioRecordBL = new AudioRecordBL();
        m_pAudioRecordBL->setContext(context());
    }
    // Again after closeAllFunctions dropped them; each signal is connected once.
    connect(m_pAudioRecordBL, &AudioRecordBL::text, this, &FunctionImpl::subtitle_showText,
            Qt::UniqueConnection);
    connect(m_pAudioRecordBL, &AudioRecordBL::translatedText, this,
            &FunctionImpl::subtitle_showTranslatedText, Qt::UniqueConnection);
}

void FunctionImpl::createRecordChain()
{
    if (m_pRecordImp)
        return;
    QLOG_DEBUG() << "create RecordImp";
    m_pRecordImp = QSharedPointer<RecordImp>(new RecordImp, &deleteOnOwnThread<RecordImp>);
    m_pRecordImp->setContext(context());
    m_pRecordImp->finished = [this](QString message, QString detail) { onRecordSaved(message, detail); };
    RecordImp *imp = m_pRecordImp.data();
    connect(imp, SIGNAL(text(QString)), this, SLOT(subtitle_showText(QString)), Qt::QueuedConnection);
    connect(imp, SIGNAL(translatedText(QString)), this, SLOT(subtitle_showTranslatedText(QString)),
            Qt::QueuedConnection);
    if (m_pRecordVolumeDialog)
        connect(imp, SIGNAL(recordingVol(int)), m_pRecordVolumeDialog, SLOT(recordingVol(int)));
    m_pRecordNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node VoiceSearch"), m_pRecordImp);
}

void FunctionImpl::onRecordSaved(QString message, QString detail)
{
    Q_UNUSED(detail)
    // The save's answer may arrive on a network thread; the page refresh belongs to the GUI thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, message, detail] { onRecordSaved(message, detail); }, Qt::QueuedConnection);
        return;
    }
    Toast::showTip(0, message, 2000);
    AppHelper::closeRawDataFiles();
    if (m_pMainWindow)
        m_pMainWindow->updateSoundRecording();
}

void FunctionImpl::hideRecordingWidgets()
{
    if (m_pSubtitleWidget && m_pSubtitleWidget->isVisible()) {
        m_pSubtitleWidget->showText(QString());
        m_pSubtitleWidget->showTranslatedText(QString());
        m_pSubtitleWidget->hide();
    }
    if (m_pRecordVolumeDialog && m_pRecordVolumeDialog->isVisible())
        m_pRecordVolumeDialog->hide();
}

void FunctionImpl::createSpeakerFuncImpl()
{
    if (m_pSpeakerFuncImpl)
        return;
    createDeviceNode();
    m_pSpeakerFuncImpl = new SpeakerFuncImpl(m_pWorkFlow, m_pAsrNode, this);
}

void FunctionImpl::createMouseKeyStatusWidget()
{
    if (!m_pMouseKeyStatusWidget) {
        m_pMouseKeyStatusWidget = new MouseKeyStatusWidget(nullptr);
        m_pMouseKeyStatusWidget->setContext(context());
    }
    if (!m_pStatusHideTimer) {
        m_pStatusHideTimer = new QTimer();
        connect(m_pStatusHideTimer, &QTimer::timeout, m_pMouseKeyStatusWidget, &QWidget::hide);
    }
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

void FunctionImpl::resolveDoublePress(int key)
{
    DeviceContext *deviceContext = context();
    if (!deviceContext || !deviceContext->logic)
        return;
    IDeviceLogic::DeviceKeyEvent event;
    event.clickCount = 2;
    event.clickInterval = 0;
    event.key = key;
    deviceContext->logic->resolveKey(event);
}

void FunctionImpl::handleLeftButtonScrollUp()
{
    resolveDoublePress(0x71);
}

void FunctionImpl::handleLeftButtonScrollDown()
{
    resolveDoublePress(0x72);
}

quint64 FunctionImpl::ocrSerialOf(const QPixmap &image)
{
    // Both services are asked for the picture of one emission: it counts once.
    if (image.cacheKey() != m_ocrPictureKey) {
        m_ocrPictureKey = image.cacheKey();
        ++m_ocrSerial;
    }
    return m_ocrSerial;
}

void FunctionImpl::onBaiduOcrScreenShot(ScreenShotScreen::ActionType type, const QPixmap *image)
{
    if (type != ScreenShotScreen::Translate || !image)
        return;
    QLOG_DEBUG() << "[biaduOcrGeneralBasic begin]";
    const quint64 serial = ocrSerialOf(*image);
    QPointer<FunctionImpl> self(this);
    OcrClient::instance()->ocrGeneralBasic(
        image->toImage(), settingValue(QStringLiteral("snapshot_ocrLanguage")).toString(),
        [self, serial](QStringList lines, const QString &message, int code) {
            if (self && serial == self->m_ocrSerial)
                self->onBaiduOcrResult(lines, message, code);
        });
}

void FunctionImpl::onAzureOcrScreenShot(ScreenShotScreen::ActionType type, const QPixmap *image)
{
    if (type != ScreenShotScreen::Translate || !image)
        return;
    QLOG_DEBUG() << "==[azureOcrGeneralBasic begin]==";
    const quint64 serial = ocrSerialOf(*image);
    QPointer<FunctionImpl> self(this);
    AzureOcrClient::instance()->azureOcrGeneralBasic(
        image->toImage(), settingValue(QStringLiteral("snapshot_ocrLanguage")).toString(),
        [self, serial](QStringList lines, const QString &message, int code) {
            if (self && serial == self->m_ocrSerial)
                self->onAzureOcrResult(lines, message, code);
        });
}

void FunctionImpl::onBaiduOcrResult(QStringList lines, const QString &, int)
{
    showOcrLines(lines, "[biaduOcrGeneralBasic end mergedString]");
}

void FunctionImpl::onAzureOcrResult(QStringList lines, const QString &, int)
{
    showOcrLines(lines, "==[biaduOcrGeneralBasic end mergedString]==");
}

void FunctionImpl::showOcrLines(const QStringList &lines, const char *logText)
{
    const QString merged = AppHelper::join(lines, QStringLiteral(","));
    QLOG_DEBUG() << logText << "length" << merged.size();
    if (!m_pScreenShotScreen)
        return;
    if (TranslationDialog *dialog = m_pScreenShotScreen->translationDialog()) {
        dialog->setSourceText(merged);
        dialog->translate(QString(), QString());
    }
}

void FunctionImpl::subtitle_showText(QString text)
{
    if (m_pSubtitleWidget)
        m_pSubtitleWidget->showText(text);
}

void FunctionImpl::subtitle_showTranslatedText(QString text)
{
    if (m_pSubtitleWidget)
        m_pSubtitleWidget->showTranslatedText(text);
}

void FunctionImpl::createFullScreenWidget()
{
    if (m_pFullScreenWidget)
        return;
    m_pFullScreenWidget = new FullScreenWidget(nullptr);
    m_pFullScreenWidget->setContext(context());
}

bool FunctionImpl::deviceAction(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &msg)
{
    const bool stop = flags & KF_Stop;
    switch (type) {
    case KA_DigitalLight:
    case KA_Magnifier:
    case KA_Spotlight:
        overlay(type, flags);
        break;
    case KA_Volume:
        createFullScreenWidget();
        if (m_pFullScreenWidget->currentFunction() == FullScreenWidget::None)
            break;
        if (flags & KF_LevelUp)
            m_pFullScreenWidget->levelUp();
        else if (flags & KF_LevelDown)
            m_pFullScreenWidget->levelDown();
        break;
    case KA_MKey:
        return mKey(flags, msg);
    case KA_SnapshotTranslation:
        if (stop)
            screenShotTranslation();
        break;
    case KA_Key_Enter:
    case KA_Key_Back:
    case KA_Key_BackToHome:
    case KA_ShortCut:
    case KA_Key_SwitchApp:
    case KA_LockScreen:
    case KA_CloseWindow:
    case KA_OpenMyComputer:
    case KA_OpenCalculator:
    case KA_OpenTaskManager:
    case KA_OpenControlPanel:
    case KA_OpenProgramsAndFeatures:
    case KA_OpenCommandPrompt:
    case KA_OpenProgram:
    case KA_OpenFile:
    case KA_OpenNotepad:
        if (stop)
            keyOrTool(type);
        break;
    case KA_Search_Baidu:
        if (stop) {
            auto *mouse = dynamic_cast<MouseSetting *>(context() ? context()->setting : nullptr);
            OsFunctionImpl().openUrl(mouse ? mouse->mKey_searchEngine : QString());
        }
        break;
    case KA_OpenUrl:
        if (stop)
            openDeviceUrl();
        break;
    case KA_OpenAiPage:
        if (stop)
            AppHelper::invokeMainWindow("changeToAiView");
        break;
    case KA_KeyboardPageNavigation: {
        auto *keyboard = dynamic_cast<KeyboardSetting *>(context() ? context()->setting : nullptr);
        AppHelper::invokeMainWindow("pageNavigation", keyboard ? keyboard->keyboard_url : QString());
        break;
    }
    case KA_MousePageFind: {
        auto *mouse = dynamic_cast<MouseSetting *>(context() ? context()->setting : nullptr);
        AppHelper::invokeMainWindow("pageFind", mouse ? mouse->navPageUrl : QString());
        break;
    }
    case KA_ShowMouseKeyInfo:
        if (stop)
            showKeyStatus(msg);
        break;
    case KA_OpenEverything:
        QLOG_ERROR() << "KA_OpenEverything 1";
        if (stop) {
            QLOG_ERROR() << "KA_OpenEverything 2";
            if (IMainWindow *window = mainWindowBase()) {
                QLOG_ERROR() << "KA_OpenEverything 3";
                window->onOpenEverything();
            }
        }
        break;
    case KA_GetWordSwitch:
        if (stop)
            toggleGetWord();
        break;
    default:
        break;
    }
    return true;
}

void FunctionImpl::overlay(KelvarinActionType type, KelvarinFunctionFlags flags)
{
    createFullScreenWidget();
    if (!(flags & KF_Start)) {
        m_pFullScreenWidget->stopFunction();
        m_pFullScreenWidget->hide();
        return;
    }
    if (type == KA_DigitalLight) {
        m_pFullScreenWidget->startFunction(FullScreenWidget::DigitalLight);
        m_pFullScreenWidget->show();
    } else if (type == KA_Magnifier) {
        m_pFullScreenWidget->startFunction(FullScreenWidget::Magnifier);
        m_pFullScreenWidget->show();
    } else {
        // The spotlight covers its screen by geometry: shown full screen, the window would be
        // activated and take the keyboard from the program the user works in.
        m_pFullScreenWidget->startFunction(FullScreenWidget::Spotlight);
        m_pFullScreenWidget->show();
    }
}

bool FunctionImpl::mKey(KelvarinFunctionFlags flags, const QString &msg)
{
    DeviceContext *device = context();
    BaseSetting *setting = device ? device->setting : nullptr;
    if (flags & KF_Start) {
        int index = -1;
        if (setting) {
            // The page's list is rewritten on a worker: read under the settings' lock.
            QMutexLocker lock(&setting->lock());
            if (setting->mKey_functionIndex > -1) {
                const QStringList parts = setting->mKey_functions.split(QLatin1Char(','));
                if (!setting->mKey_functions.isEmpty() && setting->mKey_functionIndex < parts.size())
                    index = parts.at(setting->mKey_functionIndex).toInt();
            } else {
                index = setting->mKey_function;
            }
        }
        if (index < 0) {
            Toast::showTip(1, TNotify::tr("M设置无效!"), 2000);
            return false;
        }
        const int base = device->deviceType == 0 ? 0 : 1000;
        Toast::showTip(0, TNotify::tr("M键切换至: %1 ").arg(TUI::actionName(base, index)), 2000);
        DeviceConfigHelper::getInstance()->saveSetting(setting);
    } else if (flags & KF_ShowMessage) {
        Toast::showTip(1, msg, 2000);
    }
    return true;
}

void FunctionImpl::screenShotTranslation()
{
    if (!WindowsVersion::isBelowWindows10()) {
        if (ExternalScreenShot *shot = ExternalScreenShot::instance()) {
            shot->setContext(context());
            shot->startCapture();
            return;
        }
        // The capture plug-in is missing: the selection screen takes over.
    }
    delete m_pScreenShotScreen.data();
    auto *screen = new ScreenShotScreen(nullptr);
    screen->setContext(context());
    m_pScreenShotScreen = screen;
    if (auto *window = qobject_cast<QWidget *>(AppHelper::getInstance()->mainWindowObject())) {
        window->setFocus(Qt::OtherFocusReason);
        if (window->isMinimized()) {
            window->setWindowState(Qt::WindowNoState);
            window->showNormal();
            window->hide();
            screen->restoreMinimizedMainWindow = true;
        }
    }
    // Both services are asked, in this order, inside the screen's signal.
    QPointer<FunctionImpl> self(this);
    connect(
        screen, &ScreenShotScreen::catchSreenShot, screen,
        [self](ScreenShotScreen::ActionType type, const QPixmap *image) {
            if (self)
                self->onBaiduOcrScreenShot(type, image);
        },
        Qt::DirectConnection);
    connect(
        screen, &ScreenShotScreen::catchSreenShot, screen,
        [self](ScreenShotScreen::ActionType type, const QPixmap *image) {
            if (self)
                self->onAzureOcrScreenShot(type, image);
        },
        Qt::DirectConnection);
    screen->showFullScreen();
}

void FunctionImpl::keyOrTool(KelvarinActionType type)
{
    OsFunctionImpl os;
    auto *mouse = dynamic_cast<MouseSetting *>(context() ? context()->setting : nullptr);
    switch (type) {
    case KA_Key_Enter:
        os.pressEnter();
        break;
    case KA_Key_Back:
        os.pressBackspace();
        break;
    case KA_Key_BackToHome:
        os.showDesktop();
        break;
    case KA_ShortCut:
        if (mouse)
            os.sendShortcut(mouse->mKey_shortcut_modifiers, mouse->mKey_shortcut_key);
        break;
    case KA_Key_SwitchApp:
        os.switchWindow();
        break;
    case KA_LockScreen:
        os.lockScreen();
        break;
    case KA_CloseWindow:
        os.closeWindow();
        break;
    case KA_OpenMyComputer:
        os.openThisPc();
        break;
    case KA_OpenCalculator:
        os.openCalculator();
        break;
    case KA_OpenTaskManager:
        os.openTaskManager();
        break;
    case KA_OpenControlPanel:
        os.openControlPanel();
        break;
    case KA_OpenProgramsAndFeatures:
        os.openProgramsAndFeatures();
        break;
    case KA_OpenCommandPrompt:
        os.openCommandPrompt();
        break;
    case KA_OpenProgram:
        if (mouse)
            os.startProgram(mouse->programLocation);
        break;
    case KA_OpenFile:
        if (mouse && !mouse->fileLocation.isEmpty())
            os.openLocation(mouse->fileLocation);
        break;
    case KA_OpenNotepad: {
        QStringList command = OsFunctionImpl::toolCommand(OsFunctionImpl::Notepad);
        const QString program = command.takeFirst();
        if (!AppHelper::startProgram(program, command))
            QLOG_ERROR() << "程序启动记事本失败 ";
        break;
    }
    default:
        break;
    }
}

void FunctionImpl::openDeviceUrl()
{
    IWebPageHost *host = IWebPageHost::installed();
    const QString address = host ? host->deviceTabAddress() : QString();
    if (address.isNull()) {
        QLOG_WARN() << "open url: no device tab, nothing opened";
        return;
    }
    QLOG_DEBUG() << "web url: " << HttpRedaction::url(address);
    auto *mouse = dynamic_cast<MouseSetting *>(context() ? context()->setting : nullptr);
    QString url;
    if (mouse)
        url = address.contains(QLatin1String("./device/")) ? mouse->mKey_url : mouse->mKey_searchEngine;
    QLOG_DEBUG() << "open url: " << HttpRedaction::url(url);
    OsFunctionImpl().openUrl(url);
}

void FunctionImpl::showKeyStatus(const QString &msg)
{
    createMouseKeyStatusWidget();
    bool ok = false;
    int code = msg.toInt(&ok, 16);
    if (!ok)
        code = 0;
    BaseSetting *setting = context() ? context()->setting : nullptr;
    auto languageName = [setting](int category) {
        const QString text = !setting                   ? QString()
                             : category == Engines::ASR ? setting->asr_languageAndAccent
                                                        : setting->translation_toLanguage;
        const LanguageSetting *entry = Languages::get()->findLanguageSetting(category, text);
        return entry && entry->param ? entry->param->displayName : QString();
    };
    if (code == 0x1E)
        m_pMouseKeyStatusWidget->showStatus(1, languageName(Engines::ASR));
    else if (code == 0x1D)
        m_pMouseKeyStatusWidget->showStatus(
            0, LangHelper::getUIString(QStringLiteral("i18n_voiceSearch"), QStringLiteral("语音搜索")));
    else if (code == 0x1F)
        m_pMouseKeyStatusWidget->showStatus(
            2, QStringLiteral("%1转%2").arg(languageName(Engines::ASR), languageName(Engines::TRANS)));
    if (m_pStatusHideTimer->isActive())
        m_pStatusHideTimer->stop();
    m_pMouseKeyStatusWidget->show();
    if (IMainWindow *window = mainWindowBase())
        window->showMouseKeyStatus(code, context());
    m_pStatusHideTimer->start(2000);
}

void FunctionImpl::toggleGetWord()
{
    BaseSetting *setting = context() ? context()->setting : nullptr;
    if (!setting)
        return;
    const bool enabled = setting->getword_enable;
    invokeFunction(KA_GetWordTranslation, enabled ? KF_Stop : KF_Start,
                   LangHelper::getUIString(QStringLiteral("kqhcfy"), QStringLiteral("开启划词翻译")));
    // What select-to-translate really does now decides the setting and the announcement.
    const bool running = GetwordTranslateImpl::getInstance()->isRunning();
    setting->setValue(QStringLiteral("getword_enable"), running);
    AppHelper::invokeMainWindow("getWordSwitch", running);
    Toast::showTip(
        0,
        running ? LangHelper::getUIString(QStringLiteral("i18n_kqhcfy"), QStringLiteral("开启划词翻译"))
                : LangHelper::getUIString(QStringLiteral("i18n_gbhcfy"), QStringLiteral("关闭划词翻译")),
        2000);
}
