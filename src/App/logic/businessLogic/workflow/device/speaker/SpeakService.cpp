#include "logic/businessLogic/workflow/device/speaker/SpeakService.h"

#include "QsLog.h"
#include "systems/IAudioCapture.h"

void SpeakService::Control::requestStop()
{
    m_stop = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_capture)
        m_capture->interrupt();
}

SpeakService::SpeakService(QObject *parent) : QObject(parent), m_control(std::make_shared<Control>())
{
    QLOG_DEBUG() << "SpeakService::SpeakService";
}

SpeakService::~SpeakService()
{
    setCapture(nullptr);
}

void SpeakService::setCapture(std::unique_ptr<IAudioCapture> capture)
{
    std::unique_ptr<IAudioCapture> previous;
    {
        std::lock_guard<std::mutex> lock(m_control->m_mutex);
        previous = std::move(m_capture);
        m_capture = std::move(capture);
        m_control->m_capture = m_capture.get();
    }
    if (previous)
        previous->close();
}

void SpeakService::init()
{
    QLOG_DEBUG() << "SpeakService::doWork()";
    if (m_capture) {
        QLOG_WARN() << "SpeakService::init: already initialised";
        return;
    }
    std::unique_ptr<IAudioCapture> capture = IAudioCapture::create();
    IAudioCapture::Endpoint monitor;
    if (!capture->defaultMonitor(&monitor)) {
        QLOG_ERROR() << "声卡设备创建失败" << capture->errorText();
        return;
    }
    IAudioCapture::StreamFormat format;
    format.sample = IAudioCapture::StreamFormat::Float32LE;
    format.channels = 2;
    format.sampleRate = monitor.sampleRate > 0 ? monitor.sampleRate : 48000;
    m_frameBytes = format.frameBytes();
    m_chunkBytes = format.fragmentBytes() * FragmentsPerChunk;
    QLOG_DEBUG() << "编码格式为IEEE浮点";
    QLOG_DEBUG() << "\nGetMixFormat...\n";
    QLOG_DEBUG() << "wFormatTag      : " << 3;
    QLOG_DEBUG() << "nChannels       : " << format.channels;
    QLOG_DEBUG() << "nSamplesPerSec  : " << format.sampleRate;
    QLOG_DEBUG() << "nAvgBytesPerSec : " << format.sampleRate * m_frameBytes;
    QLOG_DEBUG() << "nBlockAlign     : " << m_frameBytes;
    QLOG_DEBUG() << "wBitsPerSample  : " << 32;
    QLOG_DEBUG() << "cbSize          : " << 0;
    QLOG_DEBUG() << "nFrameSize           : " << m_frameBytes << " Bytes";
    // One second of buffering, as the stream's capacity.
    if (!capture->open(monitor.id, format.sampleRate * m_frameBytes, format)) {
        QLOG_ERROR() << "pAudioClient Initialize 失败" << capture->errorText();
        return;
    }
    setCapture(std::move(capture));
    m_ready = true;
    QLOG_DEBUG() << "AudioSpeaker : "
                 << "SpeakService::init"
                 << " is ok!";
    emit initReady(WaveFormat{format.channels, format.sampleRate});
}

void SpeakService::onCapture()
{
    if (!m_ready || m_captured) {
        QLOG_WARN() << "SpeakService::onCapture: no stream to capture";
        return;
    }
    m_captured = true;
    if (m_control->stopRequested()) {
        QLOG_DEBUG() << "SpeakService::onCapture() is over!!!!!!";
        return;
    }
    if (!m_capture->start()) {
        QLOG_ERROR() << "Start recording. error" << m_capture->errorText();
        return;
    }
    QLOG_DEBUG() << "nAudio Capture begin...";
    QByteArray pending;
    pending.reserve(2 * m_chunkBytes);
    while (!m_control->stopRequested()) {
        const int read = m_capture->read(&pending, ReadTimeoutMs);
        if (read < 0) {
            QLOG_ERROR() << "GetBuffer 失败" << m_capture->errorText();
            break;
        }
        while (pending.size() >= m_chunkBytes) {
            emit resultReady(pending.left(m_chunkBytes));
            pending.remove(0, m_chunkBytes);
        }
    }
    // The fragments of the last, partial chunk, in whole frames.
    pending.truncate(pending.size() - pending.size() % m_frameBytes);
    if (!pending.isEmpty())
        emit resultReady(pending);
    QLOG_DEBUG() << "SpeakService::onCapture() is over!!!!!!";
}

void SpeakService::onStopCapture()
{
    QLOG_DEBUG() << "nAudio Capture Done.";
    unInit();
}

void SpeakService::unInit()
{
    setCapture(nullptr);
    m_ready = false;
    QLOG_DEBUG() << "QTread SpeakService will terminate.";
    emit finished();
}
