/*
 * Splits a text buffer into rows and walks them with a row cursor, m_currLine, handing out
 * headings and the segments between them for three layouts. setBuff is the entry point: it splits
 * m_buff at m_crlf into m_rows, drops blank rows unless keepSpaceRow is set, and resets the
 * cursor. replaceStrings, delStrings and justRows also finish through setBuff, so each of them
 * resets the cursor too. getNextBT and getNextSegment share the cursor, so a heading taken by
 * getNextBT is not repeated by the next segment. In layouts A and C a row is marked by m_posStr;
 * in layout B it needs every one of the first m_posStrsnum markers. setKeepSpaceRow and setCrlf
 * take effect at the next setBuff.
 */
#include "common/cTextReplace.h"
#include "common/vbstring.h"

#include <algorithm>
#include <climits>

#include "platform/codepage.h"

namespace {
// Only the first 60 characters of a row decide whether it is a marked (title) row.
constexpr qsizetype kMarkWidth = 60;

QString replaceAll(const QString &text, const QString &find, const QString &replacement)
{
    if (find.isEmpty()) // would otherwise insert the replacement between every two characters
        return text;
    QString out = text;
    out.replace(find, replacement, Qt::CaseSensitive);
    return out;
}

// Bytes of the text in the ANSI code page.
qint64 ansiLen(const QString &s)
{
    // Counts bytes rather than characters, so a character outside ASCII may count for more than
    // one.
    return platform::toAnsi(s).size();
}
} // namespace

// CR LF is the default separator, and splitRows gives it special handling.
cTextReplace::cTextReplace() : m_crlf(QStringLiteral("\r\n"))
{}

bool cTextReplace::keepSpaceRow() const
{
    return m_keepSpaceRow;
}

void cTextReplace::setKeepSpaceRow(bool keep)
{
    m_keepSpaceRow = keep;
}

QString cTextReplace::b_getNextBT()
{
    return getNextBT(Layout::B);
}

QString cTextReplace::b_getNextSegment()
{
    return getNextSegment(Layout::B);
}

void cTextReplace::posStrs(const std::vector<QString> &markers)
{
    m_posStrs = markers;
}

void cTextReplace::setPosStrsnum(int16_t n)
{
    m_posStrsnum = n;
}

QString cTextReplace::a_getNextBT()
{
    return getNextBT(Layout::A);
}

void cTextReplace::resetCurrLine()
{
    m_currLine = 0;
}

// A sizeKB of 0 becomes 200 and is written back to the caller. The limit is in ANSI bytes: sizeKB
// 3,000,000 gives 3,072,000,000, which is outside int32 and returns "".
QString cTextReplace::getNextLinesBySize(int32_t &sizeKB)
{
    if (sizeKB == 0)
        sizeKB = 200;
    const qint64 limit = static_cast<qint64>(sizeKB) * 1024;
    if (limit > INT32_MAX || limit < INT32_MIN)
        return QString();
    const qint64 sepLen = ansiLen(m_crlf);
    QString out;
    qint64 outLen = 0;
    int32_t row = std::max<int32_t>(m_currLine, 0);
    for (; row < m_rowCount; ++row) {
        const QString &r = m_rows[static_cast<size_t>(row)];
        const qint64 len = ansiLen(r);
        // Only the row's own length is tested, not its separator. With a limit of 1024 and
        // 500-byte rows: 500 fits (outLen 502), 500 + 502 fits (1004), and 500 + 1004 stops, so
        // two rows are returned. A first row longer than the limit returns "" and leaves the
        // cursor where it was.
        if (len + outLen > limit)
            break;
        out += r + m_crlf;
        outLen += len + sepLen;
    }
    // The cursor only moves forward; a negative cursor reads from row 0.
    if (row > m_currLine)
        m_currLine = row;
    return out;
}

QString cTextReplace::getLines(int32_t first, int32_t n)
{
    if (first < 0)
        return QString();
    // Row first + n is included, so first 2 with n 3 gives rows 2 to 5. n 0 reads to the last row,
    // and a negative n gives "".
    const qint64 last = n != 0 ? std::min<qint64>(static_cast<qint64>(first) + n, m_rowCount - 1) : m_rowCount - 1;
    return joinRows(first, static_cast<int32_t>(last));
}

QString cTextReplace::a_getNextSegment()
{
    return getNextSegment(Layout::A);
}

QString cTextReplace::c_getNextBT()
{
    return getNextBT(Layout::C);
}

QString cTextReplace::c_getNextSegment()
{
    return getNextSegment(Layout::C);
}

bool cTextReplace::EOTLine() const
{
    return m_currLine >= m_rowCount;
}

void cTextReplace::setPosStr(const QString &marker)
{
    m_posStr = marker;
}

bool cTextReplace::EOT() const
{
    return m_EOT;
}

int32_t cTextReplace::currPos() const
{
    return m_currPos;
}

int32_t cTextReplace::currLine() const
{
    return m_currLine;
}

std::vector<QString> cTextReplace::rows() const
{
    return m_rows;
}

int32_t cTextReplace::rowCount() const
{
    return m_rowCount;
}

int32_t cTextReplace::buffLen() const
{
    return static_cast<int32_t>(m_buff.size());
}

QString cTextReplace::buff() const
{
    return m_buff;
}

void cTextReplace::setBuff(const QString &text)
{
    m_buff = text;
    // Rows are split again with the current keepSpaceRow, and the cursor returns to row 0.
    getAllRows(m_keepSpaceRow);
    m_EOT = false;
    m_currLine = 0;
    m_currPos = 1;
}

void cTextReplace::setCrlf(const QString &separator)
{
    m_crlf = separator;
}

QString cTextReplace::beforePos(const QString &marker, int32_t n)
{
    if (n < 1)
        return QString();
    // Leading spaces and control characters are skipped before counting.
    qsizetype i = 0;
    while (i < m_buff.size() && isSpaceChar(m_buff.at(i)))
        ++i;
    // Characters are compared one at a time: a marker of two or more characters never matches.
    const bool single = marker.size() == 1;
    int32_t count = 0;
    QString out;
    // With buffer "  a,b,c", marker "," and n 2, the result is "a,b". With fewer than n markers,
    // the rest of the buffer is returned.
    for (; i < m_buff.size(); ++i) {
        const QChar c = m_buff.at(i);
        if (single && c == marker.at(0) && ++count >= n)
            break;
        out += c;
    }
    return vb::Trim(out);
}

QString cTextReplace::beforeStr(const QString &marker)
{
    const qsizetype p = m_buff.indexOf(marker, 0, Qt::CaseSensitive);
    // When the marker is missing, the first 60 characters are returned.
    return vb::Trim(p >= 0 ? m_buff.left(p) : m_buff.left(60));
}

QString cTextReplace::afterStr(const QString &marker)
{
    const qsizetype p = m_buff.indexOf(marker, 0, Qt::CaseSensitive);
    // When the marker is missing, the text is read from the buffer's start, up to the first CR or
    // LF.
    const qsizetype start = p >= 0 ? p + marker.size() : 0;
    qsizetype end = start;
    while (end < m_buff.size() && m_buff.at(end) != QLatin1Char('\r') && m_buff.at(end) != QLatin1Char('\n'))
        ++end;
    // With no line end after the start, at most 40 characters are returned.
    if (end >= m_buff.size()) // no line end follows
        return vb::Trim(m_buff.mid(start, 40));
    return vb::Trim(m_buff.mid(start, end - start));
}

// The first row that is not blank. When rows were split without keepSpaceRow, this is simply row
// 0.
QString cTextReplace::firstLine()
{
    for (int32_t i = 0; i < m_rowCount; ++i) {
        if (!isNullLine(m_rows[static_cast<size_t>(i)]))
            return m_rows[static_cast<size_t>(i)];
    }
    return QString();
}

QString cTextReplace::getline(int32_t n, bool join)
{
    if (n < 1)
        return QString();
    QStringList taken;
    for (int32_t i = 0; i < m_rowCount && taken.size() < n; ++i) {
        const QString &r = m_rows[static_cast<size_t>(i)];
        if (!isNullLine(r))
            taken.append(r);
    }
    if (join)
        return taken.join(QLatin1Char(' '));
    // With join, as many of the first n non-blank rows as exist, joined by spaces. Without it, the
    // nth one, or "" when there are fewer than n.
    return taken.size() == n ? taken.last() : QString();
}

void cTextReplace::getAllRows(bool keepBlank)
{
    const QStringList parts = splitRows();
    // m_rows keeps one slot per part, and the slots from m_rowCount on stay empty. That is why
    // loops are bounded by m_rowCount, not by m_rows.size().
    std::vector<QString> rows(static_cast<size_t>(parts.size()));
    size_t n = 0;
    for (const QString &part : parts) {
        if (!keepBlank && isNullLine(part))
            continue;
        rows[n++] = part;
    }
    m_rows = std::move(rows);
    m_rowCount = static_cast<int32_t>(n);
}

QString cTextReplace::replaceStrings(const std::vector<QString> &finds, const std::vector<QString> &replacements,
                                     int32_t count)
{
    // A count larger than either list returns "" and leaves the buffer as it was. A count of 0 or
    // less changes no text but still resets the cursor.
    if (count > 0 && (static_cast<size_t>(count) > finds.size() || static_cast<size_t>(count) > replacements.size()))
        return QString();
    QString out = m_buff;
    // Replacements run in order, each on the result of the last, so a→b followed by b→c turns "a"
    // into "c".
    for (int32_t i = 0; i < count; ++i)
        out = replaceAll(out, finds[static_cast<size_t>(i)], replacements[static_cast<size_t>(i)]);
    setBuff(out);
    return out;
}

QString cTextReplace::delStrings(const std::vector<QString> &finds, int32_t count)
{
    if (count > 0 && static_cast<size_t>(count) > finds.size())
        return QString();
    // Each find is replaced with an empty string, which deletes it.
    return replaceStrings(finds, std::vector<QString>(finds.size()), count);
}

bool cTextReplace::isNullLine(const QString &row)
{
    // Only blanks, the full-width space and NUL count as blank; a tab does not. An empty row is
    // blank.
    for (const QChar c : row) {
        if (c != QLatin1Char(' ') && c != QChar(0x3000) && c != QChar(0))
            return false;
    }
    return true;
}

QString cTextReplace::justRows()
{
    // Only short blank rows go: a long run of blanks is taken to be layout the author meant.
    QString out;
    for (int32_t i = 0; i < m_rowCount; ++i) {
        const QString &r = m_rows[static_cast<size_t>(i)];
        if (r.size() > 14 || !isNullLine(r))
            out += r + m_crlf;
    }
    setBuff(out);
    return out;
}

QString cTextReplace::getAllNR() const
{
    return joinRows(0, m_rowCount - 1);
}

bool cTextReplace::isSpaceChar(QChar c)
{
    // Control characters and the blank (ANSI codes 0 to 32), and the full-width space.
    return c.unicode() <= 32 || c.unicode() == 0x3000;
}

bool cTextReplace::isMarked(int32_t row, Layout layout) const
{
    // Only the row's first 60 characters are searched for markers.
    const QString head = m_rows[static_cast<size_t>(row)].left(kMarkWidth);
    if (layout != Layout::B)
        return head.contains(m_posStr, Qt::CaseSensitive);
    // In layout B, a marker count of 0 or less marks no row.
    if (m_posStrsnum < 1)
        return false;
    for (int32_t k = 0; k < m_posStrsnum; ++k) {
        if (!head.contains(m_posStrs[static_cast<size_t>(k)], Qt::CaseSensitive))
            return false;
    }
    return true;
}

QString cTextReplace::getNextBT(Layout layout)
{
    // A cursor outside the rows returns "" and is not moved.
    if (m_currLine < 0 || m_currLine >= m_rowCount)
        return QString();
    QString row = m_rows[static_cast<size_t>(m_currLine)];
    if (layout == Layout::C)
        row = vb::Trim(row);
    if (row.isEmpty())
        row = QStringLiteral("目录前言") + QString::number(m_currLine);
    // In layout c the title row stands above the marked row: both belong to the heading.
    m_currLine += layout == Layout::C ? 2 : 1;
    return row;
}

QString cTextReplace::getNextSegment(Layout layout)
{
    // In layout B, fewer markers than m_posStrsnum returns "" and leaves the cursor unmoved.
    if (layout == Layout::B && m_posStrsnum > 0 && static_cast<size_t>(m_posStrsnum) > m_posStrs.size())
        return QString();
    const int32_t from = std::max<int32_t>(m_currLine, 0);
    int32_t marked = -1;
    // The search starts at the cursor row itself.
    for (int32_t r = from; r < m_rowCount; ++r) {
        if (isMarked(r, layout)) {
            marked = r;
            break;
        }
    }
    int32_t end = m_rowCount - 1;
    if (marked >= 0) {
        end = marked - (layout == Layout::C ? 2 : 1);
        // An end before the cursor means the marked row is at the cursor, or in layout C just
        // after it. For example, from 5 with a marked row at 5 in layout A gives end 4, so the
        // whole rest of the text is taken.
        if (end < from)
            end = m_rowCount - 1;
    }
    const QString out = joinRows(from, end);
    // After the last row, EOTLine turns true.
    m_currLine = end + 1;
    return out;
}

QString cTextReplace::joinRows(int32_t first, int32_t last) const
{
    QString out;
    const int32_t to = std::min<int32_t>(last, m_rowCount - 1);
    // Every row, the last one included, is followed by m_crlf.
    for (int32_t i = std::max<int32_t>(first, 0); i <= to; ++i)
        out += m_rows[static_cast<size_t>(i)] + m_crlf;
    return out;
}

QStringList cTextReplace::splitRows() const
{
    if (m_buff.isEmpty())
        return {};
    if (m_crlf.isEmpty())
        return {m_buff};
    if (m_crlf != QLatin1String("\r\n"))
        return m_buff.split(m_crlf, Qt::KeepEmptyParts, Qt::CaseSensitive);
    // CR LF rows also end at a lone LF: texts read from Linux files have no CR.
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < m_buff.size(); ++i) {
        if (m_buff.at(i) == QLatin1Char('\n')) {
            // A CR is removed only when it comes right before the LF; a lone CR stays inside its
            // row.
            const qsizetype end = (i > start && m_buff.at(i - 1) == QLatin1Char('\r')) ? i - 1 : i;
            parts.append(m_buff.mid(start, end - start));
            start = i + 1;
        }
    }
    parts.append(m_buff.mid(start)); // a text ending with the separator gives a last, empty row
    return parts;
}
