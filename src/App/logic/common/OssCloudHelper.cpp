#include "logic/common/OssCloudHelper.h"

#include "QsLog.h"
#include "logic/common/PendingSaves.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

namespace OssCloudHelperFile {

const char kContentType[] = "application/octet-stream";
// Bytes read at a time for a file's digest.
const qint64 kFilePiece = 256 * 1024;

// What came back from one request.
struct Outcome
{
    int status = 0;
    QByteArray body;
    QByteArray requestId;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    bool timedOut = false;
    bool cancelled = false; // the save it belongs to was cancelled
};

// Opens the body of one attempt from its start, open for reading, or null with the reason.
using BodySource = std::function<std::unique_ptr<QIODevice>(QString &problem)>;

// Sends the PUT on a thread of its own (own manager, own event loop) and waits for it; the body
// is read from the device in pieces as it is sent. TLS errors end the request; so do timeoutMs
// without progress (no byte sent or received), and the cancellation of the calling thread's save.
Outcome runPut(const QNetworkRequest &request, const BodySource &source, int timeoutMs)
{
    Outcome outcome;
    const PendingSaves::SavePtr save = PendingSaves::current();
    QThread *thread = QThread::create([&]() {
        QString problem;
        const std::unique_ptr<QIODevice> body = source(problem);
        if (!body) {
            outcome.error = QNetworkReply::UnknownContentError;
            outcome.errorText = problem;
            return;
        }
        QNetworkAccessManager manager;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setInterval(timeoutMs > 0 ? timeoutMs : 1);
        QNetworkReply *reply = manager.put(request, body.get());
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&]() {
            outcome.timedOut = true;
            reply->abort();
        });
        qint64 sent = 0;
        qint64 received = 0;
        QObject::connect(reply, &QNetworkReply::uploadProgress, &timer, [&](qint64 done, qint64) {
            if (done > sent) {
                sent = done;
                timer.start();
            }
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &timer, [&](qint64 done, qint64) {
            if (done > received) {
                received = done;
                timer.start();
            }
        });
        timer.start();
        {
            PendingSaves::CancelHook hook(save, [&outcome, reply]() {
                outcome.cancelled = true;
                QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            });
            if (!reply->isFinished())
                loop.exec();
        }
        timer.stop();
        outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->isOpen())
            outcome.body = reply->readAll();
        outcome.requestId = reply->rawHeader("x-oss-request-id");
        outcome.error = reply->error();
        outcome.errorText = reply->errorString();
        delete reply;
    });
    thread->start();
    thread->wait();
    delete thread;
    return outcome;
}

void reportFailure(const QString &text)
{
    QLOG_ERROR() << qUtf8Printable(text);
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The link without its query and fragment, for the log.
QString withoutQuery(const QString &link)
{
    const int at = link.indexOf(QLatin1Char('?'));
    return at < 0 ? link : link.left(at);
}

bool complete(const OssCloudHelper::Settings &s)
{
    return !s.endpoint.isEmpty() && !s.accessKeyId.isEmpty() && !s.accessKeySecret.isEmpty() &&
           !s.bucket.isEmpty();
}

// Why nothing can be sent with these settings; empty when something can.
QString settingsProblem(const OssCloudHelper::Settings &s)
{
    if (!complete(s))
        return QStringLiteral("object storage is not configured (%1)")
            .arg(OssCloudHelper::Settings::filePath());
    return OssCloudHelper::endpointProblem(s.endpoint);
}

// True when something can be sent with these settings; otherwise why not is logged and shown.
bool usable(const OssCloudHelper::Settings &s)
{
    const QString problem = settingsProblem(s);
    if (problem.isEmpty())
        return true;
    QLOG_ERROR() << "Object storage:" << qUtf8Printable(problem);
    reportFailure(QStringLiteral("上传云端出错!"));
    return false;
}

// An object of size bytes may go under key with these settings (an empty one never does).
bool mayUpload(const QString &key, qint64 size, const OssCloudHelper::Settings &s)
{
    if (size == 0) {
        QLOG_WARN() << qUtf8Printable(key) << "数据为空";
        return false;
    }
    return usable(s);
}

} // namespace OssCloudHelperFile

using namespace OssCloudHelperFile;

QString OssCloudHelper::Settings::filePath()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/object_storage.ini");
}

OssCloudHelper::Settings OssCloudHelper::Settings::load()
{
    return load(filePath());
}

OssCloudHelper::Settings OssCloudHelper::Settings::load(const QString &path)
{
    Settings s;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("ObjectStorage"));
    s.endpoint = file.value(QStringLiteral("Endpoint")).toString().trimmed();
    s.accessKeyId = file.value(QStringLiteral("AccessKeyId")).toString().trimmed();
    s.accessKeySecret = file.value(QStringLiteral("AccessKeySecret")).toString().trimmed();
    s.bucket = file.value(QStringLiteral("Bucket")).toString().trimmed();
    s.baseUrl = file.value(QStringLiteral("BaseUrl")).toString().trimmed();
    bool ok = false;
    const int timeout = file.value(QStringLiteral("TimeoutMs")).toInt(&ok);
    if (ok && timeout > 0)
        s.timeoutMs = timeout;
    return s;
}

bool OssCloudHelper::Error::parse(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    bool inError = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringRef name = reader.name();
        if (!inError) {
            if (name != QLatin1String("Error"))
                return false;
            inError = true;
        } else if (name == QLatin1String("Code")) {
            code = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("Message")) {
            message = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("RequestId")) {
            requestId = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else {
            reader.skipCurrentElement();
        }
    }
    return inError && !reader.hasError() && !code.isEmpty();
}

QByteArray OssCloudHelper::sign(const QByteArray &secret, const QByteArray &stringToSign)
{
    return QMessageAuthenticationCode::hash(stringToSign, secret, QCryptographicHash::Sha1).toBase64();
}

QString OssCloudHelper::httpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

QString OssCloudHelper::encodedKey(const QString &key)
{
    const QStringList segments = key.split(QLatin1Char('/'));
    QStringList encoded;
    encoded.reserve(segments.size());
    for (const QString &segment : segments)
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return encoded.join(QLatin1Char('/'));
}

QString OssCloudHelper::endpointProblem(const QString &endpoint)
{
    const QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("the endpoint is not an address");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QString();
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return QString();
    return QStringLiteral("the endpoint is not https");
}

QString OssCloudHelper::objectUrl(const QString &endpoint, const QString &bucket, const QString &key)
{
    const QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || bucket.isEmpty())
        return QString();
    const QString host = url.host(QUrl::FullyEncoded);
    const QString port = url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString();
    const bool pathStyle = !QHostAddress(url.host()).isNull() ||
                           host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    const QString scheme = url.scheme().toLower();
    const QString path = encodedKey(key);
    if (pathStyle) {
        const QString bracketed = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
        return QStringLiteral("%1://%2%3/%4/%5").arg(scheme, bracketed, port, bucket, path);
    }
    return QStringLiteral("%1://%2.%3%4/%5").arg(scheme, bucket, host, port, path);
}

namespace OssCloudHelperFile {

// The signed PUT of size bytes with that Content-MD5 (configured settings), the body opened anew
// by source for each attempt: the link, or "" with the failure reported.
QString putObject(const QString &key, qint64 size, const QByteArray &md5, const BodySource &source,
                  const OssCloudHelper::Settings &settings)
{
    const QByteArray resource = (QLatin1Char('/') + settings.bucket + QLatin1Char('/') + key).toUtf8();
    // Signed anew for each attempt, with the Date of its sending.
    const auto signedRequest = [&]() {
        const QByteArray date = OssCloudHelper::httpDate(QDateTime::currentDateTimeUtc()).toLatin1();
        const QByteArray stringToSign =
            QByteArray("PUT\n") + md5 + '\n' + kContentType + '\n' + date + '\n' + resource;
        QNetworkRequest request(
            QUrl(OssCloudHelper::objectUrl(settings.endpoint, settings.bucket, key), QUrl::StrictMode));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(kContentType));
        request.setHeader(QNetworkRequest::ContentLengthHeader, size);
        request.setRawHeader("Content-MD5", md5);
        request.setRawHeader("Date", date);
        request.setRawHeader("Authorization",
                             "OSS " + settings.accessKeyId.toUtf8() + ':' +
                                 OssCloudHelper::sign(settings.accessKeySecret.toUtf8(), stringToSign));
        return request;
    };

    if (PendingSaves::cancelled()) {
        QLOG_WARN() << "Object storage: the upload of" << qUtf8Printable(key) << "is cancelled";
        return QString();
    }
    Outcome outcome = runPut(signedRequest(), source, settings.timeoutMs);
    if (outcome.timedOut && !outcome.cancelled && !PendingSaves::cancelled()) {
        // The object may have landed with its answer late: the same key again replaces it.
        QLOG_WARN() << "Object storage: no progress of" << qUtf8Printable(key) << "within"
                    << settings.timeoutMs << "ms, sending it again";
        outcome = runPut(signedRequest(), source, settings.timeoutMs);
    }
    if (outcome.status == 200 && outcome.error == QNetworkReply::NoError)
        return settings.baseUrl + QLatin1Char('/') + OssCloudHelper::encodedKey(key);

    OssCloudHelper::Error error;
    if (!error.parse(outcome.body)) {
        if (outcome.cancelled) {
            error.code = QStringLiteral("Cancelled");
            error.message = QStringLiteral("the save was cancelled");
        } else if (outcome.timedOut) {
            error.code = QStringLiteral("RequestTimeout");
            error.message = QStringLiteral("no progress within %1 ms, twice").arg(settings.timeoutMs);
        } else if (outcome.status > 0) {
            error.code = QStringLiteral("HTTP %1").arg(outcome.status);
            error.message = outcome.errorText;
        } else {
            error.code = QStringLiteral("NetworkError %1").arg(int(outcome.error));
            error.message = outcome.errorText;
        }
        error.requestId = QString::fromLatin1(outcome.requestId);
    }
    reportFailure(QStringLiteral("PutObject fail: code: %1 , message: %2 ,requestId: %3")
                      .arg(error.code, error.message, error.requestId));
    return QString();
}

} // namespace OssCloudHelperFile

QString OssCloudHelper::uploadFile(const QString &path)
{
    LogStat::instance();
    if (!QFileInfo::exists(path)) {
        QLOG_ERROR().noquote() << QStringLiteral("上传云端时, Wave文件不存在 : ") + path;
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR().noquote() << QStringLiteral("上传云端时, Wave文件打开无效 : ") + path;
        return QString();
    }
    file.close();
    const QString link = uploadFile(QFileInfo(path).fileName(), path);
    if (link.isEmpty())
        QLOG_ERROR().noquote() << QStringLiteral("上传云端失败。") + path;
    return link;
}

QString OssCloudHelper::uploadFile(const QString &key, const QString &path)
{
    return uploadFile(key, path, Settings::load());
}

QString OssCloudHelper::uploadFile(const QString &key, const QString &path, const Settings &settings)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << "Object storage: cannot read" << qUtf8Printable(path)
                     << qUtf8Printable(file.errorString());
        return QString();
    }
    const qint64 size = file.size();
    if (!mayUpload(key, size, settings))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray piece;
    qint64 hashed = 0;
    while (!(piece = file.read(kFilePiece)).isEmpty()) {
        hash.addData(piece);
        hashed += piece.size();
    }
    file.close();
    if (hashed != size) {
        QLOG_ERROR() << "Object storage:" << qUtf8Printable(path) << "gave" << hashed << "of its" << size
                     << "bytes";
        return QString();
    }
    // Each attempt reads the file again from its start.
    const BodySource source = [path, size](QString &reason) -> std::unique_ptr<QIODevice> {
        auto body = std::make_unique<QFile>(path);
        if (!body->open(QIODevice::ReadOnly)) {
            reason = QStringLiteral("cannot read %1: %2").arg(path, body->errorString());
            return nullptr;
        }
        if (body->size() != size) {
            reason = QStringLiteral("%1 changed after its digest (%2 bytes, not %3)")
                         .arg(path)
                         .arg(body->size())
                         .arg(size);
            return nullptr;
        }
        return body;
    };
    return putObject(key, size, hash.result().toBase64(), source, settings);
}

QString OssCloudHelper::uploadData(const QString &key, const QByteArray &data)
{
    return uploadData(key, data, Settings::load());
}

QString OssCloudHelper::uploadData(const QString &key, const QByteArray &data, const Settings &settings)
{
    if (!mayUpload(key, data.size(), settings))
        return QString();
    const BodySource source = [&data](QString &) -> std::unique_ptr<QIODevice> {
        auto body = std::make_unique<QBuffer>();
        body->setData(data);
        body->open(QIODevice::ReadOnly);
        return body;
    };
    return putObject(key, data.size(), QCryptographicHash::hash(data, QCryptographicHash::Md5).toBase64(),
                     source, settings);
}

QString OssCloudHelper::presignedUrl(const QString &key, qint64 expiry)
{
    return presignedUrl(key, expiry, Settings::load());
}

QString OssCloudHelper::presignedUrl(const QString &key, qint64 expiry, const Settings &settings)
{
    if (!usable(settings))
        return QString();
    const QByteArray expires = QByteArray::number(expiry);
    const QByteArray resource = (QLatin1Char('/') + settings.bucket + QLatin1Char('/') + key).toUtf8();
    const QByteArray signature =
        sign(settings.accessKeySecret.toUtf8(), QByteArray("GET\n\n\n") + expires + '\n' + resource);
    const QString link =
        objectUrl(settings.endpoint, settings.bucket, key) +
        QStringLiteral("?OSSAccessKeyId=%1&Expires=%2&Signature=%3")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(settings.accessKeyId)),
                 QString::fromLatin1(expires),
                 QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(signature))));
    QLOG_DEBUG() << "Upload result link #" << qUtf8Printable(withoutQuery(link));
    return link;
}
