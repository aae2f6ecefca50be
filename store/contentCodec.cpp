#include "store/contentCodec.h"

#include "store/CompressZIt.h"
#include "store/Modcrc32.h"
#include "store/storedform.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>

namespace contentCodec {
namespace {
// Below this a whole content in memory costs little and is the faster way.
constexpr int64_t defaultStreamThreshold = int64_t(32) << 20;
std::atomic<int64_t> g_streamThreshold{defaultStreamThreshold};
} // namespace

int64_t streamThreshold()
{
    return g_streamThreshold.load(std::memory_order_relaxed);
}

void setStreamThreshold(int64_t bytes)
{
    g_streamThreshold.store(bytes > 0 ? bytes : defaultStreamThreshold, std::memory_order_relaxed);
}

uint8_t keyByte(int64_t n)
{
    if (n < 0)
        return 0;
    return static_cast<uint8_t>(n % storedform::scrambleModulus + storedform::scrambleAddend);
}

void scramble(QByteArray &bytes, int64_t n)
{
    if (n < 0)
        return;
    const uint8_t key = keyByte(n);
    const int64_t last = std::min<int64_t>({n, storedform::scrambleCount, int64_t(bytes.size()) - 1});
    if (last < 1)
        return;
    char *p = bytes.data();
    for (int64_t i = 1; i <= last; ++i)
        p[i] = static_cast<char>(static_cast<uint8_t>(p[i]) ^ key);
}

bool compressStored(QByteArray &scrambled, CompressZIt &zip)
{
    if (scrambled.size() < storedform::minCompressSize)
        return false;
    return zip.CompressData(scrambled) == 0;
}

std::optional<StoredContent> encode(QByteArray plain, bool mayCompress, CompressZIt &zip)
{
    if (!storedform::isSaneSize(plain.size()))
        return std::nullopt;
    StoredContent out;
    out.size = static_cast<int32_t>(plain.size());
    scramble(plain, out.size);
    out.crc = Modcrc32::crc32(plain);
    out.zed = mayCompress && compressStored(plain, zip);
    out.bytes = std::move(plain);
    return out;
}

ReadResult decode(const QByteArray &stored, bool zed, int64_t size, int32_t crc, CompressZIt &zip, QByteArray &plain)
{
    uint32_t headCrc = 0;
    if (decodeUnchecked(stored, zed, size, zip, plain, headCrc) != ReadResult::ok || !matchesCrc(plain, headCrc, crc)) {
        plain.clear();
        return ReadResult::damaged;
    }
    return ReadResult::ok;
}

namespace {
// The scrambled head: every byte scramble() may change, so the CRC of the rest can be taken after it is undone.
qsizetype headLength(qsizetype size)
{
    return std::min<qsizetype>(size, storedform::scrambleCount + 1);
}
} // namespace

ReadResult decodeUnchecked(const QByteArray &stored, bool zed, int64_t size, CompressZIt &zip, QByteArray &plain,
                           uint32_t &headCrc)
{
    plain.clear();
    headCrc = 0;
    if (!storedform::isSaneSize(size))
        return ReadResult::damaged;
    QByteArray bytes;
    if (zed) {
        bytes = stored;
        // The stream must give back exactly the stored length: a shorter result is not the content.
        if (zip.DecompressData(bytes, static_cast<int32_t>(size)) != 0 || bytes.size() != size)
            return ReadResult::damaged;
    } else {
        if (stored.size() < size)
            return ReadResult::damaged;
        bytes = stored.left(static_cast<qsizetype>(size));
    }
    headCrc = Modcrc32::crc32Update(0, bytes.constData(), headLength(bytes.size()));
    scramble(bytes, size);
    plain = std::move(bytes);
    return ReadResult::ok;
}

bool matchesCrc(const QByteArray &plain, uint32_t headCrc, int32_t crc)
{
    // The CRC of the scrambled bytes: the head's, taken before it was undone, continued over the rest.
    const qsizetype head = headLength(plain.size());
    const uint32_t whole = Modcrc32::crc32Update(headCrc, plain.constData() + head, plain.size() - head);
    return static_cast<int32_t>(whole) == crc;
}

ReadResult decodeHead(const StoredContent &row, int64_t want, QByteArray &head)
{
    head.clear();
    if (!storedform::isSaneSize(row.size) || want < 0)
        return ReadResult::damaged;
    const int64_t n = std::min<int64_t>(want, row.size);
    if (!row.zed) {
        // The row may be given by its start only: what is not in hand is checked with the whole.
        if (row.bytes.size() < n)
            return ReadResult::damaged;
        head = row.bytes.left(static_cast<qsizetype>(n));
    } else {
        QByteArray out(static_cast<qsizetype>(n), Qt::Uninitialized);
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return ReadResult::damaged;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.bytes.constData()));
        z.avail_in = static_cast<uInt>(row.bytes.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = static_cast<uInt>(n);
        int rc = Z_OK;
        while (z.avail_out > 0 && rc == Z_OK)
            rc = inflate(&z, Z_SYNC_FLUSH);
        inflateEnd(&z);
        // A stream that ends before `n` bytes, or breaks, is no content of this size.
        if (z.avail_out > 0 || (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR))
            return ReadResult::damaged;
        head = std::move(out);
    }
    scramble(head, row.size);
    return ReadResult::ok;
}
} // namespace contentCodec
