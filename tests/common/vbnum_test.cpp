/*
 * Checks the conversions that copy the older Basic rules: Val reads the longest number at the
 * start of a string, IsNumeric needs the whole string to be a number, and CLng rounds half to even
 * and gives an empty optional when the text is not a number or the value does not fit 32 bits.
 * Array1 tells an array never sized apart from one sized to a single element, and the Trim family
 * removes only plain spaces.
 */
#include "common/vbarray.h"
#include "common/vbnum.h"
#include "common/vbstring.h"

#include <gtest/gtest.h>

TEST(VbNum, Val)
{
    // Blanks inside the digits are skipped ("1 2 3" gives 123); "&HFFFF" gives -1 because four hex
    // digits are read as a signed 16-bit value, while "&H10000" no longer fits 16 bits and stays
    // 65536.
    const std::pair<QString, double> cases[] = {
        {QStringLiteral("12abc"), 12},       {QStringLiteral("ab"), 0},          {QStringLiteral("&H1F"), 31},
        {QStringLiteral("  -1.5e2x"), -150}, {QStringLiteral("1 2 3"), 123},     {QStringLiteral(""), 0},
        {QStringLiteral("&HFFFF"), -1},      {QStringLiteral("&H10000"), 65536}, {QStringLiteral("&O17"), 15},
        {QStringLiteral(".5"), 0.5},         {QStringLiteral("3."), 3},          {QStringLiteral("+7"), 7},
        {QStringLiteral("12e"), 12},         {QStringLiteral("&Hxyz"), 0},       {QStringLiteral("0012"), 12},
    };
    for (const auto &[text, want] : cases)
        EXPECT_DOUBLE_EQ(vb::Val(text), want) << text.toStdString();
}

TEST(VbNum, IsNumeric)
{
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("01"), true},   {QStringLiteral("3"), true},      {QStringLiteral(" -2.5 "), true},
        {QStringLiteral("1e3"), true},  {QStringLiteral("&H1F"), true},   {QStringLiteral(""), false},
        {QStringLiteral("ab"), false},  {QStringLiteral("12abc"), false}, {QStringLiteral("."), false},
        {QStringLiteral("1 2"), false}, {QStringLiteral("-"), false},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(vb::IsNumeric(text), want) << text.toStdString();
}

// 12.5 goes down to the even 12 and 13.5 up to 14; only exact halves round to even, so 2.6 gives
// 3.
TEST(VbNum, CLngRoundsHalfToEvenAndRefusesWhatDoesNotFit)
{
    EXPECT_EQ(vb::CLng(12.5), 12);
    EXPECT_EQ(vb::CLng(13.5), 14);
    EXPECT_EQ(vb::CLng(-2.5), -2);
    EXPECT_EQ(vb::CLng(2.6), 3);
    EXPECT_EQ(vb::CLng(QStringLiteral("2147483647")), 2147483647);
    // One above INT32_MAX does not fit and gives no value, while INT32_MIN itself does.
    EXPECT_FALSE(vb::CLng(QStringLiteral("2147483648")).has_value());
    EXPECT_EQ(vb::CLng(QStringLiteral("-2147483648")), INT32_MIN);
    EXPECT_FALSE(vb::CLng(QStringLiteral("12abc")).has_value());
    EXPECT_FALSE(vb::CLng(QStringLiteral("")).has_value());
    EXPECT_EQ(vb::CLng(QStringLiteral(" 7 ")), 7);
}

// Unsized and sized to 0 both report ubound 0, so only isAllocated tells them apart; redimPreserve
// keeps the earlier elements.
TEST(VbArray, UnallocatedIsNotEmpty)
{
    vb::Array1<QString> a;
    EXPECT_FALSE(vb::isAllocated(a));
    EXPECT_EQ(vb::ubound(a), 0);
    vb::redim(a, 0);
    EXPECT_TRUE(vb::isAllocated(a));
    EXPECT_EQ(vb::ubound(a), 0);
    vb::redim(a, 3);
    a[3] = QStringLiteral("x");
    vb::redimPreserve(a, 5);
    EXPECT_EQ(vb::ubound(a), 5);
    EXPECT_EQ(a[3], QStringLiteral("x"));
}

// Only the space character is trimmed: tab, CR, LF and the ideographic space U+3000 stay, and a
// string of spaces alone becomes a null QString.
TEST(VbString, TrimOnlyBlanks)
{
    const QString ideographic = QString(QChar(0x3000)) + QStringLiteral("a");
    EXPECT_EQ(vb::Trim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    EXPECT_EQ(vb::Trim(QStringLiteral("\ta\r\n")), QStringLiteral("\ta\r\n"));
    EXPECT_EQ(vb::Trim(ideographic), ideographic);
    EXPECT_EQ(vb::Trim(QStringLiteral("   ")), QString());
    EXPECT_EQ(vb::LTrim(QStringLiteral("  a  ")), QStringLiteral("a  "));
    EXPECT_EQ(vb::RTrim(QStringLiteral("  a  ")), QStringLiteral("  a"));
}
