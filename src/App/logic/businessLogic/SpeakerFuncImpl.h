#pragma once

#include "device/ContextContainer.h"
#include "device/DeviceEnums.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/client/ServerRecordQueue.h"
#include "logic/common/PendingSaves.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <QVector>
#include <QWaitCondition>

#include <functional>

class AsynWorkNode;
class AudioRecordVO;
class AudioSpeaker;
class DoubleSubtitleWidget;
class FunctionImpl;
class IAsrEngine;
class IMainWindow;
class MeetingHelper;
class RecordCallbackAdapter;
class RecordVolumeDialog;
class SaveThread;
class SpeakerCallback;
class WorkNode;

// A channel's PCM on its way to disk: every device record pushed to the node is appended to the
// file opened at start (truncated). The file is closed at stop.
class ChannelPcmFile : public IWorkHandle
{
public:
    // The file of the next run.
    void setPath(const QString &path);
    QString path() const;
    // True when the last run opened its file.
    bool wasOpened() const;

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;

private:
    mutable QMutex m_mutex;
    QString m_path;
    QFile m_file;
    bool m_opened = false;
};

// What one meeting's save needs, taken on the GUI thread when the meeting stops: the save
// depends on nothing else, so it outlives the assistant and its device.
struct MeetingSave
{
    qint64 createTime = 0; // the meeting's row
    QString micPart;       // the channels' PCM files; empty when not captured
    QString speakerPart;
    QVector<ChatInfo> speakerChats; // system-sound lines ("Others")
    QVector<ChatInfo> recordChats;  // microphone lines ("Me")
    QString recordFolder;           // the recordings folder
    QString rawFolder;              // "record/rawdata" of the data folder
    QString mac;                    // without ":"
    QDateTime namingTime;           // names the files; invalid: the time of the save
    QString token;                  // the server record's device token
};

// The meeting assistant of a device: the microphone and the system sound, each through its own
// recogniser into a chat node, shown as two-line subtitles; at the stop the chat list, a stereo
// WAV, the upload and the server record, and the meeting's row. GUI thread.
class SpeakerFuncImpl : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    // Runs step once after delayMs on this object's thread; dropped when the object goes first.
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;
    using Clock = std::function<QDateTime()>;

    static constexpr int HardwareMicFlag = 0x200;
    static constexpr int SubtitleFlag = 0x40;
    // How long the start waits for the system-sound capture.
    static constexpr int SpeakerWarmUpMs = 1000;
    static constexpr int StopStepMs = 500;

    // The nodes of the maker's voice flow; the maker gives the device context, the main window
    // and the level receiver of the microphone node. The maker may be null (tests of parts).
    SpeakerFuncImpl(QSharedPointer<AsynWorkNode> pRecordNode, QSharedPointer<AsynWorkNode> pAsrNode,
                    FunctionImpl *maker = nullptr, QObject *parent = nullptr);
    ~SpeakerFuncImpl() override;

    void setContext(DeviceContext *context) override;
    // The timers of the start's wait and the stop's two steps (tests); empty restores timers.
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    // The clock naming a stopped meeting's files (tests); empty restores the wall clock.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    virtual void invokeFunction(KelvarinActionType messageType, KelvarinFunctionFlags flags, QString msg);

    void ensureSpeakerflowCreated();
    bool refreshRecordAsrEngine();
    bool refreshSpeakerAsrEngine();
    bool startRecordFunc();
    bool startSpeakerFunc();
    // Stops every running channel after delay ms and runs action another delay ms later.
    void stopFlowsDelayed(int delay, std::function<void()> action);
    void showSubtitleWidget();
    void hideSubtitleWidget();

    // The save steps, on the save thread.
    // Writes the chat list file; its JSON text goes to strChatList. Always true. The files of a
    // save are named "<mac>_<yyyyMMddhhmmss>" by its naming time; a name a file holds already
    // gets "-2", "-3", ...
    static bool saveAllChatList(const MeetingSave &save, QString &strChatList);
    // Mixes the two channel files (either may be missing) into the stereo PCM and WAV of the
    // recordings folder; waveFilePath and duration (whole seconds) are set. True for a WAV of at
    // least one second.
    static bool mix2PcmsToStereo(const MeetingSave &save, QString &waveFilePath, int &duration);
    // Interleaves the two mono files into out in chunks: both sides while both have samples, the
    // longer side's tail on both channels. The number of frames, or -1 on a read or write error.
    static qint64 mixPcmFiles(const QString &micPath, const QString &speakerPath, QIODevice &out);
    // The meeting's title for a start date: "M月d日的会议".
    static QString meetingTitle(const QDate &date);

    enum Channel
    {
        MicChannel,
        SpeakerChannel
    };
    // A meeting's channel file in rawFolder: "<createTime>_mic.part" or "<createTime>_speaker.part"
    // after the createTime of its row.
    static QString channelFile(const QString &rawFolder, qint64 createTime, Channel channel);
    // Once per run, before any meeting starts: the channel files of a meeting whose row is at 1
    // (or -1, marked by an earlier run) become its WAV and the row goes to 2 (the upload is left
    // to a retry); channel files no such row names and hidden ".saving" files of rawFolder are
    // removed; a meeting whose files hold under a second loses its row; rows at 1 without channel
    // files go to -1. Files that cannot be saved are kept, with a log line.
    static void recoverMeetings(const QString &rawFolder, const QString &recordFolder, const QString &mac);

    // Accessors for the program's other parts and tests.
    QSharedPointer<AsynWorkNode> deviceNode() const { return m_pRecordNode; }
    QSharedPointer<AsynWorkNode> asrNode() const { return m_pAsrNode; }
    QSharedPointer<AsynWorkNode> speakerAsrNode() const { return m_speakerAsrNode; }
    QSharedPointer<AsynWorkNode> speakerStartNode() const { return m_speakerStartNode; }
    QSharedPointer<IAsrEngine> recordAsrEngine() const { return m_recordAsrEngine; }
    QSharedPointer<IAsrEngine> speakerAsrEngine() const { return m_speakerAsrEngine; }
    QSharedPointer<ChatImp> recordChat() const { return m_recordChat; }
    QSharedPointer<ChatImp> speakerChat() const { return m_speakerChat; }
    AudioSpeaker *audioSpeaker() const { return m_audioSpeaker; }
    SpeakerCallback *speakerCallback() const { return m_speakerCallback; }
    DoubleSubtitleWidget *subtitleWidget() const { return m_subtitleWidget; }
    RecordVolumeDialog *volumeDialog() const;
    MeetingHelper *meetingHelper() const { return m_meetingHelper; }
    SaveThread *saveThread() const { return m_saveThread; }
    qint64 startTime() const { return m_startTime; }
    int duration() const { return m_duration; }
    // A meeting runs, starts or stops: a start now gets the busy tip.
    bool isMeetingBusy() const;
    // "Start Chat" / "Stop Chat" in arrival order.
    QStringList requests() const { return m_requests; }

signals:
    void chatList(QVector<ChatInfo> list);
    // A save has ended (completed row or not): its createTime.
    void saveFinished(qint64 createTime);

public slots:
    void setSpeakerStream();
    void btnExit_subtitle_clicked();
    void btnMenu_subtitle_clicked();
    void subtitle_showText(QString text);
    void subtitle_showTranslatedText(QString text);
    void updateText(QString text);
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();

private:
    friend class SaveThread;
    bool chatEnabled() const;
    bool ownMicrophoneChosen() const;
    void writeHardwareMic(char value);
    void connectChat(ChatImp *chat);
    QSharedPointer<ChatImp> makeChat(const QString &role);
    void schedule(int delayMs, std::function<void()> step);
    void start(KelvarinFunctionFlags flags);
    void startFlows(KelvarinFunctionFlags flags);
    void stop(KelvarinFunctionFlags flags);
    // Stops the channels that run now and drops their level receivers.
    void stopChannels();
    // Takes the meeting's files and chat lines and starts its save thread.
    void startSave();
    void scrollKey(int key);

    AudioSpeaker *m_audioSpeaker = nullptr;
    SpeakerCallback *m_speakerCallback = nullptr;
    QSharedPointer<AsynWorkNode> m_speakerStartNode;
    QSharedPointer<AsynWorkNode> m_pRecordNode;
    QSharedPointer<AsynWorkNode> m_pAsrNode;
    QSharedPointer<IAsrEngine> m_recordAsrEngine;
    RecordCallbackAdapter *m_recordDevice = nullptr; // the microphone node's level route
    QSharedPointer<AsynWorkNode> m_speakerAsrNode;
    QSharedPointer<IAsrEngine> m_speakerAsrEngine;
    QSharedPointer<WorkNode> m_speakerChatNode;
    QSharedPointer<WorkNode> m_recordChatNode;
    QSharedPointer<ChatImp> m_speakerChat;
    QSharedPointer<ChatImp> m_recordChat;
    IMainWindow *m_mainWindow = nullptr;
    DoubleSubtitleWidget *m_subtitleWidget = nullptr;
    QPointer<RecordVolumeDialog> m_volumeDialog; // a child of the main window when there is one
    int m_duration = 0;
    qint64 m_startTime = 0;
    QPointer<SaveThread> m_saveThread;
    MeetingHelper *m_meetingHelper = nullptr;

    DeviceContext *m_makerContext = nullptr;
    // The channels' PCM files and their nodes.
    QSharedPointer<ChannelPcmFile> m_recordPcm;
    QSharedPointer<ChannelPcmFile> m_speakerPcm;
    QSharedPointer<WorkNode> m_recordPcmNode;
    QSharedPointer<WorkNode> m_speakerPcmNode;
    bool m_recordStarted = false;  // this meeting started the microphone node
    bool m_speakerStarted = false; // this meeting started the system-sound node
    bool m_startPending = false;   // waiting for the system-sound capture
    bool m_stopPending = false;    // the stop's steps have not yet started the save
    quint64 m_startSerial = 0;
    Scheduler m_scheduler;
    Clock m_clock;
    QStringList m_requests;
};

// One meeting's save, on a thread of its own: the chat list and the stereo WAV, then the row
// completed (status 2, WAV, chat list, duration), then the upload and the server record, sent
// from this thread with the row's turn (waited for and awaited each at most answerLimitMs, the
// row's server id carried when it has one); their id and link are added to the row, then the
// turn is released.
// The quit waits for it (PendingSaves); cancelled there, it ends without the network and leaves
// the row for a retry of the upload. Deletes itself when it ends.
class SaveThread : public QThread
{
    Q_OBJECT
public:
    SaveThread(const MeetingSave &save, SpeakerFuncImpl *owner, QObject *parent = nullptr);
    ~SaveThread() override;

    // Named points of a save ("wav committed", "sources removed"), reached on the save's thread
    // (tests end the process there); empty: none.
    using StepHook = std::function<void(const char *step)>;
    static void setStepHook(StepHook hook);

    // The HTTP time-out and a margin.
    static int defaultAnswerLimitMs();
    // The chat list file, then the stereo PCM and WAV (each written whole or not at all); the
    // channel files stay. True for a WAV of at least a second.
    static bool saveFiles(const MeetingSave &save, QString &strChatList, QString &waveFilePath,
                          int &duration);
    // After saveFiles: a kept meeting's row is completed, and only then its channel files go
    // (true with the row completed); a meeting whose WAV holds under a second loses its row and
    // its channel files. After a failed save everything stays for the next start-up.
    static bool listSaved(const MeetingSave &save, bool kept, const QString &strChatList,
                          const QString &waveFilePath, int duration);
    void setAnswerLimitMs(int ms) { m_answerLimitMs = ms; }
    qint64 createTime() const { return m_save.createTime; }
    const MeetingSave &save() const { return m_save; }

protected:
    void run() override;

private:
    // Sends the WAV to object storage (its address goes to ossUrl), then, holding the row's turn
    // (left in turn for the caller to release once the id is stored), the server record; its id
    // goes to code. True when the server saved it; answered tells whether it answered at all.
    bool uploadRecord(const QString &strChatList, const QString &waveFilePath, int duration, QString &ossUrl,
                      QString &code, bool &answered, ServerRecordQueue::TurnPtr &turn);

    const MeetingSave m_save;
    QPointer<SpeakerFuncImpl> m_owner; // read on the GUI thread only
    PendingSaves::SavePtr m_pending;
    int m_answerLimitMs;
};
