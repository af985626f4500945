// Feeds one frame of the AIUI v2 service (with its Base64 recognition JSON) to the recogniser's
// frame parser.
#include "FuzzSupport.h"
#include "logic/businessLogic/AsrEngine/AIUIV2Engine.h"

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
    const AIUIV2Engine::Frame frame = AIUIV2Engine::parseFrame(bytes);
    // Text comes only from an accepted frame whose iat text is an object.
    if (!frame.text.isEmpty() && (frame.outcome != AIUIV2Engine::Frame::Accepted || !frame.iatIsObject))
        __builtin_trap();
    return 0;
}
