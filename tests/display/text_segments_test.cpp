// The segments of an edited text give exactly the text the same edits make of a string, however the edits overlap,
// while the source read beneath them grows, and once it is cut short.
#include "display/TextSegments.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace {
struct SegmentsEdit
{
    qsizetype at;
    qsizetype removed;
    const char *typed;
};

// The text of the segments, with the source's characters standing for themselves.
QString segmentsText(const TextSegments &segments, const QString &source, qsizetype from = 0, qsizetype n = -1)
{
    QString out;
    const qsizetype length = segments.length(source.size());
    segments.visit(from, n < 0 ? length - from : n, source.size(),
                   [&](qsizetype start, qsizetype count, QStringView typed) {
                       out += start >= 0 ? QStringView(source).mid(start, count) : typed;
                   });
    return out;
}

QString segmentsSource(qsizetype n)
{
    QString s;
    for (qsizetype i = 0; s.size() < n; ++i)
        s += QString::number(i % 10);
    return s.left(n);
}
} // namespace

TEST(TextSegmentsTest, EditsGiveWhatTheSameEditsMakeOfTheString)
{
    const QString source = segmentsSource(200);
    const struct
    {
        const char *name;
        std::vector<SegmentsEdit> edits;
        size_t segments; // kept at the end
    } cases[] = {
        {"nothing", {}, 0},
        {"insert at the start, the middle and the end", {{0, 0, "a"}, {100, 0, "b"}, {202, 0, "c"}}, 6},
        {"replace across an earlier insert", {{50, 0, "xyz"}, {48, 6, "Q"}, {10, 5, ""}}, 4},
        {"typed then deleted again is the source as it is", {{30, 0, "ab"}, {30, 2, ""}}, 0},
        {"adjacent typing merges", {{40, 0, "a"}, {41, 0, "b"}, {42, 0, "c"}}, 3},
        {"delete everything, then type", {{0, 200, ""}, {0, 0, "new"}}, 2},
        {"deleting what was typed between two ranges joins them", {{20, 0, "x"}, {25, 0, "y"}, {20, 1, ""}}, 3},
        {"edits past the end are at the end", {{500, 3, "z"}}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextSegments segments;
        QString expected = source;
        for (const SegmentsEdit &e : c.edits) {
            const qsizetype at = qMin(e.at, expected.size());
            expected.replace(at, qMin(e.removed, expected.size() - at), QString::fromUtf8(e.typed));
            segments.replace(e.at, e.removed, QString::fromUtf8(e.typed), source.size());
            ASSERT_EQ(segments.length(source.size()), expected.size());
            ASSERT_EQ(segmentsText(segments, source), expected);
        }
        // Any part of it, across the segments' edges.
        for (qsizetype from = 0; from < expected.size(); from += 7)
            ASSERT_EQ(segmentsText(segments, source, from, 13), expected.mid(from, 13)) << from;
        // Typed strings side by side are one, and so are ranges that meet again.
        EXPECT_EQ(segments.count(), c.segments);
    }
}

TEST(TextSegmentsTest, TheSourceReadLaterFollowsTheEditsAndACutShortSourceDropsWhatFollowedIt)
{
    const QString whole = segmentsSource(1000);
    // Read so far: 300 characters. Edits at the start and at the end of what is read.
    TextSegments segments;
    segments.replace(0, 2, QStringLiteral("AB"), 300);
    segments.replace(300, 0, QStringLiteral("END"), 300);
    segments.replace(150, 10, QStringLiteral("mid"), 300);
    QString edited = whole.left(300);
    edited.replace(0, 2, QStringLiteral("AB"));
    edited.insert(300, QStringLiteral("END"));
    edited.replace(150, 10, QStringLiteral("mid"));
    EXPECT_EQ(segmentsText(segments, whole.left(300)), edited);
    // The rest is read: it comes after the edits made at the end of what was read.
    EXPECT_EQ(segmentsText(segments, whole), edited + whole.mid(300));
    EXPECT_EQ(segments.length(1000), edited.size() + 700);
    // Only the first 100 characters can be read any more: what came after them goes, edits with it.
    segments.clampSource(100);
    EXPECT_EQ(segmentsText(segments, whole.left(100)), QStringLiteral("AB") + whole.mid(2, 98));
    EXPECT_EQ(segments.length(100), 100);
}
