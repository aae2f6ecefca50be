/*
 * Checks loadHtmToTxt, which reads an HTML file and returns its text, and convHtmString2unicode,
 * which decodes percent escapes. The loader tests write raw bytes to a temporary page so the
 * encoding choice can be tested. A byte-order mark wins over a meta declaration, a declared
 * charset wins over the ANSI code page, and the result keeps only text with CRLF line breaks.
 */
#include "common/clsFilePath.h"
#include "platform/codepage.h"

#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Writes the bytes to page.htm in a temporary folder, which is removed when the function returns,
// after the text has been read.
QString loadHtml(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("page.htm");
    testsupport::writeFile(file, bytes);
    return clsFilePath().loadHtmToTxt(file);
}

// Builds UTF-16 bytes led by a byte-order mark in the chosen byte order, each QChar written as two
// bytes.
QByteArray utf16(const QString &s, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}
} // namespace

TEST(HtmlText, DecodesByMarkThenDeclarationThenAnsi)
{
    const QString body = QStringLiteral("<p>第一章 中文€</p>");
    const QString want = QStringLiteral("第一章 中文€");
    // Every page carries the same body and must give the same text, euro sign included, however
    // its encoding is found.
    const std::pair<const char *, QByteArray> pages[] = {
        {"GBK by meta charset", "<html><head><meta charset=\"gbk\"></head><body>" + platform::toAnsi(body) + "</body>"},
        {"gb2312 by http-equiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">" + platform::toAnsi(body)},
        {"no declaration: ANSI", platform::toAnsi(body)},
        {"UTF-8 by meta", "<meta charset=utf-8>" + body.toUtf8()},
        {"UTF-8 by mark, against its meta", "\xEF\xBB\xBF<meta charset=\"gbk\">" + body.toUtf8()},
        {"UTF-16LE by mark", utf16(body, false)},
        {"UTF-16BE by mark", utf16(body, true)},
    };
    for (const auto &[what, bytes] : pages)
        EXPECT_EQ(loadHtml(bytes), want) << what;
}

TEST(HtmlText, OtherDeclaredCharsets)
{
    // Big5 bytes of 中文 and Latin-1 é: the declared charset decides, not the ANSI code page.
    EXPECT_EQ(loadHtml("<meta charset=\"big5\"><p>\xA4\xA4\xA4\xE5</p>"), QStringLiteral("中文"));
    EXPECT_EQ(loadHtml("<meta charset=\"iso-8859-1\"><p>caf\xE9</p>"), QStringLiteral("café"));
    // An unknown charset falls back to the ANSI code page.
    EXPECT_EQ(loadHtml("<meta charset=\"no-such-set\"><p>\xD6\xD0</p>"), QStringLiteral("中"));
}

TEST(HtmlText, TextOnlyWithLinesInCrLf)
{
    // The page mixes a title, a style block, a script, entities and images. The checks show style
    // and script content is dropped, headings and br become CRLF breaks, and &amp; and &nbsp;
    // become "&" and a blank.
    const QString text =
        loadHtml("<html><head><title>T</title><style>p{color:red}</style>"
                 "<script>document.write('injected')</script></head>"
                 "<body><h1>Title</h1><p>one<br>two</p><p>a&amp;b&nbsp;c</p>"
                 "<img src=\"file:///etc/passwd\"><img src=\"http://127.0.0.1:9/x.png\"></body></html>");
    EXPECT_FALSE(text.contains("injected"));
    EXPECT_FALSE(text.contains("color"));
    EXPECT_TRUE(text.contains(QStringLiteral("Title\r\none")));
    EXPECT_TRUE(text.contains(QStringLiteral("one\r\ntwo")));
    EXPECT_TRUE(text.contains(QStringLiteral("a&b c")));
    // Every LF in the result must belong to a CRLF pair.
    EXPECT_FALSE(text.contains(u'\n') && text.count(u'\n') != text.count(QStringLiteral("\r\n")));
}

TEST(HtmlText, MissingFileGivesNothing)
{
    QTemporaryDir dir;
    // A missing file and a folder path both give an empty string.
    EXPECT_EQ(clsFilePath().loadHtmToTxt(dir.filePath("none.htm")), "");
    EXPECT_EQ(clsFilePath().loadHtmToTxt(dir.path()), "");
}

TEST(HtmlText, PercentEscapes)
{
    clsFilePath fp;
    // Escapes decode as UTF-8 bytes in either hex case, and a single hex digit is accepted. The
    // text is cut at a decoded NUL. A malformed escape anywhere, including a lone or trailing "%",
    // makes the whole result empty.
    const std::pair<QString, QString> cases[] = {
        {"%E4%B8%AD", QStringLiteral("中")},
        {"a%20b", "a b"},
        {"%e4%b8%ad%e6%96%87.txt", QStringLiteral("中文.txt")},
        {"plain", "plain"},
        {"", ""},
        {"%4", "\x04"},
        {"a%00b", "a"},
        {QStringLiteral("中%20文"), QStringLiteral("中 文")},
        {"%zz", ""},
        {"%", ""},
        {"%+1", ""},
        {"100%", ""},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(fp.convHtmString2unicode(text), want) << text.toStdString();
}
