#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

// One parsed log line (or a notice of the monitor itself).
struct LogMessage
{
    enum Level
    {
        Unknown = 0,
        Trace = 1,
        Debug = 2,
        Info = 3,
        Warning = 4,
        Error = 5,
        Fatal = 6,
    };

    QDateTime timestamp;
    QString message;
    QString source;
    int level = Unknown;
    QColor color;
};
