#pragma once

#include <cstddef>
#include <cstdint>

// One mSBC frame (wide-band speech: 16 kHz, mono, 15 blocks, 8 subbands, loudness, bitpool 26)
// as it is unpacked.
struct MsbcFrame
{
    uint8_t frequency = 0;
    uint8_t blocks = 15;
    uint8_t channels = 1;
    uint32_t channelMode = 0;
    uint32_t allocation = 0;
    uint8_t subbands = 8;
    uint8_t bitpool = 26;
    uint32_t scaleFactors[8] = {};
    int32_t subbandSamples[15][8] = {};
    int16_t pcm[120] = {};
};

// The decoder's state: the frame record and the synthesis window, which carries over from one
// frame to the next. Each stream keeps its own.
struct MsbcDecoderState
{
    bool initialised = false;
    MsbcFrame frame;
    int32_t v[170] = {};
    int32_t offset[16] = {};
};

// The sync byte of an mSBC frame (followed by two zero bytes).
constexpr uint8_t kMsbcSyncByte = 0xAD;
// The length of an mSBC frame in bytes.
constexpr int kMsbcFrameLength = 57;
// The PCM bytes one frame decodes to (120 samples).
constexpr int kMsbcFramePcmBytes = 240;

// Decodes one 57-byte mSBC frame starting at its sync byte 0xAD into little-endian 16-bit
// samples. Returns the frame length (57), or -1 (null input, input too short), -2 (no sync
// byte) or -3 (frame check failed); a failed frame writes nothing and leaves the synthesis
// state as it was. A null output only parses the frame. At most outputCapacity bytes are
// written; *written (when given) receives the byte count.
int decodeMsbcFrame(MsbcDecoderState &state, const uint8_t *input, size_t inputLength, uint8_t *output,
                    size_t outputCapacity, size_t *written);
