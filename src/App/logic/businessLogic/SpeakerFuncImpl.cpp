#include "logic/businessLogic/SpeakerFuncImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/MicrophoneNames.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceTexts.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "form/IMainWindow.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/RecordVolumeDialog.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/MeetingHelper.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/asr/AsrHandler.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerWorkHandler.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "logic/client/ServerRecordPost.h"
#include "logic/client/ServerRecordQueue.h"
#include "logic/common/OssCloudHelper.h"
#include "logic/common/SaveStepHook.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kSampleRate = 16000;
constexpr int kStereoByteRate = kSampleRate * 4;
constexpr qint64 kMixChunkFrames = 16384;

QDateTime namingTime(const MeetingSave &save)
{
    return save.namingTime.isValid() ? save.namingTime : QDateTime::currentDateTime();
}

QString monthFolder(const MeetingSave &save)
{
    const QString folder =
        save.recordFolder + QLatin1Char('/') + namingTime(save).toString(QStringLiteral("yyyy-MM"));
    AppHelper::makeDirIfMissing(folder);
    return folder;
}

QString stampOf(const MeetingSave &save)
{
    return namingTime(save).toString(QStringLiteral("yyyyMMddhhmmss"));
}

void tip(int level, const QString &text)
{
    Toast::showTip(level, text, 2000);
}

SaveStepHook meetingSaveSteps;

void removeChannelFiles(const MeetingSave &save)
{
    if (!save.micPart.isEmpty())
        QFile::remove(save.micPart);
    if (!save.speakerPart.isEmpty())
        QFile::remove(save.speakerPart);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ChannelPcmFile

void ChannelPcmFile::setPath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_path = path;
    m_opened = false;
}

QString ChannelPcmFile::path() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

bool ChannelPcmFile::wasOpened() const
{
    QMutexLocker lock(&m_mutex);
    return m_opened;
}

bool ChannelPcmFile::startHandle()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(m_path);
    m_opened = !m_path.isEmpty() && m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!m_opened)
        QLOG_ERROR() << "The meeting's channel file does not open:" << m_path << m_file.errorString();
    return true;
}

bool ChannelPcmFile::stopHandle()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
    return true;
}

QSharedPointer<WorkData> ChannelPcmFile::messageHandle(QSharedPointer<WorkData> data)
{
    if (!data || data->nodeType != NodeType_Device || !data->payload)
        return {};
    const auto *pcm = static_cast<const QByteArray *>(data->payload);
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen() && m_file.write(*pcm) != pcm->size())
        QLOG_WARN() << "The meeting's channel file is not written:" << m_path << m_file.errorString();
    return {};
}

// ---------------------------------------------------------------------------------------------
// SpeakerFuncImpl: construction

SpeakerFuncImpl::SpeakerFuncImpl(QSharedPointer<AsynWorkNode> pRecordNode,
                                 QSharedPointer<AsynWorkNode> pAsrNode, FunctionImpl *maker, QObject *parent)
    : QObject(parent), m_pRecordNode(std::move(pRecordNode)), m_pAsrNode(std::move(pAsrNode)),
      m_recordPcm(QSharedPointer<ChannelPcmFile>::create()),
      m_speakerPcm(QSharedPointer<ChannelPcmFile>::create())
{
    QLOG_DEBUG()
        << "SpeakerFuncImpl::SpeakerFuncImpl(AsynWorkNodePointer pRecordNode, AsynWorkNodePointer pAsrNode)";
    if (maker) {
        m_makerContext = maker->context();
        m_mainWindow = maker->mainWindow();
        m_recordDevice = maker->recordCallback();
    }
    m_recordPcmNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node RecordPcm"), m_recordPcm);
    m_speakerPcmNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node SpeakerPcm"), m_speakerPcm);

    m_volumeDialog = new RecordVolumeDialog(m_mainWindow);
    if (const QScreen *screen = AppHelper::getCurrentScreen()) {
        const QRect area = screen->availableGeometry();
        const QRect own = m_volumeDialog->geometry();
        m_volumeDialog->move(area.right() - own.width() + 1, area.bottom() - own.height() + 1);
    }
    m_subtitleWidget = new DoubleSubtitleWidget;
    m_subtitleWidget->hide();
    connect(m_subtitleWidget->exitButton(), &QPushButton::clicked, this,
            &SpeakerFuncImpl::btnExit_subtitle_clicked);
    connect(m_subtitleWidget->menuButton(), &QPushButton::clicked, this,
            &SpeakerFuncImpl::btnMenu_subtitle_clicked);

    m_meetingHelper = new MeetingHelper;
    if (m_mainWindow)
        connect(m_mainWindow, &IMainWindow::triggerFloatBallShow, m_meetingHelper,
                &MeetingHelper::onShowBall);

    setSpeakerStream();
}

SpeakerFuncImpl::~SpeakerFuncImpl()
{
    // The device went away during a meeting or before its stop reached the save: the meeting
    // is saved all the same.
    if (m_meetingHelper->isMeetingActive() || m_stopPending) {
        if (m_meetingHelper->isMeetingActive())
            m_meetingHelper->stopMeeting();
        stopChannels();
        startSave();
    }
    delete m_subtitleWidget;
    // With a main window the dialog is its child; the window may already be gone at exit.
    delete m_volumeDialog;
    QLOG_DEBUG() << "SpeakerFuncImpl::~SpeakerFuncImpl";
    if (m_speakerStartNode)
        m_speakerStartNode->clearNext();
    if (m_audioSpeaker)
        m_audioSpeaker->setCallback(nullptr);
    delete m_speakerCallback;
    delete m_audioSpeaker;
    delete m_meetingHelper;
}

RecordVolumeDialog *SpeakerFuncImpl::volumeDialog() const
{
    return m_volumeDialog;
}

void SpeakerFuncImpl::setContext(DeviceContext *context)
{
    ContextContainer::setContext(context);
    m_subtitleWidget->setContext(context);
    m_meetingHelper->setContext(context);
}

void SpeakerFuncImpl::setSpeakerStream()
{
    // The device of the dispatcher that made the assistant (not the one the window shows).
    setContext(m_makerContext);
    if (context())
        context()->speakerFunc = this;
    QLOG_DEBUG() << "SpeakerFuncImpl::setSpeakerStream!!";
    if (chatEnabled())
        ensureSpeakerflowCreated();
    if (!m_recordChat) {
        m_recordChat = makeChat(QStringLiteral("Me"));
        m_recordChatNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node RecordChat"), m_recordChat);
    }
}

QSharedPointer<ChatImp> SpeakerFuncImpl::makeChat(const QString &role)
{
    // Deleted on its own thread: the last holder may be a recogniser's node.
    QSharedPointer<ChatImp> chat(new ChatImp(role), [](ChatImp *c) { c->deleteLater(); });
    chat->setContext(context());
    chat->setFinishCallback([](QString message, QString) { tip(0, message); });
    connectChat(chat.data());
    return chat;
}

void SpeakerFuncImpl::connectChat(ChatImp *chat)
{
    connect(chat, &ChatImp::text, this, &SpeakerFuncImpl::subtitle_showText, Qt::QueuedConnection);
    connect(chat, &ChatImp::finishText, this, &SpeakerFuncImpl::updateText, Qt::QueuedConnection);
    connect(chat, &ChatImp::translatedText, this, &SpeakerFuncImpl::subtitle_showTranslatedText,
            Qt::QueuedConnection);
    connect(chat, &ChatImp::recordingVol, m_volumeDialog, &RecordVolumeDialog::recordingVol);
    connect(chat, &ChatImp::chats, this, &SpeakerFuncImpl::chatList);
}

void SpeakerFuncImpl::ensureSpeakerflowCreated()
{
    if (m_audioSpeaker)
        return;
    QLOG_DEBUG() << "SpeakerFuncImpl::ensureSpeakerflowCreated()";
    m_audioSpeaker = new AudioSpeaker(context());
    auto handler = QSharedPointer<SpeakerWorkHandler>::create(m_audioSpeaker);
    m_speakerStartNode = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node Start&Speaker"), handler);
    m_speakerCallback = new SpeakerCallback(m_speakerStartNode);
    m_speakerCallback->setContext(context());
    m_audioSpeaker->setCallback(m_speakerCallback);
    m_speakerChat = makeChat(QStringLiteral("Others"));
    m_speakerChatNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node SpeakerChat"), m_speakerChat);
}

bool SpeakerFuncImpl::chatEnabled() const
{
    return context() && context()->setting && context()->setting->chat_enable;
}

// ---------------------------------------------------------------------------------------------
// Recognisers and channels

namespace {

// A new recogniser with its ASR node behind first; null when the language or the engine fails.
QSharedPointer<AsynWorkNode> refreshChannel(DeviceContext *context, const QSharedPointer<AsynWorkNode> &first,
                                            QSharedPointer<IAsrEngine> &engineMember, const char *side)
{
    first->clearNext();
    const QString language =
        context && context->setting ? context->setting->asr_languageAndAccent : QString();
    QLOG_DEBUG() << "refreshAsrEngine: " << language;
    const LanguageSetting *setting = Languages::get()->findLanguageSetting(Engines::ASR, language);
    if (!setting) {
        QLOG_FATAL() << "No Lanuage is Found, Please check setting config!";
        return {};
    }
    engineMember.reset();
    IAsrEngine *made = FunctionImpl::makeAsrEngine(setting);
    if (!made)
        return {};
    QSharedPointer<IAsrEngine> engine(made, [](IAsrEngine *e) { e->deleteLater(); });
    engine->setContext(context);
    engine->init();
    auto node = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node ASR"),
                                                     QSharedPointer<AsrHandler>::create(engine));
    engine->setCallback(new AsrCallbackAdapter(node, context));
    first->addNext(node);
    engineMember = engine;
    QLOG_DEBUG() << side << "refreshAsrEngine: " << language << " is setuped.";
    return node;
}

} // namespace

bool SpeakerFuncImpl::refreshRecordAsrEngine()
{
    if (!m_pRecordNode)
        return false;
    QSharedPointer<AsynWorkNode> node = refreshChannel(context(), m_pRecordNode, m_recordAsrEngine, "record");
    if (!node)
        return false;
    m_pAsrNode = node;
    return true;
}

bool SpeakerFuncImpl::refreshSpeakerAsrEngine()
{
    if (!chatEnabled())
        return true;
    ensureSpeakerflowCreated();
    QSharedPointer<AsynWorkNode> node =
        refreshChannel(context(), m_speakerStartNode, m_speakerAsrEngine, "speaker");
    if (!node)
        return false;
    m_speakerAsrNode = node;
    return true;
}

bool SpeakerFuncImpl::startRecordFunc()
{
    if (!refreshRecordAsrEngine()) {
        QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
        tip(1, TUI::tr("识别模块创建失败，请检查语言是否设置正确!"));
        return false;
    }
    m_pAsrNode->clearNext();
    m_pAsrNode->addNext(m_recordChatNode);
    m_pRecordNode->addNext(m_recordPcmNode);
    if (m_recordDevice)
        m_recordDevice->setRecordStatus(m_recordChat);
    m_pRecordNode->start();
    m_recordStarted = true;
    QLOG_DEBUG() << "recordFunc start!";
    return true;
}

bool SpeakerFuncImpl::startSpeakerFunc()
{
    if (!refreshSpeakerAsrEngine() || !m_speakerAsrNode) {
        QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
        tip(1, TUI::tr("识别模块创建失败，请检查语言是否设置正确!"));
        return false;
    }
    m_speakerAsrNode->clearNext();
    m_speakerAsrNode->addNext(m_speakerChatNode);
    m_speakerStartNode->addNext(m_speakerPcmNode);
    m_speakerCallback->setRecordStatus(m_speakerChat);
    m_speakerStartNode->start();
    m_speakerStarted = true;
    QLOG_DEBUG() << "SpeakerFunc start!";
    return true;
}

// ---------------------------------------------------------------------------------------------
// Requests

void SpeakerFuncImpl::schedule(int delayMs, std::function<void()> step)
{
    if (m_scheduler) {
        m_scheduler(delayMs, std::move(step));
        return;
    }
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, std::move(step));
}

void SpeakerFuncImpl::invokeFunction(KelvarinActionType messageType, KelvarinFunctionFlags flags, QString msg)
{
    QString flagsText = QString::number(int(flags));
    if (flags & KF_Start)
        flagsText += QStringLiteral(",on");
    else if (flags & KF_Stop)
        flagsText += QStringLiteral(",off");
    m_requests << msg;
    if (context()) {
        context()->currentAction = messageType;
        context()->currentFlags = flags;
        context()->currentMessage = msg;
    }
    if (RunEnv::isVoiceBusyOnOtherDevice(context())) {
        context()->currentFlags = KelvarinFunctionFlags(KF_Stop);
        QLOG_WARN()
            << "Failed to start function regarding to voice: Only one device can execute voice function "
               "in one time";
        return;
    }
    if (AppHelper::isCTYunForground())
        return;
    QLOG_DEBUG() << "唤起功能: functionType - " << TUI::actionName(1000, messageType) << ", flags -  "
                 << flagsText;
    if (messageType != KA_Chat)
        return;
    if (flags & KF_Start)
        start(flags);
    else if (flags & KF_Stop)
        stop(flags);
}

bool SpeakerFuncImpl::ownMicrophoneChosen() const
{
    const QString chosen = context() && context()->setting
                               ? context()->setting->read(QStringLiteral("audio_input_device")).toString()
                               : QString();
    const QString own = MicrophoneNames::product();
    return !own.isEmpty() && chosen.contains(own, Qt::CaseInsensitive);
}

void SpeakerFuncImpl::writeHardwareMic(char value)
{
    if (context() && context()->listener)
        context()->listener->writeCommand24(value);
}

QString SpeakerFuncImpl::meetingTitle(const QDate &date)
{
    return date.toString(QStringLiteral("M月d日")) + QStringLiteral("的会议");
}

bool SpeakerFuncImpl::isMeetingBusy() const
{
    // A stop still on its way counts as busy too: its steps would stop the new meeting's flows.
    return m_meetingHelper->isMeetingActive() || m_startPending || m_stopPending;
}

void SpeakerFuncImpl::start(KelvarinFunctionFlags flags)
{
    if (isMeetingBusy()) {
        tip(0, TUI::tr("正在处理会议记录中，请稍后!"));
        return;
    }
    if ((int(flags) & HardwareMicFlag) && ownMicrophoneChosen()) {
        QLOG_DEBUG() << "会议助手开启硬件麦克风!!!";
        writeHardwareMic(0x01);
    }
    if (chatEnabled()) {
        ensureSpeakerflowCreated();
        if (m_audioSpeaker->initialize() != -1) {
            QLOG_DEBUG() << "m_audioSpeaker->initialize() is OK";
            // The capture gets its time on a timer, not by blocking the event loop.
            m_startPending = true;
            const quint64 serial = ++m_startSerial;
            schedule(SpeakerWarmUpMs, [this, serial, flags] {
                if (!m_startPending || serial != m_startSerial)
                    return;
                m_startPending = false;
                startFlows(flags);
            });
            return;
        }
    }
    startFlows(flags);
}

void SpeakerFuncImpl::startFlows(KelvarinFunctionFlags flags)
{
    // The row first: the channel files are named after it, so a start-up after a crash finds them.
    m_startTime = QDateTime::currentSecsSinceEpoch();
    m_startTime = m_meetingHelper->startMeeting(m_startTime, meetingTitle(QDate::currentDate()));
    const QString rawFolder = AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata");
    m_recordPcm->setPath(channelFile(rawFolder, m_startTime, MicChannel));
    m_speakerPcm->setPath(channelFile(rawFolder, m_startTime, SpeakerChannel));
    m_recordStarted = m_speakerStarted = false;

    const bool speakerStarted = chatEnabled() ? startSpeakerFunc() : false;
    const bool recordStarted = startRecordFunc();
    QLOG_DEBUG().noquote() << "KA_Chat： m_pWorkFlow->start():" << TUI::actionName(1000, KA_Chat)
                           << ", flags -  " << QStringLiteral("%1").arg(int(flags), 8, 2, QLatin1Char(' '))
                           << "speaker start: " << speakerStarted << " record start: " << recordStarted;
    if (flags & KF_SubtitleUi)
        showSubtitleWidget();
}

void SpeakerFuncImpl::stop(KelvarinFunctionFlags flags)
{
    if (m_startPending) {
        // The start has not begun its flows: it is cancelled.
        m_startPending = false;
        ++m_startSerial;
        if ((int(flags) & HardwareMicFlag) && ownMicrophoneChosen())
            writeHardwareMic(0x00);
        QLOG_DEBUG() << "The meeting's start is cancelled.";
        return;
    }
    if (!m_meetingHelper->isMeetingActive()) {
        QLOG_DEBUG() << "Meeting is stopped.";
        return;
    }
    QLOG_DEBUG() << "[Debug]"
                 << "接受到关闭消息!";
    if ((int(flags) & HardwareMicFlag) && ownMicrophoneChosen()) {
        QLOG_DEBUG() << "会议助手关闭硬件麦克风!!!";
        writeHardwareMic(0x00);
    }
    m_meetingHelper->stopMeeting();
    stopFlowsDelayed(StopStepMs, [this] {
        if (m_subtitleWidget->isVisible()) {
            m_subtitleWidget->clearText();
            m_subtitleWidget->hide();
        }
        startSave();
    });
}

void SpeakerFuncImpl::stopFlowsDelayed(int delay, std::function<void()> action)
{
    // Every channel that runs is stopped and saved, also when the microphone never started.
    m_stopPending = true;
    schedule(delay, [this, delay, action] {
        qDebug() << "[Debug]"
                 << " 流程关闭, m_pWorkFlow->stop()";
        stopChannels();
        schedule(delay, [this, action] {
            if (!m_stopPending)
                return; // saved meanwhile
            action();
            if (context() && context()->currentAction != KA_Record)
                AppHelper::closeRawDataFiles();
        });
    });
}

void SpeakerFuncImpl::stopChannels()
{
    if (m_speakerStarted && m_speakerStartNode) {
        if (m_speakerStartNode->state() == IWorkNode::Running)
            m_speakerStartNode->stop();
        m_speakerCallback->setRecordStatus({});
    }
    if (m_recordStarted && m_pRecordNode) {
        if (m_pRecordNode->state() == IWorkNode::Running || m_pRecordNode->state() == IWorkNode::StopPending)
            m_pRecordNode->stop();
        if (m_recordDevice)
            m_recordDevice->setRecordStatus({});
    }
    // The files close with their nodes; a node that never started has none open.
    m_recordPcm->stopHandle();
    m_speakerPcm->stopHandle();
}

void SpeakerFuncImpl::startSave()
{
    m_stopPending = false;
    MeetingSave save;
    save.createTime = m_startTime;
    if (m_recordStarted && m_recordPcm->wasOpened())
        save.micPart = m_recordPcm->path();
    if (m_speakerStarted && m_speakerPcm->wasOpened())
        save.speakerPart = m_speakerPcm->path();
    if (chatEnabled() && m_speakerChat)
        save.speakerChats = m_speakerChat->chatList();
    if (m_recordChat)
        save.recordChats = m_recordChat->chatList();
    save.recordFolder = Configurations::get()->appConfig.defaultRecordPath;
    save.rawFolder = AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata");
    save.mac = AppHelper::getMacAddress().remove(QLatin1Char(':'));
    save.namingTime = m_clock ? m_clock() : QDateTime::currentDateTime();
    save.token = MainClientV2::instance()->recordToken();
    m_recordStarted = m_speakerStarted = false;

    auto *thread = new SaveThread(save, this);
    m_saveThread = thread;
    thread->start(QThread::InheritPriority);
}

// ---------------------------------------------------------------------------------------------
// Subtitles and keys

void SpeakerFuncImpl::showSubtitleWidget()
{
    m_subtitleWidget->clearText();
    m_subtitleWidget->placeAtBottom();
    m_subtitleWidget->show();
    m_subtitleWidget->updateStyle();
}

void SpeakerFuncImpl::hideSubtitleWidget()
{
    if (!m_subtitleWidget->isVisible())
        return;
    m_subtitleWidget->clearText();
    m_subtitleWidget->hide();
}

void SpeakerFuncImpl::btnExit_subtitle_clicked()
{
    hideSubtitleWidget();
}

void SpeakerFuncImpl::btnMenu_subtitle_clicked()
{
    QLOG_DEBUG() << "btnMenu_subtitle_clicked"
                 << " clicked!";
}

void SpeakerFuncImpl::subtitle_showText(QString text)
{
    const QObject *from = sender();
    if (m_speakerChat && from == m_speakerChat.data() && chatEnabled())
        m_subtitleWidget->showText(1, text);
    else if (m_recordChat && from == m_recordChat.data())
        m_subtitleWidget->showText(0, text);
}

void SpeakerFuncImpl::subtitle_showTranslatedText(QString text)
{
    const QObject *from = sender();
    if (m_speakerChat && from == m_speakerChat.data() && chatEnabled())
        m_subtitleWidget->showSecondLine(1, text);
    else if (m_recordChat && from == m_recordChat.data())
        m_subtitleWidget->showSecondLine(0, text);
}

void SpeakerFuncImpl::updateText(QString text)
{
    m_meetingHelper->onMeetingText(text);
}

void SpeakerFuncImpl::scrollKey(int key)
{
    if (!context() || !context()->logic)
        return;
    IDeviceLogic::DeviceKeyEvent event;
    event.clickCount = 2;
    event.clickInterval = 0;
    event.key = key;
    context()->logic->resolveKey(event);
}

void SpeakerFuncImpl::handleLeftButtonScrollUp()
{
    scrollKey(0x71);
}

void SpeakerFuncImpl::handleLeftButtonScrollDown()
{
    scrollKey(0x72);
}

// ---------------------------------------------------------------------------------------------
// The save

bool SpeakerFuncImpl::saveAllChatList(const MeetingSave &save, QString &strChatList)
{
    const QString wanted =
        monthFolder(save) + QLatin1Char('/') + QStringLiteral("%1_%2.json").arg(save.mac, stampOf(save));
    const QString scratch = AppHelper::scratchFileFor(wanted);
    QVector<ChatInfo> all = save.speakerChats;
    all += save.recordChats;
    QLOG_DEBUG() << "speaker len: " << save.speakerChats.size() << " record len: " << save.recordChats.size()
                 << " all len: " << all.size();
    std::sort(all.begin(), all.end(), [](const ChatInfo &a, const ChatInfo &b) { return a.time < b.time; });
    QJsonArray array;
    for (const ChatInfo &info : all)
        array.append(ChatImp::chatInfoToJson(info));
    strChatList = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));

    QSaveFile file(scratch);
    QString path;
    if (file.open(QIODevice::WriteOnly)) {
        QTextStream stream(&file);
        stream.setCodec("utf-8");
        stream << strChatList << "\n";
        stream.flush();
        // An earlier save of the same second keeps its file: this one takes the next free name.
        if (stream.status() == QTextStream::Ok && file.commit())
            path = AppHelper::renameToNewFile(scratch, wanted);
    }
    if (!path.isEmpty())
        QLOG_DEBUG() << path << " written successfully.";
    else
        QLOG_DEBUG() << " Failed to open file " << wanted << " for writing.";
    return true;
}

qint64 SpeakerFuncImpl::mixPcmFiles(const QString &micPath, const QString &speakerPath, QIODevice &out)
{
    QFile mic(micPath);
    QFile speaker(speakerPath);
    const bool hasMic = !micPath.isEmpty() && mic.open(QIODevice::ReadOnly);
    const bool hasSpeaker = !speakerPath.isEmpty() && speaker.open(QIODevice::ReadOnly);
    const qint64 micCount = hasMic ? mic.size() / 2 : 0;
    const qint64 spkCount = hasSpeaker ? speaker.size() / 2 : 0;
    const qint64 frames = std::max(micCount, spkCount);

    QByteArray micChunk;
    QByteArray spkChunk;
    QByteArray stereo;
    for (qint64 first = 0; first < frames; first += kMixChunkFrames) {
        const qint64 count = std::min(kMixChunkFrames, frames - first);
        const qint64 micHere = std::clamp<qint64>(micCount - first, 0, count);
        const qint64 spkHere = std::clamp<qint64>(spkCount - first, 0, count);
        micChunk = micHere > 0 ? mic.read(micHere * 2) : QByteArray();
        spkChunk = spkHere > 0 ? speaker.read(spkHere * 2) : QByteArray();
        if (micChunk.size() != micHere * 2 || spkChunk.size() != spkHere * 2) {
            QLOG_ERROR() << "A meeting channel file is not read whole:" << micPath << speakerPath;
            return -1;
        }
        stereo.resize(int(count * 4));
        const char *m = micChunk.constData();
        const char *s = spkChunk.constData();
        char *o = stereo.data();
        for (qint64 i = 0; i < count; ++i) {
            const char *left = i < micHere ? m + 2 * i : s + 2 * i;
            const char *right = i < spkHere ? s + 2 * i : m + 2 * i;
            o[4 * i] = left[0];
            o[4 * i + 1] = left[1];
            o[4 * i + 2] = right[0];
            o[4 * i + 3] = right[1];
        }
        if (out.write(stereo) != stereo.size())
            return -1;
    }
    return frames;
}

bool SpeakerFuncImpl::mix2PcmsToStereo(const MeetingSave &save, QString &waveFilePath, int &duration)
{
    const QString stamp = stampOf(save);
    const QString wantedPcm = save.rawFolder + QLatin1Char('/') + stamp + QStringLiteral(".pcm");
    const QString scratchPcm = AppHelper::scratchFileFor(wantedPcm);
    QSaveFile pcm(scratchPcm);
    if (!pcm.open(QIODevice::WriteOnly)) {
        QLOG_WARN() << "Fail to write raw file for testing";
        return false;
    }
    // Raw audio of the meeting: readable by its owner alone while it exists.
    pcm.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const qint64 frames = mixPcmFiles(save.micPart, save.speakerPart, pcm);
    if (frames < 0 || !pcm.commit()) {
        pcm.cancelWriting();
        QLOG_WARN() << "Fail to write raw file for testing";
        return false;
    }
    // Earlier saves of the same second keep their files: this one takes the next free names.
    const QString pcmPath = AppHelper::renameToNewFile(scratchPcm, wantedPcm);
    if (pcmPath.isEmpty()) {
        QLOG_WARN() << "Fail to write raw file for testing";
        return false;
    }
    QLOG_DEBUG() << pcmPath << " mix witten : " << frames * 4;

    const QString wantedWav =
        monthFolder(save) + QLatin1Char('/') + QStringLiteral("%1_%2.wav").arg(save.mac, stamp);
    const QString scratchWav = AppHelper::scratchFileFor(wantedWav);
    WavHeader header;
    header.numChannels = 2;
    header.sampleRate = kSampleRate;
    header.bitsPerSample = 16;
    waveFilePath.clear();
    if (MediaHelper::pcmToWav(header, pcmPath, scratchWav))
        waveFilePath = AppHelper::renameToNewFile(scratchWav, wantedWav);
    // The WAV holds the samples (or the channel files still do): the stereo PCM stays only for
    // the raw-file debugging.
    if (!Configurations::get()->snapshot().enableRawFileSave)
        QFile::remove(pcmPath);
    if (waveFilePath.isEmpty()) {
        QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
        tip(0, LangHelper::getUIString(QStringLiteral("scypwjsb"), QStringLiteral("生成音频文件失败")));
        return false;
    }
    duration = int(header.dataChunkSize / header.byteRate);
    if (duration == 0) {
        QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
        tip(0,
            LangHelper::getUIString(QStringLiteral("lyscwl"), QStringLiteral("录音时长为0, 录音记录无效")));
        return false;
    }
    return true;
}

QString SpeakerFuncImpl::channelFile(const QString &rawFolder, qint64 createTime, Channel channel)
{
    return QDir(rawFolder).filePath(QString::number(createTime) + (channel == MicChannel
                                                                       ? QStringLiteral("_mic.part")
                                                                       : QStringLiteral("_speaker.part")));
}

void SpeakerFuncImpl::recoverMeetings(const QString &rawFolder, const QString &recordFolder,
                                      const QString &mac)
{
    const QDir raw(rawFolder);
    // A killed save's scratch files: no save of this run has started yet.
    for (const QString &name : raw.entryList({QStringLiteral(".*.saving")}, QDir::Files | QDir::Hidden)) {
        QLOG_INFO() << "Removing an unfinished save's scratch file" << name;
        QFile::remove(raw.filePath(name));
    }
    QSet<qint64> seen;
    const QStringList parts =
        raw.entryList({QStringLiteral("*_mic.part"), QStringLiteral("*_speaker.part")}, QDir::Files);
    for (const QString &name : parts) {
        bool ok = false;
        const qint64 createTime = name.left(name.indexOf(QLatin1Char('_'))).toLongLong(&ok);
        if (!ok || seen.contains(createTime))
            continue;
        seen.insert(createTime);
        QSqlError error;
        const RecordDataVO row = QxDbClient::getInstance()->fetchByCreateTime(createTime, &error);
        if (error.isValid()) {
            QLOG_WARN() << "The channel files of meeting" << createTime << "are kept: no row read";
            continue;
        }
        const QString mic = channelFile(rawFolder, createTime, MicChannel);
        const QString speaker = channelFile(rawFolder, createTime, SpeakerChannel);
        if (row.createTime != createTime || (row.status != 1 && row.status != -1)) {
            QLOG_INFO() << "Removing channel files no unfinished meeting names:" << createTime;
            QFile::remove(mic);
            QFile::remove(speaker);
            continue;
        }
        MeetingSave save;
        save.createTime = createTime;
        save.micPart = QFileInfo(mic).isFile() ? mic : QString();
        save.speakerPart = QFileInfo(speaker).isFile() ? speaker : QString();
        save.recordFolder = recordFolder;
        save.rawFolder = rawFolder;
        save.mac = mac;
        save.namingTime = QDateTime::fromSecsSinceEpoch(createTime);
        QLOG_INFO() << "Saving the meeting" << createTime << "an earlier run left unsaved";
        QString chats;
        QString wav;
        int duration = 0;
        if (!SaveThread::saveFiles(save, chats, wav, duration)) {
            // Under a second: the WAV is kept, the meeting is not listed.
            const bool shortMeeting = !wav.isEmpty() && QFileInfo(wav).isFile();
            SaveThread::listSaved(save, false, chats, wav, duration);
            QLOG_WARN() << "The unfinished meeting" << createTime << "was not saved"
                        << (shortMeeting ? "; it held under a second and is not listed"
                                         : "; its channel files are kept");
            continue;
        }
        if (!SaveThread::listSaved(save, true, chats, wav, duration))
            QLOG_WARN() << "The recovered meeting's WAV" << wav << "has no completed row";
    }
    QxDbClient::getInstance()->resetUnfinishedMeetings();
}

namespace {

QString rowFailedText()
{
    return LangHelper::getUIString(QStringLiteral("lyjlbcsb"), QStringLiteral("录音记录保存失败"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SaveThread

SaveThread::SaveThread(const MeetingSave &save, SpeakerFuncImpl *owner, QObject *parent)
    : QThread(parent), m_save(save), m_owner(owner), m_answerLimitMs(defaultAnswerLimitMs())
{
    m_pending = PendingSaves::begin(QStringLiteral("meeting %1").arg(save.createTime), this);
    connect(this, &QThread::finished, this, [this] {
        if (m_owner)
            emit m_owner->saveFinished(m_save.createTime);
        deleteLater();
    });
}

SaveThread::~SaveThread()
{
    PendingSaves::forget(this);
}

int SaveThread::defaultAnswerLimitMs()
{
    return HttpClient::defaultTimeout() + 15000;
}

bool SaveThread::saveFiles(const MeetingSave &meeting, QString &strChatList, QString &waveFilePath,
                           int &duration)
{
    // One naming time for all the files of the save.
    MeetingSave save = meeting;
    save.namingTime = namingTime(meeting);
    QLOG_DEBUG() << "saveAllChatList";
    SpeakerFuncImpl::saveAllChatList(save, strChatList);
    QLOG_DEBUG() << "mix2PcmsToStereo";
    const bool ok = SpeakerFuncImpl::mix2PcmsToStereo(save, waveFilePath, duration);
    if (!waveFilePath.isEmpty())
        meetingSaveSteps.reach("wav committed");
    return ok;
}

void SaveThread::setStepHook(StepHook hook)
{
    meetingSaveSteps.set(std::move(hook));
}

bool SaveThread::listSaved(const MeetingSave &save, bool kept, const QString &strChatList,
                           const QString &waveFilePath, int duration)
{
    if (kept) {
        // The row names the WAV before the channel files go: a kill between keeps them for the
        // next start-up.
        if (!MeetingHelper::completeRow(save.createTime, waveFilePath, strChatList, duration, QString(),
                                        QString()))
            return false;
        removeChannelFiles(save);
        meetingSaveSteps.reach("sources removed");
        return true;
    }
    if (waveFilePath.isEmpty() || !QFileInfo(waveFilePath).isFile())
        return false;
    // Under a second: the meeting is not kept, so neither is its row; the WAV stays on disk.
    const QSqlError error = QxDbClient::getInstance()->deleteByCreateTime(save.createTime);
    if (error.isValid()) {
        QLOG_WARN() << "The row of meeting" << save.createTime
                    << "held under a second and was not removed:" << error.text();
        return false;
    }
    QLOG_INFO() << "Meeting" << save.createTime << "held under a second: its row is removed";
    removeChannelFiles(save);
    meetingSaveSteps.reach("sources removed");
    return false;
}

void SaveThread::run()
{
    PendingSaves::Scope scope(m_pending);
    QString strChatList;
    QString waveFilePath;
    int duration = 0;
    const bool kept = saveFiles(m_save, strChatList, waveFilePath, duration);
    if (!kept)
        listSaved(m_save, false, strChatList, waveFilePath, duration);
    if (kept) {
        // The row first: a quit or a lost network keeps the meeting listed.
        const bool written = listSaved(m_save, true, strChatList, waveFilePath, duration);
        QLOG_DEBUG() << "uploadRecord";
        QString ossPath;
        QString code;
        bool answered = false;
        ServerRecordQueue::TurnPtr turn;
        const bool saved = uploadRecord(strChatList, waveFilePath, duration, ossPath, code, answered, turn);
        const bool complete = written && MeetingHelper::addServerRecord(m_save.createTime, code, ossPath);
        // The id is stored: the row's next post may go and carry it.
        if (turn)
            turn->release();
        // Success only with the row written: a meeting without one is not listed. A quit that
        // cancelled the save shows nothing.
        if (saved && complete)
            tip(0, LangHelper::getUIString(QStringLiteral("tijiaocg"), QStringLiteral("提交成功!")));
        else if (!PendingSaves::cancelled() && (answered || !complete))
            tip(0, rowFailedText());
        // The assistant, if it is still there, shows the saved meeting.
        const qint64 createTime = m_save.createTime;
        QMetaObject::invokeMethod(
            this,
            [this, createTime, waveFilePath, code, duration] {
                if (!m_owner)
                    return;
                m_owner->m_duration = duration;
                m_owner->meetingHelper()->showSaved(createTime, waveFilePath, code, duration);
            },
            Qt::QueuedConnection);
    }
    QLOG_DEBUG() << "save finish";
    PendingSaves::end(m_pending);
}

bool SaveThread::uploadRecord(const QString &strChatList, const QString &waveFilePath, int duration,
                              QString &ossUrl, QString &code, bool &answered,
                              ServerRecordQueue::TurnPtr &turn)
{
    answered = false;
    const QString name = waveFilePath.mid(waveFilePath.lastIndexOf(QLatin1Char('/')) + 1);
    QVariantMap record;
    record.insert(QStringLiteral("recordTime"),
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    record.insert(QStringLiteral("content"), strChatList);
    record.insert(QStringLiteral("channalname"), QStringLiteral("1"));
    record.insert(QStringLiteral("filename"), name);
    record.insert(QStringLiteral("filepath"), name);
    record.insert(QStringLiteral("duration"), QString::number(duration));
    record.insert(QStringLiteral("attr2"), QStringLiteral("9"));
    QLOG_DEBUG() << "Wav filePath : " << waveFilePath << "name : " << name;

    ossUrl.clear();
    code.clear();
    QFile wav(waveFilePath);
    if (wav.exists()) {
        if (wav.open(QIODevice::ReadOnly)) {
            wav.close();
            ossUrl = OssCloudHelper::uploadFile(name, waveFilePath);
            QLOG_DEBUG() << "生成oss Url : " << HttpRedaction::url(ossUrl);
            if (ossUrl.isEmpty())
                QLOG_ERROR() << "上传云端失败。" << waveFilePath;
        } else {
            QLOG_ERROR() << "上传云端时, Wave文件打开无效 : " + waveFilePath;
        }
    } else {
        QLOG_ERROR() << "上传云端时, Wave文件不存在 : " + waveFilePath;
    }
    if (PendingSaves::cancelled()) {
        QLOG_WARN() << "The meeting's save was cancelled: its row is left for a retry of the upload";
        return false;
    }
    record.insert(QStringLiteral("attr1"), ossUrl);

    // An edit of the row may be creating its server record: this post waits for that answer and
    // carries its id.
    const auto cancel = std::make_shared<ServerRecordQueue::Cancel>();
    {
        PendingSaves::CancelHook hook(m_pending, [cancel] { cancel->cancel(); });
        turn = ServerRecordQueue::waitForTurn(m_save.createTime, m_answerLimitMs, cancel);
    }
    if (PendingSaves::cancelled()) {
        turn.reset();
        QLOG_WARN() << "The meeting's server record was cancelled: its row is left for a retry";
        return false;
    }
    if (!turn) {
        QLOG_WARN()
            << "An earlier post of the meeting's record is still unanswered: its row is left for a retry";
        return false;
    }
    QSqlError error;
    const QString rowCode = QxDbClient::getInstance()->fetchByCreateTime(m_save.createTime, &error).code;
    if (error.isValid())
        QLOG_WARN() << "The meeting's row could not be read for its server id:" << error.text();
    if (!rowCode.isEmpty()) {
        record.insert(QStringLiteral("id"), rowCode);
        code = rowCode;
    }
    QLOG_DEBUG() << "提交录音记录到数据库";

    const ServerRecordPost::Answer answer =
        ServerRecordPost::send(record, m_save.token, m_answerLimitMs, m_pending);
    if (!answer.sent)
        return false;
    if (!answer.received) {
        if (PendingSaves::cancelled())
            QLOG_WARN() << "The meeting's server record was cancelled: its row is left for a retry";
        else
            QLOG_WARN() << "The server did not answer the meeting's record in time: completed without its id";
        return false;
    }
    answered = true;
    if (answer.saved) {
        QLOG_DEBUG() << "录音记录上传服务器端成功，更新本地数据库记录";
        code = answer.id;
    }
    return answer.saved;
}
