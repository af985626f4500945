#pragma once

#include "systems/IAudioCapture.h"

// Capture from a PulseAudio (or PipeWire) source: endpoints are the sources that are not
// monitors, named by their description. One private main loop per object, so a read waits on
// the stream's socket without spinning, and interrupt wakes it.
class PulseAudioCapture : public IAudioCapture
{
public:
    explicit PulseAudioCapture(int timeoutMs = 3000);
    ~PulseAudioCapture() override;
    PulseAudioCapture(const PulseAudioCapture &) = delete;
    PulseAudioCapture &operator=(const PulseAudioCapture &) = delete;

    bool listEndpoints(QList<Endpoint> *endpoints) override;
    bool defaultEndpoint(Endpoint *endpoint) override;
    bool defaultMonitor(Endpoint *endpoint) override;
    using IAudioCapture::open;
    bool open(const QString &endpointId, int bufferBytes, const StreamFormat &format) override;
    bool start() override;
    int read(QByteArray *data, int timeoutMs) override;
    void interrupt() override;
    void close() override;
    QString errorText() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
