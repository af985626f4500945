#pragma once

#include "orm/data/Response.h"
#include "orm/http/HttpHelper.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

class HttpClient;

namespace HttpRequest {

// The one-shot receiver of a request's outcome. The client that sends the request calls
// successHandler/onSuccess or failHandler/onFail, then completeHandler/onComplete, and then
// deletes the interceptor.
class IHttpInterceptor
{
public:
    IHttpInterceptor(HttpClient *client, HttpHelper *helper)
        : client(client), helper(helper ? helper : HttpHelper::instance())
    {}
    virtual ~IHttpInterceptor() = default;
    IHttpInterceptor(const IHttpInterceptor &) = delete;
    IHttpInterceptor &operator=(const IHttpInterceptor &) = delete;

    virtual void onSuccess(QMap<QString, QString> headers, const QString &body) = 0;
    virtual void onFail(const QString &body, int code) = 0;
    virtual void onComplete() = 0;

    HttpClient *client;
    std::function<void(const QString &body)> successHandler;
    std::function<void(const QString &body, int code)> failHandler;
    std::function<void()> completeHandler;
    std::function<QString(int code)> errorMessageHandler;
    HttpHelper *helper;
    QString requestUrl;
    QString requestDump;
    // The request was confidential: its reply reaches the log by size only.
    bool confidential = false;

protected:
    // The request URL as it may be written to the log.
    QString loggableUrl() const;
    // A failed request's reply parsed; a transport failure's empty message names the cause.
    Response failureResponse(const QString &body, int code);
    // The code a failed reply code reports: rc as a number, 10000 when that gives 0.
    static int failureCode(const Response &response);
};

// Parses the server's reply into a Response and reports by the reply code.
class DefaultHttpInterceptor : public IHttpInterceptor
{
public:
    DefaultHttpInterceptor(HttpClient *client, HttpHelper *helper);

    DefaultHttpInterceptor *success(std::function<void(const Response &)> callback);
    DefaultHttpInterceptor *fail(std::function<void(const Response &, int code)> callback);
    DefaultHttpInterceptor *complete(std::function<void()> callback);

    void onSuccess(QMap<QString, QString> headers, const QString &body) override;
    void onFail(const QString &body, int code) override;
    void onComplete() override;

    std::function<void(const Response &)> successCallback;
    std::function<void(const Response &, int code)> failCallback;
    std::function<void()> completeCallback;
};

// Passes the reply text on unparsed.
class RawHttpInterceptor : public IHttpInterceptor
{
public:
    RawHttpInterceptor(HttpClient *client, HttpHelper *helper);

    RawHttpInterceptor *successWithHeaders(
        std::function<void(const QMap<QString, QString> &headers, const QString &body)> callback);
    RawHttpInterceptor *success(std::function<void(const QString &body)> callback);
    RawHttpInterceptor *fail(std::function<void(const QString &body, int code)> callback);
    RawHttpInterceptor *complete(std::function<void()> callback);

    void onSuccess(QMap<QString, QString> headers, const QString &body) override;
    void onFail(const QString &body, int code) override;
    void onComplete() override;

    std::function<void(const QMap<QString, QString> &headers, const QString &body)>
        successWithHeadersCallback;
    std::function<void(const QString &body)> successCallback;
    std::function<void(const QString &body, int code)> failCallback;
    std::function<void()> completeCallback;
};

// Shared failure and completion steps of the record kinds.
class RecordInterceptorBase : public IHttpInterceptor
{
public:
    using IHttpInterceptor::IHttpInterceptor;

    void onFail(const QString &body, int code) override;
    void onComplete() override;

    std::function<void(const Response &, int code)> failCallback;
    std::function<void()> completeCallback;
};

// One record of type T built from the reply's data object.
template <class T> class DataInterceptor : public RecordInterceptorBase
{
public:
    DataInterceptor(HttpClient *client, HttpHelper *helper) : RecordInterceptorBase(client, helper) {}

    DataInterceptor *success(std::function<void(const Response &, const T &)> callback)
    {
        successCallback = std::move(callback);
        return this;
    }
    DataInterceptor *fail(std::function<void(const Response &, int code)> callback)
    {
        failCallback = std::move(callback);
        return this;
    }
    DataInterceptor *complete(std::function<void()> callback)
    {
        completeCallback = std::move(callback);
        return this;
    }

    void onSuccess(QMap<QString, QString>, const QString &body) override
    {
        T value;
        const Response response = helper->parseData(this, body.toUtf8(), value);
        if (response.rc == QLatin1String("0")) {
            if (successCallback)
                successCallback(response, value);
        } else if (failCallback) {
            failCallback(response, 1);
        }
    }

    std::function<void(const Response &, const T &)> successCallback;
};

// A list of records of type T built from the object elements of the reply's data array.
template <class T> class ArrayInterceptor : public RecordInterceptorBase
{
public:
    ArrayInterceptor(HttpClient *client, HttpHelper *helper) : RecordInterceptorBase(client, helper) {}

    ArrayInterceptor *success(std::function<void(const Response &, const QVector<T> &)> callback)
    {
        successCallback = std::move(callback);
        return this;
    }
    ArrayInterceptor *fail(std::function<void(const Response &, int code)> callback)
    {
        failCallback = std::move(callback);
        return this;
    }
    ArrayInterceptor *complete(std::function<void()> callback)
    {
        completeCallback = std::move(callback);
        return this;
    }

    void onSuccess(QMap<QString, QString>, const QString &body) override
    {
        QVector<T> values;
        const Response response = helper->parseArray(this, body.toUtf8(), values);
        if (response.rc == QLatin1String("0")) {
            if (successCallback)
                successCallback(response, values);
        } else if (failCallback) {
            failCallback(response, 1);
        }
    }

    std::function<void(const Response &, const QVector<T> &)> successCallback;
};

} // namespace HttpRequest
