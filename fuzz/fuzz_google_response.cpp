// Feeds one serialised speech response to the Google recogniser's response reader, and its
// result JSON (or the input itself, read as such a text) to the result JSON reader.
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString json = GoogleEngine::resultJsonOf(bytes);
    if (!json.isEmpty()) {
        const GoogleEngine::ResultMessage m = GoogleEngine::parseResultMessage(json);
        if (!m.accepted || (m.type != 0 && m.type != 1))
            __builtin_trap();
    }
    GoogleEngine::parseResultMessage(QString::fromUtf8(bytes));
    GoogleEngine::spaced(QString::fromUtf8(bytes));
    return 0;
}
