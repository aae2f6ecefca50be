/*
 * Keeps an edited text as ordered segments, with m_starts holding each segment's start in the
 * text, so a position is found by binary search. replace rebuilds the whole list through append,
 * which joins neighbours that can be one segment, so the list stays as short as the edits allow.
 * sourceLength is passed to every call because an open last range grows as more of the source is
 * counted. An empty list stands for the source unedited.
 */
#include "display/TextSegments.h"

#include <algorithm>
#include <utility>

void TextSegments::clear()
{
    m_segments.clear();
    m_starts.clear();
}

qsizetype TextSegments::length(qsizetype sourceLength) const
{
    // No segments: the text is the source itself.
    if (m_segments.empty())
        return sourceLength;
    // Starts {0, 5} with a last range open from 10, at sourceLength 30, give 5 + 20 = 25.
    return m_starts.back() + m_segments.back().size(sourceLength);
}

void TextSegments::append(Segment segment, qsizetype sourceLength)
{
    const bool open = segment.isSource() && segment.to < 0;
    // A closed piece of nothing adds nothing; the open end stays, as the text read later comes there.
    if (!open && segment.size(sourceLength) == 0)
        return;
    if (!m_segments.empty()) {
        Segment &last = m_segments.back();
        // Typed strings side by side become one; the last start needs no change.
        if (!last.isSource() && !segment.isSource()) {
            last.typed += segment.typed;
            return;
        }
        // Touching closed ranges join: [0,5) then [5,9) becomes [0,9). An open range is never
        // extended.
        if (last.isSource() && segment.isSource() && last.to >= 0 && last.to == segment.from) {
            last.to = segment.to;
            return;
        }
    }
    m_starts.push_back(m_segments.empty() ? 0 : m_starts.back() + m_segments.back().size(sourceLength));
    m_segments.push_back(std::move(segment));
}

size_t TextSegments::find(qsizetype pos) const
{
    // The last start not beyond pos: with starts {0, 4, 9}, pos 4 gives segment 1 and pos 0 gives
    // 0.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    return after == m_starts.begin() ? 0 : static_cast<size_t>(after - m_starts.begin() - 1);
}

void TextSegments::replace(qsizetype at, qsizetype removed, const QString &text, qsizetype sourceLength)
{
    // An unedited text first becomes one open range over the whole source.
    if (m_segments.empty()) {
        m_segments.push_back(Segment{0, -1, QString()});
        m_starts.assign(1, 0);
    }
    const qsizetype total = length(sourceLength);
    at = qBound<qsizetype>(0, at, total);
    // The removal is clamped to the text: with total 10, at 8 and removed 5, end is 10.
    const qsizetype end = at + qBound<qsizetype>(0, removed, total - at);
    std::vector<Segment> old;
    old.swap(m_segments);
    std::vector<qsizetype> oldStarts;
    oldStarts.swap(m_starts);
    // The part of a segment from offset `from` on, `count` long; keepOpen: an open source range stays open.
    const auto part = [](const Segment &s, qsizetype from, qsizetype count, bool keepOpen) {
        if (!s.isSource())
            return Segment{-1, 0, s.typed.mid(from, count)};
        const qsizetype start = s.from + from;
        return Segment{start, keepOpen && s.to < 0 ? -1 : start + count, QString()};
    };
    // Segments before `at` are kept, each cut at `at`; an open one cut here is closed at that
    // point.
    for (size_t i = 0; i < old.size() && oldStarts[i] < at; ++i) {
        const qsizetype size = old[i].size(sourceLength);
        append(part(old[i], 0, qMin(size, at - oldStarts[i]), false), sourceLength);
    }
    // An empty text adds nothing: append drops it.
    append(Segment{-1, 0, text}, sourceLength);
    for (size_t i = 0; i < old.size(); ++i) {
        const qsizetype start = oldStarts[i], size = old[i].size(sourceLength);
        const bool open = old[i].isSource() && old[i].to < 0;
        // Segments ending at or before `end` are dropped, except an open one, which may still grow
        // past it.
        if (start + size <= end && !open)
            continue;
        // A segment starting after `end` is kept whole (offset 0); one straddling `end` keeps only
        // its part past it.
        const qsizetype from = qMax<qsizetype>(0, end - start);
        append(part(old[i], from, size - qMin(from, size), true), sourceLength);
    }
    // Back to the source as it is: nothing kept.
    if (m_segments.size() == 1 && m_segments[0].from == 0 && m_segments[0].to < 0)
        clear();
}

void TextSegments::visit(qsizetype from, qsizetype n, qsizetype sourceLength, const Visit &give) const
{
    const qsizetype end = qMin(from + n, length(sourceLength));
    if (from >= end)
        return;
    if (m_segments.empty()) {
        give(from, end - from, QStringView());
        return;
    }
    for (size_t i = find(from); from < end && i < m_segments.size(); ++i) {
        const Segment &s = m_segments[i];
        // take is 0 or below for an empty segment, such as an open range not yet reached by the
        // counting.
        const qsizetype offset = from - m_starts[i];
        const qsizetype take = qMin(end, m_starts[i] + s.size(sourceLength)) - from;
        if (take <= 0)
            continue;
        if (s.isSource())
            give(s.from + offset, take, QStringView());
        else
            give(-1, take, QStringView(s.typed).mid(offset, take));
        from += take;
    }
}

void TextSegments::clampSource(qsizetype sourceLength)
{
    if (m_segments.empty())
        return;
    std::vector<Segment> old;
    old.swap(m_segments);
    m_starts.clear();
    // What follows a range cut short came after text that is gone: it goes too.
    for (Segment &s : old) {
        // Whether the range is cut is judged before it is shortened.
        const bool cut = s.isSource() && (s.from > sourceLength || s.to > sourceLength);
        // A closed range ends at sourceLength at most, never below its start; an open one stays
        // open.
        if (s.isSource() && s.to >= 0)
            s.to = qMax(s.from, qMin(s.to, sourceLength));
        // append joins neighbours again and drops ranges that became empty.
        append(std::move(s), sourceLength);
        if (cut)
            break;
    }
}
