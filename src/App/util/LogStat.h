#pragma once

#include "QsLogLevel.h"

#include <QDebug>
#include <QMutex>
#include <QString>

#include <functional>

// Error events for the statistics service. The service's client installs itself as
// the sink; until one is installed, events are dropped.
class LogStat
{
public:
    using Sink = std::function<void(const QString &text, QsLogging::Level level)>;

    static LogStat *instance();

    // Hands an error event (its text and level) to the sink.
    void sendErrorEvent(const QString &text, QsLogging::Level level);
    void setSink(Sink sink);

    // A statistics line under construction: the streamed text becomes one error
    // event when the helper ends, whatever the logger's level.
    class Helper
    {
    public:
        explicit Helper(QsLogging::Level level) : m_level(level), m_stream(&m_buffer) {}
        ~Helper();
        Helper(const Helper &) = delete;
        Helper &operator=(const Helper &) = delete;
        QDebug &stream() { return m_stream; }

    private:
        QsLogging::Level m_level;
        QString m_buffer;
        QDebug m_stream;
    };

private:
    LogStat() = default;

    QMutex m_mutex;
    Sink m_sink;
};
