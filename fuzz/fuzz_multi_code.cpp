// The multi-code reply of a device as the bridge answers it.
#include "logic/businessLogic/cefProxy/Handle_Device.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString code = Handle_Device::multiCodeText(reply);
    if (code.size() > 2 * reply.size())
        __builtin_trap();
    return 0;
}
