// Token-service replies: the token reply forms and the token check.
#include "logic/businessLogic/login/LoginBLV2.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const TokenReply reply = TokenReply::parse(body);
    (void)reply.code.toInt();
    (void)LoginBLV2::isTokenActive(body);
    return 0;
}
