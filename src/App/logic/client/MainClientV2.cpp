#include "logic/client/MainClientV2.h"

#include "device/DeviceContext.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"

MainClientV2 *MainClientV2::instance()
{
    static MainClientV2 client(AppHelper::getApiBaseUrl());
    return &client;
}

MainClientV2::MainClientV2(const QString &baseUrl) : BaseClient(baseUrl, 1) {}

HttpRequest::RawHttpInterceptor *MainClientV2::updateUserId(const QString &oauthId, DeviceContext *context)
{
    if (!context || oauthId.isEmpty() || context->deviceToken.isEmpty() ||
        !context->serverAuthUserId.isEmpty())
        return nullptr;
    HttpClient client(baseUrl + QStringLiteral("/api-product/generic/device/updateUserId"));
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.formParam(QStringLiteral("deviceToken"), context->deviceToken);
    client.formParam(QStringLiteral("oauthId"), oauthId);
    client.post();
    return interceptor;
}
