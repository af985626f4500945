#pragma once

// Class registration of the record database layer: one column table per registered class.
//
// A class is registered by specialising qx::register_class for it, in its .cpp file:
//
//     template <> void qx::register_class(QxClass<RecordDataVO> &t)
//     {
//         t.setName(QStringLiteral("t_record"));
//         t.id(&RecordDataVO::id, "id");
//         t.data(&RecordDataVO::duration, "duration");
//         ...
//     }
//
// The table is filled once, on first use, and only read afterwards. Column names in SQL text
// come only from such a table; every value is a bound parameter.

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <type_traits>

namespace qx {

// One column: its name, SQL type and how to read and write it in a record.
struct QxColumn
{
    QString name;
    QString sqlType; // "INTEGER" or "TEXT"
    bool primaryKey = false;
    std::function<QVariant(const void *record)> get;
    std::function<void(void *record, const QVariant &value)> set;
};

// The column table of one class, without its type.
class IxClass
{
public:
    QString name() const { return m_table; }
    const QList<QxColumn> &columns() const { return m_columns; }
    // The column of that exact name, or null.
    const QxColumn *column(const QString &name) const;
    // The primary-key column, or null.
    const QxColumn *idColumn() const;

    void setName(const QString &table) { m_table = table; }

protected:
    IxClass() = default;
    QxColumn &addColumn(QxColumn column);

private:
    QString m_table;
    QList<QxColumn> m_columns;
};

template <class T> class QxClass;

// Fills the column table of T; specialised once per registered class.
template <class T> void register_class(QxClass<T> &t);

template <class T> class QxClass : public IxClass
{
public:
    static const QxClass &getSingleton()
    {
        static const QxClass table = [] {
            QxClass t;
            register_class(t);
            return t;
        }();
        return table;
    }

    // The integer primary key, assigned by the database on insert.
    template <class M> QxColumn &id(M T::*member, const char *name)
    {
        static_assert(std::is_integral<M>::value, "the key is an integer");
        QxColumn &c = data(member, name);
        c.primaryKey = true;
        return c;
    }

    template <class M> QxColumn &data(M T::*member, const char *name)
    {
        QxColumn c;
        c.name = QString::fromLatin1(name);
        c.sqlType = std::is_integral<M>::value ? QStringLiteral("INTEGER") : QStringLiteral("TEXT");
        c.get = [member](const void *record) {
            const M &value = static_cast<const T *>(record)->*member;
            if constexpr (std::is_integral<M>::value)
                return QVariant(static_cast<qlonglong>(value));
            else
                return QVariant::fromValue(value);
        };
        c.set = [member](void *record, const QVariant &value) {
            M &target = static_cast<T *>(record)->*member;
            if constexpr (std::is_integral<M>::value)
                target = static_cast<M>(value.toLongLong());
            else
                target = value.isNull() ? M() : value.value<M>();
        };
        return addColumn(std::move(c));
    }

private:
    QxClass() = default;
};

} // namespace qx
