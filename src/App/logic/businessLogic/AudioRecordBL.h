#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/client/TranslationClient.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>

class AudioRecordVO;

// The recording and subtitle session of a device: the context's audio device feeds its own
// recogniser, recognised text and its live translation go to the subtitle window, and the stop
// turns the device's PCM cache into a WAV in the month folder of the recordings folder, uploads
// it and saves the record on the server (no local row). Each stop's save owns its record and runs
// on a thread of its own, so a new start never deletes a record a pending answer still uses and
// the keeper may go before its saves end. GUI thread.
class AudioRecordBL : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const QString &message)>;
    // Makes the session's recogniser (default: AsrEngineHelper::createForDevice); tests install
    // their own.
    using RecogniserMaker = std::function<IAsrEngine *(DeviceContext *context)>;
    using Translator = std::function<void(const QString &text, const QString &from, const QString &to,
                                          const TranslationClient::TranslateCallback &callback)>;

    explicit AudioRecordBL(QObject *parent = nullptr);
    ~AudioRecordBL() override;

    static void setRecogniserMaker(RecogniserMaker maker);
    // Once per run, before any session starts: each PCM cache of cacheFolder an earlier run left
    // (a kill before its stop) becomes a session WAV in recordFolder's month folder, named by the
    // cache's last write, and the cache goes; an empty cache goes; one that cannot be made a WAV
    // is kept, with a log line. mac is without ":".
    static void recoverSessionCaches(const QString &cacheFolder, const QString &recordFolder,
                                     const QString &mac);

    // Makes the recogniser when there is none (none made: a tip), opens the context's audio
    // device and connects its data and the recogniser's results to the session. Connected
    // sources stay as they are: a second call changes nothing (no doubled audio).
    void connectSources();
    void disconnectSources();
    bool sourcesConnected() const { return m_sourcesConnected; }

    // Opens a session (titled "字幕" or "录音" with the time); without an audio device only a tip.
    void start(QString runName, bool recognise, bool translate, bool subtitle);
    // Ends the session and saves it; done (when set) receives the outcome message once the save
    // has ended: empty when the record was saved.
    void stopAndSave(SaveCallback done);
    // The open or last session is a subtitle session.
    bool isSubtitle() const { return m_subtitle; }

    // The open session's record; null when no session is open.
    AudioRecordVO *currentRecord = nullptr;
    // Audio bytes received since the sources were connected.
    qint64 receivedBytes() const { return m_receivedBytes; }
    IAsrEngine *recogniser() const { return m_recogniser; }
    void setTranslator(Translator translator) { m_translator = std::move(translator); }
    // The clock of the sessions' times and file names (tests); empty restores the wall clock.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // The translations of the run: committed and in progress.
    QString committedTranslation() const { return m_committedTranslation; }
    QString currentTranslation() const { return m_currentTranslation; }

signals:
    void startRecord(AudioRecordVO *record);
    // recordTime: the session's start, "yyyy-MM-dd hh:mm:ss"; receivers queued from the audio
    // thread read it, never the record, which stopAndSave may have handed on by then.
    void recording(AudioRecordVO *record, int db, QString recordTime);
    void stopRecord(AudioRecordVO *record);
    void text(QString text);
    void translatedText(QString text);
    void SaveRecord_Doing(AudioRecordVO *record, QString msg);
    // code 0 saved, 1 failed.
    void SaveRecord_Finish(AudioRecordVO *record, int code, QString msg);

public slots:
    void audioSource_stateChanged(QString source, QString message, QVariant data);
    void audioSource_handleData(const char *data, qlonglong len);
    void asrModule_result(AsrResult result);

private:
    using RecordPtr = QSharedPointer<AudioRecordVO>;
    QString kindWord() const;
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    void finishSave(const RecordPtr &record, int code, const QString &message, const SaveCallback &done);
    // The save's thread: uploads the WAV and sends the record (uploaded runs in between); true
    // when the server saved it.
    static bool sendSession(const RecordPtr &record, const QString &wavPath,
                            const std::function<void()> &uploaded);

    IAsrEngine *m_recogniser = nullptr; // owned
    bool m_sourcesConnected = false;
    bool m_recognise = true;
    bool m_translate = true;
    bool m_subtitle = true;
    qint64 m_receivedBytes = 0;
    QString m_runName;
    QString m_committedTranslation;
    QString m_currentTranslation;
    Translator m_translator;
    std::function<QDateTime()> m_clock;
    mutable QMutex m_recordTimeMutex;
    QString m_recordTime; // guarded by m_recordTimeMutex: read on the audio thread
};
