/*
 * Turns text into titles, order numbers, file names and merge blocks for the batch title and merge
 * work. title() loads the text into the one shared m_buffer and lets it pick a line, the joined
 * first lines, or the text before or after a marker, then cuts the result to the limit. propose()
 * calls title() for each row in turn, so the rows reuse that buffer one after another.
 * orderNumbers() pairs the titles with their mark: the mark says whether numbers are present and
 * on which side, and it is changed together with the titles.
 */
#include "manager/batch/TitleExtractor.h"

#include "manager/batch/RenameRules.h"

namespace {
const QString kCrLf2 = QStringLiteral("\r\n\r\n");

// What getFileTitleName leaves off a name: from its last dot, when at most four characters follow it.
// The name's own extension with its dot, however long, as the file carries it; "" for a name without a dot.
QString ownExtension(const QString &name)
{
    const QString n = name.trimmed();
    // Only the last dot counts: "a.tar.gz" gives ".gz", and a name with no dot gives "".
    const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? n.mid(dot) : QString();
}

bool isBlankOnly(const QString &text)
{
    // NUL counts as blank here, the same as whitespace.
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0))
            return false;
    return true;
}
} // namespace

TitleExtractor::Method TitleExtractor::methodOf(const QString &entry)
{
    struct Entry
    {
        const char *text;
        Method method;
    };
    static const Entry entries[] = {
        {"第一行", {Method::Line, 1}},
        {"第二行", {Method::Line, 2}},
        {"第三行", {Method::Line, 3}},
        {"前两行", {Method::Joined, 2}},
        {"前三行", {Method::Joined, 3}},
        {"某字符串之前", {Method::BeforeMarker, 0}},
        {"某字符串之后", {Method::AfterMarker, 0}},
    };
    // The match is exact text, and anything unmatched falls through to the default Method, whose
    // kind is None.
    for (const Entry &e : entries)
        if (entry == QString::fromUtf8(e.text))
            return e.method;
    return {};
}

std::optional<int> TitleExtractor::parseLimit(const QString &text)
{
    // Half-way values go to the even neighbour, so "2.5" gives 2 and "3.5" gives 4; "40000" then
    // falls outside the range and yields nothing.
    const double v = RenameRules::roundHalfEven(RenameRules::leadingNumber(text));
    if (v < -32768 || v > 32767)
        return std::nullopt;
    return static_cast<int>(v);
}

QString TitleExtractor::title(const QString &text, const Method &method, const QString &marker, int limit)
{
    m_buffer.setBuff(text);
    QString raw;
    switch (method.kind) {
    case Method::Line:
        raw = m_buffer.getline(method.lines, false);
        break;
    case Method::Joined:
        raw = m_buffer.getline(method.lines, true);
        break;
    case Method::BeforeMarker:
        raw = m_buffer.beforeStr(marker);
        break;
    case Method::AfterMarker:
        raw = m_buffer.afterStr(marker);
        break;
    case Method::None:
        break;
    }
    // A limit of 0 leaves the title uncut, and a title at or under the limit is returned as it is.
    return limit > 0 && raw.size() > limit ? raw.left(limit) : raw;
}

bool TitleExtractor::propose(int n, const Method &method, const QString &marker, int limit,
                             const std::function<QString(int)> &source,
                             const std::function<void(int, const QString &)> &apply)
{
    // Both checks run before any row, so a rejected call never calls apply.
    if (limit < 0 || method.kind == Method::None)
        return false;
    for (int i = 0; i < n; ++i)
        apply(i, title(source(i), method, marker, limit));
    return true;
}

QString TitleExtractor::orderNumber(int i, int n)
{
    // The width is the digit count of n, so with n = 10, i = 3 gives "03"; n = 0 is raised to 1 so
    // the width stays 1.
    const int width = static_cast<int>(QString::number(qMax(n, 1)).size());
    return QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
}

TitleExtractor::OrderAnswer TitleExtractor::orderNumbers(QStringList &titles, QString &mark, OrderOp op)
{
    const int n = static_cast<int>(titles.size());
    // Only the two known marks mean numbered; any other mark text counts as unnumbered.
    const bool numbered = mark == frontMark || mark == endMark;
    if (op != OrderOp::Remove) {
        if (numbered)
            return OrderAnswer::AlreadyNumbered;
        mark = op == OrderOp::Front ? frontMark : endMark;
        for (int i = 0; i < n; ++i) {
            const QString number = orderNumber(i + 1, n);
            titles[i] =
                op == OrderOp::Front ? number + QLatin1Char('_') + titles[i] : titles[i] + QLatin1Char('_') + number;
        }
        return OrderAnswer::Done;
    }
    // An empty mark leaves both the titles and the mark untouched.
    if (mark.isEmpty())
        return OrderAnswer::NotNumbered;
    if (numbered) {
        // The number and its "_": as many characters as the widest number, plus one.
        const int cut = static_cast<int>(orderNumber(n, n).size()) + 1;
        for (QString &t : titles) {
            if (t.size() <= cut)
                t.clear();
            else if (mark == frontMark)
                t = t.mid(cut);
            else
                t.chop(cut);
        }
    }
    mark.clear();
    return OrderAnswer::Done;
}

QString TitleExtractor::fileNameFor(const QString &title, const QString &suffix, const QString &oldName)
{
    // A blank title, a "/" or a ".." is refused before any name is built.
    if (isBlankOnly(title) || title.contains(QLatin1Char('/')) || title.contains(QStringLiteral("..")))
        return QString();
    for (const QChar c : title)
        if (c.category() == QChar::Other_Control)
            return QString();
    const QString name =
        suffix == QStringLiteral("*") ? title + ownExtension(oldName) : title + QLatin1Char('.') + suffix;
    return RenameRules::isPlainNewName(name) ? name : QString();
}

QString TitleExtractor::mergeBlock(int number, const QString &title, const QString &text, bool header)
{
    QString block;
    if (header)
        block = QStringLiteral("~~~《  ") + QString::number(number) + QStringLiteral("  》") + title + kCrLf2;
    // Each block ends with CR LF CR LF whether or not it has a header, so the blocks can be joined
    // directly.
    return block + text + kCrLf2;
}
