#pragma once
// The text of a view with the user's edits, as an ordered list of segments: ranges of the text as read (its
// source, counted in characters, line ends one each) and strings the user typed. Edits to a text of any size
// cost what was typed, never a decoded copy of the whole.
//
// The last segment may be open: it runs to the end of the source however far that has been counted, so
// edits can be kept while the rest of the text is still being read behind them.
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

class TextSegments
{
public:
    // Whether the text is the source as it is (no edit kept).
    bool empty() const { return m_segments.empty(); }
    void clear();
    // Characters of the text, the source counted to sourceLength.
    qsizetype length(qsizetype sourceLength) const;
    // Puts text in place of [at, at + removed) of the text.
    void replace(qsizetype at, qsizetype removed, const QString &text, qsizetype sourceLength);
    // Hands [from, from + n) of the text in order: a source range as (start, length) with an empty string
    // view, a typed string as a view of it.
    using Visit = std::function<void(qsizetype sourceStart, qsizetype count, QStringView typed)>;
    void visit(qsizetype from, qsizetype n, qsizetype sourceLength, const Visit &give) const;
    // Only the source's first sourceLength characters can be read any more: what lies beyond is dropped, and
    // everything after the first range cut short.
    void clampSource(qsizetype sourceLength);
    // Segments kept: for tests.
    size_t count() const { return m_segments.size(); }

private:
    struct Segment
    {
        qsizetype from = 0; // in the source, or -1 for a typed string
        qsizetype to = 0;   // in the source; -1: to its end
        QString typed;
        bool isSource() const { return from >= 0; }
        qsizetype size(qsizetype sourceLength) const
        {
            if (!isSource())
                return typed.size();
            return qMax<qsizetype>(0, (to < 0 ? sourceLength : qMin(to, sourceLength)) - from);
        }
    };
    void append(Segment segment, qsizetype sourceLength);
    // The segment holding position pos (the last one for pos at the end).
    size_t find(qsizetype pos) const;

    std::vector<Segment> m_segments;
    // Start of each segment in the text; the open last one needs none past its start.
    std::vector<qsizetype> m_starts;
};
