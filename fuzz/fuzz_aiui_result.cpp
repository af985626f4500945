// Feeds one AIUI service message to the engine's message parser.
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    AIUIEngine::Message message;
    const AIUIEngine::Outcome outcome = AIUIEngine::parseMessage(bytes, &message);
    if (outcome == AIUIEngine::Result && message.code != QLatin1String("0"))
        __builtin_trap();
    return 0;
}
