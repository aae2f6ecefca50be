// Recognising UTF-16 and UTF-8 text files and turning them into the ANSI code page.
#include "common/clsFilePath.h"
#include "platform/codepage.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Each int is narrowed to char, so values from 0x80 to 0xFF end up as the raw high bytes that the
// encoding checks examine.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

// Concatenates piece the given number of times. With kZhong this pads a buffer by whole three-byte
// characters: 400 copies give 1200 bytes.
QByteArray repeat(const QByteArray &piece, int times)
{
    QByteArray b;
    for (int i = 0; i < times; ++i)
        b += piece;
    return b;
}

const QByteArray kZhong = bytesOf({0xE4, 0xB8, 0xAD}); // 中 in UTF-8
} // namespace

// Every fixture with what the tests say and the ANSI bytes that loading must give (made with iconv).
TEST(TextEncoding, FixtureTable)
{
    // unicode and utf8 are the answers that binIsUnicode and binIsUTF8 must give for the raw
    // bytes. The matching .ansi fixture holds the bytes that the loaded text must convert back to.
    struct Case
    {
        const char *name;
        bool unicode;
        bool utf8;
    };
    const Case cases[] = {
        {"utf16le_4", true, false},
        {"utf16le_12", true, false},
        {"utf8_bom", false, true},
        {"utf8_nobom", false, true},
        {"utf8_middot", false, true},
        {"utf8_nul", false, true},
        {"utf8_ascii_prefix", false, true},
        {"utf8_twobyte", false, false},
        {"gbk_liantong", false, false},
        {"gbk_ascii_prefix", false, false},
        {"ascii", false, true},
        // The first kilobyte looks like UTF-8; GBK follows, so the text stays as it is.
        {"utf8_then_gbk", false, false},
    };
    clsFilePath fp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = testsupport::fixture(QStringLiteral("text/%1.txt").arg(QLatin1String(c.name)));
        const QByteArray raw = testsupport::readFile(file);
        const QByteArray want =
            testsupport::readFile(testsupport::fixture(QStringLiteral("text/%1.ansi").arg(QLatin1String(c.name))));
        // A missing or unreadable fixture stops the case here, instead of passing as two empty
        // byte arrays.
        ASSERT_FALSE(raw.isEmpty());
        ASSERT_FALSE(want.isEmpty());
        EXPECT_EQ(fp.binIsUnicode(raw), c.unicode);
        EXPECT_EQ(fp.binIsUTF8(raw), c.utf8);
        const QString text = fp.loadTxtFileWithConv(file);
        // Comparing hex strings with spaces makes a mismatch print byte by byte.
        EXPECT_EQ(platform::toAnsi(text).toHex(' '), want.toHex(' '));
    }
}

TEST(TextEncoding, ChineseUtf8LoadsAsTheSameText)
{
    clsFilePath fp;
    EXPECT_EQ(fp.loadTxtFileWithConv(testsupport::fixture(QStringLiteral("text/utf8_middot.txt"))),
              QStringLiteral("列夫·托尔斯泰\r\n战争与和平，3×4，25°C\r\n"));
    EXPECT_EQ(fp.loadTxtFileWithConv(testsupport::fixture(QStringLiteral("text/utf16le_12.txt"))),
              QStringLiteral("中文字\r\n"));
    // No stray character from the byte-order mark.
    EXPECT_TRUE(fp.loadTxtFileWithConv(testsupport::fixture(QStringLiteral("text/utf8_bom.txt")))
                    .startsWith(QStringLiteral("第一章")));
}

// Missing, empty and mark-only files all load as an empty QString rather than failing, and
// loadTxtFile without conversion agrees on the empty file.
TEST(TextEncoding, MissingOrEmptyFileLoadsAsEmptyText)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    testsupport::writeFile(empty, QByteArray());
    clsFilePath fp;
    EXPECT_EQ(fp.loadTxtFileWithConv(empty), QString());
    EXPECT_EQ(fp.loadTxtFileWithConv(dir.filePath(QStringLiteral("missing.txt"))), QString());
    EXPECT_EQ(fp.loadTxtFile(empty), QString());
    // Only a byte-order mark: nothing left to convert.
    const QByteArray mark = bytesOf({0xFF, 0xFE});
    testsupport::writeFile(empty, mark);
    EXPECT_EQ(fp.loadTxtFileWithConv(empty), QString());
}

// Only FF FE at offset 0 counts. The reversed pair FE FF, a lone FF, an empty buffer, the pair at
// offset 790, and the pair at offset 2 in front of UTF-16-looking bytes are all rejected.
TEST(TextEncoding, Utf16MarkOnlyAtTheStart)
{
    clsFilePath fp;
    EXPECT_TRUE(fp.binIsUnicode(bytesOf({0xFF, 0xFE})));
    EXPECT_FALSE(fp.binIsUnicode(bytesOf({0xFF})));
    EXPECT_FALSE(fp.binIsUnicode(QByteArray()));
    EXPECT_FALSE(fp.binIsUnicode(bytesOf({0xFE, 0xFF, 0x00, 0x41})));
    QByteArray later(2000, 'a');
    later[790] = '\xFF';
    later[791] = '\xFE';
    EXPECT_FALSE(fp.binIsUnicode(later));
    EXPECT_FALSE(fp.binIsUnicode(bytesOf({'a', 'b', 0xFF, 0xFE, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 'g', 0})));
}

TEST(TextEncoding, Utf8Test)
{
    clsFilePath fp;
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool utf8;
    };
    // Twenty ASCII bytes after the stray 0xC0 keep it from being the last byte of the buffer.
    const QByteArray ascii20(20, 'a');
    // Nine valid three-byte characters before an invalid 0xC0 are rejected, but ten are accepted.
    // Text whose only high bytes are two-byte sequences is refused, unless a longer sequence
    // follows. A final character cut short by the end is accepted. kZhong plus 997 ASCII bytes
    // fills 1000 bytes, so the next character straddles the window boundary.
    const Case cases[] = {
        {"pure ASCII", QByteArray("plain text\r\n"), true},
        {"empty", QByteArray(), false},
        {"nine leads in ten steps", repeat(kZhong, 9) + bytesOf({0xC0}) + ascii20, false},
        {"ten leads in eleven steps", repeat(kZhong, 10) + bytesOf({0xC0}) + ascii20, true},
        {"two-byte character first", QByteArray("\xC2\xB7") + repeat(kZhong, 3), true},
        {"four-byte character", QByteArray("ok \xF0\x9F\x98\x80 ok"), true},
        {"two-byte characters only",
         QByteArray("caf\xC3\xA9 25\xC2\xB0"
                    "C"),
         false},
        {"GBK 联通", bytesOf({0xC1, 0xAA, 0xCD, 0xA8}), false},
        {"GBK 中文", bytesOf({0xD6, 0xD0, 0xCE, 0xC4}), false},
        {"lead without continuation bytes",
         QByteArray("a\xE4"
                    "bc"),
         false},
        {"F5 is never UTF-8", QByteArray("\xF5\x80\x80\x80") + repeat(kZhong, 2), false},
        {"three-byte character cut by the end", QByteArray("abc\xE4\xB8"), true},
        // The first high byte lies beyond the first kilobyte: GBK after a long ASCII start stays ANSI.
        {"GBK after 1500 ASCII bytes", QByteArray(1500, 'x') + bytesOf({0xD6, 0xD0, 0xCE, 0xC4}), false},
        {"UTF-8 after 1500 ASCII bytes", QByteArray(1500, 'x') + repeat(kZhong, 2), true},
        // Past the examined kilobyte the whole buffer must stay UTF-8.
        {"UTF-8, then C0 far on", repeat(kZhong, 400) + QByteArray("\xC0"), false},
        {"UTF-8, then GBK far on", repeat(kZhong, 400) + bytesOf({0xD6, 0xD0}), false},
        {"UTF-8 to the end", repeat(kZhong, 400) + QByteArray("\xC2\xB7"), true},
        {"character across the window's end", kZhong + QByteArray(997, 'a') + kZhong + QByteArray("b"), true},
        {"broken character across the window's end", kZhong + QByteArray(997, 'a') + QByteArray("\xE4xx"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fp.binIsUTF8(c.bytes), c.utf8) << c.what;
}

// UTF82ANSI rewrites the array in place and returns its new length. The input is the 3 mark bytes,
// 3 bytes of 中, the NUL and 3 more bytes, ten in all. It becomes five bytes: each 中 turns into D6
// D0.
TEST(TextEncoding, Utf8ToAnsiConvertsTheWholeBuffer)
{
    clsFilePath fp;
    // Byte-order mark dropped, NUL kept, everything after it converted.
    QByteArray b = QByteArray("\xEF\xBB\xBF") + kZhong + QByteArray(1, '\0') + kZhong;
    const QByteArray want = bytesOf({0xD6, 0xD0, 0x00, 0xD6, 0xD0});
    EXPECT_EQ(fp.UTF82ANSI(b), want.size());
    EXPECT_EQ(b.toHex(' '), want.toHex(' '));
    // ASCII comes through unchanged.
    QByteArray a("abc\r\n");
    EXPECT_EQ(fp.UTF82ANSI(a), 5);
    EXPECT_EQ(a, QByteArray("abc\r\n"));
}

TEST(TextEncoding, Utf16ToAnsi)
{
    clsFilePath fp;
    // These are seven bytes. The mark is dropped, 2D 4E becomes D6 D0, and 41 00 becomes 41. The
    // trailing 42 has no partner byte and is discarded, which leaves 3 bytes.
    QByteArray b = bytesOf({0xFF, 0xFE, 0x2D, 0x4E, 0x41, 0x00, 0x42}); // mark, 中, A, odd byte
    EXPECT_EQ(fp.unicode2ANSI(b), 3);
    EXPECT_EQ(b.toHex(' '), QByteArray("d6 d0 41"));
    // Without a mark no character is lost.
    QByteArray noMark = bytesOf({0x2D, 0x4E, 0x41, 0x00});
    EXPECT_EQ(fp.unicode2ANSI(noMark), 3);
    EXPECT_EQ(noMark.toHex(' '), QByteArray("d6 d0 41"));
}

TEST(TextEncoding, Utf8MarkNearTheStart)
{
    clsFilePath fp;
    const QByteArray mark("\xEF\xBB\xBF");
    // The EF BB BF mark is found at offset 490 but not at 491. Ten bytes in total are refused even
    // with the mark at offset 0, while 23 bytes suffice.
    EXPECT_TRUE(fp.binIsUTF8_3(mark + QByteArray(20, 'a')));
    EXPECT_TRUE(fp.binIsUTF8_3(QByteArray(490, 'a') + mark + QByteArray(20, 'a')));
    EXPECT_FALSE(fp.binIsUTF8_3(QByteArray(491, 'a') + mark + QByteArray(20, 'a')));
    EXPECT_FALSE(fp.binIsUTF8_3(mark + QByteArray(7, 'a'))); // ten bytes: too short
    EXPECT_FALSE(fp.binIsUTF8_3(QByteArray()));
}

TEST(TextEncoding, ByteHelpers)
{
    clsFilePath fp;
    // EncodeToBytes gives UTF-8 and stops at the first NUL, so a, NUL, b yields only a.
    // DecodeToBytes turns UTF-8 into UTF-16LE bytes, for example 2D 4E for 中.
    EXPECT_TRUE(fp.EncodeToBytes(QString()).isEmpty());
    EXPECT_EQ(fp.EncodeToBytes(QStringLiteral("中")), kZhong);
    EXPECT_EQ(fp.EncodeToBytes(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QByteArray("a"));
    EXPECT_EQ(fp.DecodeToBytes(kZhong), bytesOf({0x2D, 0x4E}));
    EXPECT_TRUE(fp.DecodeToBytes(QByteArray()).isEmpty());
    // isUTF8Str reads percent escapes. Two escapes make an incomplete three-byte character and
    // fail, while all three pass.
    EXPECT_FALSE(fp.isUTF8Str(QStringLiteral("%E4%B8")));
    EXPECT_TRUE(fp.isUTF8Str(QStringLiteral("%E4%B8%AD")));
}
