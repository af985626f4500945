#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace KelvarinTest {

// A plain SQLite connection of the calling thread onto a recording database file, for
// fixtures (older tables, rows of older versions) and checks that go around the client.
class RawRecordDb
{
public:
    explicit RawRecordDb(const QString &filePath);
    ~RawRecordDb();
    RawRecordDb(const RawRecordDb &) = delete;
    RawRecordDb &operator=(const RawRecordDb &) = delete;

    // Runs one statement with bound values; false (with a warning) when it failed.
    bool exec(const QString &sql, const QVariantList &values = QVariantList());
    // The first column of every row of a query, empty on failure.
    QVariantList column(const QString &sql, const QVariantList &values = QVariantList());
    // The first value of a query, invalid on failure.
    QVariant scalar(const QString &sql, const QVariantList &values = QVariantList());

    // The table of the first program version: no attendees, summary, ossPath, status; no
    // user_version.
    bool createOlderTable();

private:
    QString m_name;
};

// Collects Qt messages (qDebug ... qFatal) whose text holds one of the given parts while it
// lives; other messages go on to the previous handler. One watch at a time.
class QtMessageWatch
{
public:
    explicit QtMessageWatch(const QStringList &parts);
    ~QtMessageWatch();
    QtMessageWatch(const QtMessageWatch &) = delete;
    QtMessageWatch &operator=(const QtMessageWatch &) = delete;

    QStringList messages() const;
};

} // namespace KelvarinTest
