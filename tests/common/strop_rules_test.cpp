// Replacement lists: parsing the user's text into ordered rules and applying them.
#include "common/clsStrOP.h"

#include <gtest/gtest.h>

namespace {
// Builds a fresh clsStrOP for every call, so no rule from an earlier case survives. setSrcRep has
// to come before replaceStrings, because the rules are parsed from that list.
QString apply(const QString &list, const QString &text)
{
    clsStrOP op;
    op.setSrcRep(list);
    return op.replaceStrings(text);
}
} // namespace

TEST(StrOpRules, ParseAndApply)
{
    struct Case
    {
        const char *what;
        QString list;
        QString text;
        QString want;
    };
    // The first two cases show the order of work. With a→b and then b→c, abab becomes bbbb and
    // then cccc, so a later rule sees the output of an earlier one. With a→aa, aba becomes aabaa:
    // each original a is replaced once, and the inserted text is not searched again.
    const Case cases[] = {
        {"rules apply in order", QStringLiteral("a\\#/b\r\nb\\#/c"), QStringLiteral("abab"), QStringLiteral("cccc")},
        {"a replacement holding its find text does not loop", QStringLiteral("a\\#/aa"), QStringLiteral("aba"),
         QStringLiteral("aabaa")},
        {"empty find text changes nothing", QStringLiteral("\\#/x"), QStringLiteral("abc"), QStringLiteral("abc")},
        {"a line without separator deletes", QStringLiteral("abc"), QStringLiteral("xabcyabc"), QStringLiteral("xy")},
        {"second separator belongs to the replacement", QStringLiteral("a\\#/b\\#/c"), QStringLiteral("a"),
         QStringLiteral("b\\#/c")},
        {"blanks beside the separator count", QStringLiteral("a \\#/ b"), QStringLiteral("a a"), QStringLiteral(" ba")},
        {"blanks at both ends of a line do not", QStringLiteral("  x\\#/y  "), QStringLiteral("x"),
         QStringLiteral("y")},
        {"escapes", QStringLiteral("\\\\n\\#/\\\\t"), QStringLiteral("a\r\nb"), QStringLiteral("a\tb")},
        {"escape to CR LF", QStringLiteral(";\\#/\\\\n"), QStringLiteral("a;b"), QStringLiteral("a\r\nb")},
        {"single backslash is no escape", QStringLiteral("\\n\\#/X"), QStringLiteral("a\\nb\nc"),
         QStringLiteral("aXb\nc")},
        {"case-sensitive", QStringLiteral("A\\#/x"), QStringLiteral("aA"), QStringLiteral("ax")},
        {"full-width differs", QStringLiteral("，\\#/,"), QStringLiteral("a，b,c"), QStringLiteral("a,b,c")},
        {"lone LF ends a line", QStringLiteral("a\\#/1\nb\\#/2\n"), QStringLiteral("ab"), QStringLiteral("12")},
        {"lone CR does not", QStringLiteral("a\\#/1\rb\\#/2"), QStringLiteral("a"), QStringLiteral("1\rb\\#/2")},
        {"blank lines skipped", QStringLiteral("\r\n   \r\na\\#/b\r\n\r\n"), QStringLiteral("a"), QStringLiteral("b")},
        {"no rules", QString(), QStringLiteral("same"), QStringLiteral("same")},
    };
    // The case text goes into the failure message, so a broken case is named and the other cases
    // still run.
    for (const Case &c : cases)
        EXPECT_EQ(apply(c.list, c.text), c.want) << c.what;
}

TEST(StrOpRules, CountListAndSeparator)
{
    clsStrOP op;
    // findRepStrRow gives the rule count as text, and it is 0 before any list is set.
    EXPECT_EQ(op.splitStr(), QStringLiteral("\\#/"));
    EXPECT_EQ(op.findRepStrRow(), QStringLiteral("0"));
    op.setSrcRep(QStringLiteral("a\\#/b\r\n\r\nc\nd\\#/e"));
    // The list has four lines, and one is blank. The blank line is skipped, and the line c has no
    // separator, so it counts as a deleting rule; that gives 3. A lone LF also ends a line.
    EXPECT_EQ(op.findRepStrRow(), QStringLiteral("3"));
    EXPECT_EQ(op.srcRep(), QStringLiteral("a\\#/b\r\n\r\nc\nd\\#/e"));

    // A new separator takes effect at the next list; the new list replaces every earlier rule.
    op.setSplitStr(QStringLiteral("=>"));
    // The list was parsed under the old separator, so a→b still holds after setSplitStr until
    // setSrcRep is called again.
    EXPECT_EQ(op.replaceStrings(QStringLiteral("a")), QStringLiteral("b"));
    op.setSrcRep(QStringLiteral("x=>y"));
    EXPECT_EQ(op.findRepStrRow(), QStringLiteral("1"));
    EXPECT_EQ(op.replaceStrings(QStringLiteral("ax")), QStringLiteral("ay"));
    op.setSrcRep(QString());
    EXPECT_EQ(op.findRepStrRow(), QStringLiteral("0"));
    EXPECT_EQ(op.replaceStrings(QStringLiteral("ax")), QStringLiteral("ax"));
}

TEST(StrOpRules, SplitStrR)
{
    clsStrOP op;
    std::vector<QString> pieces;
    // The input splits into four raw pieces. The two non-blank ones are trimmed, packed at the
    // front and counted. The vector keeps the raw piece count and holds empty entries after them.
    EXPECT_EQ(op.splitStrR(QStringLiteral(" a ,, b ,  "), QStringLiteral(","), pieces), 2);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0], QStringLiteral("a"));
    EXPECT_EQ(pieces[1], QStringLiteral("b"));
    EXPECT_EQ(pieces[2], QString());
    EXPECT_EQ(op.splitStrR(QString(), QStringLiteral(","), pieces), 0);
    // An empty separator leaves the whole text as the only piece, and an empty text gives a count
    // of 0.
    EXPECT_EQ(op.splitStrR(QStringLiteral("a,b"), QString(), pieces), 1);
    EXPECT_EQ(pieces[0], QStringLiteral("a,b"));
}

TEST(StrOpRules, InsertStr)
{
    clsStrOP op;
    // With true, the inserted text goes before every occurrence of the marker; with false, it goes
    // after.
    EXPECT_EQ(op.InsertStr(QStringLiteral("abcabc"), QStringLiteral("X"), QStringLiteral("b"), true),
              QStringLiteral("aXbcaXbc"));
    EXPECT_EQ(op.InsertStr(QStringLiteral("abcabc"), QStringLiteral("X"), QStringLiteral("b"), false),
              QStringLiteral("abXcabXc"));
    // An empty source still gets the inserted text, while an empty marker leaves the source
    // unchanged.
    EXPECT_EQ(op.InsertStr(QString(), QStringLiteral("X"), QStringLiteral("b"), true), QStringLiteral("X"));
    EXPECT_EQ(op.InsertStr(QStringLiteral("abc"), QStringLiteral("X"), QString(), true), QStringLiteral("abc"));
}
