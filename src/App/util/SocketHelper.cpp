#include "util/SocketHelper.h"

SocketHelper *SocketHelper::instance()
{
    static SocketHelper helper;
    return &helper;
}

void SocketHelper::sendVoiceData(const QByteArray &data)
{
    emit dataVoice(data);
}
