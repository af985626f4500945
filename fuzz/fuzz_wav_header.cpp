// Reads outside bytes as a WAV header, and writes back what it accepted.
#include "util/MediaHelper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    WavHeader header;
    QString error;
    if (WavHeader::fromBytes(bytes, header, &error) && header.toBytes() != bytes.left(WavHeader::kSize))
        std::abort();
    return 0;
}
