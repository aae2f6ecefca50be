/*
 * Name rules for the renaming tabs: splitting a name into title and lower-case extension, checking
 * that a new name is one plain component, padding and converting numbers inside titles, cutting at
 * a marker and replacing text. Numbers are runs of ASCII digits or of characters clsFilePath
 * counts as Chinese numerals. A run that cannot be read, or whose value exceeds the qint32
 * maximum, throws RuleError, which walkFiles catches to end the files of that folder.
 */
#include "manager/batch/RenameRules.h"

#include "common/clsFilePath.h"

#include <cmath>
#include <limits>

namespace RenameRules {

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isNumeral(QChar c)
{
    return clsFilePath().isChineseNum(QString(c));
}

// Numerals are turned into a digit string by clsFilePath before parsing, and only then is the
// range checked; "3000000000" throws.
qint64 runValue(const QString &run, bool numeral)
{
    bool ok = false;
    const qint64 value = numeral ? clsFilePath().ChineseNumToNum2(run).toLongLong(&ok) : run.toLongLong(&ok);
    if (!ok || value > std::numeric_limits<qint32>::max())
        throw RuleError("数字“" + run.toStdString() + "”超出范围");
    return value;
}

// The run of one kind (digits or numerals) around position i, extended in the given directions.
struct Run
{
    int start = 0;
    int end = 0; // one past the last character
    bool numeral = false;
};

// The kind of s[i] fixes the kind of the whole run: from i=0 rightward, "12三" gives start 0, end
// 2.
bool runAt(const QString &s, int i, bool left, bool right, Run &run)
{
    if (i < 0 || i >= s.size())
        return false;
    const QChar c = s.at(i);
    if (!isAsciiDigit(c) && !isNumeral(c))
        return false;
    run.numeral = !isAsciiDigit(c);
    const auto same = [&](int k) { return run.numeral ? isNumeral(s.at(k)) : isAsciiDigit(s.at(k)); };
    run.start = i;
    run.end = i + 1;
    while (left && run.start > 0 && same(run.start - 1))
        --run.start;
    while (right && run.end < s.size() && same(run.end))
        ++run.end;
    return true;
}
} // namespace

FileName splitFileName(const QString &name)
{
    // Only the last dot splits: "a.b.TXT" gives title "a_b" and extension "txt"; a name without a
    // dot keeps all of it as the title.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {name, QString()};
    QString title = name.left(dot);
    title.replace(QLatin1Char('.'), QLatin1Char('_'));
    return {title, name.mid(dot + 1).toLower()};
}

QString composeFileName(const QString &title, const QString &ext)
{
    return ext.isEmpty() ? title : title + QLatin1Char('.') + ext;
}

bool isPlainNewName(const QString &name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // A last dot at position 0, as in ".txt", would leave an empty title; a name without any dot
    // passes.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot != 0;
}

// Skips spaces and tabs, then reads an optional sign, digits and one fraction: " -12.5x" gives
// -12.5, ".5" gives 0.5, and "-.x" or "abc" gives 0.
double leadingNumber(const QString &text)
{
    int i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    const int digitsStart = i;
    while (i < text.size() && isAsciiDigit(text.at(i)))
        ++i;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && isAsciiDigit(text.at(i)))
            ++i;
    }
    if (i == digitsStart || (i == digitsStart + 1 && text.at(digitsStart) == QLatin1Char('.')))
        return 0;
    return text.mid(start, i - start).toDouble();
}

double roundHalfEven(double value)
{
    return std::nearbyint(value); // the default rounding mode rounds halves to even
}

// The last run of digits and what lies around it: "ab12cd" gives "ab", "12", "cd"; text without a
// digit is all head.
NumberSplit splitLastNumber(const QString &text)
{
    int end = text.size();
    while (end > 0 && !isAsciiDigit(text.at(end - 1)))
        --end;
    if (end == 0)
        return {text, QString(), QString()};
    int start = end - 1;
    while (start > 0 && isAsciiDigit(text.at(start - 1)))
        --start;
    return {text.left(start), text.mid(start, end - start), text.mid(end)};
}

QString padNumber(qint64 value, int width)
{
    // The sign goes before the zeros, so (-7, 3) gives "-007"; a number wider than width is not
    // cut.
    const QString digits = QString::number(value < 0 ? -value : value);
    const QString padded = digits.size() < width ? QString(width - digits.size(), QLatin1Char('0')) + digits : digits;
    return value < 0 ? QLatin1Char('-') + padded : padded;
}

QString formatLastNumber(const QString &name, int width)
{
    const NumberSplit s = splitLastNumber(name);
    if (s.digits.isEmpty())
        return name;
    // Leading zeros are read away before padding: "v0012x" at width 3 gives "v012x".
    return s.head + padNumber(runValue(s.digits, false), width) + s.tail;
}

QString formatFirstNumber(const QString &name, int width)
{
    int start = 0;
    while (start < name.size() && !isAsciiDigit(name.at(start)))
        ++start;
    if (start == name.size())
        return name;
    int end = start;
    while (end < name.size() && isAsciiDigit(name.at(end)))
        ++end;
    // Only the first digit run changes: "a5b12" at width 3 gives "a005b12".
    return name.left(start) + padNumber(runValue(name.mid(start, end - start), false), width) + name.mid(end);
}

// Cuts at the first marker. For "ab-cd" with "-": front with withMarker gives "cd", front without
// gives "-cd", back with gives "ab", back without gives "ab-". A result under two characters, or a
// missing marker, gives "", which listRenames takes as no new title.
QString cutAtMarker(const QString &name, const QString &marker, bool front, bool withMarker)
{
    const int p = name.indexOf(marker);
    if (p < 0)
        return QString();
    const int m = static_cast<int>(marker.size());
    QString result;
    if (front)
        result = withMarker ? name.mid(p + m) : name.mid(p);
    else
        result = withMarker ? name.left(p) : name.left(p + m);
    return result.size() < 2 ? QString() : result;
}

QString replaceAll(const QString &text, const QString &find, const QString &replacement)
{
    // An empty search string changes nothing.
    if (find.isEmpty())
        return text;
    QString out = text;
    out.replace(find, replacement, Qt::CaseSensitive);
    return out;
}

// The number is sought between the first prefix and the first suffix; a suffix found before the
// prefix gives none. With only a suffix the run is followed leftward, with only a prefix
// rightward.
NumberSplit convertMarkedNumerals(const QString &name, const QString &prefix, const QString &suffix)
{
    const NumberSplit none{name, QString(), QString()};
    int from = 0;
    if (!prefix.isEmpty()) {
        const int p = name.indexOf(prefix);
        if (p < 0)
            return none;
        from = p + static_cast<int>(prefix.size());
    }
    int to = static_cast<int>(name.size());
    if (!suffix.isEmpty()) {
        to = name.indexOf(suffix);
        if (to < 0)
            return none;
    }
    if (to <= from)
        return none;
    // Blanks between the number and a marker stay as written.
    const auto blank = [&](int k) { return name.at(k) == QLatin1Char(' ') || name.at(k) == QChar(0x3000); };
    int a = from;
    int b = to;
    if (prefix.isEmpty() && !suffix.isEmpty()) {
        while (b > a && blank(b - 1))
            --b;
        Run run;
        if (!runAt(name, b - 1, true, false, run) || run.start < a)
            return none;
        a = run.start;
    } else if (!prefix.isEmpty() && suffix.isEmpty()) {
        while (a < b && blank(a))
            ++a;
        Run run;
        if (!runAt(name, a, false, true, run))
            return none;
        b = run.end;
    } else {
        while (a < b && blank(a))
            ++a;
        while (b > a && blank(b - 1))
            --b;
    }
    if (a >= b)
        return none;
    Run run;
    // With both markers, everything between them but outer blanks must be one run: "vol 12 end"
    // gives "vol ", "12", " end", while "vol 1a2 end" gives none.
    if (!runAt(name, a, false, true, run) || run.end != b)
        return none;
    const qint64 value = runValue(name.mid(a, b - a), run.numeral);
    return {name.left(a), QString::number(value), name.mid(b)};
}

QString stripTrailingDigits(const QString &text)
{
    // "chap12" gives "chap"; a title of digits only gives "".
    qsizetype end = text.size();
    while (end > 0 && isAsciiDigit(text.at(end - 1)))
        --end;
    return text.left(end);
}

} // namespace RenameRules
