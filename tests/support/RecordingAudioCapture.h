#pragma once

#include "systems/IAudioCapture.h"

#include <QMutex>
#include <QStringList>

#include <atomic>
#include <memory>

namespace KelvarinTest {

// What the recording captures saw, shared by every capture made while it is installed.
class CaptureJournal
{
public:
    void add(const QString &event);
    QStringList events() const;
    // Events that start with the text.
    QStringList eventsWith(const QString &prefix) const;
    qint64 bytesRead() const;
    void addBytes(int bytes);
    void clear();

private:
    mutable QMutex m_mutex;
    QStringList m_events;
    qint64 m_bytes = 0;
};

// An IAudioCapture that hands every call to the real one and writes it into the journal:
// "open <endpoint> <sample> <channels> <rate>", "start", "read <timeoutMs>",
// "read-end <result>" (with "interrupted" when an interrupt came during the read), "interrupt",
// "close".
class RecordingAudioCapture : public IAudioCapture
{
public:
    RecordingAudioCapture(std::unique_ptr<IAudioCapture> inner, std::shared_ptr<CaptureJournal> journal);

    // Makes IAudioCapture::create give recording PulseAudio captures; returns their journal.
    static std::shared_ptr<CaptureJournal> install();
    static void uninstall();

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
    std::unique_ptr<IAudioCapture> m_inner;
    std::shared_ptr<CaptureJournal> m_journal;
    std::atomic<bool> m_reading{false};
    std::atomic<bool> m_interruptedRead{false};
};

} // namespace KelvarinTest
