#include "util/JsonHelper.h"

#include "QsLog.h"
#include "Tool/JsonHelper.h"

#include <QJsonParseError>
#include <QUrl>

JsonHelper &JsonHelper::Get()
{
    static JsonHelper helper;
    return helper;
}

QJsonDocument JsonHelper::Parse(const QByteArray &data, bool percentEncoded)
{
    if (data.isEmpty())
        return QJsonDocument();

    // Both forms go through UTF-16 and back: a byte-order mark is dropped, broken UTF-8
    // sequences are replaced. Always UTF-8, whatever the locale's codec.
    const QByteArray utf8 =
        percentEncoded ? QUrl::fromPercentEncoding(data).toUtf8() : QString::fromUtf8(data).toUtf8();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (!document.isNull() && error.error == QJsonParseError::NoError)
        return document;

    const QString text = QStringLiteral("JsonHelper::Parse") + QStringLiteral("() - ") +
                         QStringLiteral(" has error:") + error.errorString();
    QLOG_ERROR() << qUtf8Printable(text);
    return QJsonDocument();
}

QJsonDocument JsonHelper::ParseString(const QString &text, bool percentEncoded)
{
    return Parse(text.toUtf8(), percentEncoded);
}

QByteArray JsonHelper::GetJson(const QString &key, const QString &value)
{
    return Comm::JsonHelper::Get().GetJson(key, value);
}

QByteArray JsonHelper::GetJson(const QString &key1, const QString &value1, const QString &key2,
                               const QString &value2)
{
    return Comm::JsonHelper::Get().GetJson(key1, value1, key2, value2);
}

QByteArray JsonHelper::GetJson(const QStringList &keys, const QStringList &values)
{
    return Comm::JsonHelper::Get().GetJson(keys, values);
}
