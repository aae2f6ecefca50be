// The row buffer: splitting into rows, reading rows and markers, sizes and segments.
#include "common/cTextReplace.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {
const QString crlf = QStringLiteral("\r\n");

// Puts CR LF after each row, so the text ends in CR LF and setBuff sees one empty row after the
// last.
QString rowsText(std::initializer_list<const char *> rows)
{
    QString s;
    for (const char *r : rows)
        s += QString::fromUtf8(r) + crlf;
    return s;
}
} // namespace

TEST(TextReplaceRows, Splitting)
{
    cTextReplace t;
    t.setBuff(QStringLiteral("a\r\nb\r\n"));
    // The trailing CR LF leaves a third, empty row.
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.rows().at(2), QString());
    // With keepSpaceRow off, blank rows are dropped and rowCount becomes 2, so readers go by
    // rowCount rather than rows().size().
    t.setKeepSpaceRow(false);
    t.setBuff(QStringLiteral("a\r\n  \r\nb\r\n"));
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.rows().size(), 4u); // sized to the parts; the dropped rows leave empty entries at the end
    EXPECT_EQ(t.getAllNR(), QStringLiteral("a\r\nb\r\n"));

    // Texts from Linux files: a lone LF ends a row, and rows are written back with CR LF.
    t.setKeepSpaceRow(true);
    t.setBuff(QStringLiteral("one\ntwo\r\nthree"));
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.getAllNR(), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
    // getline counts non-blank rows from 1 and, with false, returns only that row.
    EXPECT_EQ(t.getline(2, false), QStringLiteral("two"));

    // Another separator splits only where it stands.
    t.setCrlf(QStringLiteral("|"));
    // With | as the separator, a lone LF is ordinary text, so b\nc stays one row.
    t.setBuff(QStringLiteral("a|b\nc"));
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.rows().at(1), QStringLiteral("b\nc"));
}

TEST(TextReplaceRows, ReusedBufferKeepsNothingOfTheLastText)
{
    cTextReplace t;
    t.setBuff(rowsText({"first title", "body one", "body two", "body three"}));
    t.setPosStr(QStringLiteral("body"));
    // Two a_getNextBT calls move the cursor to row 2, so the setBuff below has to reset it to 0.
    t.a_getNextBT();
    t.a_getNextBT();
    ASSERT_EQ(t.currLine(), 2);

    t.setBuff(QStringLiteral("x"));
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.rows().size(), 1u);
    EXPECT_EQ(t.currLine(), 0);
    EXPECT_EQ(t.getline(2, false), QString());
    // With only one row, getline 2 finds nothing, while getline 3 with true joins the rows there
    // are.
    EXPECT_EQ(t.getline(3, true), QStringLiteral("x"));
    EXPECT_EQ(t.getAllNR(), QStringLiteral("x\r\n"));
    // buffLen counts the characters of the buffer text, which is 1 for x.
    EXPECT_EQ(t.buffLen(), 1);

    // An empty buffer gives no rows at all, and every reader, segment and marker lookup answers
    // empty text.
    t.setBuff(QString());
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_TRUE(t.rows().empty());
    EXPECT_EQ(t.getline(1, false), QString());
    EXPECT_EQ(t.firstLine(), QString());
    EXPECT_EQ(t.getAllNR(), QString());
    EXPECT_EQ(t.afterStr(QStringLiteral("body")), QString());
    EXPECT_EQ(t.a_getNextSegment(), QString());
}

TEST(TextReplaceRows, InvalidCursorReadsEmpty)
{
    cTextReplace t;
    EXPECT_EQ(t.a_getNextBT(), QString());
    EXPECT_EQ(t.b_getNextBT(), QString());
    EXPECT_EQ(t.c_getNextBT(), QString());
    t.setBuff(rowsText({"title", "marked"}));
    t.setPosStr(QStringLiteral("marked"));
    // Layout c takes the row above the marker as the title. The second call finds no further
    // marker and returns the fixed heading text shown.
    EXPECT_EQ(t.c_getNextBT(), QStringLiteral("title"));
    EXPECT_EQ(t.c_getNextBT(), QStringLiteral("目录前言2"));
    EXPECT_TRUE(t.EOTLine());
    EXPECT_EQ(t.currLine(), 4); // the heading took two rows: the cursor is past the last one
    // Past the end, the reader answers empty and leaves the cursor at 4.
    EXPECT_EQ(t.c_getNextBT(), QString());
    EXPECT_EQ(t.currLine(), 4);
    // getLines with a negative start, or a start past the last row, gives empty text.
    EXPECT_EQ(t.getLines(-1, 2), QString());
    EXPECT_EQ(t.getLines(10, 2), QString());
    // b with more markers asked for than given reads nothing and keeps the cursor.
    t.resetCurrLine();
    t.posStrs({QStringLiteral("a")});
    t.setPosStrsnum(3);
    EXPECT_EQ(t.b_getNextSegment(), QString());
    EXPECT_EQ(t.currLine(), 0);
}

TEST(TextReplaceRows, NonBlankRows)
{
    cTextReplace t;
    t.setBuff(QStringLiteral("　 \r\nsecond\r\n\t\r\nfourth"));
    // The first row holds a full-width space and an ASCII space, so it is blank and firstLine
    // skips it.
    EXPECT_EQ(t.firstLine(), QStringLiteral("second"));
    EXPECT_EQ(t.getline(1, false), QStringLiteral("second"));
    EXPECT_EQ(t.getline(2, false), QStringLiteral("\t")); // a TAB is not blank
    // With true, getline joins the first n non-blank rows with one space. Asking for 9 when there
    // are three joins all three, and 0 gives empty.
    EXPECT_EQ(t.getline(2, true), QStringLiteral("second \t"));
    EXPECT_EQ(t.getline(9, true), QStringLiteral("second \t fourth"));
    EXPECT_EQ(t.getline(4, false), QString());
    EXPECT_EQ(t.getline(0, true), QString());
    EXPECT_TRUE(cTextReplace::isNullLine(QString()));
    EXPECT_FALSE(cTextReplace::isNullLine(QStringLiteral("\t")));
}

TEST(TextReplaceRows, Markers)
{
    cTextReplace t;
    t.setBuff(QStringLiteral("Title: Book one\r\nbody"));
    // afterStr and beforeStr take the part of the marked line after or before the marker, trimmed.
    // A marker at the very start leaves nothing before it.
    EXPECT_EQ(t.afterStr(QStringLiteral("Title:")), QStringLiteral("Book one"));
    EXPECT_EQ(t.beforeStr(QStringLiteral("one")), QStringLiteral("Title: Book"));
    EXPECT_EQ(t.beforeStr(QStringLiteral("Title")), QString());
    // A missing marker: the first line from its first character, or the first 60 characters.
    EXPECT_EQ(t.afterStr(QStringLiteral("none")), QStringLiteral("Title: Book one"));
    t.setBuff(QString(70, QLatin1Char('x')) + QStringLiteral("  "));
    // On this 72-character line without the marker, the test pins 60 characters for beforeStr and
    // 40 for afterStr.
    EXPECT_EQ(t.beforeStr(QStringLiteral("none")), QString(60, QLatin1Char('x')));
    EXPECT_EQ(t.afterStr(QStringLiteral("none")), QString(40, QLatin1Char('x')));
    // A line that ends with a lone LF ends there.
    t.setBuff(QStringLiteral("作者：张三\n正文"));
    EXPECT_EQ(t.afterStr(QStringLiteral("作者：")), QStringLiteral("张三"));

    t.setBuff(QStringLiteral("\r\n  \t第一章，第二章，第三章"));
    // beforePos strips the leading CR LF, spaces and TAB, then returns the text before the n-th
    // separator. A separator that is not present gives the whole stripped text, and n = 0 gives
    // empty.
    EXPECT_EQ(t.beforePos(QStringLiteral("，"), 1), QStringLiteral("第一章"));
    EXPECT_EQ(t.beforePos(QStringLiteral("，"), 2), QStringLiteral("第一章，第二章"));
    EXPECT_EQ(t.beforePos(QStringLiteral("，，"), 1), QStringLiteral("第一章，第二章，第三章"));
    EXPECT_EQ(t.beforePos(QStringLiteral("，"), 0), QString());
}

TEST(TextReplaceRows, JustRowsAndReplacements)
{
    cTextReplace t;
    const QString twenty(20, QLatin1Char(' '));
    t.setBuff(QStringLiteral("a\r\n   \r\n") + twenty + QStringLiteral("\r\nb"));
    // justRows drops the three-space row but keeps the twenty-space one. It adds CR LF after each
    // kept row and does not move the cursor.
    EXPECT_EQ(t.justRows(), QStringLiteral("a\r\n") + twenty + QStringLiteral("\r\nb\r\n"));
    EXPECT_EQ(t.currLine(), 0);

    t.setBuff(QStringLiteral("aXbY"));
    // The pairs are used in order. X becomes CR LF, the empty find text is passed over, and a
    // becomes aa, giving aa CR LF bY. The result is then split again into 2 rows.
    EXPECT_EQ(t.replaceStrings({QStringLiteral("X"), QString(), QStringLiteral("a")},
                               {QStringLiteral("\r\n"), QStringLiteral("z"), QStringLiteral("aa")}, 3),
              QStringLiteral("aa\r\nbY"));
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.delStrings({QStringLiteral("Y")}, 1), QStringLiteral("aa\r\nb"));
    // Too few entries: nothing changes.
    EXPECT_EQ(t.replaceStrings({QStringLiteral("a")}, {QStringLiteral("b")}, 2), QString());
    EXPECT_EQ(t.buff(), QStringLiteral("aa\r\nb"));
}

TEST(TextReplaceRows, LinesAndSizes)
{
    cTextReplace t;
    QString ten;
    for (int i = 0; i < 10; ++i)
        ten += QString::number(i) + crlf;
    t.setBuff(ten);
    // getLines counts rows from 0 and takes the start row plus n more, so start 2 with n 3 gives
    // rows 2 to 5. With n 0 it gives rows 8, 9 and the empty row after the last CR LF.
    EXPECT_EQ(t.getLines(2, 3), rowsText({"2", "3", "4", "5"}));
    EXPECT_EQ(t.getLines(8, 0), rowsText({"8", "9", ""}));

    // Sizes count ANSI bytes: a 1000-character Chinese row is 2000 bytes.
    const QString wide(1000, QChar(0x4E2D));
    t.setBuff(wide + crlf + wide + crlf + QStringLiteral("tail"));
    int32_t size = 2;
    // A limit of 2 takes the first 2000-byte row but not the second, and the cursor moves past the
    // row taken.
    EXPECT_EQ(t.getNextLinesBySize(size), wide + crlf);
    EXPECT_EQ(t.currLine(), 1);
    t.setBuff(QString(3000, QChar(0x4E2D)));
    EXPECT_EQ(t.getNextLinesBySize(size), QString()); // one row larger than the limit is never taken
    EXPECT_EQ(t.currLine(), 0);
    // A limit of 0 is replaced by 200, which is written back through the reference. The 6000-byte
    // row then fits and is taken whole.
    size = 0;
    EXPECT_EQ(t.getNextLinesBySize(size), QString(3000, QChar(0x4E2D)) + crlf);
    EXPECT_EQ(size, 200);
    EXPECT_TRUE(t.EOTLine());
    size = 3000000;
    t.resetCurrLine();
    EXPECT_EQ(t.getNextLinesBySize(size), QString()); // the limit does not fit in 32 bits
    EXPECT_EQ(t.currLine(), 0);
}

TEST(TextReplaceRows, SegmentsLayoutA)
{
    cTextReplace t;
    t.setPosStr(QStringLiteral("第"));
    t.setBuff(rowsText({"前言", "第一章", "一", "第二章", "二"}));
    // A row is a title when the marker lies in its first 60 characters. a_getNextSegment reads up
    // to the next title, and a_getNextBT returns the title and steps past it. The last segment
    // keeps the empty row after the final CR LF.
    EXPECT_EQ(t.a_getNextSegment(), rowsText({"前言"}));
    EXPECT_EQ(t.a_getNextBT(), QStringLiteral("第一章"));
    EXPECT_EQ(t.a_getNextSegment(), rowsText({"一"}));
    EXPECT_EQ(t.a_getNextBT(), QStringLiteral("第二章"));
    EXPECT_EQ(t.a_getNextSegment(), rowsText({"二", ""}));
    EXPECT_TRUE(t.EOTLine());
    EXPECT_EQ(t.a_getNextSegment(), QString());

    t.setPosStr(QStringLiteral("none"));
    t.setBuff(QStringLiteral("x\r\ny"));
    // With no marked row, the whole text is one segment, and the next call answers empty.
    EXPECT_EQ(t.a_getNextSegment(), rowsText({"x", "y"}));
    EXPECT_EQ(t.a_getNextSegment(), QString());
    EXPECT_TRUE(t.EOTLine());

    t.setBuff(QStringLiteral("\r\nbody"));
    // A leading empty row yields the fixed heading text shown, not a row of the text.
    EXPECT_EQ(t.a_getNextBT(), QStringLiteral("目录前言0"));

    // Only the first 60 characters of a row mark it.
    t.setPosStr(QStringLiteral("mark"));
    t.setBuff(QStringLiteral("a\r\n") + QString(60, QLatin1Char('-')) + QStringLiteral("mark\r\nb"));
    // The marker begins at character 61, so no row is marked and one segment covers the whole
    // text.
    EXPECT_EQ(t.a_getNextSegment(), t.getAllNR());
}

TEST(TextReplaceRows, SegmentsLayoutsBAndC)
{
    cTextReplace t;
    t.posStrs({QStringLiteral("第"), QStringLiteral("章")});
    t.setPosStrsnum(2);
    t.setBuff(rowsText({"序", "第一节", "第一章", "正文"}));
    // With two markers required, a row needs both. 第一节 holds only the first, so it stays in the
    // segment, while 第一章 is the title.
    EXPECT_EQ(t.b_getNextSegment(), rowsText({"序", "第一节"}));
    EXPECT_EQ(t.b_getNextBT(), QStringLiteral("第一章"));
    t.setPosStrsnum(0); // no row is marked
    // The cursor is reset because the previous read moved it past the title.
    t.resetCurrLine();
    EXPECT_EQ(t.b_getNextSegment(), t.getAllNR());

    // c: the title row stands above the marked row.
    t.setPosStr(QStringLiteral("-----"));
    t.setBuff(rowsText({"  第一章  ", "-----", "甲", "第二章", "-----", "乙"}));
    // The title is trimmed of its spaces, and the cursor ends at row 2, past both the title row
    // and the marker row.
    EXPECT_EQ(t.c_getNextBT(), QStringLiteral("第一章"));
    EXPECT_EQ(t.currLine(), 2);
    EXPECT_EQ(t.c_getNextSegment(), rowsText({"甲"}));
    EXPECT_EQ(t.c_getNextBT(), QStringLiteral("第二章"));
    EXPECT_EQ(t.c_getNextSegment(), rowsText({"乙", ""}));
    EXPECT_TRUE(t.EOTLine());
}
