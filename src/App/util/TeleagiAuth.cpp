#include "util/TeleagiAuth.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QMutexLocker>
#include <QStringList>
#include <QUrl>

namespace {
const QString teleagiSignedHeaders = QStringLiteral("x-app-id");

QString teleagiEncoded(const QString &text)
{
    // RFC 3986: only A-Z a-z 0-9 - . _ ~ stay; upper-case hex digits.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

TeleagiAuth *TeleagiAuth::instance()
{
    static TeleagiAuth auth;
    return &auth;
}

void TeleagiAuth::setAsrRequest(const QString &appId, const QString &appKey, const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_appId = appId;
    m_appKey = appKey;
    m_method = QStringLiteral("GET");
    m_path = path;
}

void TeleagiAuth::setChatRequest(const QString &appId, const QString &appKey)
{
    QMutexLocker lock(&m_mutex);
    m_appId = appId;
    m_appKey = appKey;
    m_method = QStringLiteral("POST");
    m_path = QStringLiteral("/aipaas/lm/v1/telechat/completions115");
}

QString TeleagiAuth::generateAuthorization()
{
    QMutexLocker lock(&m_mutex);
    return generateLocked();
}

QString TeleagiAuth::authorizeAsr(const QString &appId, const QString &appKey, const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_appId = appId;
    m_appKey = appKey;
    m_method = QStringLiteral("GET");
    m_path = path;
    return generateLocked();
}

QString TeleagiAuth::authorizeChat(const QString &appId, const QString &appKey)
{
    QMutexLocker lock(&m_mutex);
    m_appId = appId;
    m_appKey = appKey;
    m_method = QStringLiteral("POST");
    m_path = QStringLiteral("/aipaas/lm/v1/telechat/completions115");
    return generateLocked();
}

void TeleagiAuth::setClock(std::function<qint64()> unixSeconds)
{
    QMutexLocker lock(&m_mutex);
    m_unixSeconds = std::move(unixSeconds);
}

QString TeleagiAuth::generateLocked() const
{
    const qint64 seconds = m_unixSeconds ? m_unixSeconds() : QDateTime::currentSecsSinceEpoch();
    const Map headers{{QStringLiteral("X-APP-ID"), m_appId}};
    const QString prefix =
        QStringLiteral("teleai-cloud-auth-v1/%1/FJ/%2/180000").arg(m_appId, QString::number(seconds));
    const QString signature =
        calculateSignature(prefix, m_appKey, m_method, m_path, Map(), headers, teleagiSignedHeaders);
    return QStringLiteral("%1/%2/%3").arg(prefix, teleagiSignedHeaders, signature);
}

QString TeleagiAuth::calculateSignature(QString credentialPrefix, QString appKey, QString method,
                                        QString path, Map query, Map headers, QString signedHeaders)
{
    // The second key is the hex text of the first HMAC, not its raw bytes.
    const QString signingKey = hmacSha256Hex(credentialPrefix, appKey);
    return hmacSha256Hex(canonicalRequest(method, path, query, headers, signedHeaders), signingKey);
}

QString TeleagiAuth::canonicalRequest(QString method, QString path, Map query, Map headers,
                                      QString signedHeaders)
{
    const QString canonicalPath = teleagiEncoded(path).replace(QLatin1String("%2F"), QLatin1String("/"));
    return QStringList{method, canonicalPath, canonicalQueryString(query),
                       canonicalHeaders(headers, signedHeaders)}
        .join(QLatin1Char('\n'));
}

QString TeleagiAuth::canonicalQueryString(Map query)
{
    QStringList items;
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        items << teleagiEncoded(it.key()) + QLatin1Char('=') + teleagiEncoded(it.value());
    return items.join(QLatin1Char('&'));
}

QString TeleagiAuth::canonicalHeaders(Map headers, QString signedHeaders)
{
    if (headers.isEmpty() || signedHeaders.isEmpty())
        return QString();
    Map lowered;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        lowered.insert(it.key().toLower(), it.value());
    QStringList lines;
    for (const QString &part : signedHeaders.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toLower();
        const QString value = lowered.value(name).trimmed();
        if (!value.isEmpty())
            lines << name + QLatin1Char(':') + teleagiEncoded(value);
    }
    return lines.join(QLatin1Char('\n'));
}

QString TeleagiAuth::hmacSha256Hex(QString message, QString key)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256).toHex());
}
