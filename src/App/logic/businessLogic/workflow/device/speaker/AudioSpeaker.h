#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/speaker/ISpeakerDevice.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakService.h"
#include "logic/businessLogic/workflow/device/speaker/WaveFormat.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

#include <vector>

class DeviceContext;
class QThread;
struct SRC_STATE_tag;

// The computer-sound device of a meeting: runs a SpeakService on a thread of its own per capture
// run and converts its chunks to 16 kHz mono 16-bit PCM for the callback, on this object's
// thread. Order of use: setCallback, initialize, start, ..., stop; initialize again for the
// next run.
class AudioSpeaker : public QObject, public ISpeakerDevice, public ContextContainer
{
    Q_OBJECT
public:
    // How long after stop the service releases its stream (chunks keep arriving meanwhile).
    static constexpr int StopDelayMs = 500;
    static constexpr int TargetRate = 16000;
    // How long the destructor waits for a run's thread to end.
    static constexpr int JoinTimeoutMs = 3000;

    explicit AudioSpeaker(DeviceContext *context);
    ~AudioSpeaker() override;

    // Creates the run's service and thread and queues the service's init; returns 0. A run that
    // is still capturing is stopped first.
    int initialize();
    void start() override;
    void stop() override;
    void setCallback(ISpeakerCallback *callback) override { m_callback = callback; }

    WaveFormat format() const { return m_format; }
    // True while a run's thread exists (until its service has released everything).
    bool hasCaptureRun() const;

    // One chunk of interleaved 32-bit float frames of the given channels and rate as 16 kHz
    // mono signed 16-bit little-endian PCM: resampled (best-quality sinc, the chunk as a whole
    // stream), the first two channels averaged. Empty for an unusable format.
    static QByteArray convertChunk(const QByteArray &data, int channels, int sampleRate);

    // The chunks of one capture run converted as one stream, as convertChunk converts: one
    // converter is kept across them, so that a chunk's edges are filtered against its
    // neighbours, not against silence. A chunk of F frames gives F * 16000 / rate samples
    // (rounded down); the output starts with leadFrames() of silence, the converter's delay.
    class StreamConverter
    {
    public:
        StreamConverter() = default;
        ~StreamConverter();
        StreamConverter(const StreamConverter &) = delete;
        StreamConverter &operator=(const StreamConverter &) = delete;

        // The next chunk starts a new stream.
        void reset();
        QByteArray convert(const QByteArray &data, int channels, int sampleRate);
        int leadFrames() const { return m_lead; }

    private:
        SRC_STATE_tag *m_state = nullptr;
        int m_rate = 0;
        int m_lead = 0;
        bool m_started = false;
        std::vector<float> m_pending; // converted stereo frames not handed out yet
    };
    // The current run's conversion (its lead tells where the converted stream starts).
    const StreamConverter &streamConverter() const { return m_converter; }

signals:
    // Reaches the current run's service: it begins capturing.
    void startCapture();
    // A stopped run's service is told to release its stream (StopDelayMs after stop).
    void stopCapture();

public slots:
    void onInit(WaveFormat format);
    void onResult(QByteArray data);

private:
    // Releases a stopped run's service: its stream is closed and its thread ends.
    void releaseRun(SpeakService *service);

    ISpeakerCallback *m_callback = nullptr;
    SpeakService *m_service = nullptr; // the run not yet stopped; alive until its onStopCapture
    std::shared_ptr<SpeakService::Control> m_control;
    QList<QPointer<QThread>> m_threads; // every run's thread not yet ended
    QList<SpeakService *> m_stopping;   // stopped runs waiting for their release
    WaveFormat m_format;
    StreamConverter m_converter;
};
