// Device-login answers: the reply envelope, then the device token and OAuth id of its data.
#include "logic/businessLogic/login/LoginBLV2.h"
#include "orm/http/HttpHelper.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    if (!doc.isObject())
        return 0;
    QJsonValue value;
    HttpRequest::Response response;
    HttpHelper::instance()->parseResponse(doc.object(), value, response);
    DeviceLoginReply reply;
    if (DeviceLoginReply::parse(response.data, &reply))
        (void)reply.oauthId.toString();
    return 0;
}
