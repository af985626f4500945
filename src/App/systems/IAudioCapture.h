#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// Captures 16 kHz mono signed 16-bit little-endian PCM from one of the computer's inputs.
// listEndpoints, defaultEndpoint, open and close run on one thread at a time; after open, read
// may run on another thread until close. interrupt may be called from any thread at any time.
class IAudioCapture
{
public:
    struct Endpoint
    {
        QString id;
        QString friendlyName;
    };

    virtual ~IAudioCapture() = default;

    // The capture inputs (monitors of outputs are not inputs); false when they cannot be read.
    virtual bool listEndpoints(QList<Endpoint> *endpoints) = 0;
    // The system's default input; false when there is none.
    virtual bool defaultEndpoint(Endpoint *endpoint) = 0;
    // Opens a paused capture stream of the input holding at most bufferBytes; false with the
    // reason in errorText() when it cannot be opened.
    virtual bool open(const QString &endpointId, int bufferBytes) = 0;
    // Begins capture of the opened stream; false when the stream refuses it.
    virtual bool start() = 0;
    // Waits up to timeoutMs for captured audio and appends what has arrived to data; returns the
    // number of bytes appended (0 on time-out or interrupt), or -1 when the stream has failed.
    virtual int read(QByteArray *data, int timeoutMs) = 0;
    // Wakes a waiting read, which then returns at once.
    virtual void interrupt() = 0;
    // Ends the stream and the connection.
    virtual void close() = 0;
    virtual QString errorText() const = 0;

    // The computer's capture backing.
    static std::unique_ptr<IAudioCapture> create();
};
