#include "orm/QxDao.h"

#include "QsLog.h"
#include "orm/QxSqlDatabase.h"

#include <QHash>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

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

namespace {

// The statements a connection has prepared, by their text: a connection belongs to one thread,
// and so does its cache. Each statement is reset after its use, holding no lock in between.
struct PreparedStatements
{
    QPointer<QSqlDriver> driver; // the connection's, to tell a reopened one of the same name
    QHash<QString, QSqlQuery> byText;
};

constexpr int maxPreparedPerConnection = 64;

using StatementCache = QHash<QString, PreparedStatements>; // by connection name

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
// gone); null when it does not prepare.
QSqlQuery *preparedFor(QSqlDatabase *db, const QString &sql, QSqlQuery *uncached, QSqlError *error)
{
    StatementCache *statements = preparedStatements();
    if (!statements) {
        *uncached = QSqlQuery(*db);
        uncached->setForwardOnly(true);
        if (!uncached->prepare(sql)) {
            *error = uncached->lastError();
            return nullptr;
        }
        return uncached;
    }
    PreparedStatements &cache = (*statements)[db->connectionName()];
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
        *error = query.lastError();
        return nullptr;
    }
    if (cache.byText.size() >= maxPreparedPerConnection)
        cache.byText.clear();
    return &cache.byText.insert(sql, query).value();
}

} // namespace

void dropPreparedStatements(const QString &connectionName)
{
    if (threadStatements)
        threadStatements->remove(connectionName);
}

QSqlError exec(QSqlDatabase *db, const QString &sql, const QVariantList &values,
               const std::function<void(const QSqlQuery &)> &row, QVariant *lastId, int *affected)
{
    if (!db || !db->isOpen())
        return refused(QStringLiteral("database not open"));
    if (QxSqlDatabase::getSingleton()->getTraceSqlQuery())
        QLOG_DEBUG().noquote() << "sql:" << sql;
    QSqlError error;
    QSqlQuery uncached;
    QSqlQuery *query = preparedFor(db, sql, &uncached, &error);
    if (!query)
        return error;
    // Reset whatever way this ends: a statement left stepping would keep its read lock.
    struct Finish
    {
        QSqlQuery *query;
        ~Finish() { query->finish(); }
    } finish{query};
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, values.at(i));
    if (!query->exec())
        return query->lastError();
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
                        {});
}

QSqlError execute_query(const QxSqlQuery &query, QSqlDatabase *db, int *affected)
{
    if (!query.isStatement())
        return detail::refused(QStringLiteral("no statement"));
    return detail::exec(db, query.statement(), query.boundValues(), nullptr, nullptr, affected);
}

} // namespace dao
} // namespace qx
