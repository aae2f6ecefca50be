/*
 * Checks that UTF-8 or UTF-16LE bytes are well-formed before clsFilePath converts them to the ANSI
 * code page, and loads a text file through the same check. loadWellFormedText reads the raw bytes,
 * tries clsFilePath's UTF-16 test first and its UTF-8 test second, and converts only those; any
 * other bytes are decoded as ANSI as they stand. Both functions give nothing rather than a partly
 * converted text.
 */
#include "common/TextToAnsi.h"

#include "common/clsFilePath.h"
#include "platform/codepage.h"

#include <QChar>
#include <QStringDecoder>

namespace {
// True when the UTF-16LE code units pair every surrogate.
bool wellFormedUtf16(const QByteArray &bytes, qsizetype start)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    // Steps one two-byte code unit at a time. The caller has already refused an odd byte count, so
    // no trailing byte is left unchecked.
    for (qsizetype i = start; i + 1 < n; i += 2) {
        // Little-endian: the first byte is the low one, so bytes 3D D8 give 0xD83D, a high
        // surrogate.
        const char16_t u = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
        if (QChar::isHighSurrogate(u)) {
            // A high surrogate needs a full second code unit after it; i + 3 is that unit's last
            // byte.
            if (i + 3 >= n)
                return false;
            const char16_t next = static_cast<char16_t>(b[i + 2] | (b[i + 3] << 8));
            if (!QChar::isLowSurrogate(next))
                return false;
            // Skips the low surrogate just checked; the loop's own step then moves past it.
            i += 2;
        } else if (QChar::isLowSurrogate(u)) {
            return false;
        }
    }
    return true;
}
} // namespace

namespace TextToAnsi {
std::optional<QByteArray> convertToAnsi(const QByteArray &bytes, bool fromUtf8)
{
    clsFilePath fp;
    QByteArray out = bytes;
    if (fromUtf8) {
        // The byte-order mark is skipped only for the check; the whole bytes, mark included, go to
        // UTF82ANSI.
        const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        // Decodes the whole text in one call; hasError then reports any invalid sequence. The
        // decoded text itself is not used.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(start));
        if (decoder.hasError())
            return std::nullopt;
        Q_UNUSED(text);
        fp.UTF82ANSI(out);
    } else {
        const qsizetype start = bytes.startsWith("\xFF\xFE") ? 2 : 0;
        // An odd count after the mark means a code unit cut in half.
        if ((bytes.size() - start) % 2 != 0 || !wellFormedUtf16(bytes, start))
            return std::nullopt;
        fp.unicode2ANSI(out);
    }
    return out;
}

std::optional<LoadedText> loadWellFormedText(const QString &file)
{
    clsFilePath fp;
    LoadedText loaded;
    // A result of zero or less from loadBinFile means no bytes were read.
    if (fp.loadBinFile(file, loaded.bytes) <= 0)
        return std::nullopt;
    QByteArray ansi = loaded.bytes;
    // The same order as loadTxtFileWithConv: a UTF-16 byte-order mark can never start UTF-8 or GBK text.
    const bool utf16 = fp.binIsUnicode(loaded.bytes);
    if (utf16 || fp.binIsUTF8(loaded.bytes)) {
        const std::optional<QByteArray> converted = convertToAnsi(loaded.bytes, !utf16);
        if (!converted)
            return std::nullopt;
        ansi = *converted;
        // bytes keeps the file's raw bytes; only text holds the converted reading.
        loaded.ansi = false;
    }
    loaded.text = platform::fromAnsi(ansi);
    return loaded;
}
} // namespace TextToAnsi
