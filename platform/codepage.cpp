/*
 * Converts between QString and code-page-936 bytes through iconv, falling back to GB18030 one
 * sequence at a time. fromAnsi decodes with cp936 until it stops at a bad sequence, then tries the
 * two- or four-byte GB18030 form at that spot, else keeps the byte as a lone surrogate; toAnsi
 * runs the mirror loop, turning those surrogates back into bytes. The four converters are
 * per-thread and reset before every run, so a shift state left by one call never reaches the next.
 */
#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {
// iconv descriptors are stateful; one set per thread, reset before each use.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts as much as it can; answers the bytes consumed. `err` is 0 when all were consumed.
    size_t run(const char *in, size_t inLen, QByteArray &out, int &err)
    {
        err = 0;
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            err = EBADF;
            return 0;
        }
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char *src = const_cast<char *>(in);
        size_t left = inLen;
        char buf[4096];
        while (left > 0) {
            char *dst = buf;
            size_t room = sizeof buf;
            // E2BIG only means the 4 KiB buffer filled: its bytes are appended and the loop goes
            // on; any other error stops with `left` still counting the rejected input.
            size_t r = iconv(m_cd, &src, &left, &dst, &room);
            out.append(buf, dst - buf);
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                err = errno;
                break;
            }
        }
        // The count tells callers where the rejected sequence starts.
        return inLen - left;
    }

private:
    iconv_t m_cd;
};

Converter &cp936Decoder()
{
    thread_local Converter c("UTF-16LE", "CP936");
    return c;
}
Converter &gb18030Decoder()
{
    thread_local Converter c("UTF-16LE", "GB18030");
    return c;
}
Converter &cp936Encoder()
{
    thread_local Converter c("CP936", "UTF-16LE");
    return c;
}
Converter &gb18030Encoder()
{
    thread_local Converter c("GB18030", "UTF-16LE");
    return c;
}

void appendUnit(QByteArray &utf16, char16_t u)
{
    utf16.append(static_cast<char>(u & 0xFF));
    utf16.append(static_cast<char>(u >> 8));
}

QString fromUtf16Bytes(const QByteArray &utf16)
{
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}
} // namespace

QString fromAnsi(const char *data, qsizetype size)
{
    QByteArray utf16;
    utf16.reserve(size * 2);
    qsizetype pos = 0;
    while (pos < size) {
        int err = 0;
        pos += cp936Decoder().run(data + pos, size - pos, utf16, err);
        // Stops when cp936 took everything; otherwise pos now names the first byte it rejected.
        if (err == 0 || pos >= size)
            break;
        const auto lead = static_cast<unsigned char>(data[pos]);
        // A sequence that code page 936 does not know: try it as GB18030 (two or four bytes).
        qsizetype len = 0;
        if (lead >= 0x81 && lead <= 0xFE && pos + 1 < size) {
            const auto second = static_cast<unsigned char>(data[pos + 1]);
            // A GB18030 four-byte sequence has a second byte '0'..'9': lead 0x81 then 0x30 takes
            // four bytes, lead 0x81 then 0x40 takes two; a sequence running past the end gets no
            // try.
            len = (second >= 0x30 && second <= 0x39) ? 4 : 2;
            if (pos + len > size)
                len = 0;
        }
        if (len > 0) {
            QByteArray piece;
            int err2 = 0;
            size_t used = gb18030Decoder().run(data + pos, len, piece, err2);
            if (err2 == 0 && used == static_cast<size_t>(len)) {
                utf16.append(piece);
                pos += len;
                continue;
            }
        }
        // Byte b becomes U+DC00 + b, e.g. 0xFF gives U+DCFF, which toAnsi's range check writes
        // back as 0xFF.
        appendUnit(utf16, static_cast<char16_t>(0xDC00 + lead));
        ++pos;
    }
    return fromUtf16Bytes(utf16);
}

QString fromAnsi(const QByteArray &bytes)
{
    return fromAnsi(bytes.constData(), bytes.size());
}

QByteArray toAnsi(const QString &text)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "QString code units are handed to iconv as UTF-16LE");
    QByteArray out;
    out.reserve(text.size() * 2);
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        int err = 0;
        size_t used = cp936Encoder().run(reinterpret_cast<const char *>(units + pos), (n - pos) * 2, out, err);
        // iconv counts bytes; halving turns them into UTF-16 code units.
        pos += used / 2;
        if (err == 0 || pos >= n)
            break;
        const char16_t u = units[pos];
        if (u >= 0xDC80 && u <= 0xDCFF) { // a byte kept from an undecodable input
            out.append(static_cast<char>(u - 0xDC00));
            ++pos;
            continue;
        }
        qsizetype len = 1;
        // A valid surrogate pair is encoded as one character; any other unit is tried alone and
        // becomes '?' when GB18030 rejects it.
        if (QChar::isHighSurrogate(u) && pos + 1 < n && QChar::isLowSurrogate(units[pos + 1]))
            len = 2;
        QByteArray piece;
        int err2 = 0;
        size_t used2 = gb18030Encoder().run(reinterpret_cast<const char *>(units + pos), len * 2, piece, err2);
        if (err2 == 0 && used2 == static_cast<size_t>(len * 2))
            out.append(piece);
        else
            out.append('?');
        pos += len;
    }
    return out;
}
} // namespace platform
