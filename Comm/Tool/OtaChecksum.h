#pragma once

#include "CommExport.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The firmware-update checksum shared by the USB-HID and Bluetooth LE updates: the CRC-32
// table of the reflected polynomial 0xEDB88320 used with a left-shifting update, the index
// taken from the accumulator divided by 256 as a signed number, no final XOR.
namespace OtaChecksum {

// Image bytes before this offset are not covered by the checksum.
constexpr int kCoveredFrom = 256;

// Continues the accumulation over len bytes.
COMM_EXPORT uint32_t update(uint32_t crc, const uint8_t *data, std::size_t len);

// The checksum of image bytes 256 up to length - 1 (length clamped to the image); 0 when
// the image has 256 bytes or fewer.
COMM_EXPORT uint32_t ofImage(const QByteArray &image, uint32_t length);

} // namespace OtaChecksum
