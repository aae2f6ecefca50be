// The name rules of the renaming tabs over the cases that tell a right rule from a near miss.
#include "manager/batch/RenameRules.h"

#include <gtest/gtest.h>

using namespace RenameRules;

// Checks the pure naming rules one case table at a time. Each table pairs an input with its
// expected result, and each failure reports the input that failed. The rules cover splitting and
// rebuilding file names, accepting a new name, padding the first or last number, reading a leading
// number, cutting at a marker, replacing text, and finding a marked numeral. Overflow is checked
// as a thrown RuleError rather than a returned value.
TEST(RenameRules, FileNameSplitsOnceAtTheLastDot)
{
    struct Case
    {
        const char *name, *title, *ext;
    } cases[] = {
        {"readme.txt", "readme", "txt"},       {"draft.2.TXT", "draft_2", "txt"}, {"Chapter.1.txt", "Chapter_1", "txt"},
        {"ch12.markdown", "ch12", "markdown"}, {"readme", "readme", ""},          {"a.b.c.d", "a_b_c", "d"},
    };
    for (const Case &c : cases) {
        const FileName f = splitFileName(QString::fromUtf8(c.name));
        EXPECT_EQ(f.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(f.ext, QString::fromUtf8(c.ext)) << c.name;
    }
    EXPECT_EQ(composeFileName(QStringLiteral("readme"), QString()), QStringLiteral("readme"));
    EXPECT_EQ(composeFileName(QStringLiteral("ch0012"), QStringLiteral("markdown")), QStringLiteral("ch0012.markdown"));
}

TEST(RenameRules, NewNameMustStayOneVisibleComponent)
{
    // The empty name, "." and "..", any name with a slash, and a name that starts with a dot are
    // refused. Inner double dots such as "x..y" are allowed.
    for (const char *bad : {"", ".", "..", "a/b.txt", ".htm", "/x"})
        EXPECT_FALSE(isPlainNewName(QString::fromUtf8(bad))) << bad;
    for (const char *good : {"a.htm", "readme", "x..y", "第003章.txt"})
        EXPECT_TRUE(isPlainNewName(QString::fromUtf8(good))) << good;
}

TEST(RenameRules, NumbersArePaddedFirstOrLast)
{
    struct Case
    {
        const char *name;
        int width;
        const char *last, *first;
    } cases[] = {
        {"第12章", 4, "第0012章", "第0012章"},
        {"Vol007", 4, "Vol0007", "Vol0007"},
        {"a1b22", 4, "a1b0022", "a0001b22"},
        {"abc5", 4, "abc0005", "abc0005"},
        {"序言", 4, "序言", "序言"},
        {"第0012章", 2, "第12章", "第12章"},
        {"第12345回", 4, "第12345回", "第12345回"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatLastNumber(QString::fromUtf8(c.name), c.width), QString::fromUtf8(c.last)) << c.name;
        EXPECT_EQ(formatFirstNumber(QString::fromUtf8(c.name), c.width), QString::fromUtf8(c.first)) << c.name;
    }
    // 2147483648 is one above the qint32 maximum, so it throws. 2147483647 still fits and is kept
    // as it is.
    EXPECT_THROW(formatLastNumber(QStringLiteral("x2147483648"), 4), RuleError);
    EXPECT_EQ(formatLastNumber(QStringLiteral("x2147483647"), 4), QStringLiteral("x2147483647"));
}

TEST(RenameRules, LeadingNumberReadsLikeABox)
{
    // Leading spaces are skipped and a sign is read. Text with no number, and the empty string,
    // give 0.
    EXPECT_EQ(leadingNumber(QStringLiteral("  12abc")), 12);
    EXPECT_EQ(leadingNumber(QStringLiteral("abc")), 0);
    EXPECT_EQ(leadingNumber(QString()), 0);
    EXPECT_EQ(leadingNumber(QStringLiteral("-3")), -3);
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(roundHalfEven(leadingNumber(QStringLiteral("2.5"))), 2);
    EXPECT_EQ(roundHalfEven(leadingNumber(QStringLiteral("3.5"))), 4);
}

TEST(RenameRules, CutAtMarker)
{
    struct Case
    {
        const char *name, *marker;
        bool front, with;
        const char *result;
    } cases[] = {
        {"abc_def_ghi", "_", true, true, "def_ghi"},
        {"abc_def_ghi", "_", true, false, "_def_ghi"},
        {"abc_def_ghi", "_", false, true, "abc"},
        {"abc_def_ghi", "_", false, false, "abc_"},
        {"_x", "_", true, true, ""},
        {"Vol 3", "_", true, true, ""},
        {"CH1", "ch", true, true, ""},
        {"Lesson_05_notes", "_", false, true, "Lesson"},
        {"ab", "", true, true, "ab"},
        {"ab", "", false, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cutAtMarker(QString::fromUtf8(c.name), QString::fromUtf8(c.marker), c.front, c.with),
                  QString::fromUtf8(c.result))
            << c.name << " " << c.marker << " " << c.front << c.with;
}

TEST(RenameRules, ReplaceDoesNotRescanInsertedText)
{
    // Text that has been inserted is not searched again. The empty needle changes nothing, and the
    // match is case sensitive.
    EXPECT_EQ(replaceAll(QStringLiteral("banana"), QStringLiteral("a"), QStringLiteral("aa")),
              QStringLiteral("baanaanaa"));
    EXPECT_EQ(replaceAll(QStringLiteral("banana"), QString(), QStringLiteral("x")), QStringLiteral("banana"));
    EXPECT_EQ(replaceAll(QStringLiteral("Index"), QStringLiteral("index"), QStringLiteral("0")),
              QStringLiteral("Index"));
}

TEST(RenameRules, OnlyTheMarkedNumberIsRewritten)
{
    struct Case
    {
        const char *name, *prefix, *suffix, *result; // result "" : no row
    } cases[] = {
        {"第三章", "第", "章", "第003章"},
        {"第三章 总论", "第", "章", "第003章 总论"},
        {"第12章", "第", "章", "第012章"},
        {"第0012章", "第", "章", "第012章"},
        {"第三章附2", "第", "章", "第003章附2"},
        {"第三章", "", "章", "第003章"},
        {"第一章 一些问题", "第", "", "第001章 一些问题"},
        {"第三章 万一", "第", "", "第003章 万一"},
        {"第十二回 三章", "第", "章", ""},
        {"卷第三章", "卷第", "章", "卷第003章"},
        {"第 12 章", "第", "章", "第 012 章"},
        {"第二十一回", "第", "回", "第021回"},
        {"三", "", "", "003"},
        {"三章", "", "", ""},
        {"序言", "第", "章", ""},
        {"第章", "第", "章", ""},
        {"章第三", "第", "章", ""},
        {"第三节", "第", "章", ""},
    };
    for (const Case &c : cases) {
        const NumberSplit s =
            convertMarkedNumerals(QString::fromUtf8(c.name), QString::fromUtf8(c.prefix), QString::fromUtf8(c.suffix));
        // An empty digits field means the name gives no row. Otherwise the number is padded to
        // three digits between the head and the tail.
        const QString got = s.digits.isEmpty() ? QString() : s.head + padNumber(s.digits.toLongLong(), 3) + s.tail;
        EXPECT_EQ(got, QString::fromUtf8(c.result)) << c.name << " / " << c.prefix << " / " << c.suffix;
    }
    // A numeral too large for the number type throws rather than wrapping.
    EXPECT_THROW(convertMarkedNumerals(QStringLiteral("第99999999999章"), QStringLiteral("第"), QStringLiteral("章")),
                 RuleError);
}
