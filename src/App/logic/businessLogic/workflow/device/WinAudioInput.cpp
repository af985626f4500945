#include "logic/businessLogic/workflow/device/WinAudioInput.h"

#include "QsLog.h"
#include "systems/IAudioCapture.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QThread>

#include <atomic>

namespace {

// The longest wait of one read; stop wakes it at once.
constexpr int WaveReadTimeoutMs = 1000;

// The stream format of a PCM format the wave input can record: 8-bit unsigned or 16-bit signed
// little-endian integers.
bool waveStreamFormat(const QAudioFormat &format, IAudioCapture::StreamFormat *stream)
{
    if (format.channelCount() < 1 || format.sampleRate() <= 0)
        return false;
    if (format.sampleSize() == 16 && format.sampleType() == QAudioFormat::SignedInt &&
        format.byteOrder() == QAudioFormat::LittleEndian)
        stream->sample = IAudioCapture::StreamFormat::S16LE;
    else if (format.sampleSize() == 8 && format.sampleType() == QAudioFormat::UnSignedInt)
        stream->sample = IAudioCapture::StreamFormat::U8;
    else
        return false;
    stream->channels = format.channelCount();
    stream->sampleRate = format.sampleRate();
    return true;
}

} // namespace

// What the recording thread works on.
struct WinAudioInput::Session
{
    std::unique_ptr<IAudioCapture> capture;
    std::atomic<bool> stopRequested{false};
    int blockSize = WinAudioInput::DefaultBufferSize;
    QByteArray pending; // the bytes of the block being filled; the owner's once the thread ended
};

WinAudioInput::WinAudioInput(const QAudioFormat &format, QObject *parent) : QObject(parent), m_format(format)
{}

WinAudioInput::~WinAudioInput()
{
    if (m_session) {
        endRecording();
        setState(QAudio::StoppedState);
    }
}

void WinAudioInput::setBufferSize(int bytes)
{
    if (bytes > 0)
        m_bufferSize = bytes;
}

void WinAudioInput::setState(QAudio::State state)
{
    m_state = state;
    emit stateChanged(state);
}

void WinAudioInput::start(QIODevice *output)
{
    m_output = output;
    if (m_session) {
        QLOG_DEBUG() << "WinAudioInput: already recording, the output changes";
        return;
    }
    IAudioCapture::StreamFormat stream;
    std::unique_ptr<IAudioCapture> capture = IAudioCapture::create();
    IAudioCapture::Endpoint source;
    const int blockAlign = m_format.channelCount() * m_format.sampleSize() / 8;
    if (!waveStreamFormat(m_format, &stream) || !capture->defaultEndpoint(&source) ||
        !capture->open(source.id, qMax(m_bufferSize, blockAlign * m_format.sampleRate()), stream)) {
        QLOG_ERROR() << "waveInOpen failed!." << capture->errorText();
        return;
    }
    if (!capture->start()) {
        qWarning("Failed to start audio recording.");
        capture->close();
        return;
    }
    auto session = std::make_shared<Session>();
    session->capture = std::move(capture);
    session->blockSize = m_bufferSize;
    m_session = session;
    m_thread = QThread::create([session, this] {
        while (!session->stopRequested) {
            if (session->capture->read(&session->pending, WaveReadTimeoutMs) < 0) {
                QLOG_ERROR() << "WinAudioInput: recording failed" << session->capture->errorText();
                break;
            }
            while (session->pending.size() >= session->blockSize) {
                // The owner joins this thread before it goes, so it outlives the call.
                QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection,
                                          Q_ARG(QByteArray, session->pending.left(session->blockSize)));
                session->pending.remove(0, session->blockSize);
            }
        }
    });
    m_thread->start();
    setState(QAudio::ActiveState);
}

void WinAudioInput::endRecording()
{
    std::shared_ptr<Session> session = std::move(m_session);
    session->stopRequested = true;
    session->capture->interrupt();
    const bool joined = m_thread->wait(JoinTimeoutMs);
    if (joined) {
        delete m_thread;
    } else {
        QLOG_ERROR() << "WinAudioInput: the recording thread did not end in time";
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
    m_thread = nullptr;
    // The blocks on their way, then the last one.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (joined) {
        if (!session->pending.isEmpty())
            deliver(session->pending);
        session->capture->close();
    }
}

void WinAudioInput::stop()
{
    if (m_session)
        endRecording();
    setState(QAudio::StoppedState);
}

void WinAudioInput::close()
{
    if (m_session)
        endRecording();
}

void WinAudioInput::deliver(const QByteArray &block)
{
    if (m_output && m_output->thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(
            m_output.data(),
            [output = m_output, block] {
                QLOG_DEBUG() << "process AudioData ..." << block.size();
                if (output)
                    output->write(block);
            },
            Qt::QueuedConnection);
        return;
    }
    write(block.constData(), block.size());
}

qint64 WinAudioInput::write(const char *data, int length)
{
    QLOG_DEBUG() << "process AudioData ..." << length;
    if (!m_output)
        return -1;
    return m_output->write(data, length);
}
