// Firmware compare answers of the server and the file name built from what they announce.
#include "util/FirmwareUpgradeHelper.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const FirmwareUpgradeHelper::CheckAnswer answer = FirmwareUpgradeHelper::parseCheckAnswer(body);
    const QString name = FirmwareUpgradeHelper::firmwareFileName(12, answer.version, answer.url);
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.')))
        __builtin_trap();
    return 0;
}
