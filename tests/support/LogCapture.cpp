#include "LogCapture.h"

#include <QMutex>

namespace KelvarinTest {

namespace LogCaptureState {
QMutex mutex;
QStringList captured;
bool active = false;
bool installed = false;
QsLogging::Level previous = QsLogging::InfoLevel;

void collect(const QString &message, QsLogging::Level)
{
    QMutexLocker lock(&mutex);
    if (active)
        captured << message;
}
} // namespace LogCaptureState

LogCapture::LogCapture(QsLogging::Level level)
{
    using namespace LogCaptureState;
    {
        QMutexLocker lock(&mutex);
        captured.clear();
        active = true;
    }
    // The destination stays installed for the process; it only collects while a capture lives.
    if (!installed) {
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&collect));
        installed = true;
    }
    previous = QsLogging::Logger::instance().loggingLevel();
    QsLogging::Logger::instance().setLoggingLevel(level);
}

LogCapture::~LogCapture()
{
    using namespace LogCaptureState;
    QsLogging::Logger::instance().setLoggingLevel(previous);
    QMutexLocker lock(&mutex);
    active = false;
    captured.clear();
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&LogCaptureState::mutex);
    return LogCaptureState::captured;
}

QStringList LogCapture::linesWith(const QString &text) const
{
    return lines().filter(text);
}

QStringList LogCapture::linesAt(QsLogging::Level level, const QString &text) const
{
    const QString prefix = QLatin1Char('[') + QLatin1String(QsLogging::levelName(level));
    QStringList result;
    for (const QString &line : lines()) {
        if (line.startsWith(prefix) && line.contains(text))
            result << line;
    }
    return result;
}

void LogCapture::clear()
{
    QMutexLocker lock(&LogCaptureState::mutex);
    LogCaptureState::captured.clear();
}

} // namespace KelvarinTest
