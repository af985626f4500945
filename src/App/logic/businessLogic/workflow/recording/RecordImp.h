#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/client/ServerRecordQueue.h"
#include "logic/client/TranslationClient.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <functional>

class AudioRecordVO;
class QNetworkAccessManager;
class RecordImp;
class TypingMicDialog;

namespace HttpRequest {
struct Response;
}

// The save sequence of one stopped recording: the WAV, then its upload.
class RecordImpThread : public QThread
{
    Q_OBJECT
public:
    struct Recording;
    RecordImpThread(RecordImp *owner, QSharedPointer<Recording> recording);

protected:
    void run() override;

private:
    RecordImp *const m_owner;
    const QSharedPointer<Recording> m_recording;
};

// The recording output of a voice work-flow. While it records it captures the chunks into a PCM
// file of its own, collects the final sentences and has each translated for the subtitles. 800 ms
// after the stop a new save thread writes the WAV into the month folder of the recordings folder
// and uploads it; back on the node's thread the local row is inserted, a language-model summary
// is asked for asynchronously (pod-mouse settings of category 4 or more), and the record goes to
// the server. Every recording carries its own values from start to the server's answer, so a new
// recording may start while an earlier one is still being saved.
class RecordImp : public QObject, public IWorkHandle, public IRecordStatus, public ContextContainer
{
    Q_OBJECT
public:
    using FinishedCallback = std::function<void(QString message, QString detail)>;
    using Recording = RecordImpThread::Recording;
    using RecordingPtr = QSharedPointer<Recording>;
    // Runs the action after the delay (the save's 800 ms); tests install their own.
    using Scheduler = std::function<void(int delayMs, std::function<void()> action)>;
    using Clock = std::function<QDateTime()>;
    using Translator = std::function<void(const QString &text, const QString &from, const QString &to,
                                          const TranslationClient::TranslateCallback &callback)>;

    static constexpr int SaveDelayMs = 800;

    // Creates the microphone tip (voice typing, following the caret), hidden. GUI thread.
    RecordImp();
    // Waits for save threads still running.
    ~RecordImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    // Final recognition results become the recording's text, a subtitle and a translation;
    // anything else is dropped. Always empty.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;
    void recordingVolume(int level) override;
    // Appends the chunk to the recording's own PCM file (capture thread).
    void recordingData(const QByteArray &pcm) override;

    // Reports a finished save to the callback (when set).
    void reportSaved(const QString &message, const QString &detail);

    FinishedCallback finished;

    TypingMicDialog *micDialog() const { return m_micDialog; }
    RecordImpThread *saveThread() const { return m_saveThread; }
    // The text and translations of the current (or last) recording.
    QString recordText() const;
    QString recordTranslation() const;
    bool isRecording() const { return m_bRecording; }

    // Starts the save of the recording closed by the last stop on a new thread.
    void startSaveThread();
    // Save thread: writes the recording's WAV; false (with a tip) when there is none to keep.
    bool generateWav(const RecordingPtr &recording, QString &wavPath);
    // Save thread: uploads the WAV and hands the recording with its record map to the node's
    // thread (uploadRecordToServer tells observers).
    bool uploadWav(const RecordingPtr &recording, const QString &wavPath);

    // The summary endpoint from the maker's server; done(true) after "resp_code" "0", which
    // fills m_openAiConfig. Node's thread; done runs there.
    void getOpenAiKey(std::function<void(bool ok)> done);
    // The language model's summary of the text; done with empty text on any failure.
    void requestSummary(const QString &recordText, std::function<void(QString summary)> done);
    QJsonObject openAiConfig() const { return m_openAiConfig; }
    // The endpoint answer: true for "resp_code" the text "0", with "appKey", "hostUrl" and
    // "version" of "datas" (as text) in *config.
    static bool parseOpenAiConfig(const QByteArray &body, QJsonObject *config);
    // The completion answer's text at choices[0].message.content; empty when any part is missing.
    static QString parseSummary(const QByteArray &body);
    // Once per run, before any save starts: each capture PCM in captureFolder an earlier run left
    // becomes a WAV in recordFolder's month folder, named by the capture's start, and a row (the
    // upload is left to a retry); the PCM goes once the row is in. Hidden ".saving" files of the
    // month folders are removed. A capture that cannot be saved is kept, with a log line.
    static void recoverCaptures(const QString &captureFolder, const QString &recordFolder,
                                const QString &mac);
    // The folder of the recordings' own PCM captures.
    static QString captureFolder();
    // Limits of the two summary requests: /Setting/SummaryKeyTimeoutMs (5000) and
    // /Setting/SummaryTimeoutMs (20000).
    static int keyTimeoutMs();
    static int summaryTimeoutMs();
    // Why the chat-completions address may not get the key (empty when it may): https, or http
    // to a loopback host while ApiScheme is "http".
    static QString endpointProblem(const QUrl &url);

    // Test seams: the save delay, the wall clock and the hardware address.
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setMacAddressSource(std::function<QString()> source) { m_macAddress = std::move(source); }
    // Replaces the translation client (default: TranslationClient::instance()).
    void setTranslator(Translator translator) { m_translator = std::move(translator); }

signals:
    void text(QString text);
    void translatedText(QString text);
    void recordingVol(int db);
    void uploadRecordToServer(QVariantMap record);

private:
    // Node's thread: inserts the recording's row, then the summary and the server record.
    void saveRow(const RecordingPtr &recording, QVariantMap record);
    QDateTime now() const;
    // The summary when the device asks for one, then the server record; turn: the row's, held
    // until the answer's id is stored (null without a row).
    void summariseAndSend(const RecordingPtr &recording, QVariantMap record,
                          const ServerRecordQueue::TurnPtr &turn);
    void sendRecord(const RecordingPtr &recording, QVariantMap record,
                    const ServerRecordQueue::TurnPtr &turn);
    void onServerRecordSaved(const RecordingPtr &recording, const AudioRecordVO &record);
    void onServerRecordFailed(const RecordingPtr &recording, const HttpRequest::Response &response);
    void translate(const RecordingPtr &recording, const QString &sentence, DeviceContext *source);
    QNetworkAccessManager *network();

    QPointer<RecordImpThread> m_saveThread;
    TypingMicDialog *m_micDialog; // owned
    bool m_bRecording = false;
    QJsonObject m_openAiConfig; // node's thread only; the key is never logged

    mutable QMutex m_mutex; // guards the members below
    RecordingPtr m_current; // the recording of the last start
    RecordingPtr m_capture; // the recording whose PCM file is open (start to stop)
    RecordingPtr m_stopped; // closed by the last stop, waiting for its save thread
    QList<QPointer<RecordImpThread>> m_threads;

    Scheduler m_scheduler;
    Clock m_clock;
    std::function<QString()> m_macAddress;
    Translator m_translator;
    QNetworkAccessManager *m_network = nullptr;
};

// One recording's values, from its start to the server's answer.
struct RecordImpThread::Recording
{
    QMutex mutex; // guards every member
    QString text;
    QString translatedText;
    QString pcmPath;
    QFile pcm;
    QString wavPath;
    QString recordTime;
    QString duration;
    qint64 createTime = 0;
    bool wantsSummary = false;
    bool rowSaved = false; // the local row was inserted
};
