#pragma once

#include <QString>

#include <memory>

// A short-lived, blocking connection to the PulseAudio (or PipeWire) sound server of the user.
// Each object has its own main loop, so objects may be used on any thread, one per thread.
// It never starts a sound server: without one, connect() fails.
class PulseAudioClient
{
public:
    struct SourceState
    {
        bool valid = false;
        QString name;
        bool muted = false;
        bool isMonitor = false;
        // The average volume of the channels, 0.0 silent, 1.0 normal.
        double volume = 0.0;
    };

    explicit PulseAudioClient(int timeoutMs = 3000);
    ~PulseAudioClient();
    PulseAudioClient(const PulseAudioClient &) = delete;
    PulseAudioClient &operator=(const PulseAudioClient &) = delete;

    bool connect();
    bool isConnected() const;
    // The name of the default source (recording device); empty on failure.
    QString defaultSourceName();
    SourceState sourceState(const QString &name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
