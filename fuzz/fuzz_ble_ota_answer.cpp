// The first answer of a device to the Bluetooth LE firmware-update start command.
#include "OtaImp.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), int(size));
    uint32_t base = 0;
    if (OtaImp::readFirstAnswer(answer, base) && size < 8)
        __builtin_trap();
    return 0;
}
