#include "util/XFRequestSigner.h"

#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QUrl>

namespace {
QString signerEncoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

QString XFRequestSigner::hmacSha256Base64(const QByteArray &key, const QByteArray &message)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toBase64());
}

QString XFRequestSigner::httpDate(const QDateTime &time)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

QString XFRequestSigner::signatureOrigin(const QString &host, const QString &date, const QString &method,
                                         const QString &path, const QString &digest)
{
    QString text = QStringLiteral("host: %1\ndate: %2\n%3 %4 HTTP/1.1").arg(host, date, method, path);
    if (!digest.isEmpty())
        text += QStringLiteral("\ndigest: ") + digest;
    return text;
}

QString XFRequestSigner::authorizationText(const QString &apiKey, const QString &apiSecret,
                                           const QString &host, const QString &date, const QString &method,
                                           const QString &path, const QString &digest)
{
    const QString signature =
        hmacSha256Base64(apiSecret.toUtf8(), signatureOrigin(host, date, method, path, digest).toUtf8());
    const QString headers = digest.isEmpty() ? QStringLiteral("host date request-line")
                                             : QStringLiteral("host date request-line digest");
    return QStringLiteral("api_key=\"%1\", algorithm=\"%2\", headers=\"%3\", signature=\"%4\"")
        .arg(apiKey, QStringLiteral("hmac-sha256"), headers, signature);
}

QString XFRequestSigner::authorization(const QString &apiKey, const QString &apiSecret, const QString &host,
                                       const QString &date, const QString &method, const QString &path,
                                       const QString &digest)
{
    return QString::fromLatin1(
        authorizationText(apiKey, apiSecret, host, date, method, path, digest).toUtf8().toBase64());
}

QString XFRequestSigner::signedUrl(const QString &url, const QString &apiKey, const QString &apiSecret,
                                   const QDateTime &time, QueryOrder order)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString host = parsed.host(QUrl::FullyDecoded);
    QString path = parsed.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    const QString date = httpDate(time);
    const QString auth = authorization(apiKey, apiSecret, host, date, QStringLiteral("GET"), path);
    const QString hostItem = QStringLiteral("host=") + signerEncoded(host);
    const QString dateItem = QStringLiteral("date=") + signerEncoded(date);
    const QString authItem = QStringLiteral("authorization=") + signerEncoded(auth);
    const QStringList items = order == HostDateAuthorization ? QStringList{hostItem, dateItem, authItem}
                                                             : QStringList{authItem, hostItem, dateItem};
    return url + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

QString XFRequestSigner::urlForLog(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode)
        .adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}
