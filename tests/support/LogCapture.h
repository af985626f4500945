#pragma once

#include "QsLog.h"

#include <QStringList>

namespace KelvarinTest {

// Collects the lines the logger writes while it lives, at the given minimum level.
// One capture at a time; the logger's level is restored when it ends.
class LogCapture
{
public:
    explicit LogCapture(QsLogging::Level level = QsLogging::TraceLevel);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // Lines containing the text.
    QStringList linesWith(const QString &text) const;
    // Lines of the level containing the text.
    QStringList linesAt(QsLogging::Level level, const QString &text = QString()) const;
    void clear();
};

} // namespace KelvarinTest
