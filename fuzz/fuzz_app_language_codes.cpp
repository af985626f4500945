// The application's UI-language list ("config/language/app_languages.json").
#include "qui/QUIHelper.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    (void)QUIHelper::appLanguageCodesOf(bytes);
    return 0;
}
