#include "common/clsFilePath.h"

#include "common/MessageBox.h"

#include <optional>

namespace {
// Every character that may stand in a numeral. The first 24 are the classic set; the rest complete it so
// that 三千, 二十一万 and 两百 are read whole.
const QString numeralChars = QStringLiteral("○一二三四五六七八九十百零壹贰叁肆伍陆柒捌玖拾佰千万亿仟两〇");

// Financial forms and their common forms, replaced in this order before a numeral is read.
constexpr std::pair<char16_t, char16_t> financialForms[] = {
    {u'仟', u'千'}, {u'佰', u'百'}, {u'拾', u'十'}, {u'玖', u'九'}, {u'捌', u'八'}, {u'柒', u'七'},
    {u'陆', u'六'}, {u'伍', u'五'}, {u'肆', u'四'}, {u'叁', u'三'}, {u'贰', u'二'}, {u'壹', u'一'},
};

// 0 to 9 for a digit character, -1 for any other.
int digitValue(QChar c)
{
    switch (c.unicode()) {
    case u'○':
    case u'〇':
    case u'零':
        return 0;
    case u'一':
        return 1;
    case u'二':
    case u'两':
        return 2;
    case u'三':
        return 3;
    case u'四':
        return 4;
    case u'五':
        return 5;
    case u'六':
        return 6;
    case u'七':
        return 7;
    case u'八':
        return 8;
    case u'九':
        return 9;
    default:
        return -1;
    }
}

// 10, 100 or 1000 for a unit inside a section of four places, 0 for any other character.
int smallUnitValue(QChar c)
{
    switch (c.unicode()) {
    case u'十':
        return 10;
    case u'百':
        return 100;
    case u'千':
        return 1000;
    default:
        return 0;
    }
}

// Arithmetic that notices when a value leaves the 64-bit range.
struct Checked
{
    bool overflow = false;
    int64_t add(int64_t a, int64_t b)
    {
        int64_t r = 0;
        overflow |= __builtin_add_overflow(a, b, &r);
        return r;
    }
    int64_t mul(int64_t a, int64_t b)
    {
        int64_t r = 0;
        overflow |= __builtin_mul_overflow(a, b, &r);
        return r;
    }
};

// The value of a numeral in common forms; empty when it does not fit in 64 bits.
//
// A numeral is read in sections: digits and 十/百/千 build the current section (a unit without a digit
// before it counts once: 十二 is 12); 万 multiplies everything since the last 亿, and 亿 everything before it,
// so 二十一万 is 210000 and 一万亿 is 10^12. A numeral without any unit is read digit by digit (二〇二四).
std::optional<int64_t> numeralValue(const QString &text)
{
    Checked c;
    bool hasUnit = false;
    for (QChar ch : text)
        hasUnit |= smallUnitValue(ch) != 0 || ch == u'万' || ch == u'亿';

    if (!hasUnit) {
        int64_t value = 0;
        for (QChar ch : text) {
            const int d = digitValue(ch);
            if (d >= 0)
                value = c.add(c.mul(value, 10), d);
        }
        return c.overflow ? std::nullopt : std::optional(value);
    }

    int64_t yi = 0;      // everything up to the last 亿, already multiplied
    int64_t wan = 0;     // the 万 groups since then, already multiplied
    int64_t section = 0; // the places below 万
    int64_t digit = 0;   // the digit waiting for its unit
    bool hasDigit = false;
    for (QChar ch : text) {
        const int d = digitValue(ch);
        if (d >= 0) {
            digit = d;
            hasDigit = true;
        } else if (const int unit = smallUnitValue(ch)) {
            section = c.add(section, c.mul(hasDigit ? digit : 1, unit));
            digit = 0;
            hasDigit = false;
        } else if (ch == u'万') {
            int64_t group = c.add(c.add(wan, section), digit);
            wan = c.mul(group == 0 ? 1 : group, 10000);
            section = digit = 0;
            hasDigit = false;
        } else if (ch == u'亿') {
            int64_t group = c.add(c.add(c.add(yi, wan), section), digit);
            yi = c.mul(group == 0 ? 1 : group, 100000000);
            wan = section = digit = 0;
            hasDigit = false;
        }
    }
    const int64_t value = c.add(c.add(c.add(yi, wan), section), digit);
    return c.overflow ? std::nullopt : std::optional(value);
}

QString commonForms(QString text)
{
    for (const auto &[financial, common] : financialForms)
        text.replace(QChar(financial), QChar(common));
    return text;
}

const QString digitChars = QStringLiteral("○一二三四五六七八九");

// 1 .. 9999 with its place names; a gap of zeros inside is one ○, trailing zeros write nothing.
QString writeSection(int64_t v)
{
    static const QString places[] = {QString(), QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千")};
    QString out;
    bool started = false;
    bool gap = false;
    for (int place = 3, divisor = 1000; place >= 0; --place, divisor /= 10) {
        const int d = static_cast<int>(v / divisor % 10);
        if (d == 0) {
            gap = started;
            continue;
        }
        if (gap)
            out += u'○';
        gap = false;
        out += digitChars.at(d) + places[place];
        started = true;
    }
    return out;
}

QString writeNumber(int64_t n);

// The rest below a 万 or 亿 that was just written: ○ first when its highest place is empty.
QString writeRest(int64_t rest, int64_t highestPlace)
{
    if (rest == 0)
        return {};
    return (rest < highestPlace ? QStringLiteral("○") : QString()) + writeNumber(rest);
}

// 1 .. 10^16 - 1: sections of four places named 万 and 亿; a 万 section of zeros writes nothing.
QString writeNumber(int64_t n)
{
    if (n >= 100000000)
        return writeNumber(n / 100000000) + u'亿' + writeRest(n % 100000000, 10000000);
    if (n >= 10000)
        return writeSection(n / 10000) + u'万' + writeRest(n % 10000, 1000);
    return writeSection(n);
}

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
} // namespace

bool clsFilePath::isChineseNum(const QString &ch)
{
    return numeralChars.contains(ch);
}

QString clsFilePath::replaceChineseNUm(const QString &text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isChineseNum(text.at(i))) {
            out += text.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isChineseNum(text.at(end)))
            ++end;
        const QString run = text.mid(i, end - i);
        const auto value = numeralValue(commonForms(run));
        out += value ? QString::number(*value) : run; // too large for 64 bits: left as written
        i = end;
    }
    return out;
}

QString clsFilePath::ChineseNumToNum2(const QString &text)
{
    const auto value = numeralValue(commonForms(text));
    return value ? QString::number(*value) : QString();
}

QString clsFilePath::ChineseNumToNum(const QString &text)
{
    // Builds the expression for an evaluator; the brackets group the digits that 万 and 亿 multiply.
    static const QString digitTable = QStringLiteral("零壹贰叁肆伍陆柒捌玖 ");
    static const QString unitTable = QStringLiteral("分角元拾佰仟万   亿");
    static const QString powers[] = {
        QStringLiteral("0.01"),    QStringLiteral("0.1"),      QStringLiteral("1"),         QStringLiteral("10"),
        QStringLiteral("100"),     QStringLiteral("1000"),     QStringLiteral("10000"),     QStringLiteral("100000"),
        QStringLiteral("1000000"), QStringLiteral("10000000"), QStringLiteral("100000000"),
    };

    QString s = text;
    s.remove(u'整');
    s.replace(u'亿', QStringLiteral(")亿"));
    s.replace(u'万', QStringLiteral(")万"));
    if (s.isEmpty())
        return text;

    const qsizetype length = s.size();
    bool wanOpened = false;
    for (qsizetype p = 0; p < length; ++p) {
        if (p < s.size() && s.at(p) == u'万' && !wanOpened) {
            s.prepend(u'(');
            wanOpened = true;
        }
        if (p < s.size() && s.at(p) == u'亿') {
            s.prepend(u'(');
            // A 万 after the 亿 needs its own bracket opened right after every 亿.
            if (s.mid(p + 3, length - p - 2).contains(u'万'))
                s.replace(u'亿', QStringLiteral("亿("));
            break;
        }
    }

    for (int j = 0; j <= 10; ++j) {
        s.replace(digitTable.at(j), QString::number(j));
        s.replace(unitTable.at(j), u'*' + powers[j] + u'+');
    }
    s.replace(QStringLiteral("+)"), QStringLiteral(")"));
    s.replace(QStringLiteral("+*"), QStringLiteral("*"));
    s.chop(1);
    return s;
}

QString clsFilePath::NumToChineseNum(const QString &number)
{
    const qsizetype dot = number.indexOf(u'.');
    QStringView integer = dot < 0 ? QStringView(number) : QStringView(number).left(dot);
    QStringView fraction;
    if (dot >= 0) {
        fraction = QStringView(number).mid(dot + 1);
        const qsizetype second = fraction.indexOf(u'.');
        if (second >= 0)
            fraction = fraction.left(second);
    }
    if (!allDigits(integer) || !allDigits(fraction))
        return {};

    while (integer.size() > 1 && integer.front() == u'0')
        integer = integer.mid(1);
    if (integer.size() > 16) {
        MessageBox::show(nullptr, QStringLiteral("数目太大，无法换算！请输入一亿亿以下的数字！"),
                         MessageBox::vbInformation, QStringLiteral("错误提示"));
        return {};
    }

    QString out;
    if (!integer.isEmpty()) {
        const int64_t value = integer.toLongLong();
        out = value == 0 ? QStringLiteral("○") : writeNumber(value);
        if (value < 20 && out.startsWith(QStringLiteral("一十")))
            out.remove(0, 1); // 十五, while 一百一十五 keeps its 一
    }
    if (dot >= 0) {
        out += u'点';
        for (QChar c : fraction)
            out += digitChars.at(c.unicode() - u'0');
    }
    return out;
}
