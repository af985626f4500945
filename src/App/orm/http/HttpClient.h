#pragma once

#include <QByteArray>
#include <QDebug>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QNetworkAccessManager;
class HttpClientPrivate;

namespace HttpRequest {
class IHttpInterceptor;
}

// A one-shot asynchronous HTTP request builder: construct with a URL, add query and form items,
// a body, headers and the interceptor, then call one sending operation. The outcome reaches the
// interceptor through the sending thread's event loop; the interceptor is deleted afterwards.
// The client object itself may be destroyed as soon as the sending call has returned.
class HttpClient
{
public:
    explicit HttpClient(const QString &url);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    HttpClient &param(const QString &name, const QVariant &value);
    HttpClient &formParam(const QString &name, const QVariant &value);
    HttpClient &formParams(const QMap<QString, QVariant> &items);
    HttpClient &json(const QString &text);
    HttpClient &useJson(bool flag);
    HttpClient &header(const QString &name, const QString &value);
    HttpClient &headers(const QMap<QString, QString> &map);
    HttpClient &charset(const QString &name);
    // A Content-Type that stands for this request, also over the one the body kind brings.
    HttpClient &contentType(const QString &value);
    // false: the request body never reaches the log or the request dump, only its length.
    HttpClient &traceBody(bool on);
    // true: a request whose query, headers and bodies carry the user's text or credentials. The
    // log and the request dump show its URL without the query, header names without values and
    // the lengths of the request and reply bodies.
    HttpClient &confidential(bool on);
    HttpClient &manager(QNetworkAccessManager *manager);
    // HTTP proxy as "host:port", checked when a plain request is sent.
    HttpClient &proxy(const QString &hostPort);
    // Credentials for a proxy that asks for them (basic auth).
    HttpClient &proxyAuth(const QString &user, const QString &password);
    // Longest silence (no bytes either way) before the request fails with
    // QNetworkReply::TimeoutError; 0 or less keeps the configured default.
    HttpClient &timeout(int ms);
    // Follows redirects that keep or raise the transport's safety (never https to http);
    // without it a redirect answer fails the request (code -1, "HTTP status <status>"), as does
    // any 3xx answer that is not followed.
    HttpClient &followSafeRedirects(bool follow);
    // Largest body a download may bring; a longer one (announced or received) fails and leaves
    // no file. 0 or less: no limit.
    HttpClient &maxDownloadSize(qint64 bytes);
    HttpClient &interceptor(HttpRequest::IHttpInterceptor *interceptor);
    HttpClient &success(std::function<void(const QString &body)> handler);
    HttpClient &fail(std::function<void(const QString &body, int code)> handler);
    HttpClient &complete(std::function<void()> handler);
    HttpClient &errorMessage(std::function<QString(int code)> handler);

    // The URL text; after sending with the query that was appended to it.
    QString url() const;
    // Writes the request (URL, headers, body; secrets masked) into the stream.
    void dump(QDebug debug) const;

    void get();
    void post();
    void put();
    void remove();
    void postData(const QByteArray &data);
    void upload(const QString &path);
    void upload(const QStringList &paths);
    void upload(const QByteArray &data);
    // GET whose body goes into savePath: written to a temporary file beside it and renamed
    // only when the download succeeds. progress gets the announced total and each chunk's size.
    void download(const QString &savePath, std::function<void(qint64 total, qint64 received)> progress);
    // Cancels a running download; it then fails with QNetworkReply::OperationCanceledError.
    void abort();

    // Requests sent whose outcome has not been handed on yet, on every thread.
    static int requestsInFlight();

    // The transfer time-out of requests that set none (the setting, or its default).
    static int defaultTimeout();

private:
    HttpClientPrivate *d;
};
