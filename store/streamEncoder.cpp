#include "store/streamEncoder.h"

#include "store/Modcrc32.h"
#include "store/contentCodec.h"
#include "store/orderedWork.h"
#include "store/storedform.h"

#include <zlib.h>

#include <algorithm>
#include <future>
#include <system_error>
#include <utility>

namespace {
constexpr qsizetype encodeBlock = qsizetype(1) << 20;
constexpr qsizetype deflateWindow = 32 * 1024;
// Blocks deflated at once: beyond a few, the reading and the writing set the pace.
constexpr int maxEncodeThreads = 4;

// One block as raw deflate data, primed with `dict`; the last one ends the stream, the others end on a byte
// boundary so the next one can follow. Empty with ok false when zlib fails (out of memory).
QByteArray deflateBlock(const QByteArray &in, const QByteArray &dict, bool last, bool &ok)
{
    ok = false;
    z_stream z{};
    // The default level, as zlib's one-shot compress uses.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    if (!dict.isEmpty() && deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(dict.constData()),
                                                static_cast<uInt>(dict.size())) != Z_OK) {
        deflateEnd(&z);
        return QByteArray();
    }
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(in.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = static_cast<uInt>(in.size());
    qsizetype made = 0;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(out.data() + made);
        z.avail_out = static_cast<uInt>(out.size() - made);
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        made = out.size() - z.avail_out;
        if (rc == Z_STREAM_ERROR)
            break;
        // Done when the stream ended, or a flush left room over (all of it is out).
        if ((last && rc == Z_STREAM_END) || (!last && z.avail_out > 0 && z.avail_in == 0)) {
            ok = true;
            break;
        }
        out.resize(out.size() * 2);
    }
    deflateEnd(&z);
    out.truncate(made);
    return ok ? out : QByteArray();
}
// The header zlib writes at the default level: deflate, a 32 KB window, no dictionary.
constexpr char zlibHeader[2] = {static_cast<char>(0x78), static_cast<char>(0x9C)};

// The stream's end: the Adler-32 of every plain byte, most significant byte first.
bool sinkTrailer(unsigned long adler, const streamEncoder::Sink &sink)
{
    const char trailer[4] = {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16),
                             static_cast<char>(adler >> 8), static_cast<char>(adler)};
    return sink(trailer, 4);
}
} // namespace

streamEncoder::streamEncoder(int64_t size, bool mayCompress)
    : m_size(size), m_mayCompress(mayCompress), m_zed(mayCompress && size >= storedform::minCompressSize)
{
    m_threads = std::clamp(orderedWork::threadCount(), 1, maxEncodeThreads);
}

streamEncoder::streamEncoder(bool mayCompress) : streamEncoder(0, mayCompress)
{
    m_sizeKnown = false;
    // Decided once the first block is full (it is long enough then) or at the end.
    m_zed = false;
    // The stream's header goes before the first block, into the prefix.
    m_headerSent = true;
}

// Blocks still under way end before the encoder does: their futures wait on destruction, in order.
streamEncoder::~streamEncoder() = default;

bool streamEncoder::add(const char *data, int64_t size, const Sink &sink)
{
    if (!m_error.isEmpty())
        return false;
    if (!m_sizeKnown) {
        if (size < 0) {
            m_error = QStringLiteral("内容比预计的长");
            return false;
        }
        if (m_head.size() < encodeBlock) {
            const qsizetype now = static_cast<qsizetype>(std::min<int64_t>(size, encodeBlock - m_head.size()));
            m_head.append(data, now);
            data += now;
            size -= now;
            if (size == 0)
                return true;
            // Longer than a block: long enough to compress, and the next block is primed with this one's end,
            // which lies past the scrambled head.
            m_zed = m_mayCompress;
            m_window = m_head.right(deflateWindow);
        }
        return take(data, size, sink);
    }
    if (size < 0 || size > m_size - m_seen) {
        m_error = QStringLiteral("内容比预计的长");
        return false;
    }
    // Only the head is scrambled: a copy of the part of this piece that falls in it, the rest as it is.
    const int64_t headEnd = std::min<int64_t>(m_size, storedform::scrambleCount + 1);
    const int64_t inHead = std::clamp<int64_t>(headEnd - m_seen, 0, size);
    if (inHead > 0) {
        // scramble() works on a content's first bytes: the piece is put at its place behind padding.
        QByteArray whole(static_cast<qsizetype>(m_seen), '\0');
        whole.append(data, static_cast<qsizetype>(inHead));
        contentCodec::scramble(whole, m_size);
        if (!take(whole.constData() + m_seen, inHead, sink))
            return false;
        data += inHead;
        size -= inHead;
    }
    return size == 0 || take(data, size, sink);
}

bool streamEncoder::take(const char *data, int64_t size, const Sink &sink)
{
    m_crc = Modcrc32::crc32Update(m_crc, data, size);
    m_seen += size;
    if (!m_zed)
        return sink(data, size);
    m_adler = adler32_z(m_adler, reinterpret_cast<const Bytef *>(data), static_cast<z_size_t>(size));
    while (size > 0) {
        const qsizetype now = static_cast<qsizetype>(std::min<int64_t>(size, encodeBlock - m_filling.size()));
        m_filling.append(data, now);
        data += now;
        size -= now;
        if (m_filling.size() == encodeBlock && !deflateNext(std::exchange(m_filling, QByteArray()), false, sink))
            return false;
    }
    return true;
}

bool streamEncoder::finish(const Sink &sink)
{
    if (!m_error.isEmpty())
        return false;
    if (!m_sizeKnown)
        return finishHead(sink);
    if (m_seen != m_size) {
        m_error = QStringLiteral("内容比预计的短");
        return false;
    }
    if (!m_zed)
        return true;
    if (!deflateNext(std::exchange(m_filling, QByteArray()), true, sink))
        return false;
    while (!m_running.empty())
        if (!handOnOldest(sink))
            return false;
    return sinkTrailer(m_adler, sink);
}

bool streamEncoder::finishHead(const Sink &sink)
{
    m_size = m_head.size() + m_seen;
    const Sink toPrefix = [this](const char *data, int64_t size) {
        m_prefix.append(data, static_cast<qsizetype>(size));
        return true;
    };
    if (m_seen == 0) {
        // All of it in the first block: encoded as a content of its length given first.
        streamEncoder whole(m_size, m_mayCompress);
        if (!whole.add(m_head.constData(), m_head.size(), toPrefix) || !whole.finish(toPrefix)) {
            m_error = whole.error();
            return false;
        }
        m_crc = static_cast<uint32_t>(whole.crc());
        m_zed = whole.zed();
        m_seen = m_size;
        m_sizeKnown = true;
        return true;
    }
    // The blocks after the first: the last one ends the stream, and the checksums of the whole are those of
    // the first block, scrambled now, followed by those of the rest.
    const int64_t rest = m_seen;
    if (m_zed && !deflateNext(std::exchange(m_filling, QByteArray()), true, sink))
        return false;
    while (!m_running.empty())
        if (!handOnOldest(sink))
            return false;
    QByteArray head = std::exchange(m_head, QByteArray());
    contentCodec::scramble(head, m_size);
    const uint32_t headCrc = Modcrc32::crc32Update(0, head.constData(), head.size());
    m_crc = static_cast<uint32_t>(crc32_combine(headCrc, m_crc, static_cast<z_off_t>(rest)));
    m_seen = m_size;
    m_sizeKnown = true;
    if (!m_zed) {
        m_prefix = head;
        return true;
    }
    const unsigned long headAdler =
        adler32_z(1, reinterpret_cast<const Bytef *>(head.constData()), static_cast<z_size_t>(head.size()));
    m_adler = adler32_combine(headAdler, m_adler, static_cast<z_off_t>(rest));
    bool ok = false;
    const QByteArray first = deflateBlock(head, QByteArray(), false, ok);
    if (!ok) {
        m_error = QStringLiteral("压缩失败 (内存不足)");
        return false;
    }
    m_prefix = QByteArray(zlibHeader, 2) + first;
    return sinkTrailer(m_adler, sink);
}

bool streamEncoder::deflateNext(QByteArray block, bool last, const Sink &sink)
{
    // A few blocks under way at once: beyond them the oldest is waited for, which bounds the memory.
    while (static_cast<int>(m_running.size()) >= m_threads)
        if (!handOnOldest(sink))
            return false;
    QByteArray dict = std::exchange(m_window, block.right(deflateWindow));
    const auto job = [block = std::move(block), dict = std::move(dict), last] {
        bool ok = false;
        QByteArray out = deflateBlock(block, dict, last, ok);
        // Every block gives bytes (a flush or the stream's end): none means zlib failed.
        return ok ? out : QByteArray();
    };
    try {
        m_running.push_back(std::async(std::launch::async, job));
    } catch (const std::system_error &) {
        // No thread to spare: the block is deflated here, only later.
        std::promise<QByteArray> done;
        done.set_value(job());
        m_running.push_back(done.get_future());
    }
    return true;
}

bool streamEncoder::handOnOldest(const Sink &sink)
{
    const QByteArray out = m_running.front().get();
    m_running.pop_front();
    if (out.isEmpty()) {
        m_error = QStringLiteral("压缩失败 (内存不足)");
        return false;
    }
    if (!m_headerSent) {
        if (!sink(zlibHeader, 2))
            return false;
        m_headerSent = true;
    }
    return sink(out.constData(), out.size());
}
