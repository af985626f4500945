// The user file ("config/user").
#include "logic/businessLogic/login/ILoginBL.h"
#include "orm/data/UserVO.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::unique_ptr<UserVO> user(
        ILoginBL::readUserRecord(QByteArray(reinterpret_cast<const char *>(data), int(size))));
    if (user)
        (void)user->toJson(true);
    return 0;
}
