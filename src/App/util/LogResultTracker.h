#pragma once

#include <QString>

// A result log scope: succeed() writes the text followed by " Succeeded"; a scope that ends
// without succeeding writes the text followed by " Failed". Both at the scope's level.
class LogResultTracker
{
public:
    LogResultTracker(const QString &text, int level);
    ~LogResultTracker();
    LogResultTracker(const LogResultTracker &) = delete;
    LogResultTracker &operator=(const LogResultTracker &) = delete;

    void succeed();

private:
    QString m_text;
    int m_level;
    bool m_succeeded = false;
};
