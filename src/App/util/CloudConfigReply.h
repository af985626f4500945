#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "orm/http/HttpRedaction.h"

// The reply envelope of the configuration service: {resp_code, resp_msg, datas}.
namespace CloudConfigReply {

// resp_code is the text "0".
inline bool isSuccess(const QJsonObject &reply)
{
    return reply.value(QLatin1String("resp_code")).toString() == QLatin1String("0");
}

inline QString message(const QJsonObject &reply)
{
    return reply.value(QLatin1String("resp_msg")).toVariant().toString();
}

// resp_msg as the log may carry it: the server's own text, redacted.
inline QString messageForLog(const QJsonObject &reply)
{
    return HttpRedaction::message(message(reply));
}

} // namespace CloudConfigReply
