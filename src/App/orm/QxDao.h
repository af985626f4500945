#pragma once

// The table operations of the record database layer, over a Qt SQL connection. SQL text is made
// only of the class's registered names and fixed words; every value is a bound parameter.
// Each operation returns the error (invalid when it succeeded).

#include "orm/QxClass.h"
#include "orm/QxSqlQuery.h"

#include <QList>
#include <QSqlError>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

class QSqlDatabase;
class QSqlQuery;

namespace qx {
namespace dao {
namespace detail {

// Runs one statement with its values; rows, when given, receives each row as values in column
// order of `columns`.
QSqlError exec(QSqlDatabase *db, const QString &sql, const QVariantList &values,
               const std::function<void(const QSqlQuery &)> &row = nullptr, QVariant *lastId = nullptr,
               int *affected = nullptr);
// The same with the values in one block (a row's columns, gathered without a node each).
QSqlError exec(QSqlDatabase *db, const QString &sql, const QVector<QVariant> &values,
               const std::function<void(const QSqlQuery &)> &row = nullptr, QVariant *lastId = nullptr,
               int *affected = nullptr);
QVariant value(const QSqlQuery &row, int index);
// Forgets the statements prepared on the calling thread for the connection; call before it is
// closed or removed.
void dropPreparedStatements(const QSqlDatabase &db);
QString columnList(const IxClass &table, bool withKey);
// INSERT INTO the table with every column but the key, one "?" each, in column order.
QString insertStatement(const IxClass &table);
// "SELECT <every column> FROM <table>" and "SELECT COUNT(*) FROM <table>".
QString selectStatement(const IxClass &table);
QString countStatement(const IxClass &table);
QSqlError refused(const QString &text);

} // namespace detail

// CREATE TABLE IF NOT EXISTS with every registered column.
QSqlError create_table(const IxClass &table, QSqlDatabase *db);
template <class T> QSqlError create_table(QSqlDatabase *db)
{
    return create_table(QxClass<T>::getSingleton(), db);
}

// One row with every column but the key; the new key is written back into the record.
template <class T> QSqlError insert(T &t, QSqlDatabase *db)
{
    const IxClass &table = QxClass<T>::getSingleton();
    // A registered table does not change: its statement is the same for every row.
    static const QString sql = detail::insertStatement(table);
    QVector<QVariant> values;
    values.reserve(table.columns().size());
    for (const QxColumn &c : table.columns()) {
        if (!c.primaryKey)
            values.append(c.get(&t));
    }
    QVariant lastId;
    const QSqlError error = detail::exec(db, sql, values, nullptr, &lastId);
    if (!error.isValid() && table.idColumn())
        table.idColumn()->set(&t, lastId);
    return error;
}

// Writes the named columns (every column but the key when none are named) of the row whose key
// equals the record's. A key of 0 or less is refused; *affected gets the number of rows written.
template <class T>
QSqlError update(const T &t, QSqlDatabase *db, const QStringList &columns = QStringList(),
                 int *affected = nullptr)
{
    const IxClass &table = QxClass<T>::getSingleton();
    const QxColumn *key = table.idColumn();
    if (!key || key->get(&t).toLongLong() <= 0)
        return detail::refused(QStringLiteral("invalid id"));
    QStringList sets;
    QVariantList values;
    for (const QxColumn &c : table.columns()) {
        if (c.primaryKey || (!columns.isEmpty() && !columns.contains(c.name)))
            continue;
        sets << QLatin1Char('"') + c.name + QStringLiteral("\" = ?");
        values << c.get(&t);
    }
    for (const QString &name : columns) {
        const QxColumn *c = table.column(name);
        if (!c || c->primaryKey)
            return detail::refused(QStringLiteral("no column \"%1\" to update").arg(name));
    }
    if (sets.isEmpty())
        return QSqlError();
    values << key->get(&t);
    const QString sql = QStringLiteral("UPDATE \"%1\" SET %2 WHERE \"%3\" = ?")
                            .arg(table.name(), sets.join(QStringLiteral(", ")), key->name);
    return detail::exec(db, sql, values, nullptr, nullptr, affected);
}

template <class T> QSqlError fetch_by_query(const QxSqlQuery &query, QList<T> &list, QSqlDatabase *db)
{
    const IxClass &table = QxClass<T>::getSingleton();
    QString clause;
    QVariantList values;
    QString why;
    if (!query.build(table, &clause, &values, &why))
        return detail::refused(why);
    static const QString select = detail::selectStatement(table);
    return detail::exec(db, select + clause, values, [&list, &table](const QSqlQuery &row) {
        T t;
        int i = 0;
        for (const QxColumn &c : table.columns())
            c.set(&t, detail::value(row, i++));
        list.append(t);
    });
}

template <class T> QSqlError count(long &n, const QxSqlQuery &query, QSqlDatabase *db)
{
    const IxClass &table = QxClass<T>::getSingleton();
    QString clause;
    QVariantList values;
    QString why;
    n = 0;
    if (!query.buildWhere(table, &clause, &values, &why))
        return detail::refused(why);
    static const QString head = detail::countStatement(table);
    return detail::exec(db, head + clause, values,
                        [&n](const QSqlQuery &row) { n = detail::value(row, 0).toLongLong(); });
}

template <class T>
QSqlError delete_by_query(const QxSqlQuery &query, QSqlDatabase *db, int *affected = nullptr)
{
    const IxClass &table = QxClass<T>::getSingleton();
    QString clause;
    QVariantList values;
    QString why;
    if (!query.buildWhere(table, &clause, &values, &why))
        return detail::refused(why);
    if (clause.isEmpty())
        return detail::refused(QStringLiteral("delete without a condition"));
    return detail::exec(db, QStringLiteral("DELETE FROM \"%1\"").arg(table.name()) + clause, values, nullptr,
                        nullptr, affected);
}

// A statement of the program's own with its bound values.
QSqlError execute_query(const QxSqlQuery &query, QSqlDatabase *db, int *affected = nullptr);

} // namespace dao
} // namespace qx
