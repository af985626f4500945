#include "QsLog.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <mutex>

namespace QsLogging {

namespace {
const char *const kLevelNames[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL", ""};

std::atomic<Logger *> s_instance{nullptr};
std::mutex s_instanceMutex;
} // namespace

const char *levelName(Level level)
{
    const int index = static_cast<int>(level);
    if (index < 0 || index > OffLevel)
        return kLevelNames[InfoLevel];
    return kLevelNames[index];
}

class LoggerImpl
{
public:
    QMutex mutex;
    QVector<DestinationPtr> destinations;
    bool includeTimeStamp = true;
    bool includeLogLevel = true;
};

Destination::~Destination() = default;

Logger &Logger::instance()
{
    Logger *logger = s_instance.load(std::memory_order_acquire);
    if (!logger) {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        logger = s_instance.load(std::memory_order_relaxed);
        if (!logger) {
            logger = new Logger;
            s_instance.store(logger, std::memory_order_release);
        }
    }
    return *logger;
}

void Logger::destroyInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    delete s_instance.exchange(nullptr);
}

Level Logger::levelFromLogMessage(const QString &logMessage, bool *conversionSucceeded)
{
    if (conversionSucceeded)
        *conversionSucceeded = true;
    for (int i = TraceLevel; i <= FatalLevel; ++i) {
        if (logMessage.startsWith(QLatin1String(kLevelNames[i])))
            return static_cast<Level>(i);
    }
    if (conversionSucceeded)
        *conversionSucceeded = false;
    return OffLevel;
}

void Logger::writeLog(const QString &text, Level level)
{
    if (instance().loggingLevel() != TraceLevel)
        return;
    Helper(level).stream() << text;
}

Logger::Logger() : m_level(InfoLevel), d(new LoggerImpl)
{
    d->destinations.reserve(2);
}

Logger::~Logger()
{
    delete d;
}

void Logger::addDestination(DestinationPtr destination)
{
    Q_ASSERT(destination.data());
    QMutexLocker lock(&d->mutex);
    d->destinations.push_back(destination);
}

void Logger::setLoggingLevel(Level newLevel)
{
    m_level.store(newLevel, std::memory_order_relaxed);
}

void Logger::setIncludeTimestamp(bool e)
{
    QMutexLocker lock(&d->mutex);
    d->includeTimeStamp = e;
}

bool Logger::includeTimestamp() const
{
    QMutexLocker lock(&d->mutex);
    return d->includeTimeStamp;
}

void Logger::setIncludeLogLevel(bool l)
{
    QMutexLocker lock(&d->mutex);
    d->includeLogLevel = l;
}

bool Logger::includeLogLevel() const
{
    QMutexLocker lock(&d->mutex);
    return d->includeLogLevel;
}

void Logger::enqueueWrite(const QString &message, Level level)
{
    write(message, level);
}

void Logger::write(const QString &message, Level level)
{
    QMutexLocker lock(&d->mutex);
    for (const DestinationPtr &destination : qAsConst(d->destinations))
        destination->write(message, level);
}

Logger::Helper::~Helper()
{
    writeToLog();
}

void Logger::Helper::writeToLog()
{
    Logger &logger = Logger::instance();
    bool withLevel;
    bool withTime;
    {
        QMutexLocker lock(&logger.d->mutex);
        withLevel = logger.d->includeLogLevel;
        withTime = logger.d->includeTimeStamp;
    }
    QString line;
    line.reserve(buffer.size() + 34);
    line += QLatin1Char('[');
    if (withLevel) {
        line += QLatin1String(levelName(level));
        line += QLatin1Char(' ');
    }
    if (withTime) {
        line += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
        line += QLatin1Char(' ');
    }
    line += QLatin1String("] ");
    line += buffer;
    logger.enqueueWrite(line, level);
}

} // namespace QsLogging
