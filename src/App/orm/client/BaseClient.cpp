#include "orm/client/BaseClient.h"

#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/HttpInterceptor.h"

HttpRequest::DefaultHttpInterceptor *BaseClient::defaultInterceptor(HttpClient *client) const
{
    if (authMode == 1)
        HttpHelper::instance()->setAuthorization(client);
    auto *interceptor = new HttpRequest::DefaultHttpInterceptor(client, HttpHelper::instance());
    client->interceptor(interceptor);
    return interceptor;
}

HttpRequest::RawHttpInterceptor *BaseClient::rawInterceptor(HttpClient *client) const
{
    if (authMode == 1)
        HttpHelper::instance()->setAuthorization(client);
    auto *interceptor = new HttpRequest::RawHttpInterceptor(client, HttpHelper::instance());
    client->interceptor(interceptor);
    return interceptor;
}
