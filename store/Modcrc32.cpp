#include "store/Modcrc32.h"

#include <zlib.h>

#include <algorithm>

namespace Modcrc32 {
void initCrc32Table()
{
    // zlib builds (or has compiled in) its table; asking for it makes sure it exists before the first use.
    (void)get_crc_table();
}

int32_t crc32(const char *data, int64_t size)
{
    if (!data || size <= 0)
        return 0;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto *p = reinterpret_cast<const Bytef *>(data);
    // zlib takes 32-bit lengths on some builds: feed large contents in chunks.
    constexpr int64_t chunk = int64_t(1) << 30;
    while (size > 0) {
        const int64_t len = std::min(size, chunk);
        crc = ::crc32(crc, p, static_cast<uInt>(len));
        p += len;
        size -= len;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

int32_t crc32(const QByteArray &bytes)
{
    return crc32(bytes.constData(), bytes.size());
}
} // namespace Modcrc32
