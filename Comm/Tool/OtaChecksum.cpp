#include "OtaChecksum.h"

#include <algorithm>
#include <array>

namespace {

std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

const std::array<uint32_t, 256> &table()
{
    static const std::array<uint32_t, 256> t = makeTable();
    return t;
}

} // namespace

namespace OtaChecksum {

uint32_t update(uint32_t crc, const uint8_t *data, std::size_t len)
{
    const auto &t = table();
    for (std::size_t i = 0; i < len; ++i) {
        // Signed division truncating toward zero, not a logical shift.
        const int32_t signedCrc = static_cast<int32_t>(crc);
        const uint32_t index = (static_cast<uint32_t>(signedCrc / 256) ^ data[i]) & 0xFFu;
        crc = (crc << 8) ^ t[index];
    }
    return crc;
}

uint32_t ofImage(const QByteArray &image, uint32_t length)
{
    const std::size_t end = std::min<std::size_t>(length, static_cast<std::size_t>(image.size()));
    if (end <= static_cast<std::size_t>(kCoveredFrom))
        return 0;
    return update(0, reinterpret_cast<const uint8_t *>(image.constData()) + kCoveredFrom,
                  end - kCoveredFrom);
}

} // namespace OtaChecksum
