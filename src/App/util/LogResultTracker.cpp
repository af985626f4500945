#include "LogResultTracker.h"

#include "QsLog.h"

LogResultTracker::LogResultTracker(const QString &text, int level) : m_text(text), m_level(level) {}

LogResultTracker::~LogResultTracker()
{
    if (!m_succeeded)
        QsLogging::Logger::writeLog(m_text + QStringLiteral(" Failed"), QsLogging::Level(m_level));
}

void LogResultTracker::succeed()
{
    if (m_succeeded)
        return;
    m_succeeded = true;
    QsLogging::Logger::writeLog(m_text + QStringLiteral(" Succeeded"), QsLogging::Level(m_level));
}
