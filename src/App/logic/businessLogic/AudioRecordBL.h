#pragma once

#include "device/ContextContainer.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class AudioRecordVO;

// The recording and subtitle session of a device: the context's audio device feeds it, and it
// reports levels and texts for the floating widgets. This form keeps the session's record and
// the source connection; recognition, saving and upload are added on top of it.
class AudioRecordBL : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const QString &message)>;

    explicit AudioRecordBL(QObject *parent = nullptr);
    ~AudioRecordBL() override;

    // Opens the context's audio device and connects its data to the session. Connected sources
    // stay as they are: a second call changes nothing (no doubled audio).
    void connectSources();
    void disconnectSources();
    bool sourcesConnected() const { return m_sourcesConnected; }

    // Opens a session (titled "字幕" or "录音" with the time); without an audio device only a tip.
    void start(QString cacheName, bool recognise, bool translate, bool subtitle);
    // Ends the session and reports its result message to done (may be empty): empty on success.
    void stopAndSave(SaveCallback done);
    // The open or last session is a subtitle session.
    bool isSubtitle() const { return m_subtitle; }

    // The open session's record; null when no session is open.
    AudioRecordVO *currentRecord = nullptr;
    // Audio bytes received since the sources were connected.
    qint64 receivedBytes() const { return m_receivedBytes; }

signals:
    // recordTime: the session's start, "yyyy-MM-dd hh:mm:ss"; receivers queued from the audio
    // thread read it, never the record, which stopAndSave may have deleted by then.
    void recording(AudioRecordVO *record, int db, QString recordTime);
    void text(QString text);
    void translatedText(QString text);

private slots:
    void audioSource_handleData(const char *data, qlonglong len);

private:
    bool m_sourcesConnected = false;
    bool m_subtitle = false;
    qint64 m_receivedBytes = 0;
    QString m_title;
    mutable QMutex m_recordTimeMutex;
    QString m_recordTime; // guarded by m_recordTimeMutex: read on the audio thread
};
