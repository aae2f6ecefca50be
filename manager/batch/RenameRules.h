#pragma once
// The name rules of the batch renaming tabs: how a file name splits into title and extension, how numbers
// in names are padded, how names are cut at a marker, replaced in, and how a marked Chinese numeral becomes
// digits. Pure text work: nothing here touches a library or the disk.
#include <QString>

#include <stdexcept>

namespace RenameRules {

// A run-time error of a rule (a number beyond the 32-bit range, an unusable width); its what() is the
// description the status line shows.
struct RuleError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A file name (no folder) split once at its last dot: the title before it with every other dot turned into
// "_", the extension after it in lower case. A name without a dot has no extension.
struct FileName
{
    QString title;
    QString ext;
};
FileName splitFileName(const QString &name);
// Title, and "." and the extension when there is one.
QString composeFileName(const QString &title, const QString &ext);
// True when the name can be the new name of a file or folder in place: one path component, not "." or "..",
// and its title (before the last dot) not empty, so that a rename never moves an entry nor hides it.
bool isPlainNewName(const QString &name);

// The number at the start of the text (leading blanks skipped, an optional sign, digits, an optional
// fraction); 0 when there is none.
double leadingNumber(const QString &text);
// Rounded to the nearest whole number, halves to the even one.
double roundHalfEven(double value);

// The last run of ASCII digits: head before it, the run, tail after it; no digits: the text as head.
struct NumberSplit
{
    QString head;
    QString digits;
    QString tail;
};
NumberSplit splitLastNumber(const QString &text);
// The value of a digit or numeral run written with at least `width` digits, "0"-padded on the left.
QString padNumber(qint64 value, int width);
// The last (first) run of ASCII digits rewritten as its value padded to `width` digits; a name without
// digits comes back unchanged. Throws RuleError for a run above 2147483647.
QString formatLastNumber(const QString &name, int width);
QString formatFirstNumber(const QString &name, int width);

// The name cut at the first occurrence of the marker (exact comparison). front: keep what follows the
// marker; else what precedes it. withMarker: the marker goes too; else it stays. "" when the marker does not
// occur or the result is shorter than two characters.
QString cutAtMarker(const QString &name, const QString &marker, bool front, bool withMarker);

// Every occurrence of find replaced, scanning from the left without overlaps; an empty find changes nothing.
QString replaceAll(const QString &text, const QString &find, const QString &replacement);

// The one number the markers mark, rewritten: the run of Chinese numeral characters or of ASCII digits that
// stands between the first prefix and the suffix (searched from the start of the name), blanks between it
// and a marker kept. With both markers the text between them must be that run alone; an empty prefix takes
// the run ending right before the suffix, an empty suffix the run starting right after the prefix, both
// empty the whole name. digits is the run's decimal value, "" when the name has no marked number.
// Throws RuleError for a value above 2147483647.
NumberSplit convertMarkedNumerals(const QString &name, const QString &prefix, const QString &suffix);

// The text without the run of ASCII digits at its end; a text of digits only gives "".
QString stripTrailingDigits(const QString &text);

} // namespace RenameRules
