/*
 * Checks clsFilePath's byte-width helpers, which measure and cut text by its length in the ANSI
 * code page from platform/codepage.h rather than by characters. It also checks the size-to-text
 * helpers, which round a byte count up to whole kilobytes or megabytes. Cuts from either end must
 * keep whole characters, so a limit falling inside a two- or four-byte character leaves that
 * character out.
 */
#include "common/clsFilePath.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {
// UTF-8 copy of the text for gtest failure messages.
std::string utf8(const QString &q)
{
    return q.toStdString();
}
} // namespace

TEST(FilePathWidths, WidthIsTheAnsiLength)
{
    clsFilePath fp;
    // Widths are ANSI byte counts: each Chinese character and full-width mark counts 2, and ASCII
    // counts 1.
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("中文字ab"), 8},
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {QStringLiteral("€"), 1},                   // the code page's single byte 0x80
        {QStringLiteral("中，。"), 6},              // full-width punctuation is double-byte
        {QString::fromUtf8("\xF0\x9F\x98\x80"), 4}, // outside the code page: four bytes
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(fp.ddStrlen(text), want) << utf8(text);
}

TEST(FilePathWidths, CutsFallBetweenCharacters)
{
    clsFilePath fp;
    const QString t = QStringLiteral("中文字ab");
    struct C
    {
        int n;
        QString left, right;
    };
    // Each cut takes at most n bytes from its end of "中文字ab" (2+2+2+1+1 = 8 bytes). A limit that
    // would split a character drops it, so n = 3 gives the same as 2. Any limit of 8 or more gives
    // the whole text, and 0 or less gives nothing.
    const C cases[] = {
        {4, QStringLiteral("中文"), QStringLiteral("字ab")},
        {2, QStringLiteral("中"), QStringLiteral("ab")},
        {3, QStringLiteral("中"), QStringLiteral("ab")}, // the third byte would split a character
        {5, QStringLiteral("中文"), QStringLiteral("字ab")},
        {7, QStringLiteral("中文字a"), QStringLiteral("文字ab")},
        {8, t, t},
        {99, t, t},
        {0, QString(), QString()},
        {-1, QString(), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fp.ddStrLeft(t, c.n), c.left) << c.n;
        EXPECT_EQ(fp.ddStrRight(t, c.n), c.right) << c.n;
    }
}

TEST(FilePathWidths, EveryCutIsWholeAndAtMostOneByteShort)
{
    clsFilePath fp;
    // Mixed one-, two- and four-byte characters, a surrogate pair among them.
    const QString t = QStringLiteral("a中b") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("文cd字");
    const QByteArray ansi = platform::toAnsi(t);
    // Walks every byte limit from 0 to the full ANSI length and checks rules that hold for every
    // cut, rather than fixed answers.
    for (int n = 0; n <= ansi.size(); ++n) {
        const QString left = fp.ddStrLeft(t, n);
        const QString right = fp.ddStrRight(t, n);
        EXPECT_TRUE(t.startsWith(left)) << n;
        EXPECT_TRUE(t.endsWith(right)) << n;
        const QByteArray l = platform::toAnsi(left);
        const QByteArray r = platform::toAnsi(right);
        EXPECT_TRUE(ansi.startsWith(l)) << n;
        EXPECT_TRUE(ansi.endsWith(r)) << n;
        EXPECT_LE(l.size(), n);
        EXPECT_LE(r.size(), n);
        EXPECT_GE(l.size(), n - 3) << n; // at most one character (up to four bytes) left out
        EXPECT_GE(r.size(), n - 3) << n;
        EXPECT_EQ(platform::fromAnsi(l), left) << n; // nothing half a character wide
        EXPECT_EQ(platform::fromAnsi(r), right) << n;
    }
}

TEST(FilePathWidths, SizeTextsRoundUp)
{
    clsFilePath fp;
    struct K
    {
        qint64 bytes;
        QString k;
    };
    // Kilobytes are rounded up, so 1025 bytes give 2 and 5000000000 / 1024 = 4882812.5 gives
    // 4882813. Negative sizes round towards zero: -1 gives 0 and -1024 gives -1. The true flag
    // drops the "K" suffix.
    const K cases[] = {
        {0, "0"},    {1, "1"},      {1023, "1"}, {1024, "1"},
        {1025, "2"}, {2048, "2"},   {2049, "3"}, {5000000000LL, "4882813"},
        {-1, "0"},   {-1024, "-1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fp.lenKstr(c.bytes, false), c.k + "K") << c.bytes;
        EXPECT_EQ(fp.lenKstr(c.bytes, true), c.k) << c.bytes;
        // The double version must agree with the integer one on every row.
        EXPECT_EQ(fp.lenKstrDbl(static_cast<double>(c.bytes), false), c.k + "K") << c.bytes;
    }
    EXPECT_EQ(fp.lenKstrDbl(0.5, false), "1K");
    // 1e12 / 1024 is exactly 976562500, so no rounding is involved.
    EXPECT_EQ(fp.lenKstrDbl(1e12, true), "976562500");

    EXPECT_EQ(fp.lenMstr(0, false), "0M");
    EXPECT_EQ(fp.lenMstr(1, false), "1M");
    EXPECT_EQ(fp.lenMstr(1024 * 1024, false), "1M");
    EXPECT_EQ(fp.lenMstr(1024 * 1024 + 1, false), "2M");
    EXPECT_EQ(fp.lenMstr(1024 * 1024 + 1, true), "2");
    // 3 << 32 bytes divided by 1048576 is 3 × 4096 = 12288 megabytes.
    EXPECT_EQ(fp.lenMstr(qint64(3) << 32, true), "12288");
}
