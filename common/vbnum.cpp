/*
 * Reads numbers from text in three ways that share two parsers. Val skips leading blanks and reads
 * the longest number at the start, answering 0 when there is none. IsNumeric requires the whole
 * trimmed text to be a single number, with no blanks inside it. CLng on text applies IsNumeric
 * first, then rounds Val's value half to even into 32 bits. Text starting with "&" goes to
 * parseRadix, and any other text goes to parseDecimal.
 */
#include "common/vbnum.h"

#include <cmath>
#include <limits>

namespace vb {
namespace {
bool isBlank(QChar c)
{
    // The ideographic space U+3000 counts as a blank as well.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == QChar(0x3000);
}

bool isDigit(QChar c)
{
    return c >= '0' && c <= '9';
}

int vbDigitValue(QChar c)
{
    // Case-insensitive, up to F; each caller rejects digits beyond its own radix.
    const char16_t u = c.toUpper().unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Parses &H… or &O… at `pos` (pointing at '&'); answers the value and moves pos past the digits.
std::optional<double> parseRadix(const QString &s, qsizetype &pos)
{
    if (pos + 1 >= s.size() || s[pos] != '&')
        return std::nullopt;
    const QChar kind = s[pos + 1].toUpper();
    int radix = kind == 'H' ? 16 : (kind == 'O' ? 8 : 0);
    if (radix == 0)
        return std::nullopt;
    qsizetype p = pos + 2;
    uint64_t value = 0;
    int digits = 0;
    while (p < s.size()) {
        const int d = vbDigitValue(s[p]);
        if (d < 0 || d >= radix)
            break;
        value = value * radix + d;
        ++digits;
        ++p;
        // Past 32 bits there is no number at all, so Val answers 0.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    pos = p;
    // Up to four hex digits, or octal up to 0177777, read as signed 16-bit: &HFFFF is -1 and
    // &H8000 is -32768, but &H0FFFF (five digits) is 65535. Longer forms are read as signed
    // 32-bit, so &HFFFFFFFF is -1.
    const bool shortForm = radix == 16 ? digits <= 4 : value <= 0177777;
    if (shortForm && value <= 0xFFFF)
        return value > 0x7FFF ? static_cast<double>(value) - 65536.0 : static_cast<double>(value);
    return value > 0x7FFFFFFF ? static_cast<double>(value) - 4294967296.0 : static_cast<double>(value);
}

// Parses a decimal number at pos (blanks between digits allowed); answers the value and the end.
std::optional<double> parseDecimal(const QString &s, qsizetype &pos, bool allowInnerBlanks)
{
    QString digits;
    qsizetype p = pos;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        digits += s[p++];
    bool any = false;
    auto skipInner = [&] {
        while (allowInnerBlanks && p < s.size() && isBlank(s[p]))
            ++p;
    };
    skipInner();
    while (p < s.size() && isDigit(s[p])) {
        digits += s[p++];
        any = true;
        skipInner();
    }
    if (p < s.size() && s[p] == '.') {
        qsizetype q = p + 1;
        QString frac;
        while (q < s.size() && (isDigit(s[q]) || (allowInnerBlanks && isBlank(s[q])))) {
            if (isDigit(s[q]))
                frac += s[q];
            ++q;
        }
        // A "." with no digits on either side is not read.
        if (any || !frac.isEmpty()) {
            digits += '.' + frac;
            any = any || !frac.isEmpty();
            p = q;
        }
    }
    if (!any)
        return std::nullopt;
    // "D" works as "E"; an exponent marker with no digits after it is left unread, so "1e" gives 1
    // and IsNumeric("1e") is false.
    if (p < s.size() && (s[p].toUpper() == 'E' || s[p].toUpper() == 'D')) {
        qsizetype q = p + 1;
        QString exp = QStringLiteral("e");
        if (q < s.size() && (s[q] == '+' || s[q] == '-'))
            exp += s[q++];
        bool expDigits = false;
        while (q < s.size() && isDigit(s[q])) {
            exp += s[q++];
            expDigits = true;
        }
        if (expDigits) {
            digits += exp;
            p = q;
        }
    }
    pos = p;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}
} // namespace

double Val(const QString &text)
{
    qsizetype pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    // A leading "&" never falls back to decimal: "&X1" gives 0.
    if (pos < text.size() && text[pos] == '&') {
        auto v = parseRadix(text, pos);
        return v.value_or(0.0);
    }
    auto v = parseDecimal(text, pos, true);
    return v.value_or(0.0);
}

bool IsNumeric(const QString &text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    qsizetype pos = 0;
    std::optional<double> v;
    if (s[0] == '&')
        v = parseRadix(s, pos);
    else
        v = parseDecimal(s, pos, false);
    // The parse must end at the text's end: "1 2" is not numeric, though Val reads 12 from it.
    return v.has_value() && pos == s.size();
}

std::optional<int32_t> CLng(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = std::nearbyint(value); // the default rounding mode is half to even
    // A value that rounds outside 32 bits gives nothing: 2147483647.5 rounds to the even
    // 2147483648.
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(r);
}

int32_t roundHalfEven(double value)
{
    // Out-of-range and non-finite input answer 0, the same as a true 0.
    return CLng(value).value_or(0);
}

std::optional<int32_t> CLng(const QString &text)
{
    if (!IsNumeric(text))
        return std::nullopt;
    return CLng(Val(text));
}
} // namespace vb
