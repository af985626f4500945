#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace qx {

class IxClass;

// A query condition of the record database layer: a WHERE clause of registered column names,
// fixed operators and bound values, an order and a limit. Or a whole statement that the program
// writes itself (never outside input), its values bound in order.
//
//     qx::QxSqlQuery query;
//     query.where("deleteFlag").isEqualTo(flag)
//          .and_OpenParenthesis("title").like(pattern).or_("summary").like(pattern).closeParenthesis();
//     query.orderDesc("createTime").orderDesc("id").limit(10, 0);
class QxSqlQuery
{
public:
    QxSqlQuery() = default;
    explicit QxSqlQuery(const QString &statement) : m_statement(statement) {}

    QxSqlQuery &where(const QString &column) { return addColumn(QString(), column); }
    QxSqlQuery &and_(const QString &column) { return addColumn(QStringLiteral(" AND "), column); }
    QxSqlQuery &or_(const QString &column) { return addColumn(QStringLiteral(" OR "), column); }
    QxSqlQuery &and_OpenParenthesis(const QString &column)
    {
        return addColumn(QStringLiteral(" AND ("), column);
    }
    QxSqlQuery &closeParenthesis();

    QxSqlQuery &isEqualTo(const QVariant &value) { return addValue(QStringLiteral(" = ?"), value); }
    // LIKE with "\" as the escape character: pass escapeLike(text) inside "%" for literal text.
    QxSqlQuery &like(const QString &pattern)
    {
        return addValue(QStringLiteral(" LIKE ? ESCAPE '\\'"), pattern);
    }
    // The text with "\", "%" and "_" escaped for like().
    static QString escapeLike(const QString &text);

    QxSqlQuery &orderAsc(const QString &column);
    QxSqlQuery &orderDesc(const QString &column);
    QxSqlQuery &limit(qint64 rows, qint64 offset = 0);

    // A value of the statement form, bound to the next "?".
    QxSqlQuery &bind(const QVariant &value);

    bool isStatement() const { return !m_statement.isEmpty(); }
    QString statement() const { return m_statement; }
    QVariantList boundValues() const { return m_values; }

    // The clause after the table name (" WHERE ... ORDER BY ... LIMIT ? OFFSET ?") with its
    // values. False, with the reason, when a column is not one of the table's.
    bool build(const IxClass &table, QString *sql, QVariantList *values, QString *error) const;
    // Only the WHERE part (no order, no limit), as count and delete use it.
    bool buildWhere(const IxClass &table, QString *sql, QVariantList *values, QString *error) const;

private:
    struct Term
    {
        QString joiner; // fixed text before the column: "", " AND ", " OR ", " AND ("
        QString column;
        QString op;     // fixed text after it, holding one "?"
        QString suffix; // ")" for closeParenthesis
    };
    struct Order
    {
        QString column;
        bool descending = false;
    };

    QxSqlQuery &addColumn(const QString &joiner, const QString &column);
    QxSqlQuery &addValue(const QString &op, const QVariant &value);

    QString m_statement;
    QList<Term> m_terms;
    QVariantList m_values;
    QList<Order> m_order;
    bool m_limited = false;
    qint64 m_rows = 0;
    qint64 m_offset = 0;
};

} // namespace qx
