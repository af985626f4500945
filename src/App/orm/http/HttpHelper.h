#pragma once

#include "orm/data/Response.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVector>

class HttpClient;

namespace HttpRequest {
class IHttpInterceptor;
}

// The stateless parser of the server's replies; one process-wide object serves every interceptor.
class HttpHelper
{
public:
    static HttpHelper *instance();

    // The reply as a Response (both shapes, message translated); a body that is not a JSON
    // object gives an empty record, a WARN line and the request dump.
    HttpRequest::Response parseReply(HttpRequest::IHttpInterceptor *interceptor,
                                     const QByteArray &body) const;
    // Fills the record from a reply object and hands out its raw data value.
    void parseResponse(const QJsonObject &object, QJsonValue &data, HttpRequest::Response &response) const;
    // Replaces the message of a failing reply by a UI text unless the UI language is Chinese.
    void translateErrorMessage(HttpRequest::IHttpInterceptor *interceptor,
                               HttpRequest::Response &response) const;
    // Writes the request and the reply body to the log at WARN level, secrets masked.
    void dumpRequest(HttpRequest::IHttpInterceptor *interceptor, const QByteArray &body) const;
    // Sets the bearer Authorization header of the current access token on the client.
    void setAuthorization(HttpClient *client) const;

    template <class T>
    HttpRequest::Response parseData(HttpRequest::IHttpInterceptor *interceptor, const QByteArray &body,
                                    T &out) const
    {
        QJsonValue data;
        HttpRequest::Response response;
        if (!parseObject(interceptor, body, data, response))
            return response;
        if (response.rc != QLatin1String("0")) {
            warnFailingCode();
            dumpRequest(interceptor, body);
        }
        if (data.isObject())
            out = T(data.toObject());
        else
            warnNoData();
        return response;
    }

    template <class T>
    HttpRequest::Response parseArray(HttpRequest::IHttpInterceptor *interceptor, const QByteArray &body,
                                     QVector<T> &out) const
    {
        QJsonValue data;
        HttpRequest::Response response;
        if (!parseObject(interceptor, body, data, response))
            return response;
        if (!data.isArray()) {
            warnNoArray();
            dumpRequest(interceptor, body);
            return response;
        }
        const QJsonArray array = data.toArray();
        out.reserve(array.size());
        for (const QJsonValue &element : array) {
            if (element.isObject())
                out.append(T(element.toObject()));
        }
        return response;
    }

private:
    HttpHelper() = default;
    // Steps shared by every parse: false (after the WARN line and dump) when the body is no JSON object.
    bool parseObject(HttpRequest::IHttpInterceptor *interceptor, const QByteArray &body, QJsonValue &data,
                     HttpRequest::Response &response) const;
    static void warnFailingCode();
    static void warnNoData();
    static void warnNoArray();
};
