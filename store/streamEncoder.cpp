#include "store/streamEncoder.h"

#include "store/Modcrc32.h"
#include "store/contentCodec.h"
#include "store/orderedWork.h"
#include "store/storedform.h"

#include <zlib.h>

#include <algorithm>
#include <future>
#include <system_error>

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
} // namespace

streamEncoder::streamEncoder(int64_t size, bool mayCompress)
    : m_size(size), m_zed(mayCompress && size >= storedform::minCompressSize)
{
    m_threads = std::clamp(orderedWork::threadCount(), 1, maxEncodeThreads);
}

bool streamEncoder::add(const char *data, int64_t size, const Sink &sink)
{
    if (!m_error.isEmpty())
        return false;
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
        if (m_filling.size() == encodeBlock) {
            m_waiting.push_back(std::exchange(m_filling, QByteArray()));
            if (static_cast<int>(m_waiting.size()) >= m_threads && !deflateWaiting(false, sink))
                return false;
        }
    }
    return true;
}

bool streamEncoder::finish(const Sink &sink)
{
    if (!m_error.isEmpty())
        return false;
    if (m_seen != m_size) {
        m_error = QStringLiteral("内容比预计的短");
        return false;
    }
    if (!m_zed)
        return true;
    m_waiting.push_back(std::exchange(m_filling, QByteArray()));
    if (!deflateWaiting(true, sink))
        return false;
    const char trailer[4] = {static_cast<char>(m_adler >> 24), static_cast<char>(m_adler >> 16),
                             static_cast<char>(m_adler >> 8), static_cast<char>(m_adler)};
    return sink(trailer, 4);
}

bool streamEncoder::deflateWaiting(bool last, const Sink &sink)
{
    const size_t n = m_waiting.size();
    std::vector<QByteArray> dicts(n);
    for (size_t i = 0; i < n; ++i) {
        const QByteArray &before = i == 0 ? m_window : m_waiting[i - 1];
        dicts[i] = before.right(deflateWindow);
    }
    std::vector<QByteArray> out(n);
    std::vector<char> ok(n, 0);
    std::vector<std::future<void>> running;
    for (size_t i = 1; i < n; ++i) {
        const auto job = [&, i] {
            bool done = false;
            out[i] = deflateBlock(m_waiting[i], dicts[i], last && i + 1 == n, done);
            ok[i] = done;
        };
        try {
            running.push_back(std::async(std::launch::async, job));
        } catch (const std::system_error &) {
            job(); // no thread to spare: the block is deflated here, only later
        }
    }
    bool first = false;
    out[0] = deflateBlock(m_waiting[0], dicts[0], last && n == 1, first);
    ok[0] = first;
    for (std::future<void> &f : running)
        f.get();
    m_window = m_waiting.back().right(deflateWindow);
    m_waiting.clear();
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) {
        m_error = QStringLiteral("压缩失败 (内存不足)");
        return false;
    }
    if (!m_headerSent) {
        // The header zlib writes at the default level: deflate, a 32 KB window, no dictionary.
        const char header[2] = {static_cast<char>(0x78), static_cast<char>(0x9C)};
        if (!sink(header, 2))
            return false;
        m_headerSent = true;
    }
    for (const QByteArray &block : out) {
        if (!block.isEmpty() && !sink(block.constData(), block.size()))
            return false;
    }
    return true;
}
