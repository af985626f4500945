#include "device/DeviceJson.h"

#include "Tool/LangHelper.h"
#include "config/Configurations.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace DeviceJson {

QString findKey(const QJsonObject &obj, const QString &key)
{
    if (obj.contains(key))
        return key;
    const QString lower = key.toLower();
    if (obj.contains(lower))
        return lower;
    return QString();
}

QString readString(const QJsonObject &obj, const QString &key, const QString &def)
{
    const QString text = obj.value(key).toString();
    return text.isEmpty() ? def : text;
}

int readHex(const QJsonObject &obj, const QString &key, int def)
{
    const QString found = findKey(obj, key);
    if (found.isEmpty())
        return def;
    const QString text = obj.value(found).toString();
    if (text.isEmpty())
        return -1;
    return text.toInt(nullptr, 16);
}

int readInt(const QJsonObject &obj, const QString &key, int def)
{
    const QString found = findKey(obj, key);
    if (found.isEmpty())
        return def;
    const QJsonValue value = obj.value(found);
    if (value.isString())
        return value.toString().toInt(nullptr, 10);
    return value.toInt(0);
}

bool readBool(const QJsonObject &obj, const QString &key, bool def)
{
    const QString found = findKey(obj, key);
    if (found.isEmpty())
        return def;
    const QJsonValue value = obj.value(found);
    switch (value.type()) {
    case QJsonValue::Null:
        return false;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toInt() != 0;
    case QJsonValue::String: {
        const QString text = value.toString();
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
    }
    default:
        return def;
    }
}

QString readJoined(const QJsonObject &obj, const QString &key, const QString &def)
{
    const QString found = findKey(obj, key);
    if (found.isEmpty())
        return def;
    const QJsonValue value = obj.value(found);
    if (value.isString())
        return value.toString();
    if (!value.isArray())
        return def;
    QString joined;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (element.isString())
            joined += element.toString() + QLatin1Char(',');
        else if (element.isObject())
            joined += QString::fromUtf8(QJsonDocument(element.toObject()).toJson(QJsonDocument::Compact)) +
                      QLatin1Char('*');
    }
    if (joined.endsWith(QLatin1Char(',')) || joined.endsWith(QLatin1Char('*')))
        joined.chop(1);
    return joined;
}

QString readLocalized(const QJsonObject &obj, const QString &key, const QString &def)
{
    const QString found = findKey(obj, key);
    if (found.isEmpty())
        return def;
    const QJsonValue value = obj.value(found);
    if (value.isString())
        return value.toString();
    if (!value.isObject())
        return def;
    const QJsonObject map = value.toObject();
    const QString language = Configurations::get()->snapshot().language;
    if (!language.isEmpty() && map.contains(language))
        return map.value(language).toString();
    return map.value(QLatin1String("en")).toString();
}

QString readUiText(const QJsonObject &obj, const QString &key, const QString &def)
{
    const QString text = readLocalized(obj, key, def);
    return LangHelper::getUIString(text, text);
}

QString resolvePath(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return QString();
    if (name.startsWith(QLatin1Char(':')))
        return name;
    return folder + QLatin1Char('/') + name;
}

} // namespace DeviceJson
