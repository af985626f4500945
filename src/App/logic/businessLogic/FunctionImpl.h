#pragma once

#include "device/ContextContainer.h"
#include "device/DeviceEnums.h"
#include "qui/screenshot/ScreenShotScreen.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

#include <functional>

class AsrCallbackAdapter;
class AsynWorkNode;
class AudioRecordBL;
class FullScreenWidget;
class IAsrEngine;
class IMainWindow;
class MouseKeyStatusWidget;
class QTimer;
class RecordCallbackAdapter;
class RecordDeviceAdapter;
class RecordImp;
class RecordVolumeDialog;
class SearchImp;
class SpeakerFuncImpl;
class SubtitleWidget;
class TypeImp;
class WorkNode;
struct LanguageSetting;

// The function dispatcher of one device: turns the device logic's function requests into
// actions and voice work-flows. It enters itself into the device's context, which owns it from
// then on. Lives on the GUI thread; requests from listener threads arrive queued.
class FunctionImpl : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    // Makes the recogniser of a language entry (null when none can be made); the caller owns it.
    using AsrEngineMaker = std::function<IAsrEngine *(const LanguageSetting *setting)>;
    using Clock = std::function<QDateTime()>;
    // Runs step once after delayMs on this object's thread; dropped when the object goes first.
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;

    // A null main window for the SDK handler's dispatcher.
    FunctionImpl(IMainWindow *mainWindow, DeviceContext *context, QObject *parent = nullptr);
    ~FunctionImpl() override;

    // The process-wide recogniser maker (the recogniser factory installs itself; tests install
    // fakes). An empty maker restores the default, which makes none.
    static void setAsrEngineMaker(AsrEngineMaker maker);
    // A recogniser of the language entry from the installed maker; null when none is made.
    static IAsrEngine *makeAsrEngine(const LanguageSetting *setting);
    // The clock of the statistics (tests); an empty clock restores the system's.
    static void setClock(Clock clock);
    // The timers of the delayed stop (tests); an empty scheduler restores single-shot timers.
    void setScheduler(Scheduler scheduler);

    // The voice gate: with voice disabled only functions outside the voice set may run.
    static bool canStartFunction(bool canVoice, int functionType);
    // The audio source kind: 2 test files, 1 the device's raw stream (only when the product
    // names no input device), 0 the audio input.
    static int audioSourceKind(bool useTestDataFile, bool isRawdata, const QString &inputDevice);
    // The kind for this device now.
    int audioSourceKind() const;
    // "3,on", "2,off", "4".
    static QString flagsLogText(KelvarinFunctionFlags flags);

    // Builders of the work-flow chain; each builds its product once.
    void createDeviceNode();
    void createTypingChain();
    void createSearchChain();
    // The typing stage, built on first use (the SDK handler's typing).
    QSharedPointer<TypeImp> typeImpl();
    // A new recogniser for the device's recognition language with its ASR node as the device
    // node's only follower; false, with the reason in message, when the language has no entry or
    // no recogniser could be made (the device node is then left without follower).
    bool refreshAsrEngine(QString *message = nullptr);
    // The SDK voice path (requests from 10001 on): 10001 streams the device's audio.
    void invokeFunction_sdk(KelvarinActionType messageType, KelvarinFunctionFlags flags, const QString &msg);
    // Marks the running flow as stopping, stops it after delayMs, and delayMs later runs done and
    // closes the raw dumps (kept for a recording and for bit 0x100). Nothing (done dropped)
    // unless the flow runs. The completion is skipped when the flow was started again meanwhile.
    // Both steps die with the dispatcher.
    void stopWorkFlowLater(int delayMs, std::function<void()> done = {});
    // Ends what the device runs when it goes away: the recording session is saved (its result
    // message goes to done), a running flow stops 10 ms later, the overlay stops and the floating
    // widgets hide.
    void closeAllFunctions(std::function<void(const QString &)> done = {});
    // Stops and saves an open recording or subtitle session (the keeper's); its result message
    // goes to done. The save runs on its own: this object may go at once.
    void saveOpenSession(std::function<void(const QString &)> done = {});
    // While the voice test dialog is open, voice typing and search requests run for it; true when
    // the request was handled here.
    bool handleVoiceTestMode(const KelvarinFunctionFlags &flags);

    // Creators of the recording and meeting companions; each builds its product once.
    void createRecordingSession();
    void createRecordChain();
    void createSubtitleWidget();
    void createSpeakerFuncImpl();
    void createMouseKeyStatusWidget();
    // The presentation overlay, made once without parent with the device context.
    void createFullScreenWidget();
    // Called by the recording output after a save, from any thread; the work runs on this
    // object's thread.
    void onRecordSaved(QString message, QString detail);
    // Clears and hides the subtitle bar and hides the volume dialog, where visible.
    void hideRecordingWidgets();

    IMainWindow *mainWindow() const { return m_pMainWindow; }
    RecordDeviceAdapter *recordDeviceAdapter() const { return m_pRecordDeviceAdapter; }
    RecordCallbackAdapter *recordCallback() const { return m_pRecordCallback; }
    QSharedPointer<AsynWorkNode> workFlow() const { return m_pWorkFlow; }
    QSharedPointer<AsynWorkNode> asrNode() const { return m_pAsrNode; }
    QSharedPointer<IAsrEngine> asrEngine() const { return m_pAsrEngine; }
    QSharedPointer<WorkNode> typingNode() const { return m_pTypingNode; }
    QSharedPointer<TypeImp> typeImp() const { return m_pTypeImp; }
    QSharedPointer<WorkNode> searchNode() const { return m_pSearchNode; }
    QSharedPointer<SearchImp> searchImp() const { return m_pSearchImp; }
    QSharedPointer<WorkNode> recordNode() const { return m_pRecordNode; }
    QSharedPointer<RecordImp> recordImp() const { return m_pRecordImp; }
    AudioRecordBL *audioRecordBL() const { return m_pAudioRecordBL; }
    SubtitleWidget *subtitleWidget() const { return m_pSubtitleWidget; }
    RecordVolumeDialog *recordVolumeDialog() const { return m_pRecordVolumeDialog; }
    MouseKeyStatusWidget *mouseKeyStatusWidget() const { return m_pMouseKeyStatusWidget; }
    QTimer *statusHideTimer() const { return m_pStatusHideTimer; }
    FullScreenWidget *fullScreenWidget() const { return m_pFullScreenWidget; }
    SpeakerFuncImpl *speakerFuncImpl() const { return m_pSpeakerFuncImpl; }
    const QMap<int, QDateTime> &startTimes() const { return m_startTimes; }
    // The current selection screen, or null (it is not owned).
    ScreenShotScreen *screenShotScreen() const { return m_pScreenShotScreen; }
    void setScreenShotScreen(ScreenShotScreen *screen) { m_pScreenShotScreen = screen; }

public slots:
    virtual void invokeFunction(KelvarinActionType messageType, KelvarinFunctionFlags flags,
                                const QString &msg);
    // The desktop-wide gesture: wheel turned while the left button is held.
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();
    // A selection screen's picture to translate: asks Baidu or Azure OCR; the lines go to the
    // screen's translation dialog. A reply for an earlier picture is dropped.
    void onBaiduOcrScreenShot(ScreenShotScreen::ActionType type, const QPixmap *image);
    void onAzureOcrScreenShot(ScreenShotScreen::ActionType type, const QPixmap *image);
    void onBaiduOcrResult(QStringList lines, const QString &message, int code);
    void onAzureOcrResult(QStringList lines, const QString &message, int code);
    // Texts of the recording session for the subtitle window.
    void subtitle_showText(QString text);
    void subtitle_showTranslatedText(QString text);

private:
    static QDateTime now();
    // A stop request of a function that is running: no gate holds it back.
    bool isStopOfRunning(int type, KelvarinFunctionFlags flags) const;
    // Voice typing, translation typing and voice search. False when the request ended early
    // (no statistics).
    bool voiceFlow(KelvarinActionType type, KelvarinFunctionFlags flags);
    // The recording or subtitle session (0), the recording flow (1), the meeting assistant (22).
    bool recordingSession(KelvarinFunctionFlags flags);
    bool recordingFlow(KelvarinFunctionFlags flags);
    bool meetingAssistant(KelvarinFunctionFlags flags);
    void statisticsTail(KelvarinActionType type, KelvarinFunctionFlags flags);
    // The flow's head node is running or a delayed stop is pending.
    bool isFlowBusy() const;
    // Who holds the device's flow: the meeting while it starts, runs or stops, else the kind of
    // function that started the flow while it is busy.
    enum FlowKind
    {
        NoFlow,
        DictationFlow, // voice typing, translation typing, voice search, the voice test
        RecordFlow,
        MeetingFlow,
        SdkFlow
    };
    static FlowKind flowKindOf(int functionType);
    FlowKind flowHolder() const;
    // A start of the function while another run holds the flow: true, with a tip, when refused.
    bool refusedForBusyFlow(int functionType);
    // A stop of the function while a run of another kind holds the flow: true (logged) when it
    // must not act.
    bool stopOfOtherRun(int functionType) const;
    void startWorkFlow(int functionType);
    // Opens the run's dumps when the user's setting asks, or always for a run that dumps (forRun).
    void openRawDumps(bool forRun = false);
    void schedule(int delayMs, std::function<void()> step);
    // Keeps the speech node of an engine whose stopped run still has work (and with it the engine
    // and its route to the run's output) until that run has ended: audio still waiting, the end
    // and the last sentence come after the stop.
    void retireAsrNode();
    void showSubtitleWidget();
    // The language entry of a category for the device's setting; logs and shows the tip when
    // there is none.
    // The joined lines into the selection screen's dialog, translated.
    void showOcrLines(const QStringList &lines, const char *logText);
    // The serial of a picture sent to OCR.
    quint64 ocrSerialOf(const QPixmap &image);
    // A key pressed twice at once, handed to the device logic.
    void resolveDoublePress(int key);
    LanguageSetting *checkedLanguage(int category, const QString &tipKey, const QString &tipDefault);
    // The handlers of the function types outside the voice set. False when the request ended
    // early (no statistics).
    bool deviceAction(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &msg);
    void overlay(KelvarinActionType type, KelvarinFunctionFlags flags);
    bool mKey(KelvarinFunctionFlags flags, const QString &msg);
    void screenShotTranslation();
    void keyOrTool(KelvarinActionType type);
    void openDeviceUrl();
    void showKeyStatus(const QString &msg);
    void toggleGetWord();

    IMainWindow *m_pMainWindow = nullptr;
    RecordDeviceAdapter *m_pRecordDeviceAdapter = nullptr; // owned
    QSharedPointer<AsynWorkNode> m_pWorkFlow;
    RecordCallbackAdapter *m_pRecordCallback = nullptr; // owned
    QSharedPointer<AsynWorkNode> m_pAsrNode;
    QSharedPointer<IAsrEngine> m_pAsrEngine;
    QList<QSharedPointer<AsynWorkNode>> m_retiringAsrNodes;
    quint64 m_asrSource = 0;  // the source number of m_pAsrNode's results
    quint64 m_asrSources = 0; // source numbers given so far
    QSharedPointer<WorkNode> m_pTypingNode;
    QSharedPointer<TypeImp> m_pTypeImp;
    QSharedPointer<WorkNode> m_pSearchNode;
    QSharedPointer<SearchImp> m_pSearchImp;
    QSharedPointer<WorkNode> m_pRecordNode;
    QSharedPointer<RecordImp> m_pRecordImp;
    AudioRecordBL *m_pAudioRecordBL = nullptr;               // owned
    SubtitleWidget *m_pSubtitleWidget = nullptr;             // owned
    RecordVolumeDialog *m_pRecordVolumeDialog = nullptr;     // child of the main window, else owned
    MouseKeyStatusWidget *m_pMouseKeyStatusWidget = nullptr; // owned
    QTimer *m_pStatusHideTimer = nullptr;                    // owned
    SpeakerFuncImpl *m_pSpeakerFuncImpl = nullptr;           // owned
    FullScreenWidget *m_pFullScreenWidget = nullptr;         // owned
    QMap<int, QDateTime> m_startTimes;
    Scheduler m_scheduler;
    // Counts the starts of the head node: a delayed stop's completion is skipped after a new start.
    quint64 m_startSerial = 0;
    int m_flowFunction = -1; // the function of the last start of the head node
    QPointer<ScreenShotScreen> m_pScreenShotScreen;
    // Counts the pictures sent to OCR: only the latest one's replies are shown.
    quint64 m_ocrSerial = 0;
    qint64 m_ocrPictureKey = 0;
};
