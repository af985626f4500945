#include "orm/QxSqlQuery.h"

#include "orm/QxClass.h"

namespace qx {

QxSqlQuery &QxSqlQuery::addColumn(const QString &joiner, const QString &column)
{
    m_terms.append(Term{joiner, column, QString(), QString()});
    return *this;
}

QxSqlQuery &QxSqlQuery::addValue(const QString &op, const QVariant &value)
{
    if (!m_terms.isEmpty() && m_terms.last().op.isEmpty())
        m_terms.last().op = op;
    else // an operator without its column: a term the build refuses
        m_terms.append(Term{QString(), QString(), op, QString()});
    m_values.append(value);
    return *this;
}

QxSqlQuery &QxSqlQuery::closeParenthesis()
{
    m_terms.append(Term{QString(), QString(), QString(), QStringLiteral(")")});
    return *this;
}

QString QxSqlQuery::escapeLike(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QxSqlQuery &QxSqlQuery::orderAsc(const QString &column)
{
    m_order.append(Order{column, false});
    return *this;
}

QxSqlQuery &QxSqlQuery::orderDesc(const QString &column)
{
    m_order.append(Order{column, true});
    return *this;
}

QxSqlQuery &QxSqlQuery::limit(qint64 rows, qint64 offset)
{
    m_limited = true;
    m_rows = rows;
    m_offset = offset;
    return *this;
}

QxSqlQuery &QxSqlQuery::bind(const QVariant &value)
{
    m_values.append(value);
    return *this;
}

namespace {

bool knownColumn(const IxClass &table, const QString &column, QString *error)
{
    if (table.column(column))
        return true;
    if (error)
        *error = QStringLiteral("no column \"%1\" in %2").arg(column, table.name());
    return false;
}

} // namespace

bool QxSqlQuery::buildWhere(const IxClass &table, QString *sql, QVariantList *values, QString *error) const
{
    if (isStatement()) {
        if (error)
            *error = QStringLiteral("a statement is not a condition");
        return false;
    }
    QString text;
    int open = 0;
    for (const Term &term : m_terms) {
        if (!term.suffix.isEmpty()) {
            text += term.suffix;
            --open;
            continue;
        }
        if (term.op.isEmpty() || !knownColumn(table, term.column, error)) {
            if (error && term.op.isEmpty())
                *error = QStringLiteral("column \"%1\" without a comparison").arg(term.column);
            return false;
        }
        if (term.joiner.endsWith(QLatin1Char('(')))
            ++open;
        text += term.joiner + QLatin1Char('"') + term.column + QLatin1Char('"') + term.op;
    }
    if (open != 0) {
        if (error)
            *error = QStringLiteral("unbalanced parentheses");
        return false;
    }
    if (!text.isEmpty())
        text.prepend(QStringLiteral(" WHERE "));
    *sql = text;
    *values = m_values;
    return true;
}

bool QxSqlQuery::build(const IxClass &table, QString *sql, QVariantList *values, QString *error) const
{
    if (!buildWhere(table, sql, values, error))
        return false;
    QStringList order;
    for (const Order &o : m_order) {
        if (!knownColumn(table, o.column, error))
            return false;
        order << QLatin1Char('"') + o.column + QLatin1Char('"') +
                     (o.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    }
    if (!order.isEmpty())
        *sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    if (m_limited) {
        *sql += QStringLiteral(" LIMIT ? OFFSET ?");
        values->append(QVariant(static_cast<qlonglong>(m_rows)));
        values->append(QVariant(static_cast<qlonglong>(m_offset)));
    }
    return true;
}

} // namespace qx
