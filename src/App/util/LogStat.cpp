#include "util/LogStat.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "orm/http/HttpRedaction.h"
#include "util/StatUtil.h"
#include "util/UpgradeHelper.h"

#include <QMutex>
#include <QSysInfo>

namespace {

QMutex sinkMutex;
LogStat::Sink sink;

void errorHook(const QString &message, QsLogging::Level level)
{
    LogStat::instance()->sendErrorEvent(message, level);
}

} // namespace

LogStat *LogStat::instance()
{
    // Function-local statics are created once, also when error lines of several threads are
    // the first use.
    static LogStat *const stat = [] {
        auto *created = new LogStat;
        QsLogging::Logger::setErrorHook(&errorHook);
        return created;
    }();
    return stat;
}

QString LogStat::levelName(int level)
{
    switch (level) {
    case QsLogging::DebugLevel:
        return QStringLiteral("debug");
    case QsLogging::InfoLevel:
        return QStringLiteral("info");
    case QsLogging::WarnLevel:
        return QStringLiteral("warn");
    case QsLogging::ErrorLevel:
        return QStringLiteral("error");
    case QsLogging::FatalLevel:
        return QStringLiteral("fatal");
    default:
        return QStringLiteral("unkown");
    }
}

void LogStat::sendErrorEvent(const QString &text, int level)
{
    // An error raised while this thread sends an event would only send another one.
    if (StatUtil::isSending())
        return;
    StatUtil::ErrorEvent event;
    event.version = UpgradeHelper::getCurrentVersion();
    event.os = QSysInfo::prettyProductName();
    event.remark = QString();
    event.errorCode = QStringLiteral("-1");
    event.errorMessage = HttpRedaction::message(text);
    event.errorType = levelName(level);
    event.location = RunEnv::location;
    event.ip = QString();
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("send eror event to statistic:") + event.errorMessage);
    Sink seen;
    {
        QMutexLocker lock(&sinkMutex);
        seen = sink;
    }
    if (seen)
        seen(event.errorMessage, QsLogging::Level(level));
    StatUtil::sendStatEvent(&event, nullptr, nullptr);
}

void LogStat::setSink(Sink newSink)
{
    QMutexLocker lock(&sinkMutex);
    sink = std::move(newSink);
}

LogStat::Helper::~Helper()
{
    LogStat::instance()->sendErrorEvent(m_buffer, m_level);
}

LogSentry *LogSentry::instance()
{
    static LogSentry *const sentry = new LogSentry;
    return sentry;
}

LogSentry::Helper::~Helper()
{
    QLOG_DEBUG() << "LogSentry::Helper::writeToLog";
}
