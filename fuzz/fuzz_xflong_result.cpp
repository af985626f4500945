// Feeds one message of the iFlytek long-speech service (with its nested JSON text) to the
// engine's message parser.
#include "logic/businessLogic/AsrEngine/XFLongEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    XFLongEngine::Message message;
    const XFLongEngine::Outcome outcome = XFLongEngine::parseMessage(bytes, &message);
    if (outcome == XFLongEngine::Result && message.action != QLatin1String("result"))
        __builtin_trap();
    return 0;
}
