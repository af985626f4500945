#pragma once

#include <atomic>

namespace qx {

// Settings of the record database layer shared by every thread and connection.
class QxSqlDatabase
{
public:
    static QxSqlDatabase *getSingleton();

    // When on, each statement's SQL text (never its values) goes to the log at debug level.
    void setTraceSqlQuery(bool trace) { m_trace = trace; }
    bool getTraceSqlQuery() const { return m_trace; }

private:
    QxSqlDatabase() = default;
    std::atomic_bool m_trace{false};
};

} // namespace qx
