#include "logic/businessLogic/workflow/device/SbcDecoder.h"

#include <sbc/sbc.h>

SbcDecoder::SbcDecoder() : m_state(std::make_unique<sbc_struct>())
{
    reset();
}

SbcDecoder::~SbcDecoder()
{
    if (m_ready)
        sbc_finish(m_state.get());
}

void SbcDecoder::reset()
{
    if (m_ready)
        sbc_finish(m_state.get());
    m_ready = sbc_init(m_state.get(), 0) == 0;
    m_state->endian = SBC_LE;
}

uint16_t sbcFrameLength(const uint8_t *frame, size_t length)
{
    if (!frame || length < 3 || frame[0] != kSbcSyncByte)
        return 0;
    const unsigned header = frame[1];
    const unsigned blocks = 4 * (((header >> 4) & 0x3) + 1);
    const unsigned mode = (header >> 2) & 0x3;
    const unsigned subbands = (header & 0x1) ? 8 : 4;
    const unsigned channels = mode == SBC_MODE_MONO ? 1 : 2;
    const unsigned bitpool = frame[2];
    unsigned bits;
    if (mode == SBC_MODE_MONO || mode == SBC_MODE_DUAL_CHANNEL) {
        bits = blocks * channels * bitpool;
    } else {
        const unsigned join = mode == SBC_MODE_JOINT_STEREO ? 1 : 0;
        bits = join * subbands + blocks * bitpool;
    }
    return static_cast<uint16_t>(4 + (4 * subbands * channels) / 8 + (bits + 7) / 8);
}

uint16_t sbcDecoderInit(SbcDecoder &decoder, const uint8_t *frame, size_t length)
{
    decoder.reset();
    return sbcFrameLength(frame, length);
}

bool sbcDecodeFrame(SbcDecoder &decoder, const uint8_t *frame, size_t length, uint8_t *out, size_t room,
                    size_t *written)
{
    size_t decoded = 0;
    if (written)
        *written = 0;
    if (!frame || !out || !decoder.state())
        return false;
    const ssize_t used = sbc_decode(decoder.state(), frame, length, out, room, &decoded);
    if (used <= 0)
        return false;
    if (written)
        *written = decoded;
    return true;
}
