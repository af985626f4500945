#pragma once

#include <QAudio>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

class QIODevice;
class QThread;

// Records the system's default input in the given PCM format and writes it, in blocks of the
// buffer size, into an output device on this object's thread. Stand-alone: no voice work-flow
// source creates it.
class WinAudioInput : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultBufferSize = 4096;
    // How long stop waits for the recording thread.
    static constexpr int JoinTimeoutMs = 3000;

    explicit WinAudioInput(const QAudioFormat &format, QObject *parent = nullptr);
    ~WinAudioInput() override;

    // The block size of the next start, in bytes.
    void setBufferSize(int bytes);
    int bufferSize() const { return m_bufferSize; }
    // Starts recording into the output (kept until the next start). While recording, a
    // further start only changes the output.
    void start(QIODevice *output);
    // Ends recording; the last, partial block is written before this returns.
    void stop();
    QAudio::State state() const { return m_state; }
    // Forgets the recording stream; stop ends it already.
    void close();
    // Writes recorded bytes to the output; its result, or -1 without an output.
    qint64 write(const char *data, int length);

signals:
    void stateChanged(QAudio::State newState);

private slots:
    void deliver(const QByteArray &block);

private:
    struct Session;
    void setState(QAudio::State state);
    void endRecording();

    QAudioFormat m_format;
    int m_bufferSize = DefaultBufferSize;
    QAudio::State m_state = QAudio::IdleState;
    QPointer<QIODevice> m_output;
    std::shared_ptr<Session> m_session;
    QThread *m_thread = nullptr;
};
