// Feeds one text message of a FunASR server to the recogniser's message parser.
#include "FuzzSupport.h"
#include "logic/businessLogic/AsrEngine/FunASREngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const FunASREngine::Message message = FunASREngine::parseMessage(bytes);
    // Anything but an object reads as an empty message.
    if (!bytes.contains('{') && (message.isFinal || !message.text.isEmpty()))
        __builtin_trap();
    return 0;
}
