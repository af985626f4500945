#include "logic/client/QxDbClient.h"

#include "QsLog.h"
#include "logic/common/PendingSaves.h"
#include "orm/QxDao.h"
#include "orm/QxSqlDatabase.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QThreadStorage>
#include <QVector>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace recorddb {

std::atomic<int> nextClientSerial{0};
std::atomic<int> nextThreadSerial{0};

// The connections one thread opened, by client; closed and removed when the thread ends.
struct ThreadConnections
{
    const int serial = ++nextThreadSerial;
    QHash<int, QSqlDatabase *> byClient;

    static void drop(QSqlDatabase *db)
    {
        const QString name = db->connectionName();
        qx::dao::detail::dropPreparedStatements(*db);
        db->close();
        delete db;
        QSqlDatabase::removeDatabase(name);
    }

    ~ThreadConnections()
    {
        for (QSqlDatabase *db : qAsConst(byClient))
            drop(db);
    }
};

// Never destroyed: the process-wide client's destructor still looks at it during exit.
QThreadStorage<ThreadConnections *> &threadConnections()
{
    static auto *storage = new QThreadStorage<ThreadConnections *>;
    return *storage;
}

ThreadConnections *localConnections()
{
    QThreadStorage<ThreadConnections *> &storage = threadConnections();
    if (!storage.hasLocalData())
        storage.setLocalData(new ThreadConnections);
    return storage.localData();
}

// The writers of one file in this process, let in one at a time in the order they came.
class WriteQueue
{
public:
    // Waits for this thread's turn; false when timeoutMs (negative: no limit) ran out or stop
    // was set (then wake()) first, the turn then given up.
    bool acquire(int timeoutMs, const std::atomic<bool> &stop)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const quint64 ticket = m_next++;
        const auto due = [this, ticket, &stop] { return m_serving == ticket || stop.load(); };
        bool ended = true;
        if (timeoutMs < 0)
            m_turn.wait(lock, due);
        else
            ended = m_turn.wait_for(lock, std::chrono::milliseconds(timeoutMs), due);
        if (ended && m_serving == ticket)
            return true;
        m_abandoned.insert(ticket);
        return false;
    }

    // Wakes the waiters to look at their stop flags.
    void wake()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_turn.notify_all();
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_serving;
        while (m_abandoned.erase(m_serving) > 0)
            ++m_serving;
        m_turn.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    quint64 m_next = 0;
    quint64 m_serving = 0;
    std::set<quint64> m_abandoned;
};

// One queue per file, shared by every client of it; never destroyed, as clients of static
// lifetime may still write during exit.
WriteQueue *writeQueueFor(const QString &filePath)
{
    static std::mutex mutex;
    static auto *queues = new QHash<QString, WriteQueue *>;
    const QString key = QFileInfo(filePath).absoluteFilePath();
    std::lock_guard<std::mutex> lock(mutex);
    WriteQueue *&queue = (*queues)[key];
    if (!queue)
        queue = new WriteQueue;
    return queue;
}

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// SQLITE_BUSY, alone or extended: another connection holds the lock.
bool isBusy(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == 5;
}

// SQLite's result codes for a file that is not a database and for a damaged one.
bool isDamage(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("26") || code == QLatin1String("11");
}

QSqlError failure(const QString &text)
{
    return QSqlError(QString(), text, QSqlError::ConnectionError);
}

const qx::IxClass &recordTable()
{
    return qx::QxClass<RecordDataVO>::getSingleton();
}

qx::QxSqlQuery byCreateTime(qint64 createTime)
{
    qx::QxSqlQuery query;
    query.where(QStringLiteral("createTime")).isEqualTo(QVariant(static_cast<qlonglong>(createTime)));
    return query;
}

qx::QxSqlQuery listQuery(int deleteFlag, const QString &keyword)
{
    qx::QxSqlQuery query;
    query.where(QStringLiteral("deleteFlag")).isEqualTo(deleteFlag);
    if (!keyword.isEmpty()) {
        const QString pattern = QLatin1Char('%') + qx::QxSqlQuery::escapeLike(keyword) + QLatin1Char('%');
        query.and_OpenParenthesis(QStringLiteral("title"))
            .like(pattern)
            .or_(QStringLiteral("summary"))
            .like(pattern)
            .closeParenthesis();
    }
    return query;
}

// The number of rows with that createTime, as count() gives it; the statement, the same for every
// insert, is built once.
QSqlError countAt(QSqlDatabase &db, qint64 createTime, long *n)
{
    static const QString sql = []() -> QString {
        QString where;
        QVariantList values;
        QString why;
        if (!byCreateTime(0).buildWhere(recordTable(), &where, &values, &why))
            return QString();
        return qx::dao::detail::countStatement(recordTable()) + where;
    }();
    *n = 0;
    if (sql.isEmpty())
        return qx::dao::detail::refused(QStringLiteral("no createTime column"));
    return qx::dao::detail::exec(
        &db, sql, QVector<QVariant>{QVariant(static_cast<qlonglong>(createTime))},
        [n](const QSqlQuery &row) { *n = qx::dao::detail::value(row, 0).toLongLong(); });
}

QSqlError fetchFirst(QSqlDatabase &db, qint64 createTime, RecordDataVO *record, bool *found)
{
    QList<RecordDataVO> rows;
    qx::QxSqlQuery query = byCreateTime(createTime);
    query.orderAsc(QStringLiteral("id")).limit(1);
    const QSqlError error = qx::dao::fetch_by_query(query, rows, &db);
    *found = !error.isValid() && !rows.isEmpty();
    *record = *found ? rows.first() : RecordDataVO();
    return error;
}

void logFailure(const char *operation, const QSqlError &error)
{
    if (error.isValid())
        QLOG_WARN() << "record database:" << operation << "failed:" << error.text();
}

} // namespace recorddb

QxDbClient *QxDbClient::getInstance()
{
    static QxDbClient client(AppHelper::GetAppDataPath() + QStringLiteral("/db/record.db"));
    return &client;
}

QxDbClient::QxDbClient(const QString &filePath)
    : m_filePath(filePath), m_serial(++recorddb::nextClientSerial),
      m_writeQueue(recorddb::writeQueueFor(filePath))
{
    qx::QxSqlDatabase::getSingleton()->setTraceSqlQuery(false);
}

QxDbClient::~QxDbClient()
{
    dropThreadConnection();
}

void QxDbClient::dropThreadConnection()
{
    QThreadStorage<recorddb::ThreadConnections *> &storage = recorddb::threadConnections();
    if (!storage.hasLocalData())
        return;
    if (QSqlDatabase *db = storage.localData()->byClient.take(m_serial))
        recorddb::ThreadConnections::drop(db);
}

QString QxDbClient::asideName(const QString &path)
{
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = base;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

QSqlDatabase *QxDbClient::connection(QSqlError *error)
{
    if (!m_prepared.load(std::memory_order_acquire)) {
        QSqlError prepared = prepareFile();
        if (prepared.isValid()) {
            *error = std::move(prepared);
            return nullptr;
        }
    }
    return openConnection(error);
}

QSqlDatabase *QxDbClient::openConnection(QSqlError *error)
{
    recorddb::ThreadConnections *local = recorddb::localConnections();
    if (QSqlDatabase *db = local->byClient.value(m_serial))
        return db;
    const QString name = QStringLiteral("kelvarin_record_%1_%2").arg(m_serial).arg(local->serial);
    auto *db = new QSqlDatabase(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name));
    db->setDatabaseName(m_filePath);
    db->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db->open()) {
        *error = db->lastError();
        QLOG_DEBUG() << "无法打开数据库：" << error->text();
        recorddb::ThreadConnections::drop(db);
        return nullptr;
    }
    local->byClient.insert(m_serial, db);
    return db;
}

QSqlError QxDbClient::prepareFile()
{
    if (m_prepared.load(std::memory_order_acquire))
        return QSqlError();
    QMutexLocker lock(&m_prepareMutex);
    if (m_prepared.load(std::memory_order_relaxed))
        return QSqlError();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return recorddb::failure(QStringLiteral("the SQLite driver of Qt SQL is missing"));
    static std::once_flag listed;
    std::call_once(listed, [] {
        for (const QString &driver : QSqlDatabase::drivers())
            qDebug() << "drivers : " << driver;
    });
    AppHelper::makeDirIfMissing(QFileInfo(m_filePath).absolutePath());

    QSqlError error;
    QSqlDatabase *db = openConnection(&error);
    if (!db)
        return error;

    QString damage;
    {
        QSqlQuery check(*db);
        if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
            if (!recorddb::isDamage(check.lastError()))
                return check.lastError();
            damage = check.lastError().text();
        } else if (!check.next() || check.value(0).toString() != QLatin1String("ok")) {
            damage = check.value(0).toString();
        }
    }
    if (!damage.isEmpty()) {
        dropThreadConnection();
        const QString target = asideName(m_filePath);
        if (!QFile::rename(m_filePath, target)) {
            QLOG_ERROR() << "record database is not usable (" << damage
                         << ") and could not be renamed:" << m_filePath;
            return recorddb::failure(QStringLiteral("damaged database file could not be set aside"));
        }
        for (const char *suffix : {"-wal", "-shm"}) {
            const QString companion = m_filePath + QLatin1String(suffix);
            if (QFileInfo::exists(companion) && !QFile::rename(companion, target + QLatin1String(suffix)))
                QFile::remove(companion);
        }
        QLOG_WARN() << "record database is not usable (" << damage << "), kept aside as" << target;
        db = openConnection(&error);
        if (!db)
            return error;
    }
    {
        QSqlQuery wal(*db);
        if (!wal.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            QLOG_WARN() << "record database: no write-ahead log:" << wal.lastError().text();
    }
    error = prepareSchema(*db);
    if (error.isValid())
        return error;
    m_prepared.store(true, std::memory_order_release);
    return QSqlError();
}

QSqlError QxDbClient::prepareSchema(QSqlDatabase &db)
{
    const QSqlError begun = beginWrite(db);
    if (begun.isValid())
        return begun;
    const auto work = [&db]() -> QSqlError {
        const qx::IxClass &table = recorddb::recordTable();
        QStringList present;
        QSqlQuery info(db);
        if (!info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table.name())))
            return info.lastError();
        while (info.next())
            present << info.value(1).toString();
        info.finish();
        if (present.isEmpty()) {
            const QSqlError error = qx::dao::create_table(table, &db);
            if (error.isValid())
                return error;
        } else {
            for (const qx::QxColumn &column : table.columns()) {
                if (present.contains(column.name) || column.primaryKey)
                    continue;
                QSqlQuery add(db);
                if (!add.exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3")
                                  .arg(table.name(), column.name, column.sqlType)))
                    return add.lastError();
                QLOG_INFO() << "record database: column added:" << column.name;
            }
        }
        QSqlQuery index(db);
        if (!index.exec(
                QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1_createTime\" ON \"%1\" (\"createTime\")")
                    .arg(table.name())))
            return index.lastError();
        QSqlQuery version(db);
        if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
            return version.lastError();
        const int found = version.value(0).toInt();
        version.finish();
        if (found < schemaVersion) {
            QSqlQuery set(db);
            if (!set.exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion)))
                return set.lastError();
        }
        return QSqlError();
    };
    return endWrite(db, work());
}

QSqlError QxDbClient::beginWrite(QSqlDatabase &db)
{
    const bool gui = recorddb::onGuiThread();
    QElapsedTimer queued;
    queued.start();
    // A save's write waits until the save is cancelled at the latest: the quit's bound holds.
    const PendingSaves::SavePtr save = gui ? PendingSaves::SavePtr() : PendingSaves::current();
    std::atomic<bool> cancelled{false};
    recorddb::WriteQueue *queue = m_writeQueue;
    PendingSaves::CancelHook hook(save, [&cancelled, queue] {
        cancelled.store(true);
        queue->wake();
    });
    if (!m_writeQueue->acquire(gui ? busyTimeoutMs : -1, cancelled)) {
        if (cancelled.load())
            QLOG_WARN() << "record database: the save was cancelled while other writes of this program "
                           "kept the file";
        else
            QLOG_WARN() << "record database: other writes of this program kept the file for" << busyTimeoutMs
                        << "ms";
        return QSqlError(QString(), QStringLiteral("database is locked"), QSqlError::StatementError,
                         QStringLiteral("5"));
    }
    // The GUI thread's busy wait is what is left of its time in the queue.
    const int busyMs = gui ? qMax(0, busyTimeoutMs - static_cast<int>(queued.elapsed())) : busyTimeoutMs;
    if (busyMs != busyTimeoutMs)
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyMs));
    QSqlError error = qx::dao::detail::exec(&db, QStringLiteral("BEGIN IMMEDIATE"), QVariantList());
    for (int attempt = 1; error.isValid(); ++attempt) {
        if (!recorddb::isBusy(error) || gui || attempt >= busyAttempts)
            break;
        if (cancelled.load()) {
            QLOG_WARN() << "record database: the save was cancelled while the file is locked by another "
                           "process";
            break;
        }
        QLOG_WARN() << "record database: the file is locked by another process, trying again (" << attempt + 1
                    << "of" << busyAttempts << ")";
        error = qx::dao::detail::exec(&db, QStringLiteral("BEGIN IMMEDIATE"), QVariantList());
    }
    if (busyMs != busyTimeoutMs)
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeoutMs));
    if (error.isValid())
        m_writeQueue->release();
    return error;
}

QSqlError QxDbClient::endWrite(QSqlDatabase &db, const QSqlError &workError)
{
    if (workError.isValid()) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        m_writeQueue->release();
        return workError;
    }
    // A busy commit keeps the transaction open, to be committed again.
    QSqlError error = qx::dao::detail::exec(&db, QStringLiteral("COMMIT"), QVariantList());
    for (int attempt = 1; error.isValid(); ++attempt) {
        if (!recorddb::isBusy(error) || recorddb::onGuiThread() || attempt >= busyAttempts ||
            PendingSaves::cancelled(PendingSaves::current())) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            break;
        }
        QLOG_WARN() << "record database: the file is locked by another process, committing again ("
                    << attempt + 1 << "of" << busyAttempts << ")";
        error = qx::dao::detail::exec(&db, QStringLiteral("COMMIT"), QVariantList());
    }
    m_writeQueue->release();
    return error;
}

template <class Work> QSqlError QxDbClient::inTransaction(Work work)
{
    QSqlError error;
    QSqlDatabase *db = connection(&error);
    if (!db)
        return error;
    error = beginWrite(*db);
    if (error.isValid())
        return error;
    return endWrite(*db, work(*db));
}

bool QxDbClient::createTable(QString *error)
{
    const QSqlError failed =
        inTransaction([](QSqlDatabase &db) { return qx::dao::create_table<RecordDataVO>(&db); });
    recorddb::logFailure("createTable", failed);
    if (error)
        *error = failed.text();
    return !failed.isValid();
}

QSqlError QxDbClient::insertRecord(RecordDataVO &record)
{
    RecordDataVO row = record;
    const QSqlError error = inTransaction([&row](QSqlDatabase &db) {
        for (;;) {
            long taken = 0;
            const QSqlError e = recorddb::countAt(db, row.createTime, &taken);
            if (e.isValid())
                return e;
            if (taken == 0)
                break;
            ++row.createTime;
        }
        return qx::dao::insert(row, &db);
    });
    recorddb::logFailure("insertRecord", error);
    if (!error.isValid()) {
        record.id = row.id;
        record.createTime = row.createTime;
    }
    return error;
}

RecordDataVO QxDbClient::fetchByCreateTime(qint64 createTime, QSqlError *error)
{
    RecordDataVO record;
    QSqlError failed;
    if (QSqlDatabase *db = connection(&failed)) {
        bool found = false;
        failed = recorddb::fetchFirst(*db, createTime, &record, &found);
    }
    recorddb::logFailure("fetchByCreateTime", failed);
    if (error)
        *error = failed;
    return record;
}

QSqlError QxDbClient::updateRecord(const RecordDataVO &record)
{
    return updateRecord(record, QStringList());
}

QSqlError QxDbClient::updateRecord(const RecordDataVO &record, const QStringList &columns)
{
    const QSqlError error = inTransaction([&](QSqlDatabase &db) {
        int affected = 0;
        const QSqlError e = qx::dao::update(record, &db, columns, &affected);
        if (!e.isValid() && affected == 0)
            return QSqlError(QString(), QStringLiteral("no row with id %1").arg(record.id),
                             QSqlError::StatementError);
        return e;
    });
    recorddb::logFailure("updateRecord", error);
    return error;
}

QSqlError QxDbClient::changeByCreateTime(qint64 createTime, const Change &change, bool *found,
                                         RecordDataVO *result)
{
    bool rowFound = false;
    RecordDataVO record;
    const QSqlError error = inTransaction([&](QSqlDatabase &db) {
        QSqlError e = recorddb::fetchFirst(db, createTime, &record, &rowFound);
        if (e.isValid() || !rowFound)
            return e;
        const QStringList columns = change(record);
        if (!columns.isEmpty())
            e = qx::dao::update(record, &db, columns);
        return e;
    });
    recorddb::logFailure("changeByCreateTime", error);
    if (found)
        *found = rowFound && !error.isValid();
    if (result && rowFound && !error.isValid())
        *result = record;
    return error;
}

long QxDbClient::countRecords(int deleteFlag, const QString &keyword, QSqlError *error)
{
    long n = 0;
    QSqlError failed;
    if (QSqlDatabase *db = connection(&failed))
        failed = qx::dao::count<RecordDataVO>(n, recorddb::listQuery(deleteFlag, keyword), db);
    recorddb::logFailure("countRecords", failed);
    if (error)
        *error = failed;
    return failed.isValid() ? 0 : n;
}

QList<RecordDataVO> QxDbClient::fetchRecords(int pageSize, int page, int deleteFlag, const QString &keyword,
                                             QSqlError *error)
{
    QList<RecordDataVO> rows;
    QSqlError failed;
    if (QSqlDatabase *db = connection(&failed)) {
        qx::QxSqlQuery query = recorddb::listQuery(deleteFlag, keyword);
        query.orderDesc(QStringLiteral("createTime"))
            .orderDesc(QStringLiteral("id"))
            .limit(pageSize, (static_cast<qint64>(page) - 1) * pageSize);
        failed = qx::dao::fetch_by_query(query, rows, db);
    }
    recorddb::logFailure("fetchRecords", failed);
    if (error)
        *error = failed;
    if (failed.isValid())
        rows.clear();
    return rows;
}

QSqlError QxDbClient::deleteByCreateTime(qint64 createTime)
{
    const QSqlError error = inTransaction([createTime](QSqlDatabase &db) {
        return qx::dao::delete_by_query<RecordDataVO>(recorddb::byCreateTime(createTime), &db);
    });
    recorddb::logFailure("deleteByCreateTime", error);
    return error;
}

QSqlError QxDbClient::resetUnfinishedMeetings()
{
    const QSqlError error = inTransaction([](QSqlDatabase &db) {
        return qx::dao::execute_query(
            qx::QxSqlQuery(QStringLiteral("UPDATE t_record SET status = -1 WHERE status = 1 ")), &db);
    });
    recorddb::logFailure("resetUnfinishedMeetings", error);
    return error;
}
