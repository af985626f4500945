#pragma once

#include "orm/data/RecordDataVO.h"

#include <QList>
#include <QMutex>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QSqlDatabase;
namespace recorddb {
class WriteQueue;
}

// The recording database: table "t_record" in "db/record.db" of the data folder (SQLite).
//
// Every thread that uses it gets a connection of its own onto the file, opened on first use and
// removed when the thread ends. The first use prepares the file once: a file that is no usable
// database is renamed aside (".corrupt-<date>-<time>") and a new one started; the journal is a
// write-ahead log; the table is created, or an older one given its missing columns, and
// "PRAGMA user_version" records the schema. Each write, and each fetch-change-write, is one
// transaction. Failures are returned (an invalid QSqlError means success) and logged.
//
// The writers of this process queue in turn on one lock per file, so they never meet each other
// in SQLite's busy wait. A write that finds the file locked by another process waits
// busyTimeoutMs, and tries again, logging, up to busyAttempts times in all. The GUI thread's
// writes wait at most busyTimeoutMs in all, queue included, and try once.
class QxDbClient
{
public:
    // Schema of the table this program writes (PRAGMA user_version).
    static constexpr int schemaVersion = 1;
    // How long a statement waits for another connection's write lock.
    static constexpr int busyTimeoutMs = 5000;
    // How often a write off the GUI thread tries a file locked by another process.
    static constexpr int busyAttempts = 6;

    // The client of the data folder's database.
    static QxDbClient *getInstance();
    // A client of another database file (tools and tests).
    explicit QxDbClient(const QString &filePath);
    ~QxDbClient();
    QxDbClient(const QxDbClient &) = delete;
    QxDbClient &operator=(const QxDbClient &) = delete;

    QString filePath() const { return m_filePath; }

    // Makes sure the table exists; false with the error text otherwise.
    bool createTable(QString *error);

    // Inserts the row (every column but id) and writes its new id into the record. A createTime
    // some row already has becomes the next free second, also written back.
    QSqlError insertRecord(RecordDataVO &record);
    // The row with that createTime and the lowest id; a default record when there is none.
    RecordDataVO fetchByCreateTime(qint64 createTime, QSqlError *error = nullptr);
    // Writes every column but id of the row with the record's id.
    QSqlError updateRecord(const RecordDataVO &record);
    // Writes only the named columns of the row with the record's id.
    QSqlError updateRecord(const RecordDataVO &record, const QStringList &columns);
    // One transaction: fetches the row of fetchByCreateTime, lets change edit it and name the
    // columns it changed, and writes only those. *found tells whether a row had that createTime;
    // *result, when given, receives the row as written.
    using Change = std::function<QStringList(RecordDataVO &record)>;
    QSqlError changeByCreateTime(qint64 createTime, const Change &change, bool *found = nullptr,
                                 RecordDataVO *result = nullptr);
    // Rows of that deleteFlag whose title or summary holds the keyword literally (all of them for
    // an empty keyword).
    long countRecords(int deleteFlag, const QString &keyword, QSqlError *error = nullptr);
    // One page of those rows, newest createTime first (ties by id, newest first); page from 1.
    QList<RecordDataVO> fetchRecords(int pageSize, int page, int deleteFlag, const QString &keyword,
                                     QSqlError *error = nullptr);
    // Removes every row with that createTime.
    QSqlError deleteByCreateTime(qint64 createTime);
    // Meetings still marked running (status 1) become -1.
    QSqlError resetUnfinishedMeetings();

    // The name of a file set aside: the path, ".corrupt-", the local time as yyyyMMdd-hhmmss,
    // and "-<n>" when that name is taken.
    static QString asideName(const QString &path);

private:
    // This thread's open connection, or null with the error.
    QSqlDatabase *connection(QSqlError *error);
    // This thread's connection without the file's preparation.
    QSqlDatabase *openConnection(QSqlError *error);
    QSqlError prepareFile();
    QSqlError prepareSchema(QSqlDatabase &db);
    void dropThreadConnection();
    template <class Work> QSqlError inTransaction(Work work);
    // Opens a write transaction on the connection, queued behind this process's writers of the
    // file and retried while another process holds it; on success the queue is held until
    // endWrite.
    QSqlError beginWrite(QSqlDatabase &db);
    // Commits (or, with a failed work, rolls back) and lets the next writer in.
    QSqlError endWrite(QSqlDatabase &db, const QSqlError &workError);

    const QString m_filePath;
    const int m_serial;
    recorddb::WriteQueue *const m_writeQueue;
    QMutex m_prepareMutex;
    std::atomic<bool> m_prepared{false}; // set once, under m_prepareMutex
};
