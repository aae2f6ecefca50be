#pragma once
// Constants of the stored form of an item's content. Every library written by either program depends on
// them: changing any value makes every stored content unreadable. Never change them.
#include <cstdint>

namespace storedform {
// Scramble key byte K = n mod scrambleModulus + scrambleAddend, n being the content length.
// scrambleAddend >= 1 and scrambleModulus + scrambleAddend - 1 <= 255, so K is never 0 and fits a byte.
inline constexpr int32_t scrambleModulus = 233;
inline constexpr int32_t scrambleAddend = 19;
// At most this many bytes are scrambled, from index 1 on; index 0 is never touched.
inline constexpr int32_t scrambleCount = 160;

static_assert(scrambleAddend >= 1 && scrambleModulus + scrambleAddend - 1 <= 255, "key byte must be 1..255");

// Contents shorter than this are never compressed.
inline constexpr int32_t minCompressSize = 256;

// Largest content length believed when read from a file: a damaged or hostile size is refused before
// anything is allocated. Contents are held whole in memory, so this is also the largest item stored.
inline constexpr int64_t maxContentSize = int64_t(1) << 30;

inline constexpr bool isSaneSize(int64_t n)
{
    return n >= 0 && n <= maxContentSize;
}
} // namespace storedform
