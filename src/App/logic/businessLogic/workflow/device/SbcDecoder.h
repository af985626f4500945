#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct sbc_struct;

// An SBC decoder state over libsbc (16-bit little-endian output); one per stream.
class SbcDecoder
{
public:
    SbcDecoder();
    ~SbcDecoder();
    SbcDecoder(const SbcDecoder &) = delete;
    SbcDecoder &operator=(const SbcDecoder &) = delete;

    sbc_struct *state() const { return m_state.get(); }
    // Sets the state up again for a new stream.
    void reset();

private:
    std::unique_ptr<sbc_struct> m_state;
    bool m_ready = false;
};

// The sync byte of an SBC frame.
constexpr uint8_t kSbcSyncByte = 0x9C;

// The length of the SBC frame whose header lies at frame, from its header fields (blocks, channel
// mode, subbands, bitpool); 0 when fewer than 3 bytes are given or the sync byte is missing.
uint16_t sbcFrameLength(const uint8_t *frame, size_t length);
// Sets the decoder up for a new stream and returns the length of the frame (as sbcFrameLength).
uint16_t sbcDecoderInit(SbcDecoder &decoder, const uint8_t *frame, size_t length);
// Decodes one SBC frame of the given length into out (room bytes); *written receives the PCM bytes
// written. False when the decoder rejects the frame (nothing is written then).
bool sbcDecodeFrame(SbcDecoder &decoder, const uint8_t *frame, size_t length, uint8_t *out, size_t room,
                    size_t *written);
