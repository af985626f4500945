// Feeds one message of the telecom speech services to the parser both telecom recognisers use.
#include "FuzzSupport.h"
#include "logic/businessLogic/AsrEngine/TelecomFrames.h"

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
    TelecomFrames::Message message;
    if (TelecomFrames::parseMessage(bytes, &message) && !message.hasData && !message.text.isEmpty())
        __builtin_trap();
    return 0;
}
