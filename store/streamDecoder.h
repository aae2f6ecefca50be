#pragma once
// The plain content of a stored row, undone piece by piece, for contents too large to hold whole. It
// trusts nothing: a stream that breaks, gives more or fewer bytes than the row's size, or a plain row
// shorter than it, is damaged, and so is content whose CRC does not match. The pieces handed on are only a
// whole content once finish() answered ok: a writer keeps them apart (a hidden file) until then.
#include "store/contentCodec.h"

#include <cstdint>
#include <functional>
#include <memory>

class streamDecoder
{
public:
    // Takes each piece of plain bytes in order; false stops the work.
    using Sink = std::function<bool(const char *data, int64_t size)>;

    streamDecoder(bool zed, int64_t size);
    ~streamDecoder();
    streamDecoder(const streamDecoder &) = delete;
    streamDecoder &operator=(const streamDecoder &) = delete;

    // The next stored bytes. False when the row is damaged or the sink stopped (damaged() tells which).
    bool add(const char *data, int64_t size, const Sink &sink);
    // After the last stored bytes: ok only when exactly the size came out and its CRC is `crc`.
    contentCodec::ReadResult finish(int32_t crc);
    bool damaged() const { return m_damaged; }

private:
    bool give(char *data, int64_t size, const Sink &sink);

    struct zstate;
    std::unique_ptr<zstate> m_z;
    int64_t m_size;
    int64_t m_given = 0;
    uint32_t m_crc = 0;
    bool m_zed;
    bool m_ended = false; // a stream reached its end
    bool m_damaged = false;
};
