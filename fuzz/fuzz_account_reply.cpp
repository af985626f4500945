// Replies of the account server: the user record of a login or registration, and the client's IP
// location with the area it gives.
#include "config/language/Languages.h"
#include "orm/data/UserVO.h"
#include "orm/http/HttpHelper.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    UserVO user;
    const HttpRequest::Response response = HttpHelper::instance()->parseData(nullptr, body, user);
    (void)user.toJson(true);
    (void)Languages::areaOfLocation(response.msg);
    return 0;
}
