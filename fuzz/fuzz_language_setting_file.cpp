// An edition's language-setting file ("config/language/<edition>.json"), read for every area.
#include "config/language/Languages.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    for (int area = 0; area <= 3; ++area) {
        bool isArray = false;
        (void)Languages::readLanguageSettingFile(bytes, area, true, &isArray);
    }
    (void)Languages::readLanguageSettingFile(bytes, 2, false);
    return 0;
}
