#include "JsonHelper.h"

#include <QDebug>
#include <QJsonParseError>
#include <QMetaProperty>
#include <QObject>

#include <algorithm>

namespace Comm {

JsonHelper JsonHelper::m_instance;

JsonHelper &JsonHelper::Get()
{
    return m_instance;
}

QJsonDocument JsonHelper::Parse(const QByteArray &json) const
{
    if (json.isEmpty())
        return QJsonDocument();
    // Round trip through UTF-16: drops a byte-order mark, replaces broken sequences.
    const QByteArray utf8 = QString::fromUtf8(json).toUtf8();
    if (utf8.isEmpty())
        return QJsonDocument();

    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError)
        return document;

    // The top level of a document is an object or an array, so a quoted JSON string only
    // parses inside an array.
    QJsonParseError wrapError;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &wrapError);
    const QJsonArray items = wrapped.array();
    if (wrapError.error == QJsonParseError::NoError && items.size() == 1 && items.first().isString()) {
        document = QJsonDocument::fromJson(items.first().toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError)
            return document;
    }
    qWarning().noquote() << QStringLiteral("JsonHelper::Parse Error:") + error.errorString();
    return QJsonDocument();
}

QJsonDocument JsonHelper::Parse(const QString &json) const
{
    return Parse(json.toUtf8());
}

void JsonHelper::FillJson(QObject *object, QJsonObject &json) const
{
    if (!object)
        return;
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        json.insert(QString::fromLatin1(property.name()), QJsonValue::fromVariant(property.read(object)));
    }
}

void JsonHelper::FillJson(const QSharedPointer<VectorWithDestructor<QObject *>> &objects,
                          QJsonArray &json) const
{
    if (!objects)
        return;
    for (QObject *object : *objects) {
        QJsonObject item;
        FillJson(object, item);
        json.append(item);
    }
}

QByteArray JsonHelper::GetJson(const QJsonArray &array) const
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray JsonHelper::GetJson(const QString &key, const QString &value) const
{
    return GetJson(QStringList{key}, QStringList{value});
}

QByteArray JsonHelper::GetJson(const QString &key1, const QString &value1, const QString &key2,
                               const QString &value2) const
{
    return GetJson(QStringList{key1, key2}, QStringList{value1, value2});
}

QByteArray JsonHelper::GetJson(const QStringList &keys, const QStringList &values) const
{
    QJsonObject object;
    const int count = std::min(keys.size(), values.size());
    for (int i = 0; i < count; ++i)
        object.insert(keys.at(i), values.at(i));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace Comm
