#pragma once
// The text work of the title tabs and the file merge of both batch windows, without widgets: a title proposed
// from a text (a line, the first lines, or the text next to a marker), cut to a limit; order numbers put in
// front of or behind a table of titles and taken off again; the new file name a title gives; the blocks a
// merged text is made of. Nothing here touches a library or the disk.
#include "common/cTextReplace.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TitleExtractor
{
public:
    // An entry of the method list: which row (lines, not joined) or how many rows (joined), or the text before
    // or after a marker.
    struct Method
    {
        enum Kind { None, Line, Joined, BeforeMarker, AfterMarker };
        Kind kind = None;
        int lines = 0;
    };
    // The entry's method, the text compared exactly; None for any other text.
    static Method methodOf(const QString &entry);
    static bool needsMarker(const Method &m) { return m.kind == Method::BeforeMarker || m.kind == Method::AfterMarker; }

    // The limit box: the number at its start (blanks skipped; 0 when there is none), halves to the even
    // neighbour; nothing when it lies outside a 16-bit signed value.
    static std::optional<int> parseLimit(const QString &text);

    // The title of one text by the method, cut to `limit` characters (0: uncut). Rows end at CR LF (or a lone
    // LF); a row holding only spaces, ideographic spaces or NULs is blank and skipped by the line methods.
    // Before a marker: the text up to its first occurrence (rows and their breaks included), its first 60
    // characters when it does not occur. After a marker: the rest of the marker's row (at most 40 characters
    // when no line end follows), from the text's start when it does not occur. Both trimmed of spaces only.
    QString title(const QString &text, const Method &method, const QString &marker, int limit);

    // Proposes a title for rows 0 .. n - 1: source(i) gives the row's text, apply(i, title) takes the title.
    // A negative limit proposes nothing (false); every row gets a title otherwise. The rows share one buffer.
    bool propose(int n, const Method &method, const QString &marker, int limit,
                 const std::function<QString(int)> &source, const std::function<void(int, const QString &)> &apply);

    // ---- order numbers ----
    // The mark a title table keeps of its numbers: numbers in front, at the end; any other text means none.
    static inline const QString frontMark = QStringLiteral("qsx");
    static inline const QString endMark = QStringLiteral("hsx");
    enum class OrderOp { Front = 0, End = 1, Remove = 2 };
    enum class OrderAnswer { Done, AlreadyNumbered, NotNumbered };
    // Row i (1 .. n) written with as many digits as n has, zero-padded: 9 rows give 1 .. 9, 10 rows 01 .. 10.
    static QString orderNumber(int i, int n);
    // Adds ("_" between number and title) or removes the numbers of every title and updates the mark. Adding
    // while numbered answers AlreadyNumbered, removing from the empty mark NotNumbered; neither changes
    // anything. Removing from any other unnumbered mark changes no title and empties the mark. A title
    // shorter than what its number took becomes "".
    static OrderAnswer orderNumbers(QStringList &titles, QString &mark, OrderOp op);

    // ---- files ----
    // The file name a title gives in its folder: title "." suffix, or with the suffix "*" the title and the
    // old name's own extension (from its last dot, whatever its length). "" when the name would not be one plain
    // name in that folder, or the title holds "..", a control character, or nothing but blanks.
    static QString fileNameFor(const QString &title, const QString &suffix, const QString &oldName);

    // One merged text's block: the header line "~~~《  n  》title" and an empty line (when header), the text,
    // then an empty line.
    static QString mergeBlock(int number, const QString &title, const QString &text, bool header);

private:
    cTextReplace m_buffer;
};
