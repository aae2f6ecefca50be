#pragma once
// The stored form of a content made piece by piece, for contents too large to hold whole: the same CRC,
// flag and size contentCodec::encode gives, and a zlib stream any zlib reader inflates to the same scrambled
// bytes, fed in order and handed on in pieces. The content's length must be known before the first byte,
// since it decides the scramble key.
//
// The stream is deflated in blocks of a megabyte on several threads at once, each block primed with the
// 32 KB before it and ended on a byte boundary (a sync flush), so it compresses as one stream does; one
// zlib header before them and the Adler-32 of the whole after them make it one zlib stream.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class streamEncoder
{
public:
    // Takes each piece of the stored bytes in order; false stops the work (the sink says why).
    using Sink = std::function<bool(const char *data, int64_t size)>;

    // A content of `size` bytes, compressed when `mayCompress` and it is long enough to be.
    streamEncoder(int64_t size, bool mayCompress);
    streamEncoder(const streamEncoder &) = delete;
    streamEncoder &operator=(const streamEncoder &) = delete;

    // The next plain bytes. False when the sink stopped, the codec failed, or more bytes came than the size
    // said (error() tells which).
    bool add(const char *data, int64_t size, const Sink &sink);
    // After the last bytes: false when fewer came than the size said, or the codec or the sink failed.
    bool finish(const Sink &sink);

    int32_t crc() const { return static_cast<int32_t>(m_crc); }
    bool zed() const { return m_zed; }
    int64_t size() const { return m_size; }
    // Why add() or finish() failed; "" when the sink stopped it.
    QString error() const { return m_error; }

private:
    bool take(const char *data, int64_t size, const Sink &sink);
    // Deflates the blocks waiting, the last one ending the stream when `last`, and hands them on in order.
    bool deflateWaiting(bool last, const Sink &sink);

    int64_t m_size;
    int64_t m_seen = 0;
    uint32_t m_crc = 0;
    bool m_zed;
    QString m_error;
    // Compression state: blocks waiting, the one being filled, the end of the last block handed on, and the
    // Adler-32 of every byte so far.
    std::vector<QByteArray> m_waiting;
    QByteArray m_filling;
    QByteArray m_window;
    unsigned long m_adler = 1;
    bool m_headerSent = false;
    int m_threads = 1;
};
