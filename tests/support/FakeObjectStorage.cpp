#include "FakeObjectStorage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QMessageAuthenticationCode>

namespace KelvarinTest {

namespace FakeObjectStorageFile {

// name -> value of a query, "+" taken for a blank as form decoding does.
QHash<QByteArray, QByteArray> formQuery(const QByteArray &query)
{
    QHash<QByteArray, QByteArray> items;
    for (const QByteArray &pair : query.split('&')) {
        const int eq = pair.indexOf('=');
        if (eq < 0)
            continue;
        QByteArray value = pair.mid(eq + 1);
        value.replace('+', ' ');
        items.insert(QByteArray::fromPercentEncoding(pair.left(eq)), QByteArray::fromPercentEncoding(value));
    }
    return items;
}

} // namespace FakeObjectStorageFile

using namespace FakeObjectStorageFile;

FakeObjectStorage::FakeObjectStorage(const QString &accessKeyId, const QString &secret, const QString &bucket)
    : m_accessKeyId(accessKeyId.toUtf8()), m_secret(secret.toUtf8()), m_bucket(bucket)
{
    m_server.setHandler([this](const FakeHttpRequest &request) { return handle(request); });
}

QByteArray FakeObjectStorage::signature(const QByteArray &secret, const QByteArray &stringToSign)
{
    return QMessageAuthenticationCode::hash(stringToSign, secret, QCryptographicHash::Sha1).toBase64();
}

QByteArray FakeObjectStorage::errorXml(const QByteArray &code, const QByteArray &message,
                                       const QByteArray &requestId)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" + code + "</Code>\n  <Message>" +
           message + "</Message>\n  <RequestId>" + requestId +
           "</RequestId>\n  <HostId>127.0.0.1</HostId>\n</Error>\n";
}

FakeHttpReply FakeObjectStorage::error(int status, const QByteArray &code, const QByteArray &message)
{
    const QByteArray id = QByteArray("5F0A") + QByteArray::number(++m_requestSerial).rightJustified(20, '0');
    FakeHttpReply reply;
    reply.status = status;
    reply.body = errorXml(code, message, id);
    reply.withHeader("Content-Type", "application/xml").withHeader("x-oss-request-id", id);
    return reply;
}

FakeHttpReply FakeObjectStorage::handle(const FakeHttpRequest &request)
{
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path));
    const QString prefix = QLatin1Char('/') + m_bucket + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return error(404, "NoSuchBucket", "The specified bucket does not exist.");
    const QString key = path.mid(prefix.size());
    const QByteArray resource = path.toUtf8();
    if (request.method == "PUT")
        return put(request, key, resource);
    if (request.method == "GET")
        return get(request, key, resource);
    return error(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
}

FakeHttpReply FakeObjectStorage::put(const FakeHttpRequest &request, const QString &key,
                                     const QByteArray &resource)
{
    const QByteArray authorization = request.header("Authorization");
    if (authorization.isEmpty() && allowUnsigned) {
        storedSizes.insert(key, request.bodySize);
        FakeHttpReply ok;
        ok.withHeader("x-oss-request-id", QByteArray::number(++m_requestSerial));
        return ok;
    }
    const QByteArray date = request.header("Date");
    QDateTime when =
        QLocale::c().toDateTime(QString::fromLatin1(date), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    when.setTimeSpec(Qt::UTC);
    if (!when.isValid())
        return error(403, "AccessDenied", "Invalid date format.");
    if (qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) > 15 * 60)
        return error(403, "RequestTimeTooSkewed",
                     "The difference between the request time and the current time is too large.");

    const QByteArray md5 = request.header("Content-MD5");
    if (!md5.isEmpty() && request.bodySize == request.body.size() &&
        md5 != QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toBase64())
        return error(400, "InvalidDigest", "The Content-MD5 you specified is not valid.");

    QMap<QByteArray, QByteArray> ossHeaders;
    for (const auto &header : request.headers) {
        const QByteArray name = header.first.toLower();
        if (name.startsWith("x-oss-"))
            ossHeaders.insert(name, header.second.trimmed());
    }
    QByteArray canonical;
    for (auto it = ossHeaders.cbegin(); it != ossHeaders.cend(); ++it)
        canonical += it.key() + ':' + it.value() + '\n';
    const QByteArray stringToSign =
        "PUT\n" + md5 + '\n' + request.header("Content-Type") + '\n' + date + '\n' + canonical + resource;
    const QByteArray expected = "OSS " + m_accessKeyId + ':' + signature(m_secret, stringToSign);
    if (authorization != expected)
        return error(403, "SignatureDoesNotMatch",
                     "The request signature we calculated does not match the signature you provided.");

    objects.insert(key, request.body);
    storedSizes.insert(key, request.bodySize);
    FakeHttpReply ok;
    ok.withHeader("x-oss-request-id", QByteArray::number(++m_requestSerial))
        .withHeader("ETag",
                    '"' + QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex().toUpper() +
                        '"');
    if (holdStoredAnswers > 0) {
        --holdStoredAnswers;
        ok.hold = true;
    }
    return ok;
}

FakeHttpReply FakeObjectStorage::get(const FakeHttpRequest &request, const QString &key,
                                     const QByteArray &resource)
{
    const QHash<QByteArray, QByteArray> query = formQuery(request.query);
    const QByteArray expires = query.value("Expires");
    if (query.value("OSSAccessKeyId") != m_accessKeyId || expires.isEmpty())
        return error(403, "AccessDenied", "Anonymous access is forbidden for this operation.");
    const QByteArray expected = signature(m_secret, "GET\n\n\n" + expires + '\n' + resource);
    if (query.value("Signature") != expected)
        return error(403, "SignatureDoesNotMatch",
                     "The request signature we calculated does not match the signature you provided.");
    if (expires.toLongLong() < QDateTime::currentSecsSinceEpoch())
        return error(403, "AccessDenied", "Request has expired.");
    if (!objects.contains(key))
        return error(404, "NoSuchKey", "The specified key does not exist.");
    FakeHttpReply reply;
    reply.body = objects.value(key);
    reply.withHeader("Content-Type", "application/octet-stream");
    return reply;
}

} // namespace KelvarinTest
