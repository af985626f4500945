#include "orm/http/HttpClient.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "orm/http/ThreadNetworkManager.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace HttpClientDetail {

enum class RequestMethod
{
    Get = 0,
    Post = 1,
    Put = 2,
    Delete = 3,
    Upload = 4,
    PostData = 5
};

const int kDefaultTimeoutMs = 30000;

// Bytes of a download written between two starts of the disk's write-back.
const qint64 kWriteBackStretch = 8 * 1024 * 1024;

// The fully encoded query text; "+" is encoded too, since servers read a bare "+" as a blank.
// A name or value as QUrlQuery stores it for the literal text: QUrlQuery takes "%41" for an encoded
// "A", so a percent sign is escaped; an empty text stays an item with "=".
QString literalItem(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    return out.isNull() ? QStringLiteral("") : out;
}

QString encodedQuery(const QUrlQuery &query)
{
    return query.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QLatin1String("%2B"));
}

QMap<QString, QString> replyHeaders(const QNetworkReply *reply)
{
    QMap<QString, QString> headers;
    for (const QNetworkReply::RawHeaderPair &pair : reply->rawHeaderPairs())
        headers.insert(QString::fromUtf8(pair.first), QString::fromUtf8(pair.second));
    return headers;
}

QString decodeText(const QByteArray &bytes, const QString &charset)
{
    QTextCodec *codec = QTextCodec::codecForName(charset.toLatin1());
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    return codec->toUnicode(bytes);
}

// Requests sent whose context still lives (all threads).
QAtomicInt liveContexts;

// The URL without its query, fragment and user-info: what the log may show of a confidential
// request.
QString urlWithoutQuery(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

// A text naming the URL (Qt's error texts do) with the URL's query left out.
QString withoutQuery(QString text, const QUrl &url)
{
    const QString bare = urlWithoutQuery(url);
    for (const QString &form : {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString()})
        text.replace(form, bare);
    return text;
}

// Everything of one request after it left the client: the interceptor, the time-out, an own
// network manager, a download's file. It lives until the outcome has been handed on.
class RequestContext : public QObject
{
public:
    RequestContext(HttpRequest::IHttpInterceptor *interceptor, const QString &charset, int timeoutMs,
                   bool confidential)
        : m_interceptor(interceptor), m_charset(charset), m_timeoutMs(timeoutMs), m_confidential(confidential)
    {
        liveContexts.ref();
        m_timer.setSingleShot(true);
        m_timer.setInterval(timeoutMs);
        connect(&m_timer, &QTimer::timeout, this, &RequestContext::onTimeout);
    }

    ~RequestContext() override
    {
        liveContexts.deref();
        if (m_ownManager)
            m_ownManager->deleteLater();
    }

    // A manager made for this request alone (a proxy); released with the request.
    void adoptManager(QNetworkAccessManager *manager) { m_ownManager = manager; }

    void setDownload(std::unique_ptr<QSaveFile> file, const QString &savePath,
                     std::function<void(qint64, qint64)> progress, qint64 maxSize)
    {
        m_file = std::move(file);
        m_savePath = savePath;
        m_progress = std::move(progress);
        m_maxSize = maxSize;
    }

    void watch(QNetworkReply *reply)
    {
        m_reply = reply;
        connect(reply, &QNetworkReply::finished, this, &RequestContext::onFinished);
        connect(reply, &QNetworkReply::downloadProgress, this, &RequestContext::restartTimer);
        connect(reply, &QNetworkReply::uploadProgress, this, &RequestContext::restartTimer);
        if (m_file)
            connect(reply, &QIODevice::readyRead, this, &RequestContext::onDownloadData);
        // A reply destroyed unfinished (its manager went first) still releases the request.
        connect(reply, &QObject::destroyed, this, [this] {
            if (!m_done) {
                m_done = true;
                delete this;
            }
        });
        m_timer.start();
    }

    // A failure found before anything was sent: handed on through the event loop, so that the
    // callbacks attached after the sending call are there; no completion step follows.
    void failLater(const QString &text, int code)
    {
        m_done = true;
        QTimer::singleShot(0, this, [this, text, code] {
            std::unique_ptr<HttpRequest::IHttpInterceptor> interceptor = std::move(m_interceptor);
            deleteLater();
            if (!interceptor)
                return;
            if (interceptor->failHandler)
                interceptor->failHandler(text, code);
            else
                interceptor->onFail(text, code);
        });
    }

private:
    QString loggableUrl(const QUrl &url) const
    {
        return m_confidential ? urlWithoutQuery(url) : HttpRedaction::url(url.toString(QUrl::FullyEncoded));
    }

    QString loggableReply(const QString &text) const
    {
        return m_confidential ? QStringLiteral("<%1 characters>").arg(text.size())
                              : HttpRedaction::body(text);
    }

    void restartTimer()
    {
        if (!m_done)
            m_timer.start();
    }

    void onTimeout()
    {
        if (m_done || !m_reply)
            return;
        QLOG_WARN() << "Http request timed out after" << m_timeoutMs << "ms:" << loggableUrl(m_reply->url());
        m_timedOut = true;
        m_reply->abort();
    }

    void onDownloadData()
    {
        if (!m_done && m_reply)
            writeAvailable(m_reply);
    }

    // Writes what has arrived to the file and reports the chunk.
    void writeAvailable(QNetworkReply *reply)
    {
        const QByteArray chunk = reply->isOpen() ? reply->readAll() : QByteArray();
        if (chunk.isEmpty() || !m_fileError.isEmpty())
            return;
        // The body of an error or redirect answer is not the file: neither written nor reported.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
            return;
        if (m_maxSize > 0) {
            const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong();
            if (announced > m_maxSize || m_received + chunk.size() > m_maxSize) {
                m_fileError = QStringLiteral("download larger than %1 bytes").arg(m_maxSize);
                reply->abort();
                return;
            }
        }
        m_received += chunk.size();
        if (m_file->write(chunk) != chunk.size()) {
            m_fileError = m_file->errorString();
            reply->abort();
            return;
        }
        startWriteBack();
        if (m_progress)
            m_progress(reply->rawHeader("Content-Length").trimmed().toLongLong(), chunk.size());
    }

    // The commit syncs the file to disk: the disk starts on each written stretch as it grows, so
    // that the sync at the end waits only for the last one. A hint: a failure here is harmless.
    void startWriteBack()
    {
#ifdef Q_OS_LINUX
        if (m_received - m_writeBackFrom < kWriteBackStretch || !m_file->flush())
            return;
        ::sync_file_range(m_file->handle(), m_writeBackFrom, m_received - m_writeBackFrom,
                          SYNC_FILE_RANGE_WRITE);
        m_writeBackFrom = m_received;
#endif
    }

    void onFinished()
    {
        if (m_done)
            return;
        m_done = true;
        m_timer.stop();
        QNetworkReply *reply = m_reply;
        int code = reply->error();
        // Qt's error text names the URL with its query, decoded: masked as a free text.
        QString failure = HttpRedaction::message(
            m_confidential ? withoutQuery(reply->errorString(), reply->url()) : reply->errorString());
        if (m_timedOut) {
            code = QNetworkReply::TimeoutError;
            failure = QStringLiteral("no data for %1 ms").arg(m_timeoutMs);
        }
        QString text;
        if (m_file) {
            text = finishDownload(reply, code, failure);
        } else {
            text = decodeText(reply->isOpen() ? reply->readAll() : QByteArray(), m_charset);
            // Qt follows a redirect only under a redirect policy, and finishes any other 3xx
            // answer without an error: its body is not the answer asked for.
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (code == QNetworkReply::NoError && status.isValid() && status.toInt() >= 300 &&
                status.toInt() <= 399) {
                code = -1;
                failure = QStringLiteral("HTTP status %1").arg(status.toInt());
                text = failure;
            }
        }
        const bool ok = code == QNetworkReply::NoError;
        if (ok) {
            QLOG_TRACE() << QStringLiteral("[结束] 成功: %1").arg(loggableReply(text));
        } else {
            QLOG_DEBUG() << "[结束] 失败:" << QStringLiteral("%1 %2 ").arg(loggableReply(text), failure)
                         << ": reply->error" << loggableUrl(reply->url()) << code;
        }
        std::unique_ptr<HttpRequest::IHttpInterceptor> interceptor = std::move(m_interceptor);
        reply->deleteLater();
        deleteLater();
        if (!interceptor)
            return;
        if (ok) {
            if (interceptor->successHandler)
                interceptor->successHandler(text);
            else
                interceptor->onSuccess(replyHeaders(reply), text);
        } else {
            if (interceptor->failHandler)
                interceptor->failHandler(text, code);
            else
                interceptor->onFail(text, code);
        }
        if (interceptor->completeHandler)
            interceptor->completeHandler();
        else
            interceptor->onComplete();
    }

    // Moves a finished download into place, or drops it with its temporary file; returns the
    // reply text of the download.
    QString finishDownload(QNetworkReply *reply, int &code, QString &failure)
    {
        // Qt does not follow redirects here: a 3xx answer finishes without an error but its
        // body is not the file.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (code == QNetworkReply::NoError && status.isValid() &&
            (status.toInt() < 200 || status.toInt() > 299))
            m_fileError = QStringLiteral("HTTP status %1").arg(status.toInt());
        if (code == QNetworkReply::NoError && m_fileError.isEmpty()) {
            writeAvailable(reply);
            if (m_fileError.isEmpty() && !m_file->commit())
                m_fileError = m_file->errorString();
        }
        if (!m_fileError.isEmpty()) {
            code = -1;
            failure = m_fileError;
        }
        if (code != QNetworkReply::NoError)
            m_file->cancelWriting();
        m_file.reset();
        if (m_fileError.isEmpty() && code == QNetworkReply::NoError)
            return QStringLiteral("下载完成");
        if (m_fileError.isEmpty())
            return failure;
        return QStringLiteral("[%1] %2: %3")
            .arg(LangHelper::getUIString(QStringLiteral("cw"), QStringLiteral("错误")), m_fileError,
                 m_savePath);
    }

    std::unique_ptr<HttpRequest::IHttpInterceptor> m_interceptor;
    QString m_charset;
    int m_timeoutMs;
    bool m_confidential;
    QTimer m_timer;
    QPointer<QNetworkReply> m_reply;
    QNetworkAccessManager *m_ownManager = nullptr;
    std::unique_ptr<QSaveFile> m_file;
    QString m_savePath;
    std::function<void(qint64, qint64)> m_progress;
    QString m_fileError;
    qint64 m_maxSize = 0;
    qint64 m_received = 0;
    qint64 m_writeBackFrom = 0;
    bool m_timedOut = false;
    bool m_done = false;
};

} // namespace HttpClientDetail

class HttpClientPrivate
{
public:
    explicit HttpClientPrivate(const QString &u) : url(u) {}

    QString url;
    QUrlQuery queryItems;
    QUrlQuery formItems;
    QString charset = QStringLiteral("UTF-8");
    QHash<QString, QString> headers;
    QNetworkAccessManager *manager = nullptr;
    QPointer<QNetworkReply> reply;
    bool useJson = true;
    QString jsonText;
    QString proxy;
    QString proxyUser;
    QString proxyPassword;
    int timeoutMs = 0;
    QString contentType;
    bool traceBody = true;
    bool confidential = false;
    bool followSafeRedirects = false;
    qint64 maxDownloadSize = 0;
    HttpRequest::IHttpInterceptor *interceptor = nullptr;
    // The interceptor belongs to a request now (callbacks may still be attached until control
    // returns to the event loop).
    bool handedOver = false;

    QNetworkRequest buildRequest(HttpClientDetail::RequestMethod method);
    QByteArray jsonBody() const;
    QByteArray formBody() const { return HttpClientDetail::encodedQuery(formItems).toUtf8(); }
    // The body as the log may show it: redacted, or only its length.
    QString loggableBody(const QByteArray &body) const
    {
        if (!traceBody || confidential)
            return QStringLiteral("<%1 bytes>").arg(body.size());
        return HttpRedaction::body(QString::fromUtf8(body));
    }
    // The URL as the log may show it.
    QString loggableUrl() const
    {
        return confidential ? HttpClientDetail::urlWithoutQuery(QUrl(url, QUrl::TolerantMode))
                            : HttpRedaction::url(url);
    }
    QString dumpText() const;
    // Hands the interceptor over to a new request context.
    HttpClientDetail::RequestContext *takeContext();
    // The interceptor's failure step for a request that was stopped before sending.
    void failBeforeSending(const QString &text, int code) { takeContext()->failLater(text, code); }
    QString checkProxy(QString &host, quint16 &port) const;
    QNetworkAccessManager *managerFor(HttpClientDetail::RequestContext *context, bool withProxy);
    void send(HttpClientDetail::RequestMethod method);
    void postData(const QByteArray &data);
    void upload(const QStringList &paths, const QByteArray &data);
    void download(const QString &savePath, std::function<void(qint64, qint64)> progress);
};

QByteArray HttpClientPrivate::jsonBody() const
{
    if (!jsonText.isEmpty())
        return jsonText.toUtf8();
    if (formItems.isEmpty())
        return QByteArray();
    QJsonObject object;
    for (const auto &item : formItems.queryItems(QUrl::FullyDecoded))
        object.insert(item.first, item.second);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QNetworkRequest HttpClientPrivate::buildRequest(HttpClientDetail::RequestMethod method)
{
    const bool bodyMethod = method == HttpClientDetail::RequestMethod::Post ||
                            method == HttpClientDetail::RequestMethod::Put ||
                            method == HttpClientDetail::RequestMethod::Delete;
    const bool formBodyKind = bodyMethod && !useJson;
    const bool jsonBodyKind = bodyMethod && useJson;

    if (method == HttpClientDetail::RequestMethod::Get || method == HttpClientDetail::RequestMethod::Delete) {
        if (!queryItems.isEmpty())
            url += QLatin1Char('?') + HttpClientDetail::encodedQuery(queryItems);
        if (!formItems.isEmpty())
            url += (queryItems.isEmpty() ? QLatin1Char('?') : QLatin1Char('&')) +
                   HttpClientDetail::encodedQuery(formItems);
    } else if (!queryItems.isEmpty()) {
        url += QLatin1Char('?') + HttpClientDetail::encodedQuery(queryItems);
    }
    QLOG_TRACE() << "[网址]" << loggableUrl();

    if (jsonBodyKind) {
        QLOG_TRACE() << "[参数]" << loggableBody(jsonBody());
    } else if (!traceBody || confidential) {
        QLOG_TRACE() << "[参数]" << loggableBody(formBody());
    } else if (QsLogging::Logger::instance().loggingLevel() <= QsLogging::TraceLevel) {
        QString text;
        bool first = true;
        for (const auto &item : formItems.queryItems(QUrl::FullyDecoded)) {
            const QString value = HttpRedaction::isSecretName(item.first)
                                      ? HttpRedaction::mask()
                                      : HttpRedaction::message(item.second);
            text += (first ? QStringLiteral("[参数] %1=%2\n") : QStringLiteral(" %1=%2\n"))
                        .arg(item.first, value);
            first = false;
        }
        if (!text.isEmpty()) {
            QLOG_TRACE() << text;
        }
    }

    if (formBodyKind)
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    else if (jsonBodyKind)
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json;charset=utf-8"));
    if (!contentType.isEmpty())
        headers.insert(QStringLiteral("Content-Type"), contentType);

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (followSafeRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return request;
}

QString HttpClientPrivate::dumpText() const
{
    QString text;
    QHash<QString, QString> shown = HttpRedaction::headers(headers);
    if (confidential) {
        for (auto it = shown.begin(); it != shown.end(); ++it)
            it.value() = HttpRedaction::mask();
    }
    QDebug(&text) << "[URL]" << loggableUrl() << "[Header]" << shown << "[body]" << loggableBody(jsonBody());
    return text;
}

HttpClientDetail::RequestContext *HttpClientPrivate::takeContext()
{
    // A second sending call on the same client goes out without the interceptor.
    HttpRequest::IHttpInterceptor *owned = handedOver ? nullptr : interceptor;
    auto *context = new HttpClientDetail::RequestContext(
        owned, charset, timeoutMs > 0 ? timeoutMs : HttpClient::defaultTimeout(), confidential);
    if (owned) {
        interceptor->requestUrl = confidential ? loggableUrl() : url;
        interceptor->requestDump = dumpText();
        interceptor->confidential = confidential;
    }
    handedOver = true;
    return context;
}

// The proxy text checked: empty when valid (host and port filled), else the message of the fault.
QString HttpClientPrivate::checkProxy(QString &host, quint16 &port) const
{
    const QStringList parts = proxy.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return QStringLiteral("无效的代理格式，应该是 host:port");
    bool ok = false;
    const uint number = parts.at(1).toUInt(&ok, 10);
    if (!ok || number > 65535)
        return QStringLiteral("无效的端口号");
    host = parts.at(0);
    port = quint16(number);
    return QString();
}

QNetworkAccessManager *HttpClientPrivate::managerFor(HttpClientDetail::RequestContext *context,
                                                     bool withProxy)
{
    QString host;
    quint16 port = 0;
    if (!withProxy || proxy.isEmpty() || !checkProxy(host, port).isEmpty())
        return manager ? manager : ThreadNetworkManager::current();
    QNetworkAccessManager *target = manager;
    if (!target) {
        // The thread's shared manager must not carry one request's proxy.
        target = new QNetworkAccessManager;
        context->adoptManager(target);
    }
    target->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, port, proxyUser, proxyPassword));
    QLOG_DEBUG() << "Http 设置代理服务器";
    return target;
}

void HttpClientPrivate::send(HttpClientDetail::RequestMethod method)
{
    const QNetworkRequest request = buildRequest(method);
    if (!proxy.isEmpty()) {
        QString host;
        quint16 port = 0;
        const QString fault = checkProxy(host, port);
        if (!fault.isEmpty()) {
            QLOG_DEBUG() << fault;
            failBeforeSending(fault, -1);
            return;
        }
    }
    HttpClientDetail::RequestContext *context = takeContext();
    QNetworkAccessManager *mgr = managerFor(context, true);
    const QByteArray body = useJson ? jsonBody() : formBody();
    QNetworkReply *reply = nullptr;
    switch (method) {
    case HttpClientDetail::RequestMethod::Post:
        reply = mgr->post(request, body);
        break;
    case HttpClientDetail::RequestMethod::Put:
        reply = mgr->put(request, body);
        break;
    case HttpClientDetail::RequestMethod::Delete:
        reply = mgr->deleteResource(request);
        break;
    default:
        reply = mgr->get(request);
        break;
    }
    QLOG_TRACE() << "Http params:" << loggableBody(body);
    context->watch(reply);
}

void HttpClientPrivate::postData(const QByteArray &data)
{
    QNetworkRequest request = buildRequest(HttpClientDetail::RequestMethod::PostData);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    HttpClientDetail::RequestContext *context = takeContext();
    context->watch(managerFor(context, false)->post(request, data));
}

void HttpClientPrivate::upload(const QStringList &paths, const QByteArray &data)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &item : formItems.queryItems(QUrl::FullyDecoded)) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          QStringLiteral("form-data; name=\"%1\"").arg(item.first).toUtf8());
        part.setBody(item.second.toUtf8());
        multiPart->append(part);
    }
    if (!paths.isEmpty()) {
        const QString partName = paths.size() == 1 ? QStringLiteral("file") : QStringLiteral("files");
        for (const QString &path : paths) {
            if (path.isEmpty())
                continue;
            auto *file = new QFile(path, multiPart);
            if (!file->open(QIODevice::ReadOnly)) {
                const QString text = QStringLiteral("%3[%2]: %1")
                                         .arg(path, file->errorString(),
                                              LangHelper::getUIString(QStringLiteral("dkwjsb"),
                                                                      QStringLiteral("打开文件失败")));
                QLOG_DEBUG() << text;
                delete multiPart;
                failBeforeSending(text, -1);
                return;
            }
            QHttpPart part;
            part.setRawHeader(
                "Content-Disposition",
                QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(partName, path).toUtf8());
            part.setBodyDevice(file);
            multiPart->append(part);
        }
    } else {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\"no-name\"");
        part.setBody(data);
        multiPart->append(part);
    }
    const QNetworkRequest request = buildRequest(HttpClientDetail::RequestMethod::Upload);
    HttpClientDetail::RequestContext *context = takeContext();
    multiPart->setParent(context);
    context->watch(managerFor(context, false)->post(request, multiPart));
}

void HttpClientPrivate::download(const QString &savePath, std::function<void(qint64, qint64)> progress)
{
    auto file = std::make_unique<QSaveFile>(savePath);
    if (!file->open(QIODevice::WriteOnly)) {
        const QString text =
            QStringLiteral("[%1] %2: %3")
                .arg(LangHelper::getUIString(QStringLiteral("cw"), QStringLiteral("错误")),
                     LangHelper::getUIString(QStringLiteral("dkwjcc"), QStringLiteral("打开文件出错")),
                     savePath);
        QLOG_DEBUG() << text;
        failBeforeSending(text, -1);
        return;
    }
    const QNetworkRequest request = buildRequest(HttpClientDetail::RequestMethod::Get);
    HttpClientDetail::RequestContext *context = takeContext();
    context->setDownload(std::move(file), savePath, std::move(progress), maxDownloadSize);
    reply = managerFor(context, false)->get(request);
    // Bounded buffering: the network thread waits while the file catches up.
    reply->setReadBufferSize(1024 * 1024);
    context->watch(reply);
}

// ---------------------------------------------------------------------------------------------

HttpClient::HttpClient(const QString &url) : d(new HttpClientPrivate(url)) {}

HttpClient::~HttpClient()
{
    // An interceptor that never reached a request has nobody else to release it.
    if (!d->handedOver)
        delete d->interceptor;
    delete d;
}

HttpClient &HttpClient::param(const QString &name, const QVariant &value)
{
    d->queryItems.addQueryItem(HttpClientDetail::literalItem(name),
                               HttpClientDetail::literalItem(value.toString()));
    return *this;
}

HttpClient &HttpClient::formParam(const QString &name, const QVariant &value)
{
    d->formItems.addQueryItem(HttpClientDetail::literalItem(name),
                              HttpClientDetail::literalItem(value.toString()));
    return *this;
}

HttpClient &HttpClient::formParams(const QMap<QString, QVariant> &items)
{
    for (auto it = items.constBegin(); it != items.constEnd(); ++it)
        d->formItems.addQueryItem(HttpClientDetail::literalItem(it.key()),
                                  HttpClientDetail::literalItem(it.value().toString()));
    return *this;
}

HttpClient &HttpClient::json(const QString &text)
{
    d->jsonText = text;
    d->useJson = true;
    return *this;
}

HttpClient &HttpClient::useJson(bool flag)
{
    d->useJson = flag;
    return *this;
}

HttpClient &HttpClient::header(const QString &name, const QString &value)
{
    d->headers.insert(name, value);
    return *this;
}

HttpClient &HttpClient::headers(const QMap<QString, QString> &map)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        header(it.key(), it.value());
    return *this;
}

HttpClient &HttpClient::charset(const QString &name)
{
    d->charset = name;
    return *this;
}

HttpClient &HttpClient::contentType(const QString &value)
{
    d->contentType = value;
    return *this;
}

HttpClient &HttpClient::traceBody(bool on)
{
    d->traceBody = on;
    return *this;
}

HttpClient &HttpClient::confidential(bool on)
{
    d->confidential = on;
    return *this;
}

HttpClient &HttpClient::manager(QNetworkAccessManager *manager)
{
    d->manager = manager;
    return *this;
}

HttpClient &HttpClient::proxy(const QString &hostPort)
{
    d->proxy = hostPort;
    return *this;
}

HttpClient &HttpClient::proxyAuth(const QString &user, const QString &password)
{
    d->proxyUser = user;
    d->proxyPassword = password;
    return *this;
}

HttpClient &HttpClient::timeout(int ms)
{
    d->timeoutMs = ms;
    return *this;
}

HttpClient &HttpClient::followSafeRedirects(bool follow)
{
    d->followSafeRedirects = follow;
    return *this;
}

HttpClient &HttpClient::maxDownloadSize(qint64 bytes)
{
    d->maxDownloadSize = bytes;
    return *this;
}

HttpClient &HttpClient::interceptor(HttpRequest::IHttpInterceptor *interceptor)
{
    d->interceptor = interceptor;
    return *this;
}

HttpClient &HttpClient::success(std::function<void(const QString &)> handler)
{
    if (d->interceptor)
        d->interceptor->successHandler = std::move(handler);
    else
        QLOG_ERROR() << "需要注册拦截器, 可使用默认拦截器";
    return *this;
}

HttpClient &HttpClient::fail(std::function<void(const QString &, int)> handler)
{
    if (d->interceptor)
        d->interceptor->failHandler = std::move(handler);
    else
        QLOG_ERROR() << "需要注册拦截器, 可使用默认拦截器";
    return *this;
}

HttpClient &HttpClient::complete(std::function<void()> handler)
{
    if (d->interceptor)
        d->interceptor->completeHandler = std::move(handler);
    else
        QLOG_ERROR() << "需要注册拦截器, 可使用默认拦截器";
    return *this;
}

HttpClient &HttpClient::errorMessage(std::function<QString(int)> handler)
{
    if (d->interceptor)
        d->interceptor->errorMessageHandler = std::move(handler);
    else
        QLOG_ERROR() << "需要注册拦截器, 可使用默认拦截器";
    return *this;
}

QString HttpClient::url() const
{
    return d->url;
}

void HttpClient::dump(QDebug debug) const
{
    debug.noquote() << d->dumpText();
}

int HttpClient::defaultTimeout()
{
    const int ms = Configurations::get()->snapshot().httpTimeoutMs;
    return ms > 0 ? ms : HttpClientDetail::kDefaultTimeoutMs;
}

void HttpClient::get()
{
    d->send(HttpClientDetail::RequestMethod::Get);
}

void HttpClient::post()
{
    d->send(HttpClientDetail::RequestMethod::Post);
}

void HttpClient::put()
{
    d->send(HttpClientDetail::RequestMethod::Put);
}

void HttpClient::remove()
{
    d->send(HttpClientDetail::RequestMethod::Delete);
}

void HttpClient::postData(const QByteArray &data)
{
    d->postData(data);
}

void HttpClient::upload(const QString &path)
{
    d->upload(QStringList{path}, QByteArray());
}

void HttpClient::upload(const QStringList &paths)
{
    d->upload(paths, QByteArray());
}

void HttpClient::upload(const QByteArray &data)
{
    d->upload(QStringList(), data);
}

void HttpClient::download(const QString &savePath, std::function<void(qint64, qint64)> progress)
{
    d->download(savePath, std::move(progress));
}

void HttpClient::abort()
{
    if (d->reply && d->reply->isRunning())
        d->reply->abort();
    if (d->manager)
        d->manager->deleteLater();
}

int HttpClient::requestsInFlight()
{
    return HttpClientDetail::liveContexts.loadAcquire();
}
