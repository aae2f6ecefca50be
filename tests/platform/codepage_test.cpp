/*
 * Checks that platform::fromAnsi and platform::toAnsi convert between QString and code page 936
 * bytes. Every two-byte code that decodes gives one character and encodes back to the same two
 * bytes. The single byte 0x80 stands for the euro sign, and characters outside GBK, as well as
 * bytes that do not decode, come back unchanged through a round trip. Ordinary Chinese text must
 * match glibc's iconv CP936 encoder in both directions.
 */
#include "platform/codepage.h"

#include <QList>

#include <gtest/gtest.h>

#include <iconv.h>

namespace {
// The reference for ordinary text: glibc's own code page 936 encoder.
QByteArray iconvCp936(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("CP936", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Twice the UTF-8 length plus 16 bytes is ample room, because each character this test encodes
    // takes no more bytes in code page 936 than in UTF-8.
    QByteArray out(utf8.size() * 2 + 16, '\0');
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = utf8.size();
    char *dst = out.data();
    size_t room = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &dst, &room), static_cast<size_t>(-1));
    iconv_close(cd);
    // iconv lowers room by each byte it writes, so size minus room is the output length: for "中"
    // the buffer is 3 * 2 + 16 = 22 bytes, 2 are written, room ends at 20, and the result is cut
    // to 2 bytes.
    out.truncate(out.size() - static_cast<qsizetype>(room));
    return out;
}

bool isEscapedByte(QChar c)
{
    // The test counts a first character in U+DC80..U+DCFF as a byte that fromAnsi did not decode,
    // not as text.
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}
} // namespace

TEST(Codepage, EveryTwoByteCodeRoundTrips)
{
    int decoded = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // Skipping 0x7F leaves 190 trail bytes for each of the 126 lead bytes, so 23940 pairs
            // are tried in all.
            if (trail == 0x7F)
                continue;
            QByteArray bytes;
            bytes.append(static_cast<char>(lead)).append(static_cast<char>(trail));
            const QString text = platform::fromAnsi(bytes);
            // Pairs that decode to nothing, or to an undecoded byte, are neither counted nor
            // checked.
            const bool isText = !text.isEmpty() && !isEscapedByte(text.at(0));
            if (!isText)
                continue;
            ++decoded;
            ASSERT_EQ(text.toUcs4().size(), 1) << std::hex << lead << trail; // one character, perhaps beyond U+FFFF
            const QByteArray back = platform::toAnsi(text);
            // This is the only pair that need not encode back to itself.
            if (lead == 0xA2 && trail == 0xE3) {
                // GB18030's euro sign is written as code page 936 writes it.
                EXPECT_EQ(back, QByteArray("\x80"));
            } else {
                EXPECT_EQ(back, bytes) << std::hex << lead << " " << trail;
            }
        }
    }
    // More than 21000 of the 23940 pairs must decode to text.
    EXPECT_GT(decoded, 21000); // the whole two-byte range of GBK
}

TEST(Codepage, EuroIsTheSingleByte80)
{
    EXPECT_EQ(platform::fromAnsi(QByteArray("\x80")), QString(QChar(0x20AC)));
    EXPECT_EQ(platform::toAnsi(QString(QChar(0x20AC))), QByteArray("\x80"));
}

TEST(Codepage, CharactersOutsideGbkSurvive)
{
    const QString samples[] = {QString::fromUcs4(U"\U00020000"), QString::fromUcs4(U"\U0001F600"),
                               QStringLiteral("Ω ŉ ḿ"), QString::fromUcs4(U"a\U0001F4DAb中")};
    for (const QString &s : samples) {
        const QByteArray bytes = platform::toAnsi(s);
        // A '?' in the output would mean a character had been replaced instead of encoded, and
        // none of the samples contains one.
        EXPECT_FALSE(bytes.contains('?')) << s.toStdString();
        EXPECT_EQ(platform::fromAnsi(bytes), s) << s.toStdString();
    }
}

TEST(Codepage, OrdinaryChineseMatchesCodePage936)
{
    const QString text = QStringLiteral("中文电子书库，第一章：列夫·托尔斯泰《战争与和平》。ABC 123 ×°");
    // Compared in both directions, so neither converter may drift from code page 936 on common
    // characters, punctuation or ASCII.
    EXPECT_EQ(platform::toAnsi(text), iconvCp936(text));
    EXPECT_EQ(platform::fromAnsi(iconvCp936(text)), text);
}

TEST(Codepage, BrokenBytesAreKeptThroughARoundTrip)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Each case holds bytes that fromAnsi cannot read whole. toAnsi must still give back exactly
    // the same bytes.
    const Case cases[] = {
        {"lead byte at the end", QByteArray("abc\xD6")},
        {"lead byte then a blank", QByteArray("\xD6 abc")},
        {"0xFF", QByteArray("x\xFFy")},
        {"cut four-byte form", QByteArray("\x81\x30\x81")},
        {"lone lead between text", QByteArray("\xD6\xD0\xB9\x0A\xCE\xC4")},
    };
    for (const Case &c : cases) {
        const QString text = platform::fromAnsi(c.bytes);
        EXPECT_EQ(platform::toAnsi(text), c.bytes) << c.name;
    }
    // The rest of the buffer after a lead byte without its trail byte is not swallowed.
    EXPECT_TRUE(platform::fromAnsi(QByteArray("\xD6\nabc")).endsWith(QStringLiteral("\nabc")));
}

TEST(Codepage, EmptyAndAscii)
{
    EXPECT_TRUE(platform::toAnsi(QString()).isEmpty());
    EXPECT_TRUE(platform::fromAnsi(QByteArray()).isEmpty());
    // ASCII, including CR LF, passes through unchanged.
    EXPECT_EQ(platform::toAnsi(QStringLiteral("plain\r\n")), QByteArray("plain\r\n"));
}
