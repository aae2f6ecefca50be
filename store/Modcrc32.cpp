#include "store/Modcrc32.h"

#include <libdeflate.h>
#include <zlib.h>

#include <immintrin.h>

namespace Modcrc32 {
namespace {
// x^n mod G, bit-reflected as the CRC keeps its remainder: the multipliers that carry a remainder n bits on.
constexpr uint64_t xPowModG(int n)
{
    uint32_t r = 0x80000000u; // x^0
    for (int i = 0; i < n; ++i)
        r = (r >> 1) ^ ((r & 1u) ? 0xEDB88320u : 0u);
    return r;
}

// Folding a 16-byte block onto the one `distance` bytes later: its low half times x^(8d+31), its high half
// times x^(8d-33), both mod G, keep the remainder of the whole.
template <int distance> __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul"))) __m512i foldMultipliers()
{
    const auto high = static_cast<long long>(xPowModG(8 * distance - 33));
    const auto low = static_cast<long long>(xPowModG(8 * distance + 31));
    return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

bool hasWideCarrylessMultiply()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul");
    }();
    return has;
}

__attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul"))) inline __m512i fold512(__m512i from, __m512i onto,
                                                                                     __m512i multipliers)
{
    return _mm512_ternarylogic_epi64(onto, _mm512_clmulepi64_epi128(from, multipliers, 0x00),
                                     _mm512_clmulepi64_epi128(from, multipliers, 0x11), 0x96);
}

__attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul"))) inline __m128i fold128(__m128i from, __m128i onto,
                                                                                     __m128i multipliers)
{
    return _mm_xor_si128(onto, _mm_xor_si128(_mm_clmulepi64_si128(from, multipliers, 0x00),
                                             _mm_clmulepi64_si128(from, multipliers, 0x11)));
}

// The CRC of at least 256 bytes, 256 at a time in four 64-byte lanes: about four times libdeflate's pace on
// a processor with 512-bit carry-less multiplies. The bytes are folded down to 16 that leave the same
// remainder, and those with the last few bytes go through libdeflate.
__attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul"))) uint32_t crc32Wide(uint32_t crc, const char *data,
                                                                                 size_t size)
{
    const __m512i by256 = foldMultipliers<256>();
    const __m512i by64 = foldMultipliers<64>();
    const __m128i by16 =
        _mm_set_epi64x(static_cast<long long>(xPowModG(8 * 16 - 33)), static_cast<long long>(xPowModG(8 * 16 + 31)));
    const char *p = data;
    // The starting remainder enters as the first bytes' own change.
    __m512i a0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(~crc)));
    __m512i a1 = _mm512_loadu_si512(p + 64);
    __m512i a2 = _mm512_loadu_si512(p + 128);
    __m512i a3 = _mm512_loadu_si512(p + 192);
    p += 256;
    size -= 256;
    for (; size >= 256; p += 256, size -= 256) {
        a0 = fold512(a0, _mm512_loadu_si512(p), by256);
        a1 = fold512(a1, _mm512_loadu_si512(p + 64), by256);
        a2 = fold512(a2, _mm512_loadu_si512(p + 128), by256);
        a3 = fold512(a3, _mm512_loadu_si512(p + 192), by256);
    }
    a1 = fold512(a0, a1, by64);
    a2 = fold512(a1, a2, by64);
    __m512i a = fold512(a2, a3, by64);
    for (; size >= 64; p += 64, size -= 64)
        a = fold512(a, _mm512_loadu_si512(p), by64);
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, a);
    __m128i v = fold128(lanes[0], lanes[1], by16);
    v = fold128(v, lanes[2], by16);
    v = fold128(v, lanes[3], by16);
    // The 16 folded bytes and the rest, with no starting remainder (the given one is in the fold already).
    alignas(16) char last[16 + 64];
    _mm_store_si128(reinterpret_cast<__m128i *>(last), v);
    __builtin_memcpy(last + 16, p, size);
    return libdeflate_crc32(0xFFFFFFFFu, last, 16 + size);
}

uint32_t crc32Any(uint32_t crc, const char *data, size_t size)
{
    if (size >= 256 && hasWideCarrylessMultiply())
        return crc32Wide(crc, data, size);
    return libdeflate_crc32(crc, data, size);
}
} // namespace
void initCrc32Table()
{
    // zlib builds (or has compiled in) its table; asking for it makes sure it exists before the first use.
    (void)get_crc_table();
}

int32_t crc32(const char *data, int64_t size)
{
    if (!data || size <= 0)
        return 0;
    // The same CRC-32 as zlib's, computed with the processor's carry-less multiply: contents are checked on
    // every read, so this runs over every byte a search or a check reads.
    return static_cast<int32_t>(crc32Any(0, data, static_cast<size_t>(size)));
}

uint32_t crc32Update(uint32_t crc, const char *data, int64_t size)
{
    if (!data || size <= 0)
        return crc;
    return crc32Any(crc, data, static_cast<size_t>(size));
}

int32_t crc32(const QByteArray &bytes)
{
    return crc32(bytes.constData(), bytes.size());
}
} // namespace Modcrc32
