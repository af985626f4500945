#include "orm/http/HttpRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace HttpRedaction {

namespace {

QJsonValue maskJson(const QJsonValue &value)
{
    if (value.isString()) {
        // A member holding JSON text (a reply's "data", say) is masked inside as well.
        const QString inner = value.toString().trimmed();
        if (!inner.startsWith(QLatin1Char('{')) && !inner.startsWith(QLatin1Char('[')))
            return value;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(inner.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            return value;
        const QJsonValue masked =
            maskJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
        const QJsonDocument out =
            masked.isObject() ? QJsonDocument(masked.toObject()) : QJsonDocument(masked.toArray());
        return masked == (doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()))
                   ? value
                   : QJsonValue(QString::fromUtf8(out.toJson(QJsonDocument::Compact)));
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // In an object that carries a token (an OAuth token record: "value", "tokenType",
        // "refreshToken", ...) the plain "value" member is the token itself.
        bool tokenRecord = false;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            tokenRecord = tokenRecord || isSecretName(it.key());
        for (auto it = object.begin(); it != object.end(); ++it) {
            const bool secret = isSecretName(it.key()) || (tokenRecord && it.key() == QLatin1String("value"));
            it.value() = secret ? QJsonValue(mask()) : maskJson(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            array[i] = maskJson(array.at(i));
        return array;
    }
    return value;
}

// For JSON that does not parse (cut off, say): masks the values of "name": value pairs.
QString maskJsonPairs(const QString &text)
{
    static const QRegularExpression pair(
        QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,{}\\[\\]\\s\"]+)"));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = pair.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!isSecretName(m.captured(1)))
            continue;
        out += text.midRef(last, m.capturedStart(2) - last) + QLatin1Char('"') + mask() + QLatin1Char('"');
        last = m.capturedEnd(2);
    }
    return last == 0 ? text : out + text.midRef(last);
}

bool looksLikeForm(const QString &text)
{
    if (!text.contains(QLatin1Char('=')))
        return false;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('{') || c == QLatin1Char('<'))
            return false;
    }
    return true;
}

} // namespace

QString mask()
{
    return QStringLiteral("***");
}

bool isSecretName(const QString &name)
{
    QString n = name.toLower();
    n.remove(QLatin1Char('_'));
    n.remove(QLatin1Char('-'));
    static const char *const parts[] = {"password", "passwd", "token",         "secret",
                                        "apikey",   "appkey", "authorization", "mobile"};
    for (const char *part : parts) {
        if (n.contains(QLatin1String(part)))
            return true;
    }
    return n == QLatin1String("code") || n == QLatin1String("key") ||
           n.endsWith(QLatin1String("verifycode")) || n.endsWith(QLatin1String("authcode")) ||
           n.endsWith(QLatin1String("smscode"));
}

QString query(const QString &text)
{
    QStringList pairs = text.split(QLatin1Char('&'));
    bool changed = false;
    for (QString &pair : pairs) {
        const int eq = pair.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(pair.left(eq < 0 ? pair.size() : eq).toUtf8());
        if (eq >= 0 && isSecretName(name)) {
            pair = pair.left(eq + 1) + mask();
            changed = true;
        }
    }
    return changed ? pairs.join(QLatin1Char('&')) : text;
}

QString url(const QString &url)
{
    const int q = url.indexOf(QLatin1Char('?'));
    if (q < 0)
        return url;
    const int hash = url.indexOf(QLatin1Char('#'), q);
    const QString tail = hash < 0 ? QString() : url.mid(hash);
    return url.left(q + 1) + query(url.mid(q + 1, hash < 0 ? -1 : hash - q - 1)) + tail;
}

QString text(const QString &text)
{
    static const QRegularExpression link(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]+"));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = link.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(last, m.capturedStart() - last) + url(m.captured());
        last = m.capturedEnd();
    }
    return last == 0 ? text : out + text.midRef(last);
}

QString body(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) {
            const QJsonValue masked =
                maskJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
            const QJsonDocument out =
                masked.isObject() ? QJsonDocument(masked.toObject()) : QJsonDocument(masked.toArray());
            return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
        }
        return maskJsonPairs(text);
    }
    if (looksLikeForm(trimmed))
        return query(trimmed);
    return text;
}

QHash<QString, QString> headers(const QHash<QString, QString> &headers)
{
    QHash<QString, QString> out = headers;
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (isSecretName(it.key()))
            it.value() = mask();
    }
    return out;
}

} // namespace HttpRedaction
