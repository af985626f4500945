#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/client/TranslationClient.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class TypingMicDialog;

// One recording's values, from its start to the end of its save.
struct RecordImpRecording
{
    QMutex mutex; // guards every member
    QString text;
    QString translatedText;
    QString pcmPath;
    QFile pcm;
    // Taken on the node's thread at the start and again at the stop: the save needs no node,
    // context or settings.
    bool wantsSummary = false; // a pod-mouse setting of category 4 or more
    QString deviceToken;       // the summary endpoint's
    QString recordToken;       // the server record's
    QString mac;
    QString recordFolder;
    QDateTime naming; // the stop's clock: the WAV's name, the row's and the record's time
};

// The two summary requests, answered on the thread that makes them (its own event loop). The
// endpoint's values are shared by every user of one config.
class RecordSummary : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        QMutex mutex;
        QJsonObject values; // the last endpoint answer; the key is never logged
    };
    using ConfigPtr = std::shared_ptr<Config>;

    explicit RecordSummary(ConfigPtr config, QObject *parent = nullptr);

    // The summary endpoint from the maker's server; done(true) after "resp_code" "0", which
    // fills the config. done runs on this object's thread, within keyTimeoutMs.
    void getOpenAiKey(const QString &deviceToken, std::function<void(bool ok)> done);
    // The language model's summary of the text; done with empty text on any failure, within
    // summaryTimeoutMs.
    void requestSummary(const QString &recordText, std::function<void(QString summary)> done);
    QJsonObject config() const;

private:
    QNetworkAccessManager *network();

    const ConfigPtr m_config;
    QNetworkAccessManager *m_network = nullptr;
};

// The recording output of a voice work-flow. While it records it captures the chunks into a PCM
// file of its own, collects the final sentences and has each translated for the subtitles. 800 ms
// after the stop (at once when the node goes first) the recording's save starts on a thread of
// its own (PendingSaves), owning the recording's values: it writes the WAV into the month folder
// of the recordings folder, inserts the row, uploads the WAV, asks for a language-model summary
// (pod-mouse settings of category 4 or more) and sends the server record with the row's turn.
// The node, the device and the window may go meanwhile; the node hears the outcome while it is
// there. A new recording may start while earlier ones are still being saved.
class RecordImp : public QObject, public IWorkHandle, public IRecordStatus, public ContextContainer
{
    Q_OBJECT
public:
    using FinishedCallback = std::function<void(QString message, QString detail)>;
    using Recording = RecordImpRecording;
    using RecordingPtr = QSharedPointer<Recording>;
    // Runs the action after the delay (the save's 800 ms); tests install their own.
    using Scheduler = std::function<void(int delayMs, std::function<void()> action)>;
    using Clock = std::function<QDateTime()>;
    using Translator = std::function<void(const QString &text, const QString &from, const QString &to,
                                          const TranslationClient::TranslateCallback &callback)>;

    static constexpr int SaveDelayMs = 800;

    // Creates the microphone tip (voice typing, following the caret), hidden. GUI thread.
    RecordImp();
    // Starts the saves of recordings stopped or still open; never waits for them.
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
    // The text and translations of the current (or last) recording.
    QString recordText() const;
    QString recordTranslation() const;
    bool isRecording() const { return m_bRecording; }

    // Starts the save of the oldest recording closed by a stop and not yet saving.
    void startSaveThread();

    // The node's own summary requests (its thread), sharing the endpoint's values with its saves.
    void getOpenAiKey(std::function<void(bool ok)> done);
    void requestSummary(const QString &recordText, std::function<void(QString summary)> done);
    QJsonObject openAiConfig() const;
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

    // Named points of every recording's save ("wav committed", "sources removed"), reached on the
    // save's thread (tests end the process there); empty: none.
    using StepHook = std::function<void(const char *step)>;
    static void setSaveStepHook(StepHook hook);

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
    // The record the save sends to the server (after the upload).
    void uploadRecordToServer(QVariantMap record);

private:
    QDateTime now() const;
    // Node's thread: what the save needs from the device, its settings and the login.
    void takeValues(const RecordingPtr &recording) const;
    // Closes a capture queued in m_stopped, takes its values and schedules a save delay.
    void closeStopped(const RecordingPtr &stopped);
    void scheduleSave();
    // Starts the recording's save on a thread of its own.
    void startSave(const RecordingPtr &recording);
    void translate(const RecordingPtr &recording, const QString &sentence, DeviceContext *source);
    RecordSummary *summary();

    TypingMicDialog *m_micDialog; // owned
    bool m_bRecording = false;
    const RecordSummary::ConfigPtr m_summaryConfig = std::make_shared<RecordSummary::Config>();
    RecordSummary *m_summary = nullptr; // the node's own requests

    mutable QMutex m_mutex;        // guards the members below
    RecordingPtr m_current;        // the recording of the last start
    RecordingPtr m_capture;        // the recording whose PCM file is open (start to stop)
    QList<RecordingPtr> m_stopped; // closed by a stop, waiting for their save delay

    Scheduler m_scheduler;
    Clock m_clock;
    std::function<QString()> m_macAddress;
    Translator m_translator;
};
