#pragma once

// Field reflection: members of a record class described once per class, then read and
// written by name as text, variant or JSON.
//
// Declaring a reflected record (see orm/data/DataCore.h for the record side):
//
//     // HotwordVO.h
//     class HotwordVO : public BaseVO
//     {
//         KELVARIN_RECORD(HotwordVO)   // staticMetaClass(), metaClass() and clone()
//     public:
//         QString hotword;
//         int index = Meta_Field_int::Null; // unset: left out of the JSON
//         QString created;
//     };
//
//     // HotwordVO.cpp: the field table, one line per member
//     const MetaClass &HotwordVO::staticMetaClass()
//     {
//         static const MetaClass table(QStringLiteral("HotwordVO"), [](MetaClass &t) {
//             t.include(BaseVO::staticMetaClass());            // the base's members ("id")
//             t.add(&HotwordVO::hotword, "hotword", Meta_Field::PercentEncoded);
//             t.add(&HotwordVO::index, "index", Meta_Field::PercentEncoded);
//             t.addDateTime(&HotwordVO::created, "created"); // a QString holding a date-time
//         });
//         return table;
//     }
//
// `MetaClass::add` picks the descriptor from the member's type (int, qint64, double, bool,
// QString). A class derived from another reflected class includes that class's table, as above,
// and adds its own members. The table is built once, on first use, under thread-safe static initialisation
// and only read afterwards. Names are looked up ignoring letter case through a per-class hash.

#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

class DataCore;
class MetaClass;

// Describes one reflected member of a record class. Descriptors hold no per-record state: every
// operation reads or writes the member inside the record passed to it. Never copied; a
// descriptor lives as long as its table.
class Meta_Field : public QObject
{
    Q_OBJECT
public:
    // Type codes: the record layer tells text members (Text) from all others.
    enum TypeCode
    {
        Integer = 0,
        Double = 1,
        Bool = 2,
        Text = 3,
        DateTimeText = 4
    };

    // Pass as the last constructor / MetaClass::add argument for a member that JSON carries
    // as a percent-encoded string.
    static constexpr bool PercentEncoded = true;

    // Finds the member inside a record: made from a pointer to member by `locator`, or written
    // by hand for members a pointer to member cannot name (array elements, nested structs).
    using Locator = std::function<void *(const DataCore *)>;

    Meta_Field(MetaClass *owner, Locator locate, const QString &name, bool percentEncoded);
    ~Meta_Field() override;

    QString name() const { return m_name; }
    bool percentEncoded() const { return m_percentEncoded; }

    // Texts read as alternating key and value (editor rules of the data-bound widgets); empty
    // unless the field table declares them.
    const QStringList &attributes() const { return m_attributes; }
    // Declared while building the table: t.add(&C::m, "m").setAttributes({"Validation", "..."}).
    Meta_Field &setAttributes(const QStringList &attributes)
    {
        m_attributes = attributes;
        return *this;
    }
    // The value after the first key equal to `key` (exact case, keys at even positions); for
    // the empty key the second text. Empty when there is none.
    QString attribute(const QString &key) const;

    // The stored value unchanged, null values included.
    virtual QVariant toVariant(const DataCore *record) const = 0;
    virtual QJsonValue toJsonValue(const DataCore *record) const = 0;
    virtual void setFromString(DataCore *record, const QString &text) const = 0;
    virtual void setFromVariant(DataCore *record, const QVariant &value) const = 0;
    virtual void setFromJsonValue(DataCore *record, const QJsonValue &value) const = 0;
    // Whether the text is acceptable input for this member type.
    virtual bool isValidString(const QString &text) const = 0;
    virtual int typeCode() const = 0;
    // The member holds the null value of its type.
    virtual bool isNull(const DataCore *record) const = 0;

    // Whether a value from outside input fits the member: setFromJsonValue / setFromString
    // would store it rather than fall back to 0, false or the empty text. Readers of files
    // and peer replies use these to keep a member's value instead of overwriting it.
    virtual bool canReadJsonValue(const QJsonValue &value) const = 0;
    virtual bool canReadString(const QString &) const { return true; }

    // A locator for a data member of a class derived from DataCore. It also serves every
    // object of a class derived from that class.
    template <class C, class T> static Locator locator(T C::*member)
    {
        return [member](const DataCore *record) -> void * {
            static_assert(std::is_base_of<DataCore, C>::value, "reflected members belong to records");
            return const_cast<T *>(&(static_cast<const C *>(record)->*member));
        };
    }

protected:
    template <class T> T &member(const DataCore *record) const { return *static_cast<T *>(m_locate(record)); }

private:
    Q_DISABLE_COPY(Meta_Field)
    Locator m_locate;
    QString m_name;
    bool m_percentEncoded;
    QStringList m_attributes;
};

class Meta_Field_int : public Meta_Field
{
    Q_OBJECT
public:
    static constexpr int Null = std::numeric_limits<int>::max();

    template <class C>
    Meta_Field_int(MetaClass *owner, int C::*m, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, locator(m), name, percentEncoded)
    {}
    Meta_Field_int(MetaClass *owner, Locator locate, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, std::move(locate), name, percentEncoded)
    {}

    QVariant toVariant(const DataCore *record) const override;
    QJsonValue toJsonValue(const DataCore *record) const override;
    void setFromString(DataCore *record, const QString &text) const override;
    void setFromVariant(DataCore *record, const QVariant &value) const override;
    void setFromJsonValue(DataCore *record, const QJsonValue &value) const override;
    bool isValidString(const QString &text) const override;
    int typeCode() const override { return Integer; }
    bool isNull(const DataCore *record) const override;
    bool canReadJsonValue(const QJsonValue &value) const override;
    bool canReadString(const QString &text) const override;
};

class Meta_Field_qint64 : public Meta_Field
{
    Q_OBJECT
public:
    static constexpr qint64 Null = std::numeric_limits<qint64>::max();

    template <class C>
    Meta_Field_qint64(MetaClass *owner, qint64 C::*m, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, locator(m), name, percentEncoded)
    {}
    Meta_Field_qint64(MetaClass *owner, Locator locate, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, std::move(locate), name, percentEncoded)
    {}

    QVariant toVariant(const DataCore *record) const override;
    QJsonValue toJsonValue(const DataCore *record) const override;
    void setFromString(DataCore *record, const QString &text) const override;
    void setFromVariant(DataCore *record, const QVariant &value) const override;
    void setFromJsonValue(DataCore *record, const QJsonValue &value) const override;
    bool isValidString(const QString &text) const override;
    int typeCode() const override { return Integer; }
    bool isNull(const DataCore *record) const override;
    bool canReadJsonValue(const QJsonValue &value) const override;
    bool canReadString(const QString &text) const override;
};

class Meta_Field_double : public Meta_Field
{
    Q_OBJECT
public:
    // The largest finite double; any value not below it, and NaN, is null.
    static constexpr double Null = std::numeric_limits<double>::max();

    template <class C>
    Meta_Field_double(MetaClass *owner, double C::*m, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, locator(m), name, percentEncoded)
    {}
    Meta_Field_double(MetaClass *owner, Locator locate, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, std::move(locate), name, percentEncoded)
    {}

    QVariant toVariant(const DataCore *record) const override;
    QJsonValue toJsonValue(const DataCore *record) const override;
    void setFromString(DataCore *record, const QString &text) const override;
    void setFromVariant(DataCore *record, const QVariant &value) const override;
    void setFromJsonValue(DataCore *record, const QJsonValue &value) const override;
    bool isValidString(const QString &text) const override;
    int typeCode() const override { return Double; }
    bool isNull(const DataCore *record) const override;
    bool canReadJsonValue(const QJsonValue &value) const override { return value.isDouble(); }
    bool canReadString(const QString &text) const override;
};

// A bool member is never null.
class Meta_Field_bool : public Meta_Field
{
    Q_OBJECT
public:
    template <class C>
    Meta_Field_bool(MetaClass *owner, bool C::*m, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, locator(m), name, percentEncoded)
    {}
    Meta_Field_bool(MetaClass *owner, Locator locate, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, std::move(locate), name, percentEncoded)
    {}

    QVariant toVariant(const DataCore *record) const override;
    QJsonValue toJsonValue(const DataCore *record) const override;
    void setFromString(DataCore *record, const QString &text) const override;
    void setFromVariant(DataCore *record, const QVariant &value) const override;
    void setFromJsonValue(DataCore *record, const QJsonValue &value) const override;
    bool isValidString(const QString &text) const override;
    int typeCode() const override { return Bool; }
    bool isNull(const DataCore *) const override { return false; }
    bool canReadJsonValue(const QJsonValue &value) const override { return value.isBool(); }
};

// Null is the empty text.
class Meta_Field_QString : public Meta_Field
{
    Q_OBJECT
public:
    template <class C>
    Meta_Field_QString(MetaClass *owner, QString C::*m, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, locator(m), name, percentEncoded)
    {}
    Meta_Field_QString(MetaClass *owner, Locator locate, const QString &name, bool percentEncoded = false)
        : Meta_Field(owner, std::move(locate), name, percentEncoded)
    {}

    QVariant toVariant(const DataCore *record) const override;
    QJsonValue toJsonValue(const DataCore *record) const override;
    void setFromString(DataCore *record, const QString &text) const override;
    void setFromVariant(DataCore *record, const QVariant &value) const override;
    void setFromJsonValue(DataCore *record, const QJsonValue &value) const override;
    bool isValidString(const QString &text) const override;
    int typeCode() const override { return Text; }
    bool isNull(const DataCore *record) const override;
    bool canReadJsonValue(const QJsonValue &value) const override { return value.isString(); }
    // The member is a dotted IPv4 address (blanks at both ends ignored).
    virtual bool isIpAddress(const DataCore *record) const;

    // The dotted-address rule on a text.
    static bool isIpAddressText(const QString &text);
};

// A QString holding "yyyy-MM-dd hh:mm:ss" or "yyyy-MM-dd".
class Meta_Field_DateTimeString : public Meta_Field_QString
{
    Q_OBJECT
public:
    template <class C>
    Meta_Field_DateTimeString(MetaClass *owner, QString C::*m, const QString &name,
                              bool percentEncoded = false)
        : Meta_Field_QString(owner, m, name, percentEncoded)
    {}
    Meta_Field_DateTimeString(MetaClass *owner, Locator locate, const QString &name,
                              bool percentEncoded = false)
        : Meta_Field_QString(owner, std::move(locate), name, percentEncoded)
    {}

    bool isValidString(const QString &text) const override;
    int typeCode() const override { return DateTimeText; }
};

// The field table of one record class: upper-cased field name -> descriptor.
class MetaClass
{
public:
    using FieldMap = QMap<QString, const Meta_Field *>;

    explicit MetaClass(const QString &className);
    // Builds the table with `describe`, which adds the class's fields.
    MetaClass(const QString &className, const std::function<void(MetaClass &)> &describe);
    ~MetaClass();

    QString className() const { return m_className; }

    // Registers a descriptor under its upper-cased name, replacing one of the same name.
    void addField(const Meta_Field *field);
    // Registers every field of another table (a base class's): its descriptors serve this
    // class's records too.
    void include(const MetaClass &base);

    // The descriptor of a member, chosen by the member's type; the table owns it.
    template <class C> Meta_Field &add(int C::*m, const char *name, bool enc = false)
    {
        return own(std::make_unique<Meta_Field_int>(this, m, QString::fromLatin1(name), enc));
    }
    template <class C> Meta_Field &add(qint64 C::*m, const char *name, bool enc = false)
    {
        return own(std::make_unique<Meta_Field_qint64>(this, m, QString::fromLatin1(name), enc));
    }
    template <class C> Meta_Field &add(double C::*m, const char *name, bool enc = false)
    {
        return own(std::make_unique<Meta_Field_double>(this, m, QString::fromLatin1(name), enc));
    }
    template <class C> Meta_Field &add(bool C::*m, const char *name, bool enc = false)
    {
        return own(std::make_unique<Meta_Field_bool>(this, m, QString::fromLatin1(name), enc));
    }
    template <class C> Meta_Field &add(QString C::*m, const char *name, bool enc = false)
    {
        return own(std::make_unique<Meta_Field_QString>(this, m, QString::fromLatin1(name), enc));
    }
    template <class C> Meta_Field &addDateTime(QString C::*m, const char *name, bool enc = false)
    {
        return own(std::make_unique<Meta_Field_DateTimeString>(this, m, QString::fromLatin1(name), enc));
    }

    // The descriptor for a name in any letter case, or null. A miss is logged at warning
    // level (except for "action"); the empty name gives null silently.
    const Meta_Field *findField(const QString &name) const;
    // Same, without the log line.
    const Meta_Field *lookup(const QString &name) const;

    // Ascending order of the upper-cased names.
    const FieldMap &fields() const { return m_fields; }

private:
    Q_DISABLE_COPY(MetaClass)
    Meta_Field &own(std::unique_ptr<Meta_Field> field);
    void indexField(const QString &upperName, const Meta_Field *field);

    struct Slot
    {
        uint hash = 0;
        const Meta_Field *field = nullptr;
        QString key; // upper-cased name
    };

    QString m_className;
    FieldMap m_fields;
    std::vector<Slot> m_index; // open addressing, power-of-two size
    size_t m_indexUsed = 0;
    std::vector<std::unique_ptr<Meta_Field>> m_owned;
};
