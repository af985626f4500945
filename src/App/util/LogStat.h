#pragma once

#include "QsLogLevel.h"

#include <QDebug>
#include <QObject>
#include <QString>

#include <functional>

// Turns error-level log statements into statistics error events for the current device's page.
// The first use installs it as the logger's error hook, so every QLOG_ERROR statement sends one
// event whatever the logging level.
class LogStat : public QObject
{
    Q_OBJECT
public:
    // Sees the level and the message of every error event sent (after masking), on the
    // sending thread (diagnostics and tests); null removes it.
    using Sink = std::function<void(const QString &text, QsLogging::Level level)>;

    static LogStat *instance();

    // Builds one error event from the text and sends it to the current device's page.
    void sendErrorEvent(const QString &text, int level);
    void setSink(Sink sink);

    static QString levelName(int level);

    // A statistics line under construction: the streamed text becomes one error event when
    // the helper ends, whatever the logger's level.
    class Helper
    {
    public:
        explicit Helper(int level) : m_level(level), m_stream(&m_buffer) {}
        ~Helper();
        Helper(const Helper &) = delete;
        Helper &operator=(const Helper &) = delete;
        QDebug &stream() { return m_stream; }

    private:
        int m_level;
        QString m_buffer;
        QDebug m_stream;
    };

private:
    LogStat() = default;
};

// A second sink of the same shape that drops what it is given.
class LogSentry : public QObject
{
    Q_OBJECT
public:
    static LogSentry *instance();

    class Helper
    {
    public:
        explicit Helper(int level) : m_level(level), m_stream(&m_buffer) {}
        ~Helper();
        Helper(const Helper &) = delete;
        Helper &operator=(const Helper &) = delete;
        QDebug &stream() { return m_stream; }

    private:
        int m_level;
        QString m_buffer;
        QDebug m_stream;
    };

private:
    LogSentry() = default;
};
