#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Captures PCM (by default 16 kHz mono signed 16-bit little-endian) from one of the computer's
// inputs or from the monitor of its default output. listEndpoints, defaultEndpoint,
// defaultMonitor, open and close run on one thread at a time; after open, read may run on
// another thread until close. interrupt may be called from any thread at any time.
class IAudioCapture
{
public:
    struct Endpoint
    {
        QString id;
        QString friendlyName;
        // The endpoint's own format (filled by defaultMonitor); 0 when unknown.
        int sampleRate = 0;
        int channels = 0;
    };

    // The samples a stream delivers, interleaved by channel.
    struct StreamFormat
    {
        enum Sample
        {
            S16LE,
            U8,
            Float32LE
        };
        Sample sample = S16LE;
        int channels = 1;
        int sampleRate = 16000;

        int frameBytes() const { return channels * (sample == S16LE ? 2 : sample == U8 ? 1 : 4); }
        // Bytes of 10 ms of audio: the piece the server hands over at a time.
        int fragmentBytes() const { return qMax(1, sampleRate / 100) * frameBytes(); }
    };

    using Maker = std::function<std::unique_ptr<IAudioCapture>()>;

    virtual ~IAudioCapture() = default;

    // The capture inputs (monitors of outputs are not inputs); false when they cannot be read.
    virtual bool listEndpoints(QList<Endpoint> *endpoints) = 0;
    // The system's default input; false when there is none.
    virtual bool defaultEndpoint(Endpoint *endpoint) = 0;
    // The monitor of the system's default output, with the output's rate and channel count;
    // false when there is no default output.
    virtual bool defaultMonitor(Endpoint *endpoint) = 0;
    // Opens a paused capture stream of the endpoint in the format, holding at most bufferBytes
    // and handed over in 10 ms fragments; false with the reason in errorText() when it cannot
    // be opened.
    virtual bool open(const QString &endpointId, int bufferBytes, const StreamFormat &format) = 0;
    bool open(const QString &endpointId, int bufferBytes)
    {
        return open(endpointId, bufferBytes, StreamFormat());
    }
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

    // The computer's capture backing, or what the installed maker makes.
    static std::unique_ptr<IAudioCapture> create();
    // Installs the maker used by create; an empty maker restores the computer's backing.
    static void setMaker(Maker maker);
};
