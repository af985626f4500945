#include "orm/QxDao.h"

#include "QsLog.h"
#include "orm/QxSqlDatabase.h"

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

QSqlError exec(QSqlDatabase *db, const QString &sql, const QVariantList &values,
               const std::function<void(const QSqlQuery &)> &row, QVariant *lastId, int *affected)
{
    if (!db || !db->isOpen())
        return refused(QStringLiteral("database not open"));
    if (QxSqlDatabase::getSingleton()->getTraceSqlQuery())
        QLOG_DEBUG().noquote() << "sql:" << sql;
    QSqlQuery query(*db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return query.lastError();
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return query.lastError();
    if (row) {
        while (query.next())
            row(query);
        if (query.lastError().isValid())
            return query.lastError();
    }
    if (lastId)
        *lastId = query.lastInsertId();
    if (affected)
        *affected = query.numRowsAffected();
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
