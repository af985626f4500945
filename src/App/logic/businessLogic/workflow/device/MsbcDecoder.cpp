#include "logic/businessLogic/workflow/device/MsbcDecoder.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// CRC-8 of the SBC frame check: x^8 + x^4 + x^3 + x^2 + 1, MSB first, initial value 0x0F.
std::array<uint8_t, 256> makeCrcTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = static_cast<uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x1D : crc << 1);
        table[static_cast<size_t>(i)] = crc;
    }
    return table;
}

const std::array<uint8_t, 256> &crcTable()
{
    static const std::array<uint8_t, 256> table = makeCrcTable();
    return table;
}

// Synthesis matrixing for eight subbands in Q13.
using Matrix = std::array<std::array<int32_t, 8>, 16>;
Matrix makeMatrix()
{
    Matrix m{};
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 8; ++k)
            m[static_cast<size_t>(i)][static_cast<size_t>(k)] =
                i == 4 ? 0
                       : static_cast<int32_t>(std::floor(8192.0 * std::cos((k + 0.5) * (i + 4) * pi / 8.0)));
    }
    return m;
}

const Matrix &synthesisMatrix()
{
    static const Matrix matrix = makeMatrix();
    return matrix;
}

const int32_t kP0[40] = {0,    -1484, -17826, 17825, 1483, -42,  -2105, -21754, 13942, 916,
                         -90,  -2742, -25579, 10243, 432,  -146, -3342, -29150, 6844,  46,
                         -216, -3842, -32314, 3837,  -237, -299, -4170, -34935, 1288,  -424,
                         -388, -4253, -36898, -767,  -523, -468, -4016, -38114, -2322, -552};
const int32_t kP1[40] = {-528, -3392, -38524, -3392, -528, -552, -2322, -38114, -4016, -468,
                         -523, -767,  -36898, -4253, -388, -424, 1288,  -34935, -4170, -299,
                         -237, 3837,  -32314, -3842, -216, 46,   6844,  -29150, -3342, -146,
                         432,  10243, -25579, -2742, -90,  916,  13942, -21754, -2105, -42};

const int kLoudnessOffset16k[8] = {-2, 0, 0, 0, 0, 0, 0, 1};

// Products and sums wrap around in 32 bits, as the fixed-point synthesis expects.
inline uint32_t wrapMul(int32_t a, int32_t b)
{
    return static_cast<uint32_t>(a) * static_cast<uint32_t>(b);
}

inline int32_t asSigned(uint32_t value)
{
    int32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

void allocateBits(const MsbcFrame &frame, int bits[8])
{
    const int subbands = frame.subbands;
    int bitneed[8];
    int maxBitneed = 0;
    for (int sb = 0; sb < subbands; ++sb) {
        const int sf = static_cast<int>(frame.scaleFactors[sb]);
        if (frame.allocation == 1) {
            bitneed[sb] = sf;
        } else if (sf == 0) {
            bitneed[sb] = -5;
        } else {
            const int loudness = sf - kLoudnessOffset16k[sb];
            bitneed[sb] = loudness > 0 ? loudness / 2 : loudness;
        }
        if (bitneed[sb] > maxBitneed)
            maxBitneed = bitneed[sb];
    }

    const int bitpool = frame.bitpool;
    int bitcount = 0;
    int slicecount = 0;
    int bitslice = maxBitneed + 1;
    do {
        --bitslice;
        bitcount += slicecount;
        slicecount = 0;
        for (int sb = 0; sb < subbands; ++sb) {
            if (bitneed[sb] > bitslice + 1 && bitneed[sb] < bitslice + 16)
                ++slicecount;
            else if (bitneed[sb] == bitslice + 1)
                slicecount += 2;
        }
    } while (bitcount + slicecount < bitpool);
    if (bitcount + slicecount == bitpool) {
        bitcount += slicecount;
        --bitslice;
    }

    for (int sb = 0; sb < subbands; ++sb) {
        if (bitneed[sb] < bitslice + 2)
            bits[sb] = 0;
        else
            bits[sb] = bitneed[sb] - bitslice < 16 ? bitneed[sb] - bitslice : 16;
    }
    for (int sb = 0; bitcount < bitpool && sb < subbands; ++sb) {
        if (bits[sb] >= 2 && bits[sb] < 16) {
            ++bits[sb];
            ++bitcount;
        } else if (bitneed[sb] == bitslice + 1 && bitpool > bitcount + 1) {
            bits[sb] = 2;
            bitcount += 2;
        }
    }
    for (int sb = 0; bitcount < bitpool && sb < subbands; ++sb) {
        if (bits[sb] < 16) {
            ++bits[sb];
            ++bitcount;
        }
    }
}

int unpackFrame(MsbcFrame &frame, const uint8_t *input, size_t inputLength)
{
    if (inputLength < 4)
        return -1;
    if (input[0] != 0xAD)
        return -2;
    frame.frequency = 0;
    frame.blocks = 15;
    frame.channels = 1;
    frame.channelMode = 0;
    frame.allocation = 0;
    frame.subbands = 8;
    frame.bitpool = 26;

    // Lengths beyond one frame's worth do not change the outcome; capping keeps the bit counts small.
    const uint32_t availableBits = static_cast<uint32_t>(inputLength > 1024 ? 1024 : inputLength) * 8;
    if (availableBits < 32u + 4u * frame.subbands * frame.channels)
        return -1;

    for (int sb = 0; sb < 8; ++sb)
        frame.scaleFactors[sb] = (input[4 + sb / 2] >> ((sb % 2) ? 0 : 4)) & 0x0F;

    const auto &table = crcTable();
    uint8_t crc = 0x0F;
    const uint8_t checked[6] = {input[1], input[2], input[4], input[5], input[6], input[7]};
    for (uint8_t byte : checked)
        crc = table[crc ^ byte];
    if (crc != input[3])
        return -3;

    int bits[8];
    allocateBits(frame, bits);

    uint16_t position = 64;
    for (int blk = 0; blk < frame.blocks; ++blk) {
        for (int sb = 0; sb < 8; ++sb) {
            const int width = bits[sb];
            if (width == 0) {
                frame.subbandSamples[blk][sb] = 0;
                continue;
            }
            const uint64_t levels = (uint64_t{1} << width) - 1;
            uint64_t q = 0;
            for (int bit = 0; bit < width; ++bit) {
                if (position >= availableBits)
                    return -1;
                q = (q << 1) | ((input[position >> 3] >> (7 - (position & 7))) & 1u);
                ++position;
            }
            const int shift = static_cast<int>(frame.scaleFactors[sb]) + 3;
            const uint64_t scaled = ((2 * q + 1) << shift) / levels;
            frame.subbandSamples[blk][sb] = asSigned(static_cast<uint32_t>(scaled - (uint64_t{1} << shift)));
        }
    }
    return ((position + 7) & ~7) / 8;
}

int synthesise(MsbcDecoderState &state)
{
    MsbcFrame &frame = state.frame;
    if (frame.subbands != 8)
        return -1;
    const Matrix &m = synthesisMatrix();
    for (int blk = 0; blk < frame.blocks; ++blk) {
        const int32_t *s = frame.subbandSamples[blk];
        for (int i = 0; i < 16; ++i) {
            if (--state.offset[i] < 0) {
                state.offset[i] = 159;
                std::memcpy(state.v + 160, state.v, 9 * sizeof(int32_t));
            }
            uint32_t sum = 0;
            for (int k = 0; k < 8; ++k)
                sum += wrapMul(m[static_cast<size_t>(i)][static_cast<size_t>(k)], s[k]);
            state.v[state.offset[i]] = asSigned(sum) >> 15;
        }
        for (int i = 0; i < 8; ++i) {
            const int k = (i + 8) & 0xF;
            const int j = 5 * i;
            uint32_t sum = 0;
            for (int n = 0; n < 5; ++n) {
                sum += wrapMul(state.v[state.offset[i] + 2 * n], kP0[j + n]);
                sum += wrapMul(state.v[state.offset[k] + 2 * n + 1], kP1[j + n]);
            }
            int32_t x = asSigned(sum) >> 15;
            if (x > 32767)
                x = 32767;
            else if (x < -32768)
                x = -32768;
            frame.pcm[blk * 8 + i] = static_cast<int16_t>(x);
        }
    }
    return frame.blocks * 8;
}

} // namespace

int decodeMsbcFrame(MsbcDecoderState &state, const uint8_t *input, size_t inputLength, uint8_t *output,
                    size_t outputCapacity, size_t *written)
{
    if (!input)
        return -1;
    if (!state.initialised)
        state = MsbcDecoderState();
    const int unpacked = unpackFrame(state.frame, input, inputLength);
    if (!state.initialised) {
        std::memset(state.v, 0, sizeof state.v);
        for (int i = 0; i < 16; ++i)
            state.offset[i] = 10 * (i + 1);
        state.initialised = true;
    }
    if (!output)
        return unpacked;
    if (written)
        *written = 0;
    if (unpacked <= 0)
        return unpacked;

    int samples = synthesise(state);
    if (samples < 0)
        return samples;
    const size_t needed = static_cast<size_t>(samples) * state.frame.channels * 2;
    if (outputCapacity < needed)
        samples = static_cast<int>(outputCapacity / 2);
    for (int i = 0; i < samples; ++i) {
        const auto value = static_cast<uint16_t>(state.frame.pcm[i]);
        output[2 * i] = static_cast<uint8_t>(value & 0xFF);
        output[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    if (written)
        *written = static_cast<size_t>(samples) * state.frame.channels * 2;
    return unpacked;
}
