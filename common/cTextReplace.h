#pragma once
// One text held with its split into rows and a row cursor, answering questions by rows: the n-th non-blank
// row, the text before or after a marker, the rows that fit into a size, and chapter-like segments between
// marked title rows.
//
// Rows end at the separator crlf (CR LF by default, which also takes a lone LF as a row end, so texts from
// Linux files split into rows); texts put together from rows use crlf. Assigning a new text keeps nothing
// of the one before, so one buffer can serve a whole run of documents. Row indexes count from 0, character
// counts are UTF-16 code units. No member throws: a cursor outside the rows reads as the empty text.
//
// Segment layouts (a row is "marked" by what its first 60 characters contain):
//   a: marked when it contains posStr; the marked row is the chapter's title row.
//   b: marked when it contains every one of posStrs[0 .. posStrsnum - 1]; the marked row is the title row.
//   c: marked when it contains posStr; the chapter's title row is the row above the marked row.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class cTextReplace
{
public:
    cTextReplace();

    bool keepSpaceRow() const;
    // Keep blank rows when the text is split; takes effect at the next setBuff.
    void setKeepSpaceRow(bool keep);

    QString b_getNextBT();
    QString b_getNextSegment();
    void posStrs(const std::vector<QString> &markers);
    void setPosStrsnum(int16_t n);
    QString a_getNextBT();
    void resetCurrLine();
    // Rows from the cursor, each followed by crlf, while their ANSI bytes fit into sizeKB × 1024; 0 means
    // 200 (written back). Moves the cursor past the rows taken.
    QString getNextLinesBySize(int32_t &sizeKB);
    // Rows first .. min(first + n, rowCount - 1) (to the last row when n is 0), each followed by crlf.
    QString getLines(int32_t first, int32_t n);
    QString a_getNextSegment();
    QString c_getNextBT();
    QString c_getNextSegment();
    // True when the cursor has passed the last row.
    bool EOTLine() const;
    void setPosStr(const QString &marker);
    bool EOT() const;
    int32_t currPos() const;
    int32_t currLine() const;
    // A copy of the rows array; only the first rowCount() entries are meaningful.
    std::vector<QString> rows() const;
    int32_t rowCount() const;
    int32_t buffLen() const;
    QString buff() const;
    // Stores the text, splits it into rows and resets the cursors.
    void setBuff(const QString &text);
    // The row separator; takes effect at the next split.
    void setCrlf(const QString &separator);
    // The text, from its first character that is not a space character, up to the n-th occurrence of the
    // one-character marker; trimmed.
    QString beforePos(const QString &marker, int32_t n);
    // The text before the marker's first occurrence, trimmed; the first 60 characters when it is missing.
    QString beforeStr(const QString &marker);
    // The text after the marker's first occurrence up to the end of its line (40 characters when no line
    // end follows), trimmed; from the first character when the marker is missing.
    QString afterStr(const QString &marker);
    QString firstLine();
    // The n-th non-blank row (from 1), or with join the first n non-blank rows joined by one blank.
    QString getline(int32_t n, bool join);
    // Splits the text into rows, dropping blank rows unless keepBlank.
    void getAllRows(bool keepBlank);
    // Applies finds[i] → replacements[i] for i < count in order, stores the result and answers it; "" and
    // nothing changed when an array holds fewer than count entries.
    QString replaceStrings(const std::vector<QString> &finds, const std::vector<QString> &replacements, int32_t count);
    QString delStrings(const std::vector<QString> &finds, int32_t count);
    // A row is blank when it holds only spaces, full-width spaces and NULs; "" is blank.
    static bool isNullLine(const QString &row);
    // Drops the blank rows of up to 14 characters; stores the result and answers it.
    QString justRows();
    // All rows, each followed by crlf.
    QString getAllNR() const;

private:
    enum class Layout { A, B, C };

    static bool isSpaceChar(QChar c);
    bool isMarked(int32_t row, Layout layout) const;
    QString getNextBT(Layout layout);
    QString getNextSegment(Layout layout);
    QString joinRows(int32_t first, int32_t last) const;
    QStringList splitRows() const;

    QString m_buff;
    std::vector<QString> m_rows;
    int32_t m_rowCount = 0;
    QString m_crlf;
    int32_t m_currLine = 0;
    int32_t m_currPos = 1;
    bool m_EOT = false;
    QString m_posStr;
    std::vector<QString> m_posStrs;
    int32_t m_posStrsnum = 0;
    bool m_keepSpaceRow = true;
};
