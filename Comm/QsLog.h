#pragma once

#include "CommExport.h"
#include "QsLogDest.h"
#include "QsLogLevel.h"

#include <QDebug>
#include <QString>

#include <atomic>

namespace QsLogging {

class LoggerImpl;

class COMM_EXPORT Logger
{
public:
    static Logger &instance();
    static void destroyInstance();

    // Reads the level back from the level field of a written line.
    static Level levelFromLogMessage(const QString &logMessage, bool *conversionSucceeded = nullptr);
    // Writes a finished text as one line, but only while the minimum level is TRACE.
    static void writeLog(const QString &text, Level level);

    // Receives the message of every error statement (QLOG_ERROR), without its source position,
    // whatever the logging level, after the line itself has been written. Called on the thread
    // of the statement; the program installs it once at start-up.
    using ErrorHook = void (*)(const QString &message, Level level);
    static void setErrorHook(ErrorHook hook);
    static ErrorHook errorHook();

    ~Logger();

    void addDestination(DestinationPtr destination);
    // Empties the file at the path through the destinations that write it, under the lock
    // lines are written with. False when it could not be emptied (the reason in error) or when
    // no destination writes that file (owned false).
    bool truncateFile(const QString &filePath, QString *error = nullptr, bool *owned = nullptr);
    void setLoggingLevel(Level newLevel);
    Level loggingLevel() const { return m_level.load(std::memory_order_relaxed); }
    void setIncludeTimestamp(bool e);
    bool includeTimestamp() const;
    void setIncludeLogLevel(bool l);
    bool includeLogLevel() const;

    // One log line under construction; the line is written when the helper ends. The text
    // and its stream are kept per thread from line to line (a line begun while another is
    // being formatted on the same thread gets its own).
    class COMM_EXPORT Helper
    {
    public:
        struct Line;

        explicit Helper(Level logLevel);
        // A line that begins with its source location, as "<file> @ <line> " (what the
        // stream would write for file << "@" << line).
        Helper(Level logLevel, const char *file, int line);
        // An error statement: the line is built whatever the logging level, written when the
        // level allows, and its message then goes to the error hook.
        struct ErrorStatement
        {
        };
        Helper(Level logLevel, const char *file, int line, ErrorStatement);
        ~Helper();
        Helper(const Helper &) = delete;
        Helper &operator=(const Helper &) = delete;
        QDebug &stream();

    private:
        void writeToLog();

        Level level;
        Line *line;
        bool ownLine;
        // Length of the source position in front of the message; -1 for a plain line.
        int hookFrom = -1;
    };

private:
    Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    void write(const LogLine &line, Level level);

    std::atomic<Level> m_level;
    std::atomic<bool> m_includeTimeStamp{true};
    std::atomic<bool> m_includeLogLevel{true};
    LoggerImpl *d;
};

/// Name of a level as written into a line: five characters, empty for OFF.
COMM_EXPORT const char *levelName(Level level);

/// A source path without the leading "../" that builds through ccache's base directory leave.
constexpr const char *sourcePath(const char *file)
{
    while (file[0] == '.' && file[1] == '.' && file[2] == '/')
        file += 3;
    return file;
}

} // namespace QsLogging

// The level is tested before anything of the line is built. A one-pass loop rather than
// if/else keeps the statement safe inside an unbraced if of the caller.
#define KELVARIN_LOG_AT(lvl)                                                                                 \
    for (bool kelvarinLogOn = QsLogging::Logger::instance().loggingLevel() <= (lvl); kelvarinLogOn;          \
         kelvarinLogOn = false)                                                                              \
    QsLogging::Logger::Helper(lvl, QsLogging::sourcePath(__FILE__), __LINE__).stream()

#define QLOG_TRACE() KELVARIN_LOG_AT(QsLogging::TraceLevel)
#define QLOG_DEBUG() KELVARIN_LOG_AT(QsLogging::DebugLevel)
#define QLOG_INFO() KELVARIN_LOG_AT(QsLogging::InfoLevel)
#define QLOG_WARN() KELVARIN_LOG_AT(QsLogging::WarnLevel)
// Both effects of an error statement, in this order: the line when the level allows it, then
// the error hook whatever the level.
#define QLOG_ERROR()                                                                                         \
    QsLogging::Logger::Helper(QsLogging::ErrorLevel, QsLogging::sourcePath(__FILE__), __LINE__,              \
                              QsLogging::Logger::Helper::ErrorStatement())                                   \
        .stream()
#define QLOG_FATAL() KELVARIN_LOG_AT(QsLogging::FatalLevel)
