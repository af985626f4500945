#pragma once

#include <QString>

// A begin/end log scope: "[LogTracker]Begin " and "[LogTracker]End " followed by the text, both at
// the scope's level, written when it starts and when it ends.
class LogTracker
{
public:
    LogTracker(const QString &text, int level);
    ~LogTracker();
    LogTracker(const LogTracker &) = delete;
    LogTracker &operator=(const LogTracker &) = delete;

private:
    int m_level;
    QString m_text;
};
