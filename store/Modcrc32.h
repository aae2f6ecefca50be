#pragma once
// CRC-32 of stored contents: zlib's CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320), stored as the
// same 32 bits read as a signed value.
#include <QByteArray>

#include <cstdint>

namespace Modcrc32 {
// CRC-32 of every byte of `bytes`; 0 for an empty array.
int32_t crc32(const QByteArray &bytes);
int32_t crc32(const char *data, int64_t size);
// The CRC-32 of bytes that follow bytes whose CRC-32 is `crc`: crc32 of the two together, taken in parts.
uint32_t crc32Update(uint32_t crc, const char *data, int64_t size);
// Makes the lookup table; crc32 calls it on first use. Harmless to call again.
void initCrc32Table();
} // namespace Modcrc32
