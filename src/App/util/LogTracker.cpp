#include "util/LogTracker.h"

#include "QsLog.h"

LogTracker::LogTracker(const QString &text, int level) : m_level(level), m_text(text)
{
    QsLogging::Logger::writeLog(QStringLiteral("[LogTracker]Begin ") + m_text, QsLogging::Level(m_level));
}

LogTracker::~LogTracker()
{
    QsLogging::Logger::writeLog(QStringLiteral("[LogTracker]End ") + m_text, QsLogging::Level(m_level));
}
