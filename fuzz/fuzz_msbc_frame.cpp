// Decodes outside bytes as one mSBC frame (the device's wide-band audio), with and without
// room for the samples, carrying the synthesis state from one input to the next.
#include "logic/businessLogic/workflow/device/MsbcDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MsbcDecoderState state;
    uint8_t out[kMsbcFramePcmBytes];
    size_t written = 0;
    decodeMsbcFrame(state, data, size, out, sizeof out, &written);
    decodeMsbcFrame(state, data, size, out, size % (sizeof out + 1), &written);
    decodeMsbcFrame(state, data, size, nullptr, 0, nullptr);
    return 0;
}
