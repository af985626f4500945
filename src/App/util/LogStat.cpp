#include "util/LogStat.h"

#include <QMutexLocker>

LogStat *LogStat::instance()
{
    static LogStat stat;
    return &stat;
}

void LogStat::sendErrorEvent(const QString &text, QsLogging::Level level)
{
    Sink sink;
    {
        QMutexLocker lock(&m_mutex);
        sink = m_sink;
    }
    if (sink)
        sink(text, level);
}

void LogStat::setSink(Sink sink)
{
    QMutexLocker lock(&m_mutex);
    m_sink = std::move(sink);
}

LogStat::Helper::~Helper()
{
    // QDebug adds a blank after every item; the event carries the text without it.
    QString text = m_buffer;
    if (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    LogStat::instance()->sendErrorEvent(text, m_level);
}
