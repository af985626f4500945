#pragma once

#include "orm/client/BaseClient.h"

class DeviceContext;

// The client of the maker's main server API. Every operation sends one asynchronous request
// and returns its interceptor at once, for the caller to attach its callbacks to before control
// returns to the event loop; null means nothing was sent.
class MainClientV2 : public BaseClient
{
public:
    // The process-wide client on the API base configured when it is first used.
    static MainClientV2 *instance();

    explicit MainClientV2(const QString &baseUrl);

    // Binds the user id to a device: POST "/api-product/generic/device/updateUserId" on the
    // client's base with "deviceToken" (the context's) and "oauthId". Null unless the context
    // has a device token and no server user id yet, and the id is not empty. The answer is
    // {"resp_code", "resp_msg", "datas"}.
    HttpRequest::RawHttpInterceptor *updateUserId(const QString &oauthId, DeviceContext *context);
};
