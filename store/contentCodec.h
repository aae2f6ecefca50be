#pragma once
// The stored form of an item's content, in both directions.
//
// A content P of n bytes is stored as: S = P with its first bytes scrambled by a key from n; crc = CRC-32
// of S; and either S itself (zed False) or the zlib stream of S (zed True), the stream kept even when it is
// longer than S. Compression is tried only when the writer's rule allows it and n >= 256.
//
// Reading trusts nothing in the row: the size must be sane, a stream must inflate to exactly n bytes, a
// plain row must hold at least n bytes, and the CRC of the scrambled bytes must equal the stored one.
// Anything else is damaged content, which is never handed on as if it were whole.
#include <QByteArray>

#include <cstdint>
#include <optional>

class CompressZIt;

namespace contentCodec {
// The scramble key byte for a content of n bytes (1..255).
uint8_t keyByte(int64_t n);
// Scrambles the first bytes of a content of n bytes in place; the same call undoes it. Bytes 1 to
// min(n, scramble count) are changed, stopping silently at the end of the array; byte 0 never is.
// A negative n changes nothing.
void scramble(QByteArray &bytes, int64_t n);

struct StoredContent
{
    QByteArray bytes; // what goes into nr.nr
    int32_t size = 0; // nr.size: the plain length
    int32_t crc = 0;  // nr.crc
    bool zed = false; // nr.zed: bytes is a zlib stream
};

// Replaces the scrambled array by its zlib stream when it holds at least 256 bytes and zlib succeeds;
// True when it did. Otherwise the array is unchanged.
bool compressStored(QByteArray &scrambled, CompressZIt &zip);

// The stored form of `plain`. Compression is tried when `mayCompress`. Empty when the content is larger
// than the store takes.
std::optional<StoredContent> encode(QByteArray plain, bool mayCompress, CompressZIt &zip);

enum class ReadResult { ok, damaged };

// Contents longer than this go in and out of a library piece by piece instead of whole, so that memory stays
// bounded however large an item is. Tests set a small value to stream small fixtures; 0 restores the default.
int64_t streamThreshold();
void setStreamThreshold(int64_t bytes);

// Undoes the stored form of one row into `plain`. On `damaged`, `plain` is left empty.
ReadResult decode(const QByteArray &stored, bool zed, int64_t size, int32_t crc, CompressZIt &zip, QByteArray &plain);
// decode() in two steps, for a reader that puts the bytes to work while they are checked: the plain bytes,
// not checked yet, and the CRC of their scrambled head; then whether they match the row's CRC. The bytes are
// whole content only when the check passes; the check only reads them.
ReadResult decodeUnchecked(const QByteArray &stored, bool zed, int64_t size, CompressZIt &zip, QByteArray &plain,
                           uint32_t &headCrc);
bool matchesCrc(const QByteArray &plain, uint32_t headCrc, int32_t crc);
// The first min(want, size) plain bytes of a stored row, for showing a long content before the rest is read.
// Not checked: the CRC covers the whole content, so only decode() of the whole may call it intact. `damaged`
// when the row cannot even give that much (a broken stream, a short row). row.bytes may hold only the start of
// the stored bytes, as long as that start gives the head.
ReadResult decodeHead(const StoredContent &row, int64_t want, QByteArray &head);
} // namespace contentCodec
