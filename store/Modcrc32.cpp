#include "store/Modcrc32.h"

#include <libdeflate.h>
#include <zlib.h>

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
    // The same CRC-32 as zlib's, computed by libdeflate with the processor's carry-less multiply: contents
    // are checked on every read, so this runs over every byte a search or a check reads.
    return static_cast<int32_t>(libdeflate_crc32(0, data, static_cast<size_t>(size)));
}

uint32_t crc32Update(uint32_t crc, const char *data, int64_t size)
{
    if (!data || size <= 0)
        return crc;
    return libdeflate_crc32(crc, data, static_cast<size_t>(size));
}

int32_t crc32(const QByteArray &bytes)
{
    return crc32(bytes.constData(), bytes.size());
}
} // namespace Modcrc32
