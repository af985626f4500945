// Frames per second of the device-audio decoders: the SBC path (libsbc behind sbcDecodeFrame)
// and the own mSBC decoder, each beside libsbc's plain decoder for the same frames.
#include "BenchRow.h"
#include "logic/businessLogic/workflow/device/MsbcDecoder.h"
#include "logic/businessLogic/workflow/device/SbcDecoder.h"

#include <sbc/sbc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Frames of a 440 Hz tone, encoded by libsbc with the given set-up.
std::vector<uint8_t> encodeTone(bool msbc, size_t *frameLength)
{
    sbc_t sbc;
    if (msbc) {
        sbc_init_msbc(&sbc, 0);
    } else {
        sbc_init(&sbc, 0);
        sbc.frequency = SBC_FREQ_16000;
        sbc.blocks = SBC_BLK_16;
        sbc.subbands = SBC_SB_8;
        sbc.mode = SBC_MODE_MONO;
        sbc.allocation = SBC_AM_LOUDNESS;
        sbc.bitpool = 12;
    }
    sbc.endian = SBC_LE;
    const size_t codesize = sbc_get_codesize(&sbc);
    *frameLength = sbc_get_frame_length(&sbc);
    std::vector<int16_t> pcm(16000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * 440 * double(i) / 16000));
    std::vector<uint8_t> frames;
    const auto *in = reinterpret_cast<const uint8_t *>(pcm.data());
    for (size_t at = 0; at + codesize <= pcm.size() * 2; at += codesize) {
        uint8_t out[512];
        ssize_t written = 0;
        if (sbc_encode(&sbc, in + at, codesize, out, sizeof out, &written) > 0 && written > 0)
            frames.insert(frames.end(), out, out + written);
    }
    sbc_finish(&sbc);
    return frames;
}

template <typename Decode>
double framesPerSecond(const std::vector<uint8_t> &frames, size_t frameLength, Decode decode)
{
    const size_t count = frames.size() / frameLength;
    size_t decoded = 0;
    const auto start = Clock::now();
    for (int round = 0; round < 40; ++round) {
        for (size_t i = 0; i < count; ++i)
            decoded += decode(frames.data() + i * frameLength, frameLength) ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return decoded / seconds;
}

double libsbcFramesPerSecond(const std::vector<uint8_t> &frames, size_t frameLength, bool msbc)
{
    sbc_t sbc;
    msbc ? sbc_init_msbc(&sbc, 0) : sbc_init(&sbc, 0);
    sbc.endian = SBC_LE;
    const double rate = framesPerSecond(frames, frameLength, [&sbc](const uint8_t *frame, size_t length) {
        uint8_t out[512];
        size_t written = 0;
        return sbc_decode(&sbc, frame, length, out, sizeof out, &written) > 0;
    });
    sbc_finish(&sbc);
    return rate;
}

} // namespace

int main()
{
    size_t sbcLength = 0;
    const std::vector<uint8_t> sbcFrames = encodeTone(false, &sbcLength);
    SbcDecoder decoder;
    sbcDecoderInit(decoder, sbcFrames.data(), sbcFrames.size());
    const double ourSbc =
        framesPerSecond(sbcFrames, sbcLength, [&decoder](const uint8_t *frame, size_t length) {
            uint8_t out[512];
            size_t written = 0;
            return sbcDecodeFrame(decoder, frame, length, out, sizeof out, &written);
        });
    const double plainSbc = libsbcFramesPerSecond(sbcFrames, sbcLength, false);

    size_t msbcLength = 0;
    const std::vector<uint8_t> msbcFrames = encodeTone(true, &msbcLength);
    MsbcDecoderState state;
    const double ourMsbc =
        framesPerSecond(msbcFrames, msbcLength, [&state](const uint8_t *frame, size_t length) {
            uint8_t out[kMsbcFramePcmBytes];
            size_t written = 0;
            return decodeMsbcFrame(state, frame, length, out, sizeof out, &written) > 0;
        });
    const double plainMsbc = libsbcFramesPerSecond(msbcFrames, msbcLength, true);

    std::printf("SBC  (%zu-byte frames): ours %.0f frames/s, libsbc %.0f frames/s, ratio %.2f\n", sbcLength,
                ourSbc, plainSbc, ourSbc / plainSbc);
    std::printf("mSBC (%zu-byte frames): ours %.0f frames/s, libsbc %.0f frames/s, ratio %.2f\n", msbcLength,
                ourMsbc, plainMsbc, ourMsbc / plainMsbc);
    // One second of 16 kHz audio is 125 mSBC frames: the real-time margin.
    std::printf("mSBC real-time factor: %.0f\n", ourMsbc / 125.0);
    benchRow("SBC frames decoded vs libsbc", ourSbc, plainSbc, "/s", Better::Higher);
    benchRow("mSBC frames decoded vs libsbc", ourMsbc, plainMsbc, "/s", Better::Higher);
    return 0;
}
