// Titles from texts, order numbers and the file names titles give, without any window.
#include "manager/batch/TitleExtractor.h"

#include <gtest/gtest.h>

namespace {
// Every Chinese literal in these tests is written in UTF-8, so it goes through this before it is
// compared with a QString.
QString utf8(const char *s)
{
    return QString::fromUtf8(s);
}

using M = TitleExtractor::Method;
} // namespace

TEST(TitleExtractor, MethodsOverATableOfTexts)
{
    // The first three rows hold only spaces, ideographic spaces or nothing, so the first row with
    // text is 春眠不觉晓 and the second is 处处闻啼鸟.
    const QString blankRows = utf8("   \r\n\u3000\u3000 \r\n\r\n春眠不觉晓\r\n处处闻啼鸟\r\n");
    struct Case
    {
        const char *why;
        QString text;
        const char *method;
        QString expected;
    };
    const Case cases[] = {
        {"rows of spaces and ideographic spaces are blank", blankRows, "第一行", utf8("春眠不觉晓")},
        {"the second non-blank row", blankRows, "第二行", utf8("处处闻啼鸟")},
        {"too few rows give nothing", blankRows, "第三行", QString()},
        {"joined with one space", utf8("A\r\n \r\n\r\nB\r\n"), "前三行", utf8("A B")},
        {"two of three", utf8("A\r\nB\r\nC"), "前两行", utf8("A B")},
        {"a tab-only row is a row of its own, kept as it is", utf8(" \r\n\t\r\nX"), "第一行", utf8("\t")},
        {"ends of a row are kept", utf8("  标题  \r\n"), "第一行", utf8("  标题  ")},
        {"LF line ends also end rows", utf8("一\n二\n三"), "第二行", utf8("二")},
        {"an empty text", QString(), "前三行", QString()},
        {"an unknown method proposes nothing", utf8("x"), "第四行", QString()},
    };
    TitleExtractor e;
    for (const Case &c : cases) {
        // The method is looked up by its Chinese name; 第四行 names no method, and the method it
        // gives proposes an empty title.
        const M m = TitleExtractor::methodOf(utf8(c.method));
        // A limit of 60 is longer than every expected title, so none of these cases is cut.
        EXPECT_EQ(e.title(c.text, m, QString(), 60), c.expected) << c.why;
    }
}

TEST(TitleExtractor, MarkersFindTheTextBeforeOrAfterThem)
{
    const M before = TitleExtractor::methodOf(utf8("某字符串之前"));
    const M after = TitleExtractor::methodOf(utf8("某字符串之后"));
    // Only the two marker methods need the marker argument; for line-based methods it is passed
    // empty.
    ASSERT_TRUE(TitleExtractor::needsMarker(before));
    ASSERT_TRUE(TitleExtractor::needsMarker(after));
    EXPECT_FALSE(TitleExtractor::needsMarker(TitleExtractor::methodOf(utf8("第一行"))));
    TitleExtractor e;
    const QString poem = utf8("标题：春晓\r\n作者：孟浩然\r\n");
    // The text after the marker, whether the marker is one character or more.
    EXPECT_EQ(e.title(poem, after, utf8("："), 60), utf8("春晓"));
    EXPECT_EQ(e.title(poem, after, utf8("标题："), 60), utf8("春晓"));
    // The marker ends its row, so the text after it is empty; the title does not run on into the
    // next row.
    EXPECT_EQ(e.title(utf8("标题：\r\n春晓"), after, utf8("："), 60), QString());
    // The text before the marker keeps the row break that comes just before 作者.
    EXPECT_EQ(e.title(poem, before, utf8("作者"), 60), utf8("标题：春晓\r\n"));
    // Only spaces go at the ends; ideographic spaces and breaks inside stay.
    EXPECT_EQ(e.title(utf8("  \u3000甲\r\n乙 ——丙"), before, utf8("——"), 60), utf8("\u3000甲\r\n乙"));

    // Fallbacks: 60 characters before a missing marker, 40 after a marker in the last row.
    const QString long100 = QString(100, QLatin1Char('x'));
    // With limit 0 and a marker not in the text, the fallback takes the first 60 of the 100 x
    // characters.
    EXPECT_EQ(e.title(long100, before, utf8("无"), 0), QString(60, QLatin1Char('x')));
    // The marker is in the only row, so the text after it is cut to the 40-character fallback; a
    // limit of 10 cuts it to 10 instead.
    EXPECT_EQ(e.title(utf8("：") + long100, after, utf8("："), 0), QString(40, QLatin1Char('x')));
    EXPECT_EQ(e.title(utf8("：") + long100, after, utf8("："), 10), QString(10, QLatin1Char('x')));
    // A missing marker: the title is the first row from its first character; no character of it is lost.
    EXPECT_EQ(e.title(poem, after, utf8("无"), 60), utf8("标题：春晓"));
}

TEST(TitleExtractor, LimitsCutTitlesAndOutOfRangeOrNegativeLimitsProposeNothing)
{
    // 80 characters of 一 in one row: limit 0 leaves all 80, and limit 10 keeps 10.
    const QString line = QString(80, QChar(0x4E00));
    const M first = TitleExtractor::methodOf(utf8("第一行"));
    TitleExtractor e;
    EXPECT_EQ(e.title(line, first, QString(), 0).size(), 80);
    EXPECT_EQ(e.title(line, first, QString(), 10).size(), 10);
    // The joined rows give "A B " (4 characters), so a limit of 10 keeps 6 of the C characters.
    EXPECT_EQ(e.title(utf8("A\r\nB\r\nCCCCCCCCCC"), TitleExtractor::methodOf(utf8("前三行")), QString(), 10),
              utf8("A B CCCCCC"));

    // parseLimit skips leading spaces and reads digits up to the first other character, so "
    // 10abc" gives 10, "abc" gives 0 and "2.5" gives 2.
    EXPECT_EQ(TitleExtractor::parseLimit(utf8(" 10abc")), 10);
    EXPECT_EQ(TitleExtractor::parseLimit(utf8("abc")), 0);
    EXPECT_EQ(TitleExtractor::parseLimit(utf8("2.5")), 2);
    // A minus sign is kept; 32767 is accepted, and 40000 gives a value that tests false.
    EXPECT_EQ(TitleExtractor::parseLimit(utf8("-1")), -1);
    EXPECT_EQ(TitleExtractor::parseLimit(utf8("32767")), 32767);
    EXPECT_FALSE(TitleExtractor::parseLimit(utf8("40000")));

    // A run over rows: an empty text after a full one gets the empty title; a negative limit changes no row.
    const QStringList texts = {utf8("甲\r\n"), QString(), utf8("丙")};
    QStringList titles = {utf8("旧1"), utf8("旧2"), utf8("旧3")};
    // propose reads row i through source and writes its title through apply, so no table widget is
    // needed.
    const auto source = [&](int i) { return texts[i]; };
    const auto apply = [&](int i, const QString &t) { titles[i] = t; };
    // With a negative limit, propose returns false and leaves every title as it was.
    EXPECT_FALSE(e.propose(3, first, QString(), -1, source, apply));
    EXPECT_EQ(titles, (QStringList{utf8("旧1"), utf8("旧2"), utf8("旧3")}));
    // The empty second text replaces 旧2 with an empty title instead of keeping it.
    EXPECT_TRUE(e.propose(3, first, QString(), 60, source, apply));
    EXPECT_EQ(titles, (QStringList{utf8("甲"), QString(), utf8("丙")}));
}

TEST(TitleExtractor, OrderNumbersAreAsWideAsTheRowCount)
{
    // The width is the number of digits in the row count: 1 for 9 rows, 2 for 10, 3 for 100; a
    // count of 0 gives no padding.
    EXPECT_EQ(TitleExtractor::orderNumber(9, 9), QStringLiteral("9"));
    EXPECT_EQ(TitleExtractor::orderNumber(1, 10), QStringLiteral("01"));
    EXPECT_EQ(TitleExtractor::orderNumber(10, 10), QStringLiteral("10"));
    EXPECT_EQ(TitleExtractor::orderNumber(1, 100), QStringLiteral("001"));
    EXPECT_EQ(TitleExtractor::orderNumber(1, 0), QStringLiteral("1"));

    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << (i == 3 ? utf8("春晓") : QStringLiteral("t%1").arg(i));
    QStringList front = twelve;
    // The mark starts as "13". After Front numbering it is "qsx", and Remove then gives back the
    // titles exactly as they were.
    QString mark = QStringLiteral("13");
    EXPECT_EQ(TitleExtractor::orderNumbers(front, mark, TitleExtractor::OrderOp::Front),
              TitleExtractor::OrderAnswer::Done);
    EXPECT_EQ(front[2], utf8("03_春晓"));
    EXPECT_EQ(mark, QStringLiteral("qsx"));
    EXPECT_EQ(TitleExtractor::orderNumbers(front, mark, TitleExtractor::OrderOp::Remove),
              TitleExtractor::OrderAnswer::Done);
    EXPECT_EQ(front, twelve);
    QStringList end = twelve;
    mark.clear();
    // End numbering puts the padded number after an underscore and sets the mark to "hsx".
    TitleExtractor::orderNumbers(end, mark, TitleExtractor::OrderOp::End);
    EXPECT_EQ(end[2], utf8("春晓_03"));
    EXPECT_EQ(mark, QStringLiteral("hsx"));
}

TEST(TitleExtractor, TheOrderMarkGoesThroughItsStates)
{
    QStringList titles = {utf8("甲"), utf8("乙")};
    // Here the first Remove changes no title and empties the mark; a second Remove with the empty
    // mark answers NotNumbered.
    QString mark = QStringLiteral("13"); // as the window starts
    // Removing before anything was added: nothing changes, no answer, the mark becomes empty.
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::Remove),
              TitleExtractor::OrderAnswer::Done);
    EXPECT_EQ(titles, (QStringList{utf8("甲"), utf8("乙")}));
    EXPECT_TRUE(mark.isEmpty());
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::Remove),
              TitleExtractor::OrderAnswer::NotNumbered);
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::End),
              TitleExtractor::OrderAnswer::Done);
    // Numbers twice are refused, front after end too.
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::Front),
              TitleExtractor::OrderAnswer::AlreadyNumbered);
    EXPECT_EQ(titles, (QStringList{utf8("甲_1"), utf8("乙_2")}));
    // A row edited shorter than its number loses everything; the rows after it are still done.
    titles = {utf8("1"), utf8("乙_2"), utf8("丙_3")};
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::Remove),
              TitleExtractor::OrderAnswer::Done);
    EXPECT_EQ(titles, (QStringList{QString(), utf8("乙"), utf8("丙")}));
    EXPECT_TRUE(mark.isEmpty());
    // An empty table takes the mark all the same.
    QStringList none;
    // Front on an empty list still answers Done and sets the mark to "qsx".
    EXPECT_EQ(TitleExtractor::orderNumbers(none, mark, TitleExtractor::OrderOp::Front),
              TitleExtractor::OrderAnswer::Done);
    EXPECT_EQ(mark, QStringLiteral("qsx"));
}

TEST(TitleExtractor, FileNamesStayInTheirFolder)
{
    struct Case
    {
        QString title;
        const char *suffix;
        const char *oldName;
        QString expected;
    };
    // A suffix of "*" keeps the old last extension in its own case, and no extension when there is
    // none. A title with a separator, "..", a tab, a CR or only blanks gives an empty name, and so
    // does a suffix containing a slash.
    const Case cases[] = {
        {utf8("春晓"), "txt", "a.TXT", utf8("春晓.txt")},
        {utf8("x_y"), "txt", "x.y.txt", utf8("x_y.txt")},
        {utf8("春晓"), "*", "a.TXT", utf8("春晓.TXT")},
        {utf8("春晓"), "*", "notes", utf8("春晓")},
        {utf8("春晓"), "*", "a.backup", utf8("春晓.backup")},
        {utf8("春晓"), "*", "x.y.markdown", utf8("春晓.markdown")},
        {utf8("../x"), "txt", "a.txt", QString()},
        {utf8("a/b"), "txt", "a.txt", QString()},
        {utf8(".."), "*", "a.txt", QString()},
        {utf8("a\tb"), "txt", "a.txt", QString()},
        {utf8("a\rb"), "txt", "a.txt", QString()},
        {utf8("   "), "txt", "a.txt", QString()},
        {utf8("\u3000 "), "txt", "a.txt", QString()},
        {utf8("第1章"), "a/b", "a.txt", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TitleExtractor::fileNameFor(c.title, utf8(c.suffix), utf8(c.oldName)), c.expected)
            << c.title.toStdString() << " / " << c.suffix;
}

TEST(TitleExtractor, MergeBlocksCarryTheirNumberedHeader)
{
    // With the header, the block is ~~~《  n  》, the title, a blank line, the body and a blank
    // line. Without the header, only the body and the blank line remain. An empty body leaves four
    // CR LFs.
    EXPECT_EQ(TitleExtractor::mergeBlock(2, utf8("第二章"), utf8("正文"), true),
              utf8("~~~《  2  》第二章\r\n\r\n正文\r\n\r\n"));
    EXPECT_EQ(TitleExtractor::mergeBlock(2, utf8("第二章"), utf8("正文"), false), utf8("正文\r\n\r\n"));
    EXPECT_EQ(TitleExtractor::mergeBlock(7, utf8("空"), QString(), true), utf8("~~~《  7  》空\r\n\r\n\r\n\r\n"));
}
