#include "orm/QxDao.h"

#include "QsLog.h"
#include "orm/QxSqlDatabase.h"

#include <QHash>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVector>

#include <optional>

namespace qx {

const QxColumn *IxClass::column(const QString &name) const
{
    for (const QxColumn &c : m_columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

const QxColumn *IxClass::idColumn() const
{
    for (const QxColumn &c : m_columns) {
        if (c.primaryKey)
            return &c;
    }
    return nullptr;
}

QxColumn &IxClass::addColumn(QxColumn column)
{
    m_columns.append(std::move(column));
    return m_columns.last();
}

QxSqlDatabase *QxSqlDatabase::getSingleton()
{
    static QxSqlDatabase settings;
    return &settings;
}

namespace dao {
namespace detail {

QSqlError refused(const QString &text)
{
    return QSqlError(QString(), text, QSqlError::StatementError);
}

QVariant value(const QSqlQuery &row, int index)
{
    return row.value(index);
}

QString columnList(const IxClass &table, bool withKey)
{
    QStringList names;
    for (const QxColumn &c : table.columns()) {
        if (withKey || !c.primaryKey)
            names << QLatin1Char('"') + c.name + QLatin1Char('"');
    }
    return names.join(QStringLiteral(", "));
}

QString insertStatement(const IxClass &table)
{
    QStringList marks;
    for (const QxColumn &c : table.columns()) {
        if (!c.primaryKey)
            marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
        .arg(table.name(), columnList(table, false), marks.join(QStringLiteral(", ")));
}

QString selectStatement(const IxClass &table)
{
    return QStringLiteral("SELECT %1 FROM \"%2\"").arg(columnList(table, true), table.name());
}

QString countStatement(const IxClass &table)
{
    return QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table.name());
}

namespace {

// The statements a connection has prepared, by their text: a connection belongs to one thread,
// and so does its cache. Each statement is reset after its use, holding no lock in between.
struct PreparedStatements
{
    QPointer<QSqlDriver> driver; // the key's, to tell a new driver at a freed one's address
    QHash<QString, QSqlQuery> byText;
};

constexpr int maxPreparedPerConnection = 64;

using StatementCache = QHash<const QSqlDriver *, PreparedStatements>; // by connection driver

// The calling thread's cache; null once it has been destroyed at the thread's end (connections
// closed after that prepare their statements each time). The pointer itself has no destructor,
// so it can be read at any point of the thread's life.
thread_local StatementCache *threadStatements = nullptr;

struct StatementCacheOwner
{
    StatementCache cache;
    StatementCacheOwner() { threadStatements = &cache; }
    ~StatementCacheOwner() { threadStatements = nullptr; }
};

StatementCache *preparedStatements()
{
    thread_local bool made = false;
    if (!made) {
        made = true;
        thread_local StatementCacheOwner owner;
    }
    return threadStatements;
}

// The connection's statement for sql, prepared once (in uncached, when the thread's cache is
// gone); null when it does not prepare, the failed statement then left in uncached.
QSqlQuery *preparedFor(QSqlDatabase *db, const QString &sql, std::optional<QSqlQuery> *uncached)
{
    StatementCache *statements = preparedStatements();
    if (!statements) {
        uncached->emplace(*db);
        (*uncached)->setForwardOnly(true);
        return (*uncached)->prepare(sql) ? &**uncached : nullptr;
    }
    PreparedStatements &cache = (*statements)[db->driver()];
    if (cache.driver != db->driver()) {
        cache.byText.clear();
        cache.driver = db->driver();
    }
    auto found = cache.byText.find(sql);
    if (found != cache.byText.end())
        return &found.value();
    QSqlQuery query(*db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        uncached->emplace(query);
        return nullptr;
    }
    if (cache.byText.size() >= maxPreparedPerConnection)
        cache.byText.clear();
    return &cache.byText.insert(sql, query).value();
}

void forgetPrepared(QSqlDatabase *db, const QString &sql)
{
    if (!threadStatements)
        return;
    const auto found = threadStatements->find(db->driver());
    if (found != threadStatements->end())
        found->byText.remove(sql);
}

} // namespace

void dropPreparedStatements(const QSqlDatabase &db)
{
    if (threadStatements)
        threadStatements->remove(db.driver());
}

namespace {

template <class Values>
QSqlError run(QSqlDatabase *db, const QString &sql, const Values &values,
              const std::function<void(const QSqlQuery &)> &row, QVariant *lastId, int *affected)
{
    if (!db || !db->isOpen())
        return refused(QStringLiteral("database not open"));
    if (QxSqlDatabase::getSingleton()->getTraceSqlQuery())
        QLOG_DEBUG().noquote() << "sql:" << sql;
    // No QSqlQuery is made unless needed: a default one looks up the default connection.
    std::optional<QSqlQuery> uncached;
    QSqlQuery *query = preparedFor(db, sql, &uncached);
    if (!query)
        return uncached->lastError();
    // The driver resets a statement after its last row and at a failure; one whose rows were
    // not all read is reset here whatever way this ends, as one left stepping keeps its read
    // lock.
    struct Finish
    {
        QSqlQuery *query;
        ~Finish()
        {
            if (query && query->isSelect() && query->at() != QSql::AfterLastRow)
                query->finish();
        }
    } finish{query};
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, values.at(i));
    if (!query->exec()) {
        const QSqlError error = query->lastError();
        // A statement the driver gave up on (a failed bind or reset finalizes it) is prepared
        // anew next time.
        if (!uncached) {
            finish.query = nullptr;
            forgetPrepared(db, sql);
        }
        return error;
    }
    if (row) {
        while (query->next())
            row(*query);
        if (query->lastError().isValid())
            return query->lastError();
    }
    if (lastId)
        *lastId = query->lastInsertId();
    if (affected)
        *affected = query->numRowsAffected();
    return QSqlError();
}

} // namespace

QSqlError exec(QSqlDatabase *db, const QString &sql, const QVariantList &values,
               const std::function<void(const QSqlQuery &)> &row, QVariant *lastId, int *affected)
{
    return run(db, sql, values, row, lastId, affected);
}

QSqlError exec(QSqlDatabase *db, const QString &sql, const QVector<QVariant> &values,
               const std::function<void(const QSqlQuery &)> &row, QVariant *lastId, int *affected)
{
    return run(db, sql, values, row, lastId, affected);
}

} // namespace detail

QSqlError create_table(const IxClass &table, QSqlDatabase *db)
{
    QStringList columns;
    for (const QxColumn &c : table.columns()) {
        QString text = QLatin1Char('"') + c.name + QStringLiteral("\" ") + c.sqlType;
        if (c.primaryKey)
            text += QStringLiteral(" PRIMARY KEY AUTOINCREMENT NOT NULL");
        columns << text;
    }
    return detail::exec(db,
                        QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)")
                            .arg(table.name(), columns.join(QStringLiteral(", "))),
                        QVariantList());
}

QSqlError execute_query(const QxSqlQuery &query, QSqlDatabase *db, int *affected)
{
    if (!query.isStatement())
        return detail::refused(QStringLiteral("no statement"));
    return detail::exec(db, query.statement(), query.boundValues(), nullptr, nullptr, affected);
}

} // namespace dao
} // namespace qx
