#include "orm/Reflection.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace Reflection {

// Text and JSON readings of the numeric members. Each gives false, with 0 stored in `out`, when
// the input does not read as the type; the empty text reads as the type's null value.
bool readInt(const QString &text, int *out)
{
    if (text.isEmpty()) {
        *out = Meta_Field_int::Null;
        return true;
    }
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    *out = ok ? v : 0;
    return ok;
}

bool readInt64(const QString &text, qint64 *out)
{
    if (text.isEmpty()) {
        *out = Meta_Field_qint64::Null;
        return true;
    }
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    *out = ok ? v : 0;
    return ok;
}

bool readDouble(const QString &text, double *out)
{
    if (text.isEmpty()) {
        *out = Meta_Field_double::Null;
        return true;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    *out = ok ? v : 0.0;
    return ok;
}

// A JSON number that is a whole number within the int range.
bool readInt(const QJsonValue &value, int *out)
{
    *out = 0;
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) || d != std::floor(d))
        return false;
    *out = static_cast<int>(d);
    return true;
}

// A JSON number rounded to a whole number through its decimal text.
bool readInt64(const QJsonValue &value, qint64 *out)
{
    const double d = value.isDouble() ? value.toDouble() : 0.0;
    bool ok = false;
    const qint64 v = QString::number(d, 'f', 0).toLongLong(&ok, 10);
    *out = ok ? v : 0;
    return ok && value.isDouble();
}

// Hash of a name with ASCII letters folded to upper case; equal for names that differ only in
// the case of ASCII letters. Sets `ascii` to whether every character is ASCII.
uint foldedHash(const QString &name, bool *ascii)
{
    uint h = 2166136261u;
    bool onlyAscii = true;
    for (const QChar c : name) {
        ushort u = c.unicode();
        if (u >= 'a' && u <= 'z')
            u -= 'a' - 'A';
        else if (u >= 0x80)
            onlyAscii = false;
        h = (h ^ u) * 16777619u;
    }
    if (ascii)
        *ascii = onlyAscii;
    return h;
}

// The ASCII name equals the upper-cased key ignoring the case of ASCII letters.
bool foldedEquals(const QString &asciiName, const QString &upperKey)
{
    if (asciiName.size() != upperKey.size())
        return false;
    for (int i = 0; i < asciiName.size(); ++i) {
        ushort u = asciiName.at(i).unicode();
        if (u >= 'a' && u <= 'z')
            u -= 'a' - 'A';
        if (u != upperKey.at(i).unicode())
            return false;
    }
    return true;
}

} // namespace Reflection

// ---- Meta_Field ----

Meta_Field::Meta_Field(MetaClass *owner, Locator locate, const QString &name, bool percentEncoded)
    : m_locate(std::move(locate)), m_name(name), m_percentEncoded(percentEncoded)
{
    if (owner)
        owner->addField(this);
}

Meta_Field::~Meta_Field() = default;

QString Meta_Field::attribute(const QString &key) const
{
    if (key.isEmpty())
        return m_attributes.size() > 1 ? m_attributes.at(1) : QString();
    for (int i = 0; i + 1 < m_attributes.size(); i += 2) {
        if (m_attributes.at(i) == key)
            return m_attributes.at(i + 1);
    }
    return QString();
}

// ---- int ----

QVariant Meta_Field_int::toVariant(const DataCore *record) const
{
    return member<int>(record);
}

QJsonValue Meta_Field_int::toJsonValue(const DataCore *record) const
{
    return member<int>(record);
}

void Meta_Field_int::setFromString(DataCore *record, const QString &text) const
{
    Reflection::readInt(text, &member<int>(record));
}

void Meta_Field_int::setFromVariant(DataCore *record, const QVariant &value) const
{
    member<int>(record) = value.toInt();
}

void Meta_Field_int::setFromJsonValue(DataCore *record, const QJsonValue &value) const
{
    Reflection::readInt(value, &member<int>(record));
}

bool Meta_Field_int::canReadJsonValue(const QJsonValue &value) const
{
    int v;
    return Reflection::readInt(value, &v);
}

bool Meta_Field_int::canReadString(const QString &text) const
{
    int v;
    return Reflection::readInt(text, &v);
}

bool Meta_Field_int::isValidString(const QString &text) const
{
    return AppHelper::isInteger(text);
}

bool Meta_Field_int::isNull(const DataCore *record) const
{
    return member<int>(record) == Null;
}

// ---- qint64 ----

QVariant Meta_Field_qint64::toVariant(const DataCore *record) const
{
    return member<qint64>(record);
}

QJsonValue Meta_Field_qint64::toJsonValue(const DataCore *record) const
{
    return QJsonValue(static_cast<double>(member<qint64>(record)));
}

void Meta_Field_qint64::setFromString(DataCore *record, const QString &text) const
{
    Reflection::readInt64(text, &member<qint64>(record));
}

void Meta_Field_qint64::setFromVariant(DataCore *record, const QVariant &value) const
{
    member<qint64>(record) = value.toLongLong();
}

void Meta_Field_qint64::setFromJsonValue(DataCore *record, const QJsonValue &value) const
{
    Reflection::readInt64(value, &member<qint64>(record));
}

bool Meta_Field_qint64::canReadJsonValue(const QJsonValue &value) const
{
    qint64 v;
    return Reflection::readInt64(value, &v);
}

bool Meta_Field_qint64::canReadString(const QString &text) const
{
    qint64 v;
    return Reflection::readInt64(text, &v);
}

bool Meta_Field_qint64::isValidString(const QString &text) const
{
    return AppHelper::isInteger(text);
}

bool Meta_Field_qint64::isNull(const DataCore *record) const
{
    return member<qint64>(record) == Null;
}

// ---- double ----

QVariant Meta_Field_double::toVariant(const DataCore *record) const
{
    return member<double>(record);
}

QJsonValue Meta_Field_double::toJsonValue(const DataCore *record) const
{
    return member<double>(record);
}

void Meta_Field_double::setFromString(DataCore *record, const QString &text) const
{
    Reflection::readDouble(text, &member<double>(record));
}

bool Meta_Field_double::canReadString(const QString &text) const
{
    double v;
    return Reflection::readDouble(text, &v);
}

void Meta_Field_double::setFromVariant(DataCore *record, const QVariant &value) const
{
    member<double>(record) = value.toDouble();
}

void Meta_Field_double::setFromJsonValue(DataCore *record, const QJsonValue &value) const
{
    member<double>(record) = value.isDouble() ? value.toDouble() : 0.0;
}

bool Meta_Field_double::isValidString(const QString &text) const
{
    return AppHelper::isDecimalNumber(text);
}

bool Meta_Field_double::isNull(const DataCore *record) const
{
    return !(member<double>(record) < Null);
}

// ---- bool ----

QVariant Meta_Field_bool::toVariant(const DataCore *record) const
{
    return member<bool>(record);
}

QJsonValue Meta_Field_bool::toJsonValue(const DataCore *record) const
{
    return member<bool>(record);
}

void Meta_Field_bool::setFromString(DataCore *record, const QString &text) const
{
    member<bool>(record) =
        !(text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

void Meta_Field_bool::setFromVariant(DataCore *record, const QVariant &value) const
{
    member<bool>(record) = value.toBool();
}

void Meta_Field_bool::setFromJsonValue(DataCore *record, const QJsonValue &value) const
{
    member<bool>(record) = value.isBool() && value.toBool();
}

bool Meta_Field_bool::isValidString(const QString &text) const
{
    return text == QLatin1String("0") || text == QLatin1String("1") ||
           text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
           text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// ---- QString ----

QVariant Meta_Field_QString::toVariant(const DataCore *record) const
{
    return member<QString>(record);
}

QJsonValue Meta_Field_QString::toJsonValue(const DataCore *record) const
{
    return member<QString>(record);
}

void Meta_Field_QString::setFromString(DataCore *record, const QString &text) const
{
    member<QString>(record) = text;
}

void Meta_Field_QString::setFromVariant(DataCore *record, const QVariant &value) const
{
    member<QString>(record) = value.toString();
}

void Meta_Field_QString::setFromJsonValue(DataCore *record, const QJsonValue &value) const
{
    member<QString>(record) = value.isString() ? value.toString() : QString();
}

bool Meta_Field_QString::isValidString(const QString &) const
{
    return true;
}

bool Meta_Field_QString::isNull(const DataCore *record) const
{
    return member<QString>(record).isEmpty();
}

bool Meta_Field_QString::isIpAddress(const DataCore *record) const
{
    return isIpAddressText(member<QString>(record));
}

bool Meta_Field_QString::isIpAddressText(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    if (end - begin >= 100)
        return false;

    int groups = 0;
    int i = begin;
    while (true) {
        const int start = i;
        int value = 0;
        while (i < end && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
            value = value * 10 + (text.at(i).unicode() - '0');
            if (value > 255)
                return false;
            ++i;
        }
        const int digits = i - start;
        if (digits == 0)
            return false;
        if (value > 0 && text.at(start) == QLatin1Char('0'))
            return false;
        ++groups;
        if (i == end)
            break;
        if (text.at(i) != QLatin1Char('.') || groups == 4)
            return false;
        ++i;
    }
    return groups == 4;
}

// ---- date-time text ----

bool Meta_Field_DateTimeString::isValidString(const QString &text) const
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid() ||
           QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

// ---- MetaClass ----

MetaClass::MetaClass(const QString &className) : m_className(className) {}

MetaClass::MetaClass(const QString &className, const std::function<void(MetaClass &)> &describe)
    : m_className(className)
{
    describe(*this);
}

MetaClass::~MetaClass() = default;

Meta_Field &MetaClass::own(std::unique_ptr<Meta_Field> field)
{
    m_owned.push_back(std::move(field));
    return *m_owned.back();
}

void MetaClass::addField(const Meta_Field *field)
{
    const QString key = field->name().toUpper();
    m_fields.insert(key, field);
    indexField(key, field);
}

void MetaClass::include(const MetaClass &base)
{
    for (auto it = base.m_fields.cbegin(); it != base.m_fields.cend(); ++it)
        addField(it.value());
}

void MetaClass::indexField(const QString &upperName, const Meta_Field *field)
{
    if ((m_indexUsed + 1) * 2 > m_index.size()) {
        std::vector<Slot> old;
        old.swap(m_index);
        m_index.resize(old.empty() ? 16 : old.size() * 2);
        m_indexUsed = 0;
        for (Slot &s : old) {
            if (s.field)
                indexField(s.key, s.field);
        }
    }
    const uint h = Reflection::foldedHash(upperName, nullptr);
    const size_t mask = m_index.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        Slot &s = m_index[i];
        if (!s.field) {
            s = Slot{h, field, upperName};
            ++m_indexUsed;
            return;
        }
        if (s.hash == h && s.key == upperName) {
            s.field = field;
            return;
        }
    }
}

const Meta_Field *MetaClass::lookup(const QString &name) const
{
    if (name.isEmpty() || m_index.empty())
        return nullptr;
    bool ascii = true;
    const uint h = Reflection::foldedHash(name, &ascii);
    if (!ascii)
        return m_fields.value(name.toUpper(), nullptr);
    const size_t mask = m_index.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot &s = m_index[i];
        if (!s.field)
            return nullptr;
        if (s.hash == h && Reflection::foldedEquals(name, s.key))
            return s.field;
    }
}

const Meta_Field *MetaClass::findField(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    const Meta_Field *field = lookup(name);
    if (!field && name != QLatin1String("action")) {
        QLOG_WARN() << (QStringLiteral("获取绑定字段时无法找到字段: ") + name).toUtf8().constData();
    }
    return field;
}
