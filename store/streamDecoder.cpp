/*
 * Undoes a stored row in pieces. A compressed row is inflated with zlib through a 256 KB output
 * buffer, and a plain row is cut at its size. Every resulting piece goes through give(), which
 * counts it against the row's size, adds it to the CRC, unscrambles the head bytes in place and
 * hands the piece to the sink. finish() then requires the whole size, the stream's end for a
 * compressed row, and a matching CRC.
 */
#include "store/streamDecoder.h"

#include "store/Modcrc32.h"
#include "store/storedform.h"

#include <QByteArray>

#include <zlib.h>

#include <algorithm>

namespace {
constexpr uInt decodePiece = 256 * 1024;
}

struct streamDecoder::zstate
{
    z_stream z{};
    // Records that inflateInit succeeded, so the destructor ends only a stream that was begun.
    bool ready = false;
    QByteArray out;
    ~zstate()
    {
        if (ready)
            inflateEnd(&z);
    }
};

streamDecoder::streamDecoder(bool zed, int64_t size) : m_size(size), m_zed(zed)
{
    // An insane size marks the decoder damaged at once: add() then refuses every piece and
    // finish() answers damaged.
    if (!storedform::isSaneSize(size)) {
        m_damaged = true;
        return;
    }
    if (!zed)
        return;
    m_z = std::make_unique<zstate>();
    if (inflateInit(&m_z->z) != Z_OK) {
        m_damaged = true;
        return;
    }
    m_z->ready = true;
    m_z->out.resize(decodePiece);
}

streamDecoder::~streamDecoder() = default;

bool streamDecoder::give(char *data, int64_t size, const Sink &sink)
{
    if (size > m_size - m_given) {
        m_damaged = true; // more than the row's size: not this content
        return false;
    }
    // The CRC is of the scrambled bytes, taken before the head is undone.
    m_crc = Modcrc32::crc32Update(m_crc, data, size);
    // The head ends at the size or at index 161, whichever comes first. Content indices are mapped
    // to offsets in this piece: a piece starting at 150 of a 10 000-byte row unscrambles only its
    // first 11 bytes.
    const int64_t headEnd = std::min<int64_t>(m_size, storedform::scrambleCount + 1);
    const uint8_t key = contentCodec::keyByte(m_size);
    for (int64_t i = std::max<int64_t>(m_given, 1); i < headEnd && i < m_given + size; ++i)
        data[i - m_given] = static_cast<char>(static_cast<uint8_t>(data[i - m_given]) ^ key);
    m_given += size;
    return sink(data, size);
}

bool streamDecoder::add(const char *data, int64_t size, const Sink &sink)
{
    if (m_damaged)
        return false;
    if (!m_zed) {
        // A plain row may hold more than its size: only the first bytes are the content.
        const int64_t take = std::min(size, m_size - m_given);
        if (take <= 0)
            return true;
        // A copy, because give() unscrambles in place and the caller's bytes are const.
        QByteArray piece(data, static_cast<qsizetype>(take));
        return give(piece.data(), take, sink);
    }
    z_stream &z = m_z->z;
    while (size > 0 && !m_ended) {
        // zlib counts input in uInt, so a piece is fed to it at most 1 GB at a time.
        const uInt now = static_cast<uInt>(std::min<int64_t>(size, 1 << 30));
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = now;
        do {
            z.next_out = reinterpret_cast<Bytef *>(m_z->out.data());
            z.avail_out = decodePiece;
            const int rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR means only that no progress was possible, not damage; it ends the inner
            // loop once all input is used.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                m_damaged = true;
                return false;
            }
            const int64_t made = decodePiece - z.avail_out;
            if (made > 0 && !give(m_z->out.data(), made, sink))
                return false;
            if (rc == Z_STREAM_END) {
                m_ended = true; // what follows the stream is not read, as a one-shot inflate does not
                break;
            }
            if (rc == Z_BUF_ERROR && z.avail_in == 0)
                break;
        } while (z.avail_in > 0 || z.avail_out == 0);
        // Advances by what inflate consumed; after the stream's end the rest of the piece is
        // skipped by the m_ended check.
        data += now - z.avail_in;
        size -= now - z.avail_in;
    }
    return true;
}

contentCodec::ReadResult streamDecoder::finish(int32_t crc)
{
    // Whole means undamaged, exactly m_size bytes given and, for a compressed row, the stream's
    // end reached.
    const bool whole = !m_damaged && m_given == m_size && (!m_zed || m_ended);
    if (!whole || static_cast<int32_t>(m_crc) != crc) {
        m_damaged = true;
        return contentCodec::ReadResult::damaged;
    }
    return contentCodec::ReadResult::ok;
}
