/*
 * Checks the conversions between Chinese numerals and Arabic digits, one case at a time and in
 * both directions. It covers replacing each run of numerals inside running text, the value of a
 * lone numeral, which characters count as numerals, writing digits as numerals, refusing what is
 * no number or is too large, and the amount expressions built from financial numerals. Each test
 * makes its own clsFilePath and streams the input with every EXPECT_EQ, so a failure names the
 * case that broke.
 */
#include "common/MessageBox.h"
#include "common/clsFilePath.h"

#include <gtest/gtest.h>

namespace {
using NumeralCase = std::pair<QString, QString>;
}

// Each run of numerals is replaced by its value and the characters around it are kept. Text with
// no numerals, Latin digits included, comes back as it was.
TEST(NumeralsText, ReplacesEveryRunOnItsOwn)
{
    clsFilePath fp;
    const NumeralCase cases[] = {
        {"第十二章", "第12章"},
        {"第壹拾贰章", "第12章"},
        {"第一百零五回", "第105回"},
        {"第一千零一夜", "第1001夜"},
        {"第一章第二节", "第1章第2节"},
        {"卷三第二十一回（下）", "卷3第21回（下）"},
        {"第三千章", "第3000章"},
        {"两百", "200"},
        {"三千", "3000"},
        {"第二〇二四期", "第2024期"},
        {"Chapter 12", "Chapter 12"},
        {"", ""},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(fp.replaceChineseNUm(text), want) << text.toStdString();
}

// The value comes back as decimal text. A leading unit with no digit before it counts as one, so 十
// is 10 and 万 is 10000. Both 〇 and 零 read as zero.
TEST(NumeralsText, ValueOfANumeral)
{
    clsFilePath fp;
    const NumeralCase cases[] = {
        {"十", "10"},
        {"十二", "12"},
        {"二十", "20"},
        {"一百零五", "105"},
        {"三百", "300"},
        {"一千零一", "1001"},
        {"一万二千三百四十五", "12345"},
        {"壹佰贰拾叁", "123"},
        {"九", "9"},
        {"", "0"},
        {"三千", "3000"},
        {"两百", "200"},
        {"两千零五十", "2050"},
        {"二十一万", "210000"},
        {"二十万零五", "200005"},
        {"十万", "100000"},
        {"三百万", "3000000"},
        {"三十亿", "3000000000"},
        {"一万亿", "1000000000000"},
        {"一亿零一万", "100010000"},
        {"壹仟零贰拾", "1020"},
        {"〇", "0"},
        {"零", "0"},
        {"一〇五", "105"},
        {"万", "10000"},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(fp.ChineseNumToNum2(text), want) << text.toStdString();
}

TEST(NumeralsText, ValueBeyond64BitsIsNoValueAndTextStays)
{
    clsFilePath fp;
    // A value past 64 bits gives empty text, and replaceChineseNUm then leaves that run untouched.
    EXPECT_EQ(fp.ChineseNumToNum2("一亿亿亿"), "");
    EXPECT_EQ(fp.ChineseNumToNum2("十万亿亿"), "");
    EXPECT_EQ(fp.replaceChineseNUm("第一亿亿亿章"), "第一亿亿亿章");
    // 9×10^18 is below the signed 64-bit limit of about 9.22×10^18.
    EXPECT_EQ(fp.ChineseNumToNum2("九百亿亿"), "9000000000000000000"); // still fits
}

TEST(NumeralsText, NumeralCharacters)
{
    clsFilePath fp;
    for (const QString ch : {"零", "佰", "千", "仟", "万", "亿", "两", "〇", "○", "一", "玖", ""})
        EXPECT_TRUE(fp.isChineseNum(ch)) << ch.toStdString();
    for (const QString ch : {"章", "a", "1", "点", "整"})
        EXPECT_FALSE(fp.isChineseNum(ch)) << ch.toStdString();
}

// ○ stands for zero and leading zeros are dropped. The one before a lone ten is left out below 20.
// Digits after the point are read one by one, so 10.50 keeps its trailing ○.
TEST(NumeralsText, WritesNumbers)
{
    clsFilePath fp;
    const NumeralCase cases[] = {
        {"0", "○"},
        {"15", "十五"},
        {"10", "十"},
        {"115", "一百一十五"},
        {"105", "一百○五"},
        {"100", "一百"},
        {"3.14", "三点一四"},
        {"007", "七"},
        {"3.1.4", "三点一"},
        {"100000000", "一亿"},
        {"10.50", "十点五○"},
        {"", ""},
        {"9999999999999999", "九千九百九十九万九千九百九十九亿九千九百九十九万九千九百九十九"},
    };
    for (const auto &[number, want] : cases)
        EXPECT_EQ(fp.NumToChineseNum(number), want) << number.toStdString();
}

TEST(NumeralsText, WritingRefusesWhatIsNotANumber)
{
    clsFilePath fp;
    // Only plain digits with an optional point are written. A sign, exponent, blank, separator,
    // letter or numeral gives empty text.
    for (const QString number : {"-5", "1e3", " 15", "1,000", "12a", "3.1a", "一"})
        EXPECT_EQ(fp.NumToChineseNum(number), "") << number.toStdString();
}

TEST(NumeralsText, TooLargeNumberIsRefusedWithAMessage)
{
    clsFilePath fp;
    // The count is taken before the call, so boxes shown by earlier tests don't matter. The answer
    // is set ahead for the box the call shows.
    const int before = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    // 10^16 is one 亿亿, the first value refused; 9999999999999999 is still written.
    EXPECT_EQ(fp.NumToChineseNum("10000000000000000"), "");
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_EQ(MessageBox::lastCaption(), "错误提示");
    EXPECT_EQ(MessageBox::lastText(), "数目太大，无法换算！请输入一亿亿以下的数字！");
}

// The result is an arithmetic expression, not a value. Each group before 万 or 亿 is multiplied by
// that unit, and 元 adds a factor of 1. 角 and 分 become 0.1 and 0.01.
TEST(NumeralsText, AmountExpressions)
{
    clsFilePath fp;
    const NumeralCase cases[] = {
        {"壹万贰仟元", "(1)*10000+2*1000*1"},
        {"壹拾万", "(1*10)*10000"},
        {"壹亿贰万", "(1)*100000000+(2)*10000"},
        {"叁佰元整", "3*100*1"},
        {"伍角陆分", "5*0.1+6*0.01"},
        {"整", "整"},
        {"", ""},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(fp.ChineseNumToNum(text), want) << text.toStdString();
}
