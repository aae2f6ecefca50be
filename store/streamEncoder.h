#pragma once
// The stored form of a content made piece by piece, for contents too large to hold whole: the same CRC,
// flag and size contentCodec::encode gives, and a zlib stream any zlib reader inflates to the same scrambled
// bytes, fed in order and handed on in pieces. The content's length decides the scramble key: given first,
// or else found at the end, the first block waiting for it.
//
// The stream is deflated in blocks of a megabyte on several threads at once, each block primed with the
// 32 KB before it and ended on a byte boundary (a sync flush), so it compresses as one stream does; one
// zlib header before them and the Adler-32 of the whole after them make it one zlib stream. The blocks depend
// on the length only through the scrambled head, which lies in the first one.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <future>

class streamEncoder
{
public:
    // Takes each piece of the stored bytes in order; false stops the work (the sink says why).
    using Sink = std::function<bool(const char *data, int64_t size)>;

    // A content of `size` bytes, compressed when `mayCompress` and it is long enough to be.
    streamEncoder(int64_t size, bool mayCompress);
    // A content whose length is known only at its end, stored as the one of that length given whole: its first
    // block waits in memory for the length, the blocks after it go on to the sink as they come, and finish()
    // leaves in prefix() the stored bytes that go before all the sink got.
    explicit streamEncoder(bool mayCompress);
    ~streamEncoder();
    streamEncoder(const streamEncoder &) = delete;
    streamEncoder &operator=(const streamEncoder &) = delete;

    // The next plain bytes. False when the sink stopped, the codec failed, or more bytes came than the size
    // said (error() tells which). Blocks are deflated on other threads meanwhile, a few at a time.
    bool add(const char *data, int64_t size, const Sink &sink);
    // After the last bytes: false when fewer came than the size said, or the codec or the sink failed.
    bool finish(const Sink &sink);

    int32_t crc() const { return static_cast<int32_t>(m_crc); }
    bool zed() const { return m_zed; }
    // The content's length: once finished, also of one whose length was not given.
    int64_t size() const { return m_size; }
    // Plain bytes taken so far.
    int64_t seen() const { return m_sizeKnown ? m_seen : m_head.size() + m_seen; }
    // The stored bytes before those the sink got (a content whose length was not given); empty otherwise.
    const QByteArray &prefix() const { return m_prefix; }
    // Why add() or finish() failed; "" when the sink stopped it.
    QString error() const { return m_error; }

private:
    bool take(const char *data, int64_t size, const Sink &sink);
    // Starts deflating a block primed with the end of the one before; the last one ends the stream. Waits
    // for the oldest blocks when enough are under way.
    bool deflateNext(QByteArray block, bool last, const Sink &sink);
    // Waits for the oldest block under way and hands it on, after the stream's header.
    bool handOnOldest(const Sink &sink);
    bool finishHead(const Sink &sink);

    int64_t m_size;
    bool m_sizeKnown = true;
    bool m_mayCompress;
    int64_t m_seen = 0;
    uint32_t m_crc = 0;
    bool m_zed;
    QString m_error;
    // Compression state: the block being filled, the end of the last block handed out, the blocks under way
    // in order, and the Adler-32 of every byte so far.
    QByteArray m_filling;
    QByteArray m_window;
    std::deque<std::future<QByteArray>> m_running;
    unsigned long m_adler = 1;
    bool m_headerSent = false;
    int m_threads = 1;
    // Without the length: the first block, plain, and what goes before the sink's bytes once it is known.
    QByteArray m_head;
    QByteArray m_prefix;
};
