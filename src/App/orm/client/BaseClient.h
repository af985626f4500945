#pragma once

#include <QString>

class HttpClient;

namespace HttpRequest {
class DefaultHttpInterceptor;
class RawHttpInterceptor;
} // namespace HttpRequest

// Base of the service clients of the maker's server: the API base URL of their requests and
// whether the requests carry the bearer Authorization header.
class BaseClient
{
public:
    explicit BaseClient(const QString &baseUrl = QString(), int authMode = 0)
        : baseUrl(baseUrl), authMode(authMode)
    {}
    virtual ~BaseClient() = default;

    // A new interceptor registered on the client (after the bearer header when authMode is 1);
    // the request owns it.
    HttpRequest::DefaultHttpInterceptor *defaultInterceptor(HttpClient *client) const;
    HttpRequest::RawHttpInterceptor *rawInterceptor(HttpClient *client) const;

    // The id every request that names the application sends.
    static QString applicationId() { return QStringLiteral("Kelvarin-H5-Zarn-Destop"); }

    QString baseUrl; // ends in "/"; request URLs are baseUrl followed by the relative path
    int authMode;    // 1: bearer Authorization header on every request
};
