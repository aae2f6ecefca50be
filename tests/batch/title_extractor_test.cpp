// Titles from texts, order numbers and the file names titles give, without any window.
#include "manager/batch/TitleExtractor.h"

#include <gtest/gtest.h>

namespace {
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

using M = TitleExtractor::Method;
} // namespace

TEST(TitleExtractor, MethodsOverATableOfTexts)
{
    const QString blankRows = u("   \r\n\u3000\u3000 \r\n\r\n春眠不觉晓\r\n处处闻啼鸟\r\n");
    struct Case
    {
        const char *why;
        QString text;
        const char *method;
        QString expected;
    };
    const Case cases[] = {
        {"rows of spaces and ideographic spaces are blank", blankRows, "第一行", u("春眠不觉晓")},
        {"the second non-blank row", blankRows, "第二行", u("处处闻啼鸟")},
        {"too few rows give nothing", blankRows, "第三行", QString()},
        {"joined with one space", u("A\r\n \r\n\r\nB\r\n"), "前三行", u("A B")},
        {"two of three", u("A\r\nB\r\nC"), "前两行", u("A B")},
        {"a tab-only row is a row of its own, kept as it is", u(" \r\n\t\r\nX"), "第一行", u("\t")},
        {"ends of a row are kept", u("  标题  \r\n"), "第一行", u("  标题  ")},
        {"LF line ends also end rows", u("一\n二\n三"), "第二行", u("二")},
        {"an empty text", QString(), "前三行", QString()},
        {"an unknown method proposes nothing", u("x"), "第四行", QString()},
    };
    TitleExtractor e;
    for (const Case &c : cases) {
        const M m = TitleExtractor::methodOf(u(c.method));
        EXPECT_EQ(e.title(c.text, m, QString(), 60), c.expected) << c.why;
    }
}

TEST(TitleExtractor, MarkersFindTheTextBeforeOrAfterThem)
{
    const M before = TitleExtractor::methodOf(u("某字符串之前"));
    const M after = TitleExtractor::methodOf(u("某字符串之后"));
    ASSERT_TRUE(TitleExtractor::needsMarker(before));
    ASSERT_TRUE(TitleExtractor::needsMarker(after));
    EXPECT_FALSE(TitleExtractor::needsMarker(TitleExtractor::methodOf(u("第一行"))));
    TitleExtractor e;
    const QString poem = u("标题：春晓\r\n作者：孟浩然\r\n");
    // The text after the marker, whether the marker is one character or more.
    EXPECT_EQ(e.title(poem, after, u("："), 60), u("春晓"));
    EXPECT_EQ(e.title(poem, after, u("标题："), 60), u("春晓"));
    EXPECT_EQ(e.title(u("标题：\r\n春晓"), after, u("："), 60), QString());
    EXPECT_EQ(e.title(poem, before, u("作者"), 60), u("标题：春晓\r\n"));
    // Only spaces go at the ends; ideographic spaces and breaks inside stay.
    EXPECT_EQ(e.title(u("  \u3000甲\r\n乙 ——丙"), before, u("——"), 60), u("\u3000甲\r\n乙"));

    // Fallbacks: 60 characters before a missing marker, 40 after a marker in the last row.
    const QString long100 = QString(100, QLatin1Char('x'));
    EXPECT_EQ(e.title(long100, before, u("无"), 0), QString(60, QLatin1Char('x')));
    EXPECT_EQ(e.title(u("：") + long100, after, u("："), 0), QString(40, QLatin1Char('x')));
    EXPECT_EQ(e.title(u("：") + long100, after, u("："), 10), QString(10, QLatin1Char('x')));
    // A missing marker: the title is the first row from its first character; no character of it is lost.
    EXPECT_EQ(e.title(poem, after, u("无"), 60), u("标题：春晓"));
}

TEST(TitleExtractor, LimitsCutTitlesAndOutOfRangeOrNegativeLimitsProposeNothing)
{
    const QString line = QString(80, QChar(0x4E00));
    const M first = TitleExtractor::methodOf(u("第一行"));
    TitleExtractor e;
    EXPECT_EQ(e.title(line, first, QString(), 0).size(), 80);
    EXPECT_EQ(e.title(line, first, QString(), 10).size(), 10);
    EXPECT_EQ(e.title(u("A\r\nB\r\nCCCCCCCCCC"), TitleExtractor::methodOf(u("前三行")), QString(), 10),
              u("A B CCCCCC"));

    EXPECT_EQ(TitleExtractor::parseLimit(u(" 10abc")), 10);
    EXPECT_EQ(TitleExtractor::parseLimit(u("abc")), 0);
    EXPECT_EQ(TitleExtractor::parseLimit(u("2.5")), 2);
    EXPECT_EQ(TitleExtractor::parseLimit(u("-1")), -1);
    EXPECT_EQ(TitleExtractor::parseLimit(u("32767")), 32767);
    EXPECT_FALSE(TitleExtractor::parseLimit(u("40000")));

    // A run over rows: an empty text after a full one gets the empty title; a negative limit changes no row.
    const QStringList texts = {u("甲\r\n"), QString(), u("丙")};
    QStringList titles = {u("旧1"), u("旧2"), u("旧3")};
    const auto source = [&](int i) { return texts[i]; };
    const auto apply = [&](int i, const QString &t) { titles[i] = t; };
    EXPECT_FALSE(e.propose(3, first, QString(), -1, source, apply));
    EXPECT_EQ(titles, (QStringList{u("旧1"), u("旧2"), u("旧3")}));
    EXPECT_TRUE(e.propose(3, first, QString(), 60, source, apply));
    EXPECT_EQ(titles, (QStringList{u("甲"), QString(), u("丙")}));
}

TEST(TitleExtractor, OrderNumbersAreAsWideAsTheRowCount)
{
    EXPECT_EQ(TitleExtractor::orderNumber(9, 9), QStringLiteral("9"));
    EXPECT_EQ(TitleExtractor::orderNumber(1, 10), QStringLiteral("01"));
    EXPECT_EQ(TitleExtractor::orderNumber(10, 10), QStringLiteral("10"));
    EXPECT_EQ(TitleExtractor::orderNumber(1, 100), QStringLiteral("001"));
    EXPECT_EQ(TitleExtractor::orderNumber(1, 0), QStringLiteral("1"));

    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << (i == 3 ? u("春晓") : QStringLiteral("t%1").arg(i));
    QStringList front = twelve;
    QString mark = QStringLiteral("13");
    EXPECT_EQ(TitleExtractor::orderNumbers(front, mark, TitleExtractor::OrderOp::Front),
              TitleExtractor::OrderAnswer::Done);
    EXPECT_EQ(front[2], u("03_春晓"));
    EXPECT_EQ(mark, QStringLiteral("qsx"));
    EXPECT_EQ(TitleExtractor::orderNumbers(front, mark, TitleExtractor::OrderOp::Remove),
              TitleExtractor::OrderAnswer::Done);
    EXPECT_EQ(front, twelve);
    QStringList end = twelve;
    mark.clear();
    TitleExtractor::orderNumbers(end, mark, TitleExtractor::OrderOp::End);
    EXPECT_EQ(end[2], u("春晓_03"));
    EXPECT_EQ(mark, QStringLiteral("hsx"));
}

TEST(TitleExtractor, TheOrderMarkGoesThroughItsStates)
{
    QStringList titles = {u("甲"), u("乙")};
    QString mark = QStringLiteral("13"); // as the window starts
    // Removing before anything was added: nothing changes, no answer, the mark becomes empty.
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::Remove),
              TitleExtractor::OrderAnswer::Done);
    EXPECT_EQ(titles, (QStringList{u("甲"), u("乙")}));
    EXPECT_TRUE(mark.isEmpty());
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::Remove),
              TitleExtractor::OrderAnswer::NotNumbered);
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::End),
              TitleExtractor::OrderAnswer::Done);
    // Numbers twice are refused, front after end too.
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::Front),
              TitleExtractor::OrderAnswer::AlreadyNumbered);
    EXPECT_EQ(titles, (QStringList{u("甲_1"), u("乙_2")}));
    // A row edited shorter than its number loses everything; the rows after it are still done.
    titles = {u("1"), u("乙_2"), u("丙_3")};
    EXPECT_EQ(TitleExtractor::orderNumbers(titles, mark, TitleExtractor::OrderOp::Remove),
              TitleExtractor::OrderAnswer::Done);
    EXPECT_EQ(titles, (QStringList{QString(), u("乙"), u("丙")}));
    EXPECT_TRUE(mark.isEmpty());
    // An empty table takes the mark all the same.
    QStringList none;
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
    const Case cases[] = {
        {u("春晓"), "txt", "a.TXT", u("春晓.txt")},
        {u("x_y"), "txt", "x.y.txt", u("x_y.txt")},
        {u("春晓"), "*", "a.TXT", u("春晓.TXT")},
        {u("春晓"), "*", "notes", u("春晓")},
        {u("春晓"), "*", "a.backup", u("春晓.backup")},
        {u("春晓"), "*", "x.y.markdown", u("春晓.markdown")},
        {u("../x"), "txt", "a.txt", QString()},
        {u("a/b"), "txt", "a.txt", QString()},
        {u(".."), "*", "a.txt", QString()},
        {u("a\tb"), "txt", "a.txt", QString()},
        {u("a\rb"), "txt", "a.txt", QString()},
        {u("   "), "txt", "a.txt", QString()},
        {u("\u3000 "), "txt", "a.txt", QString()},
        {u("第1章"), "a/b", "a.txt", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TitleExtractor::fileNameFor(c.title, u(c.suffix), u(c.oldName)), c.expected)
            << c.title.toStdString() << " / " << c.suffix;
}

TEST(TitleExtractor, MergeBlocksCarryTheirNumberedHeader)
{
    EXPECT_EQ(TitleExtractor::mergeBlock(2, u("第二章"), u("正文"), true), u("~~~《  2  》第二章\r\n\r\n正文\r\n\r\n"));
    EXPECT_EQ(TitleExtractor::mergeBlock(2, u("第二章"), u("正文"), false), u("正文\r\n\r\n"));
    EXPECT_EQ(TitleExtractor::mergeBlock(7, u("空"), QString(), true), u("~~~《  7  》空\r\n\r\n\r\n\r\n"));
}
