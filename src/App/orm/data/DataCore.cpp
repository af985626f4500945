#include "orm/data/DataCore.h"

#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

DataCore::~DataCore()
{
    m_state = Destroyed;
}

void DataCore::fromJson(const QJsonObject &json)
{
    if (json.isEmpty())
        return;
    const MetaClass::FieldMap &fields = metaClass()->fields();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const Meta_Field *field = it.value();
        const auto member = json.constFind(field->name());
        if (member == json.constEnd())
            continue;
        // A value of the wrong type or out of range keeps the member as it is.
        if (field->percentEncoded()) {
            const QString text =
                member->isString()
                    ? QString::fromUtf8(QByteArray::fromPercentEncoding(member->toString().toLocal8Bit()))
                    : QString();
            if (member->isString() && field->canReadString(text)) {
                field->setFromString(this, text);
                continue;
            }
        } else if (field->canReadJsonValue(*member)) {
            field->setFromJsonValue(this, *member);
            continue;
        }
        QLOG_WARN() << (QStringLiteral("Ignored unreadable JSON member ") + className() + "." + field->name())
                           .toUtf8()
                           .constData();
    }
    m_state = Loaded;
}

void DataCore::setText(const QString &name, const QString &text)
{
    if (m_state >= Destroyed)
        return;
    const Meta_Field *field = metaClass()->findField(name);
    if (!field || field->toVariant(this) == QVariant(text))
        return;
    field->setFromString(this, text);
    m_state = Modified;
}

void DataCore::setValue(const QString &name, const QVariant &value)
{
    if (m_state >= Destroyed)
        return;
    const Meta_Field *field = metaClass()->findField(name);
    if (!field || field->toVariant(this) == value)
        return;
    field->setFromVariant(this, value);
    m_state = Modified;
}

bool DataCore::equals(const DataCore *other) const
{
    if (!other || other->className() != className())
        return false;
    return fieldEquals(QStringLiteral("name"), other);
}

QString DataCore::className() const
{
    return QStringLiteral("DataCore");
}

QVariant DataCore::value(const QString &name) const
{
    QVariant v;
    getValue(name, v);
    return v;
}

bool DataCore::getValue(const QString &name, QVariant &out) const
{
    const Meta_Field *field = metaClass()->findField(name);
    if (!field || field->isNull(this))
        return false;
    out = field->toVariant(this);
    return true;
}

bool DataCore::hasField(const QString &name) const
{
    return metaClass()->findField(name) != nullptr;
}

bool DataCore::isValidText(const QString &name, const QString &text) const
{
    const Meta_Field *field = metaClass()->findField(name);
    return field && field->isValidString(text);
}

bool DataCore::fieldEquals(const QString &name, const DataCore *other) const
{
    QVariant mine, theirs;
    const bool hasMine = getValue(name, mine);
    const bool hasTheirs = other && other->getValue(name, theirs);
    if (!hasMine && !hasTheirs)
        return true;
    return hasMine && hasTheirs && mine == theirs;
}

QString DataCore::applyValues(const QVariantMap &values)
{
    QString errors;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!hasField(it.key())) {
            const QString error = QStringLiteral("Field does not exist: ") + it.key();
            if (!errors.isEmpty())
                errors += QStringLiteral(" , ");
            errors += error;
            QLOG_ERROR() << error.toUtf8().constData();
            continue;
        }
        setValue(it.key(), it.value());
        QLOG_TRACE() << (QStringLiteral("Field : ") + it.key() + " change to").toUtf8().constData()
                     << it.value();
    }
    return errors;
}

QByteArray DataCore::toJson(bool encode) const
{
    try {
        QJsonObject json;
        const MetaClass::FieldMap &fields = metaClass()->fields();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            const Meta_Field *field = it.value();
            if (field->typeCode() != Meta_Field::Text && field->isNull(this))
                continue;
            if (encode && field->percentEncoded()) {
                const QString text = field->toVariant(this).toString();
                json.insert(field->name(), QString::fromLatin1(QUrl::toPercentEncoding(text)));
            } else {
                json.insert(field->name(), field->toJsonValue(this));
            }
        }
        json.insert(QStringLiteral("entityType"), className());
        return QJsonDocument(json).toJson(QJsonDocument::Compact);
    } catch (...) {
        QLOG_ERROR() << "Record could not be written as JSON:" << className();
        return QByteArray();
    }
}

QVariantMap DataCore::toVariantMap() const
{
    QVariantMap map;
    const MetaClass::FieldMap &fields = metaClass()->fields();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const Meta_Field *field = it.value();
        const QVariant v = field->toVariant(this);
        // An unsaved record (id below 1) has no id entry. Compared as 64-bit: a large id whose
        // low 32 bits happen to read as non-positive is still an id.
        if (field->typeCode() == Meta_Field::Integer && field->name() == QLatin1String("id") &&
            v.toLongLong() < 1)
            continue;
        if (field->typeCode() != Meta_Field::Text && field->isNull(this))
            continue;
        map.insert(field->name(), v);
    }
    return map;
}

void DataCore::fromJsonBytes(const QByteArray &bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QJsonObject json;
    if (doc.isArray()) {
        const QJsonArray array = doc.array();
        if (!array.isEmpty())
            json = array.first().toObject();
    } else if (doc.isObject()) {
        json = doc.object();
    }
    fromJson(json);
}
