#include "RecordingAudioCapture.h"

#include "systems/pulse/PulseAudioCapture.h"

#include <QMutexLocker>

namespace KelvarinTest {

void CaptureJournal::add(const QString &event)
{
    QMutexLocker lock(&m_mutex);
    m_events.append(event);
}

QStringList CaptureJournal::events() const
{
    QMutexLocker lock(&m_mutex);
    return m_events;
}

QStringList CaptureJournal::eventsWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &event : events()) {
        if (event.startsWith(prefix))
            found.append(event);
    }
    return found;
}

qint64 CaptureJournal::bytesRead() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

void CaptureJournal::addBytes(int bytes)
{
    QMutexLocker lock(&m_mutex);
    m_bytes += bytes;
}

void CaptureJournal::clear()
{
    QMutexLocker lock(&m_mutex);
    m_events.clear();
    m_bytes = 0;
}

RecordingAudioCapture::RecordingAudioCapture(std::unique_ptr<IAudioCapture> inner,
                                             std::shared_ptr<CaptureJournal> journal)
    : m_inner(std::move(inner)), m_journal(std::move(journal))
{}

std::shared_ptr<CaptureJournal> RecordingAudioCapture::install()
{
    auto journal = std::make_shared<CaptureJournal>();
    IAudioCapture::setMaker([journal]() -> std::unique_ptr<IAudioCapture> {
        return std::make_unique<RecordingAudioCapture>(std::make_unique<PulseAudioCapture>(), journal);
    });
    return journal;
}

void RecordingAudioCapture::uninstall()
{
    IAudioCapture::setMaker(nullptr);
}

bool RecordingAudioCapture::listEndpoints(QList<Endpoint> *endpoints)
{
    return m_inner->listEndpoints(endpoints);
}

bool RecordingAudioCapture::defaultEndpoint(Endpoint *endpoint)
{
    return m_inner->defaultEndpoint(endpoint);
}

bool RecordingAudioCapture::defaultMonitor(Endpoint *endpoint)
{
    return m_inner->defaultMonitor(endpoint);
}

bool RecordingAudioCapture::open(const QString &endpointId, int bufferBytes, const StreamFormat &format)
{
    m_journal->add(QStringLiteral("open %1 %2 %3 %4")
                       .arg(endpointId)
                       .arg(int(format.sample))
                       .arg(format.channels)
                       .arg(format.sampleRate));
    return m_inner->open(endpointId, bufferBytes, format);
}

bool RecordingAudioCapture::start()
{
    m_journal->add(QStringLiteral("start"));
    return m_inner->start();
}

int RecordingAudioCapture::read(QByteArray *data, int timeoutMs)
{
    m_journal->add(QStringLiteral("read %1").arg(timeoutMs));
    m_interruptedRead = false;
    m_reading = true;
    const int result = m_inner->read(data, timeoutMs);
    m_reading = false;
    if (result > 0)
        m_journal->addBytes(result);
    m_journal->add(QStringLiteral("read-end %1%2")
                       .arg(result)
                       .arg(m_interruptedRead ? QStringLiteral(" interrupted") : QString()));
    return result;
}

void RecordingAudioCapture::interrupt()
{
    if (m_reading)
        m_interruptedRead = true;
    m_journal->add(QStringLiteral("interrupt"));
    m_inner->interrupt();
}

void RecordingAudioCapture::close()
{
    m_journal->add(QStringLiteral("close"));
    m_inner->close();
}

QString RecordingAudioCapture::errorText() const
{
    return m_inner->errorText();
}

} // namespace KelvarinTest
