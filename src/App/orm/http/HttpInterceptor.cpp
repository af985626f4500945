#include "orm/http/HttpInterceptor.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "orm/http/HttpRedaction.h"

#include <QNetworkReply>

namespace HttpRequest {

Response IHttpInterceptor::failureResponse(const QString &body, int code)
{
    Response response = helper->parseReply(this, body.toUtf8());
    // No server answered (connection refused, host not found, time-out, proxy): the reply says
    // nothing, so the failure names the cause itself.
    if (response.msg.isEmpty() && code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied)
        response.msg = LangHelper::getUIString(
            QStringLiteral("i18n_connect_app_server_failed"),
            QStringLiteral(
                "Failed to connect to the application server, please check your network connection!"));
    return response;
}

QString IHttpInterceptor::loggableUrl() const
{
    return HttpRedaction::url(requestUrl);
}

int IHttpInterceptor::failureCode(const Response &response)
{
    const int code = response.rc.toInt();
    return code == 0 ? 10000 : code;
}

// ---------------------------------------------------------------------------------------------

DefaultHttpInterceptor::DefaultHttpInterceptor(HttpClient *client, HttpHelper *helper)
    : IHttpInterceptor(client, helper)
{
    const bool forClient = client != nullptr;
    successCallback = [this, forClient](const Response &response) {
        if (forClient) {
            QLOG_DEBUG() << loggableUrl() << ":" << response.msg;
        }
    };
    failCallback = [forClient](const Response &, int) {
        if (forClient) {
            QLOG_ERROR() << "Http Request Error: ";
        }
    };
}

DefaultHttpInterceptor *DefaultHttpInterceptor::success(std::function<void(const Response &)> callback)
{
    successCallback = std::move(callback);
    return this;
}

DefaultHttpInterceptor *DefaultHttpInterceptor::fail(std::function<void(const Response &, int)> callback)
{
    failCallback = std::move(callback);
    return this;
}

DefaultHttpInterceptor *DefaultHttpInterceptor::complete(std::function<void()> callback)
{
    completeCallback = std::move(callback);
    return this;
}

void DefaultHttpInterceptor::onSuccess(QMap<QString, QString>, const QString &body)
{
    const Response response = helper->parseReply(this, body.toUtf8());
    if (response.rc == QLatin1String("0")) {
        if (successCallback)
            successCallback(response);
    } else if (failCallback) {
        failCallback(response, failureCode(response));
    }
}

void DefaultHttpInterceptor::onFail(const QString &body, int code)
{
    const Response response = failureResponse(body, code);
    if (failCallback)
        failCallback(response, code);
    else
        QLOG_DEBUG() << "[请求] 失败: " << response.msg;
}

void DefaultHttpInterceptor::onComplete()
{
    if (completeCallback)
        completeCallback();
}

// ---------------------------------------------------------------------------------------------

RawHttpInterceptor::RawHttpInterceptor(HttpClient *client, HttpHelper *helper)
    : IHttpInterceptor(client, helper)
{
    successCallback = [](const QString &) {};
    failCallback = [](const QString &body, int code) {
        QLOG_DEBUG() << " fail:" << HttpRedaction::body(body) << ", code -" << code;
    };
}

RawHttpInterceptor *RawHttpInterceptor::successWithHeaders(
    std::function<void(const QMap<QString, QString> &, const QString &)> callback)
{
    successWithHeadersCallback = std::move(callback);
    return this;
}

RawHttpInterceptor *RawHttpInterceptor::success(std::function<void(const QString &)> callback)
{
    successCallback = std::move(callback);
    return this;
}

RawHttpInterceptor *RawHttpInterceptor::fail(std::function<void(const QString &, int)> callback)
{
    failCallback = std::move(callback);
    return this;
}

RawHttpInterceptor *RawHttpInterceptor::complete(std::function<void()> callback)
{
    completeCallback = std::move(callback);
    return this;
}

void RawHttpInterceptor::onSuccess(QMap<QString, QString> headers, const QString &body)
{
    if (successWithHeadersCallback)
        successWithHeadersCallback(headers, body);
    else if (successCallback)
        successCallback(body);
}

void RawHttpInterceptor::onFail(const QString &body, int code)
{
    if (failCallback)
        failCallback(body, code);
}

void RawHttpInterceptor::onComplete()
{
    if (completeCallback)
        completeCallback();
}

// ---------------------------------------------------------------------------------------------

void RecordInterceptorBase::onFail(const QString &body, int code)
{
    const Response response = failureResponse(body, code);
    if (failCallback)
        failCallback(response, code);
    else
        QLOG_DEBUG() << "[请求] 失败: " << response.msg;
}

void RecordInterceptorBase::onComplete()
{
    if (completeCallback)
        completeCallback();
}

} // namespace HttpRequest
