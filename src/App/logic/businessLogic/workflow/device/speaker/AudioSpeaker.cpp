#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"

#include "QsLog.h"

#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <samplerate.h>

#include <cmath>
#include <vector>

AudioSpeaker::AudioSpeaker(DeviceContext *context)
{
    setContext(context);
    qRegisterMetaType<WaveFormat>("WaveFormat");
}

AudioSpeaker::~AudioSpeaker()
{
    if (m_service) {
        m_control->requestStop();
        m_stopping.append(m_service);
        m_service = nullptr;
    }
    const QList<SpeakService *> stopping = m_stopping;
    for (SpeakService *service : stopping)
        releaseRun(service);
    for (const QPointer<QThread> &thread : qAsConst(m_threads)) {
        if (thread && thread->wait(JoinTimeoutMs))
            delete thread.data();
        else if (thread)
            QLOG_ERROR() << "AudioSpeaker: a capture thread did not end in time";
    }
}

bool AudioSpeaker::hasCaptureRun() const
{
    for (const QPointer<QThread> &thread : m_threads) {
        if (thread)
            return true;
    }
    return false;
}

int AudioSpeaker::initialize()
{
    if (m_service) {
        QLOG_WARN() << "AudioSpeaker::initialize: the previous run is still capturing; stopping it";
        stop();
    }
    for (int i = m_threads.size() - 1; i >= 0; --i) {
        if (!m_threads.at(i))
            m_threads.removeAt(i);
    }
    auto *service = new SpeakService;
    auto *thread = new QThread;
    service->moveToThread(thread);
    // Direct: the thread ends even while the GUI thread waits for it (the destructor's join).
    connect(service, &SpeakService::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, service, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(service, &SpeakService::initReady, this, &AudioSpeaker::onInit);
    connect(service, &SpeakService::resultReady, this, &AudioSpeaker::onResult);
    connect(this, &AudioSpeaker::startCapture, service, &SpeakService::onCapture);
    m_service = service;
    m_control = service->control();
    m_threads.append(thread);
    thread->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(service, "init", Qt::QueuedConnection);
    return 0;
}

void AudioSpeaker::start()
{
    QLOG_DEBUG() << "AudioSpeaker start";
    if (!m_service) {
        QLOG_WARN() << "AudioSpeaker start: not initialised";
        return;
    }
    emit startCapture();
}

void AudioSpeaker::stop()
{
    QLOG_DEBUG() << "AudioSpeaker stop";
    if (!m_service)
        return;
    SpeakService *service = m_service;
    m_service = nullptr;
    disconnect(this, &AudioSpeaker::startCapture, service, &SpeakService::onCapture);
    m_control->requestStop();
    m_stopping.append(service);
    // The loop ends at once and hands over its last chunk; the stream goes a little later.
    QTimer::singleShot(StopDelayMs, this, [this, service] { releaseRun(service); });
}

void AudioSpeaker::releaseRun(SpeakService *service)
{
    if (!m_stopping.removeOne(service))
        return;
    // The service lives until this call has run on its thread.
    QMetaObject::invokeMethod(service, "onStopCapture", Qt::QueuedConnection);
    emit stopCapture();
}

void AudioSpeaker::onInit(WaveFormat format)
{
    m_format = format;
    QLOG_DEBUG() << "fomat " << format.channels << " " << format.sampleRate;
}

QByteArray AudioSpeaker::convertChunk(const QByteArray &data, int channels, int sampleRate)
{
    if (channels < 1 || sampleRate <= 0)
        return QByteArray();
    const int frames = data.size() / int(sizeof(float)) / channels;
    // Two channels: the first two of each frame (a mono stream counts twice).
    std::vector<float> stereo(size_t(frames) * 2);
    const char *bytes = data.constData();
    for (int f = 0; f < frames; ++f) {
        const int base = f * channels;
        stereo[size_t(2 * f)] = qFromLittleEndian<float>(bytes + sizeof(float) * size_t(base));
        stereo[size_t(2 * f + 1)] =
            qFromLittleEndian<float>(bytes + sizeof(float) * size_t(base + (channels > 1 ? 1 : 0)));
    }
    const int outFrames = int(qint64(frames) * TargetRate / sampleRate);
    std::vector<float> resampled(size_t(outFrames) * 2, 0.0f);
    if (sampleRate == TargetRate) {
        std::copy(stereo.begin(), stereo.begin() + std::ptrdiff_t(resampled.size()), resampled.begin());
    } else if (outFrames > 0) {
        SRC_DATA src{};
        src.data_in = stereo.data();
        src.data_out = resampled.data();
        src.input_frames = frames;
        src.output_frames = outFrames;
        src.src_ratio = double(TargetRate) / sampleRate;
        const int error = src_simple(&src, SRC_SINC_BEST_QUALITY, 2);
        if (error != 0)
            QLOG_ERROR() << "samplerate error" << src_strerror(error);
    }
    QByteArray pcm(outFrames * 2, Qt::Uninitialized);
    for (int f = 0; f < outFrames; ++f) {
        const double value =
            (double(resampled[size_t(2 * f)]) + double(resampled[size_t(2 * f + 1)])) * 0.5 * 32767.0;
        qint16 sample;
        if (std::isnan(value))
            sample = 0;
        else if (value >= 32767.0)
            sample = 32767;
        else if (value <= -32768.0)
            sample = -32768;
        else
            sample = qint16(value); // truncated toward zero
        qToLittleEndian<qint16>(sample, pcm.data() + 2 * f);
    }
    return pcm;
}

void AudioSpeaker::onResult(QByteArray data)
{
    QLOG_DEBUG() << "SavePcmData";
    const QByteArray pcm = convertChunk(data, m_format.channels, m_format.sampleRate);
    if (pcm.isEmpty() && !data.isEmpty()) {
        QLOG_WARN() << "AudioSpeaker: a chunk of an unknown format is dropped";
        return;
    }
    if (m_callback)
        m_callback->onData(pcm);
}
