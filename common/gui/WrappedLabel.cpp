#include "common/gui/WrappedLabel.h"

#include "common/gui/WrappedLineImages.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {
// Past these a text is longer than any box shows without scrolling: it is broken by the cheap measure, without
// evening, and only its lines in sight are shaped.
constexpr int kWrappedLabelLongChars = 4000;
constexpr int kWrappedLabelLongParagraphs = 40;
// Line breaks of as many widths are kept for a long text (a layout asks for a few).
constexpr int kWrappedLabelKeptWidths = 8;
// Lines of a long text kept shaped: a few screenfuls.
constexpr int kWrappedLabelShapedLines = 512;
// The lines next to those in sight are shaped while the window waits for input, in slices of about this long
// (at least a line each): a line of colour emoji takes milliseconds to shape, as the font's bitmaps are read for
// their advances each time.
constexpr qint64 kWrappedLabelAheadSliceNs = 3'000'000;
// Lines broken again by the cheap measure after a line the engine broke otherwise, before they meet the old breaks.
constexpr std::size_t kWrappedLabelFreshLines = 8;
// Clusters and words of a long text shaped alone to measure them, at most.
constexpr qsizetype kWrappedLabelMeasuredPieces = 4096;
// Runs of joining characters (a word of such a script, an emoji's sequence) split into clusters once each, at most.
constexpr std::size_t kWrappedLabelSplitRuns = 65536;
// A text of more lines than this is broken at a new width first only around the place in sight: as many lines above
// it as a screen holds, and a few screens below (the lines shaped ahead included); the whole text while the window
// waits, in slices of about this long. A paragraph longer than `kWrappedLabelWholeParagraph` is broken there from
// the line it has at the old width (one paragraph of a million characters is most of the time), and as a whole
// only while the window waits.
constexpr std::size_t kWrappedLabelBrokenAtOnce = 4096;
constexpr std::size_t kWrappedLabelBrokenAbove = 256;
constexpr std::size_t kWrappedLabelBrokenBelow = 1024;
constexpr int kWrappedLabelWholeParagraph = 8192;
constexpr qint64 kWrappedLabelBreakSliceNs = 3'000'000;

// The lines `paragraph` takes at `width` in this wrap mode, and whether one of them is wider than `width` (a word
// longer than a line, where words are never cut).
struct WrappedLabelCount
{
    int lines = 0;
    bool overflows = false;
};
WrappedLabelCount wrappedLabelCount(const QString &paragraph, const QFont &font, qreal width,
                                    QTextOption::WrapMode mode)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(mode);
    option.setTabStopDistance(wrappedLineTabStop(font));
    layout.setTextOption(option);
    layout.beginLayout();
    WrappedLabelCount count;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++count.lines;
        count.overflows = count.overflows || line.naturalTextWidth() > width;
    }
    layout.endLayout();
    return count;
}

// One paragraph laid out in lines of at most `width` pixels from `top` down. Words stay whole where a line holds
// them and a longer word is cut where the line ends; but where such a word, moved whole to a line of its own, would
// cost a line (a path after a few words), the paragraph is cut wherever its lines end.
std::unique_ptr<QTextLayout> wrappedLabelParagraph(const QString &paragraph, const QFont &font, qreal width, qreal top)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(wrappedLineTabStop(font));
    // Only a paragraph with a word longer than a line: elsewhere the line breaks keep their rules (no line begins
    // with a comma), whatever lines that takes.
    const WrappedLabelCount byWords = wrappedLabelCount(paragraph, font, width, QTextOption::WordWrap);
    if (byWords.overflows &&
        wrappedLabelCount(paragraph, font, width, QTextOption::WrapAnywhere).lines <
            wrappedLabelCount(paragraph, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere).lines)
        option.setWrapMode(QTextOption::WrapAnywhere);
    auto layout = std::make_unique<QTextLayout>(paragraph, font);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = top;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

bool wrappedLabelSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000;
}

// Ideographs, kana, hangul and full-width forms: a line may end between any two of them.
bool wrappedLabelWide(char16_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

bool wrappedLabelCloses(char16_t c)
{
    switch (c) {
    case u'，':
    case u'。':
    case u'、':
    case u'：':
    case u'；':
    case u'！':
    case u'？':
    case u'）':
    case u'》':
    case u'」':
    case u'』':
    case u'】':
    case u'〉':
    case u'〕':
    case u'”':
    case u'’':
    case u'…':
    case u'·':
    case u',':
    case u'.':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u')':
    case u']':
    case u'}':
    case u'%':
        return true;
    default:
        return false;
    }
}

bool wrappedLabelOpens(char16_t c)
{
    switch (c) {
    case u'（':
    case u'《':
    case u'「':
    case u'『':
    case u'【':
    case u'〈':
    case u'〔':
    case u'“':
    case u'‘':
    case u'(':
    case u'[':
    case u'{':
        return true;
    default:
        return false;
    }
}

// Whether a character is drawn from its advance measured alone only when no neighbour changes it: surrogates,
// marks, joiners and selectors, and the scripts whose letters join, reorder or stack (Hebrew to Myanmar, conjoining
// jamo, and the other scripts of the first plane past them) are measured by their clusters and words instead.
bool wrappedLabelComplex(char16_t c)
{
    if (c < 0x0300)
        return false;
    if (QChar::isSurrogate(c) || (c >= 0x0590 && c < 0x1100) || (c >= 0x1100 && c < 0x1200) ||
        (c >= 0x1700 && c < 0x1E00) || (c >= 0xA800 && c < 0xAB00) || (c >= 0xD7B0 && c < 0xD800) ||
        (c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE00 && c < 0xFE10) || (c >= 0xFE20 && c < 0xFE30) ||
        (c >= 0xFE70 && c < 0xFF00))
        return true;
    switch (QChar::category(char32_t(c))) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// Whether a line may begin at `at` (never at a paragraph's first character): after blanks, beside a wide
// character, after a hyphen; never before closing or after opening punctuation. Close to the layout engine's rules
// for the texts the boxes show, for a short text's search of its even width; a long text's paragraphs are broken
// where the text's own line breaking allows, and its lines in sight by the engine itself (see `exactLine`).
bool wrappedLabelBreaksBefore(const QChar *text, int at)
{
    const char16_t prev = text[at - 1].unicode();
    const char16_t cur = text[at].unicode();
    if (wrappedLabelSpace(cur))
        return false;
    if (wrappedLabelSpace(prev))
        return true;
    if (!wrappedLabelWide(prev) && !wrappedLabelWide(cur) && prev != u'-')
        return false;
    return !wrappedLabelCloses(cur) && !wrappedLabelOpens(prev);
}

// What the cheap measure knows of a long text: each UTF-16 unit's advance (a cluster's on its first unit, its
// neighbours' kerning and its word's shaping added), which units begin a cluster, and the tab stops.
struct WrappedLabelMeasureOf
{
    const QChar *text = nullptr;
    const float *advances = nullptr;
    // Units inside a cluster (not its first); empty where every unit begins one.
    const std::vector<bool> *inside = nullptr;
    qreal tabStop = 80;
    // Where the text's own line breaking lets a line begin (as the layout engine finds them), in the paragraphs
    // looked at; none: the rules of `wrappedLabelBreaksBefore`.
    const std::vector<bool> *breaks = nullptr;

    bool breaksBefore(int i) const
    {
        return breaks && !breaks->empty() ? (*breaks)[std::size_t(i)] : wrappedLabelBreaksBefore(text, i);
    }
    bool startsCluster(int i) const { return !inside || inside->empty() || !(*inside)[std::size_t(i)]; }
    // The advance of unit `i` on a line where it stands `x` from the line's start: a tab reaches the next stop.
    qreal advanceAt(int i, qreal x) const
    {
        if (text[i].unicode() == u'\t')
            return (std::floor(x / tabStop) + 1) * tabStop - x;
        return advances[i];
    }
};

// One line of a paragraph broken greedily by the cheap measure, from `from`: it ends at the last place a line may
// end that keeps it within `width`, or, with none (`anywhere`, or a word longer than a line), before the cluster
// that does not fit.
struct WrappedLabelStep
{
    int next = 0; // where the next line begins; `to` when this one holds the rest
    qreal ink = 0;
    bool forced = false; // cut inside a word
};
WrappedLabelStep wrappedLabelNextLine(const WrappedLabelMeasureOf &m, int from, int to, qreal width, bool anywhere)
{
    int lastBreak = -1;
    qreal x = 0, ink = 0, inkAtBreak = 0;
    for (int i = from; i < to; ++i) {
        const char16_t c = m.text[i].unicode();
        const bool starts = m.startsCluster(i);
        if (starts && !anywhere && i > from && m.breaksBefore(i)) {
            lastBreak = i;
            inkAtBreak = ink;
        }
        const qreal inkBefore = ink;
        x += m.advanceAt(i, x);
        if (!wrappedLabelSpace(c))
            ink = x;
        if (ink <= width || !starts || i == from)
            continue;
        // A cluster that began the line stays on it, whatever its width.
        if (lastBreak > from)
            return {lastBreak, inkAtBreak, false};
        int cut = i;
        while (cut > from + 1 && !m.startsCluster(cut))
            --cut;
        return {cut, inkBefore, !anywhere};
    }
    return {to, ink, false};
}

// A paragraph broken greedily by the cheap measure: its lines, the widest, and whether one was cut inside a word.
struct WrappedLabelGreedy
{
    int lines = 0;
    qreal widest = 0;
    bool forced = false;
};
WrappedLabelGreedy wrappedLabelGreedy(const WrappedLabelMeasureOf &m, int from, int to, qreal width, bool anywhere,
                                      std::vector<int> *starts)
{
    WrappedLabelGreedy out;
    int at = from;
    do {
        if (starts)
            starts->push_back(at);
        const WrappedLabelStep step = wrappedLabelNextLine(m, at, to, width, anywhere);
        ++out.lines;
        out.widest = qMax(out.widest, step.ink);
        out.forced = out.forced || step.forced;
        at = step.next;
    } while (at < to);
    return out;
}

// The cheap measure's lines of one paragraph, in the exact layout's choice of mode: cut anywhere only where a word
// longer than a line is, and that takes fewer lines.
WrappedLabelGreedy wrappedLabelCheap(const WrappedLabelMeasureOf &m, int from, int to, qreal width,
                                     std::vector<int> *starts, bool *anywhere)
{
    const std::size_t kept = starts ? starts->size() : 0;
    *anywhere = false;
    const WrappedLabelGreedy byWords = wrappedLabelGreedy(m, from, to, width, false, starts);
    if (!byWords.forced)
        return byWords;
    const WrappedLabelGreedy cut = wrappedLabelGreedy(m, from, to, width, true, nullptr);
    if (cut.lines >= byWords.lines)
        return byWords;
    *anywhere = true;
    if (starts) {
        starts->resize(kept);
        wrappedLabelGreedy(m, from, to, width, true, starts);
    }
    return cut;
}

// A long text broken by the cheap measure from its start, a slice at a time: the paragraphs done, and the one under
// way where it is longer than a slice.
struct WrappedLabelRest
{
    std::vector<int> starts;
    std::vector<bool> anywhere; // by paragraph
    qreal widest = 0;
    std::size_t paragraph = 0;
    int sinceLook = 0;
    // In a long paragraph wider than a line: where its next line begins (-1: not begun), whether this pass cuts
    // anywhere (after the pass by words cut a word), its lines so far; the pass by words kept meanwhile.
    int at = -1;
    bool cutAnywhere = false;
    bool forced = false;
    std::vector<int> lines;
    qreal linesWidest = 0;
    std::vector<int> byWords;
    qreal byWordsWidest = 0;
};

// The line breaks of a long text at one width: where each line begins in the text, and the paragraphs whose lines
// are cut anywhere. The lines in sight are broken again by the layout engine, and what it broke otherwise is put
// right here (see `WrappedLabel::Painted::settle`).
struct WrappedLabelLines
{
    std::vector<int> starts;
    std::vector<bool> anywhere; // by paragraph
    int widest = 0;
    // A text of many lines at a new width: only the lines from `brokenFrom` to before `brokenTo` (places in the
    // text), around those in sight, are broken at it; the others keep their lines of the width before (as many,
    // near enough, for the scroll bar). The whole text is broken at this width while the window waits (`rest`),
    // then put in at once where it meets the lines broken around the sight.
    bool pending = false;
    int brokenFrom = 0;
    int brokenTo = 0;
    qreal pendingWidest = 0;
    WrappedLabelRest rest;
};
// Where the text's own line breaking lets a line begin in text[from, to) (places in the text; neither `from` nor
// `to`), as the layout engine finds them.
std::vector<int> wrappedLabelLineBreaks(const QString &text, int from, int to)
{
    std::vector<int> out;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text.constData() + from, to - from);
    for (qsizetype at = lines.toNextBoundary(); at > 0 && at < to - from; at = lines.toNextBoundary())
        out.push_back(from + int(at));
    return out;
}
} // namespace

struct WrappedLabel::Prepared
{
    QString source;
    QFont font;
    QString text; // line ends made "\n"
    std::vector<int> paragraphs;
    std::vector<float> advances;
    std::vector<bool> inside;
    // Each paragraph's width up to its last character that is not blank, by the cheap measure.
    std::vector<qreal> inks;
    // Each paragraph's direction, as the layout engine finds it (its first strong character): 1 right to left,
    // 0 left to right, -1 not looked at yet.
    std::vector<qint8> rightToLeft;
    bool isLong = false;
    // A long text's lines: all as tall as its tallest font makes a line, their baselines as low.
    qreal lineHeight = 1;
    qreal ascent = 0;
    qreal tabStop = 80;
    QHash<int, std::shared_ptr<WrappedLabelLines>> lines;
    mutable std::vector<bool> breaks;
    mutable std::vector<bool> breaksFound; // by paragraph

    WrappedLabelMeasureOf measureOf() const
    {
        return {text.constData(), advances.data(), &inside, tabStop, isLong ? &breaks : nullptr};
    }
    // The places to break a line in the paragraphs too long to look at while the window waits (see
    // kWrappedLabelWholeParagraph), found by a thread of their own while the text is measured: any width breaks them.
    // A text replaced before they are found waits for that thread here (it reads its own copy of the text).
    mutable std::future<std::vector<std::pair<std::size_t, std::vector<int>>>> breaksComing;
    mutable std::vector<bool> breaksAreComing; // by paragraph

    void startBreaks()
    {
        std::vector<std::pair<int, int>> ranges;
        for (std::size_t i = 0; i < paragraphs.size(); ++i)
            if (paragraphEnd(i) - paragraphs[i] > kWrappedLabelWholeParagraph) {
                if (breaksAreComing.empty())
                    breaksAreComing.assign(paragraphs.size(), false);
                breaksAreComing[i] = true;
                ranges.emplace_back(paragraphs[i], paragraphEnd(i));
            }
        if (ranges.empty())
            return;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < breaksAreComing.size(); ++i)
            if (breaksAreComing[i])
                which.push_back(i);
        breaksComing = std::async(std::launch::async, [text = text, ranges, which] {
            std::vector<std::pair<std::size_t, std::vector<int>>> out;
            for (std::size_t k = 0; k < ranges.size(); ++k)
                out.emplace_back(which[k], wrappedLabelLineBreaks(text, ranges[k].first, ranges[k].second));
            return out;
        });
    }
    // A long text's paragraph's places to break a line, found once it is wider than a line.
    void findBreaks(std::size_t i) const
    {
        if (!isLong || (!breaksFound.empty() && breaksFound[i]))
            return;
        if (breaksFound.empty()) {
            breaksFound.assign(paragraphs.size(), false);
            breaks.assign(std::size_t(text.size()), false);
        }
        if (!breaksAreComing.empty() && breaksAreComing[i] && breaksComing.valid()) {
            for (const auto &[paragraph, found] : breaksComing.get()) {
                breaksFound[paragraph] = true;
                for (const int at : found)
                    breaks[std::size_t(at)] = true;
            }
            return;
        }
        breaksFound[i] = true;
        for (const int at : wrappedLabelLineBreaks(text, paragraphs[i], paragraphEnd(i)))
            breaks[std::size_t(at)] = true;
    }
    int paragraphEnd(std::size_t i) const
    {
        return i + 1 < paragraphs.size() ? paragraphs[i + 1] - 1 : int(text.size());
    }
    QString paragraph(std::size_t i) const { return text.mid(paragraphs[i], paragraphEnd(i) - paragraphs[i]); }
    // The paragraph holding the text's position `at`.
    std::size_t paragraphOf(int at) const
    {
        return std::size_t(std::upper_bound(paragraphs.begin(), paragraphs.end(), at) - paragraphs.begin()) - 1;
    }
    bool isRightToLeft(std::size_t i)
    {
        if (rightToLeft.size() != paragraphs.size())
            rightToLeft.assign(paragraphs.size(), -1);
        if (rightToLeft[i] < 0)
            rightToLeft[i] =
                QStringView(text).mid(paragraphs[i], paragraphEnd(i) - paragraphs[i]).isRightToLeft() ? 1 : 0;
        return rightToLeft[i] == 1;
    }

    WrappedLabelGreedy cheap(std::size_t i, qreal width, std::vector<int> *starts, bool *anywhere) const
    {
        *anywhere = false;
        // Most lines of a long list are shorter than a line: one line, no need to look for breaks.
        if (inks[i] <= width) {
            if (starts)
                starts->push_back(paragraphs[i]);
            return {1, inks[i], false};
        }
        findBreaks(i);
        return wrappedLabelCheap(measureOf(), paragraphs[i], paragraphEnd(i), width, starts, anywhere);
    }

    int cheapLines(qreal width) const
    {
        int n = 0;
        bool anywhere = false;
        for (std::size_t i = 0; i < paragraphs.size(); ++i)
            n += cheap(i, width, nullptr, &anywhere).lines;
        return n;
    }

    // The lines at `width`. A text of many paragraphs whose lines at another width are known (`around`) is broken
    // first only near `aroundAt`, the place in the text in sight; the others keep the lines they have there.
    std::shared_ptr<WrappedLabelLines> linesAt(int width, const WrappedLabelLines *around = nullptr, int aroundAt = 0)
    {
        if (const auto kept = lines.constFind(width); kept != lines.constEnd())
            return *kept;
        // The breaks at a width are those at any wider one whose lines all fit in it: no line there is cut
        // anywhere else, and what did not fit on a line there does not fit here either. A copy: the lines in
        // sight put right at one width are put right there alone.
        for (auto kept = lines.constBegin(); kept != lines.constEnd(); ++kept)
            if (kept.key() >= width && kept.value()->widest <= width && !kept.value()->pending) {
                auto same = std::make_shared<WrappedLabelLines>(*kept.value());
                lines.insert(width, same);
                return same;
            }
        auto laid = std::make_shared<WrappedLabelLines>();
        laid->anywhere.resize(paragraphs.size(), false);
        if (around && around->starts.size() > kWrappedLabelBrokenAtOnce && !around->starts.empty()) {
            // Broken around the place in sight, from a line it had at the old width; the rest while the window
            // waits (see breakSome).
            const std::vector<int> &old = around->starts;
            const int size = int(text.size());
            const std::size_t top =
                std::size_t(std::upper_bound(old.begin(), old.end(), qBound(0, aroundAt, size)) - old.begin()) - 1;
            const std::size_t first = top - qMin(top, kWrappedLabelBrokenAbove);
            laid->brokenFrom = old[first];
            laid->starts.reserve(old.size() + 64);
            laid->starts.assign(old.begin(), old.begin() + std::ptrdiff_t(first));
            laid->anywhere = around->anywhere;
            const std::size_t want = top - first + kWrappedLabelBrokenBelow;
            qreal widest = 0;
            int at = laid->brokenFrom;
            bool midParagraph = false;
            const WrappedLabelMeasureOf m = measureOf();
            while (laid->starts.size() - first < want && at <= size) {
                const std::size_t para = paragraphOf(at);
                const int end = paragraphEnd(para);
                if (at == paragraphs[para] && end - at <= kWrappedLabelWholeParagraph) {
                    bool anywhere = false;
                    widest = qMax(widest, cheap(para, width, &laid->starts, &anywhere).widest);
                    laid->anywhere[para] = anywhere;
                    at = end + 1;
                    midParagraph = false;
                    continue;
                }
                // A long paragraph: its lines from here, cut as they were at the old width.
                findBreaks(para);
                do {
                    laid->starts.push_back(at);
                    const WrappedLabelStep step = wrappedLabelNextLine(m, at, end, width, laid->anywhere[para]);
                    widest = qMax(widest, step.ink);
                    at = step.next;
                } while (at < end && laid->starts.size() - first < want);
                midParagraph = at < end;
                if (!midParagraph)
                    at = end + 1;
            }
            // The last line broken here ends where the next one it would begin at: a line of the old width follows.
            if (midParagraph) {
                laid->brokenTo = laid->starts.back();
                laid->starts.insert(laid->starts.end(), std::upper_bound(old.begin(), old.end(), laid->brokenTo),
                                    old.end());
            } else {
                laid->brokenTo = at;
                laid->starts.insert(laid->starts.end(), std::lower_bound(old.begin(), old.end(), at), old.end());
            }
            laid->pending = first > 0 || at <= size;
            laid->pendingWidest = widest;
            laid->widest =
                laid->pending ? qMin(width, qMax(int(std::ceil(widest)), around->widest)) : int(std::ceil(widest));
        } else {
            laid->starts.reserve(paragraphs.size());
            qreal widest = 0;
            for (std::size_t i = 0; i < paragraphs.size(); ++i) {
                bool anywhere = false;
                widest = qMax(widest, cheap(i, width, &laid->starts, &anywhere).widest);
                if (anywhere)
                    laid->anywhere[i] = true;
            }
            laid->widest = int(std::ceil(widest));
        }
        if (lines.size() >= kWrappedLabelKeptWidths)
            lines.clear();
        lines.insert(width, laid);
        return laid;
    }

    // Breaks the whole text at `laid`'s width (left for later, see linesAt) for about `budgetNs` (all of it with
    // none), and puts its lines in once the last is: whether they are.
    bool breakSome(WrappedLabelLines &laid, int width, qint64 budgetNs)
    {
        if (!laid.pending)
            return true;
        QElapsedTimer spent;
        spent.start();
        WrappedLabelRest &r = laid.rest;
        const std::size_t count = paragraphs.size();
        if (r.anywhere.size() != count) {
            r.anywhere.assign(count, false);
            r.starts.reserve(laid.starts.size() + 64);
        }
        const WrappedLabelMeasureOf m = measureOf();
        while (r.paragraph < count) {
            const std::size_t i = r.paragraph;
            const int end = paragraphEnd(i);
            if (r.at < 0) {
                if (inks[i] <= width || end - paragraphs[i] <= kWrappedLabelWholeParagraph) {
                    bool anywhere = false;
                    r.widest = qMax(r.widest, cheap(i, width, &r.starts, &anywhere).widest);
                    r.anywhere[i] = anywhere;
                    ++r.paragraph;
                    if (budgetNs > 0 && (++r.sinceLook & 255) == 0 && spent.nsecsElapsed() >= budgetNs)
                        return false;
                    continue;
                }
                findBreaks(i);
                r.at = paragraphs[i];
                r.cutAnywhere = false;
                r.forced = false;
                r.lines.clear();
                r.linesWidest = 0;
            }
            // A long paragraph, a few hundred lines at a time (see wrappedLabelCheap).
            for (int k = 0; k < 256 && r.at < end; ++k) {
                r.lines.push_back(r.at);
                const WrappedLabelStep step = wrappedLabelNextLine(m, r.at, end, width, r.cutAnywhere);
                r.linesWidest = qMax(r.linesWidest, step.ink);
                r.forced = r.forced || step.forced;
                r.at = step.next;
            }
            if (r.at < end) {
                if (budgetNs > 0 && spent.nsecsElapsed() >= budgetNs)
                    return false;
                continue;
            }
            if (!r.cutAnywhere && r.forced) {
                r.byWords = std::move(r.lines);
                r.byWordsWidest = r.linesWidest;
                r.lines = {};
                r.linesWidest = 0;
                r.cutAnywhere = true;
                r.at = paragraphs[i];
                continue;
            }
            const bool cut = r.cutAnywhere && r.lines.size() < r.byWords.size();
            const bool byWords = r.cutAnywhere && !cut;
            const std::vector<int> &chosen = byWords ? r.byWords : r.lines;
            r.starts.insert(r.starts.end(), chosen.begin(), chosen.end());
            r.widest = qMax(r.widest, byWords ? r.byWordsWidest : r.linesWidest);
            r.anywhere[i] = cut;
            r.lines = {};
            r.byWords = {};
            r.at = -1;
            ++r.paragraph;
        }
        // The lines broken around the sight (put right where the engine broke them otherwise) stay from where the
        // whole text's lines meet them: the lines in sight do not move. Where they never meet (a path cut anywhere,
        // a paragraph cut otherwise at this width), the whole text's lines are taken, and the line at the top is
        // kept in sight by the label's holder.
        std::vector<int> &now = laid.starts;
        const auto windowFrom = std::lower_bound(now.begin(), now.end(), laid.brokenFrom);
        const auto windowTo = std::lower_bound(windowFrom, now.end(), laid.brokenTo);
        int meet = -1;
        if (r.anywhere[paragraphOf(laid.brokenFrom)] == laid.anywhere[paragraphOf(laid.brokenFrom)]) {
            auto w = windowFrom;
            for (auto s = std::lower_bound(r.starts.begin(), r.starts.end(), laid.brokenFrom);
                 s != r.starts.end() && *s < laid.brokenTo && w != windowTo; ++s) {
                w = std::lower_bound(w, windowTo, *s);
                if (w != windowTo && *w == *s) {
                    meet = *s;
                    break;
                }
            }
        }
        std::vector<int> whole;
        if (meet >= 0) {
            whole.reserve(r.starts.size() + 64);
            whole.assign(r.starts.begin(), std::lower_bound(r.starts.begin(), r.starts.end(), meet));
            whole.insert(whole.end(), std::lower_bound(windowFrom, windowTo, meet), windowTo);
            whole.insert(whole.end(), std::lower_bound(r.starts.begin(), r.starts.end(), laid.brokenTo),
                         r.starts.end());
        } else {
            whole = std::move(r.starts);
        }
        laid.starts = std::move(whole);
        laid.anywhere = std::move(r.anywhere);
        laid.widest = qMax(laid.widest, int(std::ceil(r.widest)));
        laid.rest = {};
        laid.pending = false;
        return true;
    }

    // Whether lines [first, last) of `laid` are broken at its width (none left for later).
    bool broken(const WrappedLabelLines &laid, int first, int last) const
    {
        if (!laid.pending || first >= last)
            return true;
        return laid.starts[std::size_t(first)] >= laid.brokenFrom && laid.starts[std::size_t(last - 1)] < laid.brokenTo;
    }

    // Line `i` of these breaks laid out by the engine at `width` (see wrappedLineShape).
    std::shared_ptr<const WrappedLineShaped> exactLine(const WrappedLabelLines &laid, std::size_t i, qreal width)
    {
        const int start = laid.starts[i];
        const std::size_t para = paragraphOf(start);
        const int end = paragraphEnd(para);
        return wrappedLineShape(text, start, end, i + 1 < laid.starts.size() ? laid.starts[i + 1] : end, font, width,
                                laid.anywhere[para], isRightToLeft(para));
    }
};

struct WrappedLabel::Painted
{
    int width = -1;
    // A short text: each paragraph's layout and where it begins in the text.
    std::vector<std::pair<int, std::unique_ptr<QTextLayout>>> paragraphs;
    // A long text: its line breaks, and its lines shaped lately by where they begin (a drag repaints those in sight
    // at each move).
    std::shared_ptr<WrappedLabelLines> lines;
    QHash<int, std::shared_ptr<const WrappedLineShaped>> shaped;
    // The lines the workers drew, where the window's background is one colour.
    std::unique_ptr<WrappedLineImages> images;
    // The lines the last paint showed, [first, last), and how many of them it put from images.
    int shownFirst = 0;
    int shownLast = 0;
    int fromImages = 0;
    int drawnHere = 0;
    // Whether the lines next to those shown were all shaped when last looked at.
    bool aheadDone = false;
    // Whether a scroll waits for lines the workers draw (see readyToShow): those drawn are all kept meanwhile.
    bool scrollWaits = false;

    bool isShaped(int i) const { return shaped.contains(lines->starts[std::size_t(i)]); }

    // Whether line `i` holds enough colour emoji for the workers to draw it (see wrappedLineWorthImaging), or is of
    // emoji and blanks alone, whatever their number, put together at once (see WrappedLineImages::drawsAtOnce): its
    // shaping here would read each colour emoji's bitmap.
    bool costly(Prepared &p, int i)
    {
        const int from = lines->starts[std::size_t(i)];
        const int to = i + 1 < int(lines->starts.size()) ? lines->starts[std::size_t(i) + 1] : int(p.text.size());
        const QStringView line = QStringView(p.text).mid(from, to - from);
        if (wrappedLineWorthImaging(line))
            return true;
        return images && images->hasLook() &&
               std::any_of(line.begin(), line.end(),
                           [](QChar c) { return c.unicode() >= 0xD83C && c.unicode() <= 0xD83E; }) &&
               images->drawsAtOnce(askFor(p, i, false));
    }
    // What the workers need to draw line `i`.
    WrappedLineImages::Ask askFor(Prepared &p, int i, bool urgent) const
    {
        WrappedLineImages::Ask ask;
        ask.start = lines->starts[std::size_t(i)];
        const std::size_t para = p.paragraphOf(ask.start);
        ask.end = p.paragraphEnd(para);
        ask.guessEnd = i + 1 < int(lines->starts.size()) ? lines->starts[std::size_t(i) + 1] : ask.end;
        ask.anywhere = lines->anywhere[para];
        ask.rightToLeft = p.isRightToLeft(para);
        ask.urgent = urgent;
        return ask;
    }
    // Line `i` as the engine breaks it: from the workers' image where they drew it; else shaped here, unless
    // `drawnOnly` (then nothing: whether it is valid stays unknown).
    struct Length
    {
        bool known = false;
        bool valid = false;
        int length = 0;
        qreal natural = 0;
    };
    Length lengthAt(Prepared &p, int i, bool drawnOnly)
    {
        if (images)
            if (const WrappedLineImages::Drawn *drawn = images->find(lines->starts[std::size_t(i)]))
                return {true, drawn->valid, drawn->length, drawn->natural};
        if (drawnOnly)
            return {};
        const WrappedLineShaped &one = lineAt(p, i);
        return {true, one.line.isValid(), one.line.textLength(), one.line.naturalTextWidth()};
    }

    const WrappedLineShaped &lineAt(Prepared &p, int i)
    {
        const int start = lines->starts[std::size_t(i)];
        if (const auto kept = shaped.constFind(start); kept != shaped.constEnd())
            return **kept;
        // Full: the lines far from those in sight go (a reader scrolls on from where they are).
        if (shaped.size() >= kWrappedLabelShapedLines) {
            const int count = int(lines->starts.size());
            const int around = 2 * (shownLast - shownFirst) + 16;
            const int from = lines->starts[std::size_t(qBound(0, shownFirst - around, count - 1))];
            const int to = lines->starts[std::size_t(qBound(0, shownLast + around, count - 1))];
            shaped.removeIf([from, to](const auto &kept) { return kept.key() < from || kept.key() > to; });
            if (shaped.size() >= kWrappedLabelShapedLines)
                shaped.clear();
        }
        std::shared_ptr<const WrappedLineShaped> one = p.exactLine(*lines, std::size_t(i), width);
        shaped.insert(start, one);
        return *one;
    }

    // Breaks lines [first, last) as the engine does (each from where the one before it ended) and puts the cheap
    // breaks after them right, in their paragraphs, up to where they meet again. Whether the number of lines
    // changed. With `drawnOnly`, only from the lines the workers drew: a line they have not is passed over (the
    // lines after it in its paragraph may move once it is known, and are asked for again then), and `*missing`
    // tells whether one was.
    bool settle(Prepared &p, int first, int last, bool drawnOnly = false, bool *missing = nullptr)
    {
        const int before = int(lines->starts.size());
        std::vector<int> &starts = lines->starts;
        if (missing)
            *missing = false;
        for (int i = first; i < last && i < int(starts.size()); ++i) {
            const Length one = lengthAt(p, i, drawnOnly);
            if (!one.known) {
                if (missing)
                    *missing = true;
                continue;
            }
            if (!one.valid)
                continue;
            lines->widest = qMax(lines->widest, int(std::ceil(one.natural)));
            const int start = starts[std::size_t(i)];
            const std::size_t para = p.paragraphOf(start);
            const int end = p.paragraphEnd(para);
            // A line holds at least one cluster (the engine's too).
            const int next = qMin(end, start + qMax(1, one.length));
            // Where the next line begins by the cheap breaks, in this paragraph; the next paragraph's first line
            // where this one is its last.
            const auto after = starts.begin() + i + 1;
            const int kept = after != starts.end() && *after < end + 1 ? *after : end;
            if (kept == next)
                continue;
            // The old lines of this paragraph after line i, and the engine's break: broken again from it by the
            // cheap measure until a break meets an old one.
            auto oldEnd = std::find_if(after, starts.end(), [end](int s) { return s > end; });
            std::vector<int> fresh;
            auto old = after;
            bool met = false;
            p.findBreaks(para);
            const WrappedLabelMeasureOf m = p.measureOf();
            for (int at = next; at < end && !met;) {
                while (old != oldEnd && *old < at)
                    ++old;
                met = old != oldEnd && *old == at;
                if (met)
                    break;
                fresh.push_back(at);
                // Not met within a few lines: this line ends at the old break after it (it holds less than the old
                // line it is part of, so it fits), and is broken as the engine does when it comes in sight.
                if (fresh.size() > kWrappedLabelFreshLines) {
                    met = true;
                    break;
                }
                at = wrappedLabelNextLine(m, at, end, width, lines->anywhere[para]).next;
            }
            const auto put = starts.erase(after, met ? old : oldEnd);
            starts.insert(put, fresh.begin(), fresh.end());
        }
        return int(lines->starts.size()) != before;
    }
};

WrappedLabel::WrappedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool WrappedLabel::selectable() const
{
    return window()->windowType() != Qt::ToolTip;
}

bool WrappedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) {
        // Selected with the mouse, copied with Ctrl+C: the click gives it the keys.
        setFocusPolicy(selectable() ? Qt::ClickFocus : Qt::NoFocus);
        if (selectable())
            setCursor(Qt::IBeamCursor);
        else
            unsetCursor();
    }
    return QLabel::event(event);
}

WrappedLabel::~WrappedLabel() = default;

void WrappedLabel::setWidestLine(int pixels)
{
    m_widest = qMax(0, pixels);
    updateGeometry();
}

int WrappedLabel::widestLine() const
{
    return m_widest;
}

void WrappedLabel::setLinesChanged(std::function<void()> changed)
{
    m_linesChanged = std::move(changed);
}

void WrappedLabel::setLinesDrawn(std::function<void()> drawn)
{
    m_linesDrawn = std::move(drawn);
}

bool WrappedLabel::readyToShow(int top, int bottom)
{
    // Only where the workers draw for the width the label has: else the paint draws the lines itself, or a paint
    // at a new width asks for them first.
    if (!m_prepared || !m_prepared->isLong || !m_painted || !m_painted->lines || !m_painted->images ||
        !m_painted->images->hasLook())
        return true;
    const Prepared &p = *m_prepared;
    const QRect block = textBlock();
    Painted &laid = *m_painted;
    laid.scrollWaits = false;
    if (laid.width != block.width() || laid.images->look().width != block.width())
        return true;
    const int count = int(laid.lines->starts.size());
    const int first = qBound(0, int(std::floor((top - block.top()) / p.lineHeight)), count);
    const int last = qBound(0, int(std::floor((bottom - block.top()) / p.lineHeight)) + 1, count);
    if (!m_prepared->broken(*laid.lines, first, last))
        return true;
    // Each line from where the one before it ended, as the paint breaks them: a line the engine broke otherwise
    // moves the lines after it, asked for then. Those asked for an earlier place come after them.
    laid.images->demoteUrgent();
    bool ready = true;
    bool changed = false;
    for (int i = first; i < last && i < int(laid.lines->starts.size()); ++i) {
        if (!laid.costly(*m_prepared, i))
            continue;
        // Asked first: a line of colour emoji alone is drawn at once.
        laid.images->request(laid.askFor(*m_prepared, i, true));
        bool notDrawn = false;
        changed = laid.settle(*m_prepared, i, i + 1, true, &notDrawn) || changed;
        if (notDrawn)
            ready = false;
    }
    if (changed) {
        updateGeometry();
        if (m_linesChanged)
            QTimer::singleShot(0, this, m_linesChanged);
    }
    laid.scrollWaits = !ready;
    return ready;
}

bool WrappedLabel::hasHeightForWidth() const
{
    return true;
}

QSize WrappedLabel::chrome() const
{
    const QRect inside = contentsRect();
    return QSize(width() - inside.width(), height() - inside.height()) + QSize(2 * margin(), 2 * margin());
}

const WrappedLabel::Prepared &WrappedLabel::prepared() const
{
    const QString now = text();
    if (m_prepared && m_prepared->source == now && m_prepared->font == font())
        return *m_prepared;
    m_measures.clear();
    m_evenWidths.clear();
    m_painted.reset();
    m_anchor = m_cursor = -1;
    m_topPosition = -1;
    m_topWithin = 0;
    auto p = std::make_unique<Prepared>();
    p->source = now;
    p->font = font();
    // Lines end at a line feed, a carriage return and line feed, or a carriage return alone, as the boxes' texts
    // are written ("\r\n" in many).
    p->text = now;
    p->text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    p->paragraphs.push_back(0);
    for (qsizetype i = p->text.indexOf(QLatin1Char('\n')); i >= 0; i = p->text.indexOf(QLatin1Char('\n'), i + 1))
        p->paragraphs.push_back(int(i + 1));
    p->isLong = p->text.size() > kWrappedLabelLongChars || p->paragraphs.size() > kWrappedLabelLongParagraphs;
    if (p->isLong)
        p->startBreaks();
    p->tabStop = qMax<qreal>(1, wrappedLineTabStop(p->font));
    // Each character's advance, measured once per distinct character.
    const QFontMetricsF fm(p->font);
    std::vector<float> known(0x10000, -1.f);
    // A character's advance alone leaves out the spacing the font adds to each letter and blank in a line.
    const QFont::SpacingType spacingType = p->font.letterSpacingType();
    const qreal letterSpacing = p->font.letterSpacing();
    const qreal wordSpacing = p->font.wordSpacing();
    const auto spaced = [&](char16_t c, float advance) {
        // No spacing: none given (0), or a hundred percent.
        qreal out = advance;
        if (letterSpacing != 0)
            out = spacingType == QFont::PercentageSpacing ? advance * letterSpacing / 100 : advance + letterSpacing;
        if (c == u' ' || c == 0x3000 || c == 0xA0)
            out += wordSpacing;
        return float(out);
    };
    QString distinct;
    const qsizetype size = p->text.size();
    p->advances.resize(std::size_t(size), 0.f);
    const QChar *chars = p->text.constData();
    std::vector<bool> complexParagraph(p->paragraphs.size(), false);
    std::size_t para = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c == u'\n') {
            ++para;
            continue;
        }
        if (wrappedLabelComplex(c)) {
            complexParagraph[para] = true;
            continue;
        }
        float &advance = known[c];
        if (advance < 0) {
            advance = c == u'\t' ? 0.f : spaced(c, float(fm.horizontalAdvance(QChar(c))));
            if (distinct.size() < 4096)
                distinct += QChar(c);
        }
        p->advances[std::size_t(i)] = advance;
    }
    if (p->isLong) {
        // Only a long text is broken by this measure (a short one by the layout engine): its clusters measured
        // whole and never cut, its neighbours' kerning and its words' shaping added, so that the lines the engine
        // breaks in sight mostly break where these did.
        // Each distinct piece shaped once, up to a number of them: past it (a long text of many distinct words in
        // such scripts) a piece is guessed, and the engine breaks the lines in sight anyway.
        // Looked up by the piece's place in the text, copied only to be measured: a million characters of colour
        // emoji are a third of a million clusters.
        std::unordered_map<std::u16string_view, float> measured;
        std::unordered_map<std::u16string_view, std::vector<int>> runClusters;
        const auto pieceAt = [&](int from, int length) {
            return std::u16string_view(reinterpret_cast<const char16_t *>(chars + from), std::size_t(length));
        };
        const auto advanceOf = [&](int from, int length) {
            const std::u16string_view piece = pieceAt(from, length);
            if (const auto at = measured.find(piece); at != measured.end())
                return at->second;
            if (measured.size() >= std::size_t(kWrappedLabelMeasuredPieces))
                return std::numeric_limits<float>::quiet_NaN();
            const float advance = float(fm.horizontalAdvance(p->text.mid(from, length)));
            measured.emplace(piece, advance);
            return advance;
        };
        const auto guessOf = [&](char16_t first) {
            if (QChar::isSurrogate(first))
                return float(fm.height());
            float &alone = known[first];
            if (alone < 0)
                alone = spaced(first, float(fm.horizontalAdvance(QChar(first))));
            return alone;
        };
        for (std::size_t i = 0; i < p->paragraphs.size(); ++i) {
            if (!complexParagraph[i])
                continue;
            if (p->inside.empty())
                p->inside.assign(std::size_t(size), false);
            const int from = p->paragraphs[i];
            const int to = p->paragraphEnd(i);
            // Only the runs of characters that may join a neighbour are looked at (with the character before and
            // after each): every other character is a cluster of its own, and a boundary stands between two such.
            const auto joins = [](char16_t c) { return wrappedLabelComplex(c) || c == 0xFF9E || c == 0xFF9F; };
            for (int at = from; at < to;) {
                while (at < to && !joins(chars[at].unicode()))
                    ++at;
                if (at >= to)
                    break;
                const int runFrom = at > from ? at - 1 : at;
                int runTo = at;
                do {
                    while (runTo < to && joins(chars[runTo].unicode()))
                        ++runTo;
                    if (runTo < to)
                        ++runTo;
                } while (runTo < to && joins(chars[runTo].unicode()));
                at = runTo;
                // A text repeats its words: each distinct run is split once.
                const std::u16string_view run = pieceAt(runFrom, runTo - runFrom);
                auto split = runClusters.find(run);
                if (split == runClusters.end()) {
                    std::vector<int> ends;
                    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, chars + runFrom, runTo - runFrom);
                    for (qsizetype b = clusters.toNextBoundary(); b > 0; b = clusters.toNextBoundary())
                        ends.push_back(int(b));
                    if (runClusters.size() >= kWrappedLabelSplitRuns)
                        runClusters.clear();
                    split = runClusters.emplace(run, std::move(ends)).first;
                }
                int a = runFrom;
                for (const int end : split->second) {
                    const int b = runFrom + end;
                    const bool single = b - a == 1 && !wrappedLabelComplex(chars[a].unicode());
                    if (!single) {
                        // Each distinct cluster once in the line that finds the lines' height: a line of thousands
                        // of colour emoji costs a tenth of a second to shape.
                        if (distinct.size() < 4096 && !measured.count(pieceAt(a, b - a)))
                            distinct += p->text.mid(a, b - a);
                        const float whole = advanceOf(a, b - a);
                        p->advances[std::size_t(a)] = std::isnan(whole) ? guessOf(chars[a].unicode()) : whole;
                    }
                    for (int k = a + 1; k < b; ++k) {
                        p->inside[std::size_t(k)] = true;
                        p->advances[std::size_t(k)] = 0.f;
                    }
                    a = b;
                }
            }
        }
        // Kerning (and two letters' ligature) between neighbours drawn from their own advances.
        std::vector<float> asciiPairs(128 * 128, std::numeric_limits<float>::quiet_NaN());
        QHash<quint32, float> otherPairs;
        const auto kernable = [](char16_t c) {
            return c > u' ' && c != 0x7F && !wrappedLabelWide(c) && !wrappedLabelComplex(c) && !(c >= 0x80 && c < 0xA0);
        };
        for (qsizetype i = 1; i < size; ++i) {
            const char16_t a = chars[i - 1].unicode();
            const char16_t b = chars[i].unicode();
            if (!kernable(a) || !kernable(b))
                continue;
            float *pair = nullptr;
            if (a < 128 && b < 128) {
                pair = &asciiPairs[std::size_t(a) * 128 + b];
            } else {
                const quint32 key = (quint32(a) << 16) | b;
                auto at = otherPairs.find(key);
                if (at == otherPairs.end() && otherPairs.size() >= kWrappedLabelMeasuredPieces)
                    continue;
                if (at == otherPairs.end())
                    at = otherPairs.insert(key, std::numeric_limits<float>::quiet_NaN());
                pair = &*at;
            }
            if (std::isnan(*pair))
                *pair = float(fm.horizontalAdvance(QString(QChar(a)) + QChar(b))) - known[a] - known[b];
            p->advances[std::size_t(i)] += *pair;
        }
        // A word of joined, reordered or stacked letters as the engine shapes it whole.
        for (std::size_t i = 0; i < p->paragraphs.size(); ++i) {
            if (!complexParagraph[i])
                continue;
            const int to = p->paragraphEnd(i);
            for (int from = p->paragraphs[i]; from < to;) {
                if (wrappedLabelSpace(chars[from].unicode())) {
                    ++from;
                    continue;
                }
                int end = from;
                bool joined = false;
                float sum = 0;
                int last = from;
                for (; end < to && !wrappedLabelSpace(chars[end].unicode()); ++end) {
                    joined = joined || wrappedLabelComplex(chars[end].unicode());
                    sum += p->advances[std::size_t(end)];
                    if (!p->inside[std::size_t(end)])
                        last = end;
                }
                // A word longer than this is cut inside anyway, wherever the engine cuts it.
                if (joined && end - from <= 64)
                    if (const float whole = advanceOf(from, end - from); !std::isnan(whole))
                        p->advances[std::size_t(last)] += whole - sum;
                from = end;
            }
        }
    }
    p->inks.reserve(p->paragraphs.size());
    const WrappedLabelMeasureOf m = p->measureOf();
    for (std::size_t i = 0; i < p->paragraphs.size(); ++i) {
        qreal x = 0, ink = 0;
        for (int c = p->paragraphs[i]; c < p->paragraphEnd(i); ++c) {
            x += m.advanceAt(c, x);
            if (!wrappedLabelSpace(chars[c].unicode()))
                ink = x;
        }
        p->inks.push_back(ink);
    }
    if (p->isLong) {
        // One line holding every distinct character: as tall as any line of the text in its fonts; whole pixels,
        // so that every line's glyphs stand on the pixel rows they take in a line of its own.
        WrappedLineShaped line(distinct.isEmpty() ? QStringLiteral(" ") : distinct, p->font, qreal(1 << 24), false,
                               false);
        const qreal tall = line.line.isValid() ? line.line.height() : fm.lineSpacing();
        p->ascent = std::ceil(line.line.isValid() ? line.line.ascent() : fm.ascent());
        p->lineHeight = qMax<qreal>(1, std::ceil(qMax(tall, fm.lineSpacing())));
    }
    m_prepared = std::move(p);
    return *m_prepared;
}

WrappedLabel::Measure WrappedLabel::measure(int textWidth) const
{
    const Prepared &p = prepared();
    textWidth = qMax(1, textWidth);
    Measure m;
    // A long text's lines are put right where the engine breaks those in sight otherwise: counted afresh.
    if (p.isLong) {
        const auto laid =
            m_prepared->linesAt(textWidth, m_painted ? m_painted->lines.get() : nullptr, qMax(0, m_topPosition));
        m.lines = int(laid->starts.size());
        m.height = int(std::ceil(m.lines * p.lineHeight));
        m.widest = laid->widest;
        return m;
    }
    if (const auto kept = m_measures.constFind(textWidth); kept != m_measures.constEnd())
        return *kept;
    {
        qreal y = 0;
        qreal widest = 0;
        for (std::size_t i = 0; i < p.paragraphs.size(); ++i) {
            const auto layout = wrappedLabelParagraph(p.paragraph(i), p.font, textWidth, y);
            for (int l = 0; l < layout->lineCount(); ++l) {
                const QTextLine line = layout->lineAt(l);
                ++m.lines;
                widest = qMax(widest, line.naturalTextWidth());
                y = line.y() + line.height();
            }
        }
        m.height = int(std::ceil(y));
        m.widest = int(std::ceil(widest));
    }
    m_measures.insert(textWidth, m);
    return m;
}

int WrappedLabel::evenWidth(int textWidth) const
{
    textWidth = qMax(1, textWidth);
    const Prepared &p = prepared();
    if (const auto kept = m_evenWidths.constFind(textWidth); kept != m_evenWidths.constEnd())
        return *kept;
    // A text longer than a screenful scrolls: its lines are not evened.
    if (p.isLong) {
        m_evenWidths.insert(textWidth, textWidth);
        return textWidth;
    }
    const Measure at = measure(textWidth);
    if (at.lines <= 1) {
        const int one = qMin(textWidth, qMax(1, at.widest));
        m_evenWidths.insert(textWidth, one);
        return one;
    }
    // The fewest lines this width allows; the least width that keeps them. The lines a text takes never grow with
    // the width, so the search halves the widths between one pixel and this one, by the characters' advances, and
    // the layout confirms the width found; where it takes more lines there, the layout searches on above it.
    int low = 1;
    int high = textWidth;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (p.cheapLines(mid) <= at.lines)
            high = mid;
        else
            low = mid + 1;
    }
    if (measure(high).lines > at.lines) {
        low = high + 1;
        high = textWidth;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (measure(mid).lines <= at.lines)
                high = mid;
            else
                low = mid + 1;
        }
    }
    m_evenWidths.insert(textWidth, high);
    return high;
}

int WrappedLabel::linesAt(int width) const
{
    return measure(evenWidth(width - chrome().width())).lines;
}

bool WrappedLabel::surelyAsTallAs(int height, int width) const
{
    const Prepared &p = prepared();
    if (!p.isLong)
        return false;
    // A paragraph takes a line, and a line holds no more than its width (but for a cluster wider than that): half
    // as many lines as its width goes into its own.
    const qreal room = 2.0 * qMax(1, width - chrome().width());
    qreal lines = 0;
    for (const qreal ink : p.inks)
        lines += qMax<qreal>(1, std::floor(ink / room));
    return lines * p.lineHeight + chrome().height() >= height;
}

int WrappedLabel::heightForWidth(int width) const
{
    const QSize beside = chrome();
    return measure(evenWidth(width - beside.width())).height + beside.height();
}

int WrappedLabel::hintTextWidth() const
{
    if (m_widest > 0)
        return m_widest;
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    return shown ? shown->availableGeometry().width() / 2 : 500;
}

QSize WrappedLabel::sizeHint() const
{
    const QSize beside = chrome();
    int textWidth = evenWidth(hintTextWidth());
    // A long text's lines as wide as its widest (they break the same at that width).
    if (prepared().isLong)
        textWidth = qMax(1, qMin(textWidth, measure(textWidth).widest + 1));
    return QSize(textWidth + beside.width(), measure(textWidth).height + beside.height());
}

QSize WrappedLabel::minimumSizeHint() const
{
    // Any width: the text takes more lines in a narrower one, and the height for that width holds them.
    const QSize beside = chrome();
    return QSize(beside.width() + fontMetrics().averageCharWidth(), beside.height() + fontMetrics().lineSpacing());
}

QRect WrappedLabel::textBlock() const
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int laid = evenWidth(area.width());
    const Measure size = measure(laid);
    // A text that begins right to left stands at the right, as in the toolkit's labels.
    const Qt::Alignment align = QStyle::visualAlignment(
        !m_prepared->paragraphs.empty() && m_prepared->isRightToLeft(0) ? Qt::RightToLeft : layoutDirection(),
        alignment());
    int left = area.left();
    if (align & Qt::AlignHCenter)
        left += (area.width() - laid) / 2;
    else if (align & Qt::AlignRight)
        left += area.width() - laid;
    int top = area.top();
    if (size.height < area.height()) {
        if (align & Qt::AlignVCenter)
            top += (area.height() - size.height) / 2;
        else if (align & Qt::AlignBottom)
            top += area.height() - size.height;
    }
    return QRect(left, top, laid, size.height);
}

const WrappedLabel::Painted &WrappedLabel::painted(int textWidth) const
{
    const Prepared &p = prepared();
    if (m_painted && m_painted->width == textWidth)
        return *m_painted;
    auto laid = std::make_unique<Painted>();
    laid->width = textWidth;
    if (p.isLong) {
        laid->lines =
            m_prepared->linesAt(textWidth, m_painted ? m_painted->lines.get() : nullptr, qMax(0, m_topPosition));
    } else {
        qreal y = 0;
        for (std::size_t i = 0; i < p.paragraphs.size(); ++i) {
            auto layout = wrappedLabelParagraph(p.paragraph(i), p.font, textWidth, y);
            if (layout->lineCount() > 0) {
                const QTextLine last = layout->lineAt(layout->lineCount() - 1);
                y = last.y() + last.height();
            }
            laid->paragraphs.emplace_back(p.paragraphs[i], std::move(layout));
        }
    }
    m_painted = std::move(laid);
    return *m_painted;
}

void WrappedLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawFrame(&painter);
    const Prepared &p = prepared();
    const QRect block = textBlock();
    const Painted &laid = painted(block.width());
    const QColor ink = palette().color(foregroundRole());
    const QColor marked = palette().color(QPalette::HighlightedText);
    const int from = qMin(m_anchor, m_cursor);
    const int to = qMax(m_anchor, m_cursor);
    // Only the lines the paint shows: a scroll repaints the few it uncovers.
    const QRect shown = event->rect();
    painter.setFont(font());
    // Draws one line of `base`-based text at `origin`, its selected part highlighted; a line of a paragraph that
    // begins right to left stands at the right, as the toolkit's labels put it.
    const auto drawLine = [&](const QTextLine &line, int base, QPointF origin, bool rightToLeft) {
        const Qt::Alignment align =
            QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, alignment());
        qreal x = 0;
        if (align & Qt::AlignHCenter)
            x = (block.width() - line.naturalTextWidth()) / 2;
        else if (align & Qt::AlignRight)
            x = block.width() - line.naturalTextWidth();
        origin += QPointF(x - line.x(), 0);
        const int lineFrom = base + line.textStart();
        const int lineTo = lineFrom + line.textLength();
        const int a = qMax(from, lineFrom);
        const int b = qMin(to, lineTo);
        QRectF mark;
        if (from >= 0 && a < b) {
            const qreal x1 = line.cursorToX(a - base);
            const qreal x2 = line.cursorToX(b - base);
            mark = QRectF(origin.x() + qMin(x1, x2), origin.y() + line.y(), qAbs(x2 - x1), line.height());
            painter.fillRect(mark, palette().brush(QPalette::Highlight));
        }
        painter.setPen(ink);
        line.draw(&painter, origin);
        if (!mark.isEmpty()) {
            painter.save();
            painter.setClipRect(mark);
            painter.setPen(marked);
            line.draw(&painter, origin);
            painter.restore();
        }
    };
    if (p.isLong) {
        const auto inSight = [&] {
            const int count = int(laid.lines->starts.size());
            return std::pair(qBound(0, int(std::floor((shown.top() - block.top()) / p.lineHeight)), count),
                             qBound(0, int(std::floor((shown.bottom() - block.top()) / p.lineHeight)) + 1, count));
        };
        auto [first, last] = inSight();
        // A new width's lines in sight are broken at it; where a scroll came first to those left for later, all
        // are broken now.
        if (!m_prepared->broken(*laid.lines, first, last)) {
            m_prepared->breakSome(*laid.lines, laid.width, 0);
            std::tie(first, last) = inSight();
        }
        if (laid.lines->pending && !m_breakQueued) {
            m_breakQueued = true;
            QTimer::singleShot(0, this, [this] { breakAhead(); });
        }
        bool changed = false;
        // The lines in sight that hold colour emoji drawn by the workers, together, from where the cheap measure
        // begins them. Where the engine broke one otherwise, the lines after it in its paragraph begin elsewhere:
        // those, as the lines of other characters, are broken and drawn here, each once, in turn (asking the
        // workers again would take a turn of theirs for each such line).
        WrappedLineImages::Look look;
        if (imageLook(painter, block.width(), &look)) {
            if (!m_painted->images)
                m_painted->images = std::make_unique<WrappedLineImages>(this, [this] {
                    shapeAhead();
                    if (m_linesDrawn)
                        m_linesDrawn();
                });
            WrappedLineImages &images = *m_painted->images;
            if (!images.hasLook() || !(images.look() == look))
                images.reset(p.text, look);
            std::vector<int> wanted;
            for (int i = first; i < last; ++i)
                if (m_painted->costly(*m_prepared, i)) {
                    images.request(m_painted->askFor(*m_prepared, i, true));
                    wanted.push_back(laid.lines->starts[std::size_t(i)]);
                }
            images.waitFor(wanted);
        } else {
            // Drawn for another background or device: none is put on this one.
            m_painted->images.reset();
        }
        // The lines in sight broken as the engine breaks them: where that takes more or fewer lines than the cheap
        // measure said, the label is made as tall as they are now.
        if (m_painted->settle(*m_prepared, first, last)) {
            changed = true;
            std::tie(first, last) = inSight();
            m_painted->settle(*m_prepared, first, last);
        }
        if (changed) {
            updateGeometry();
            if (m_linesChanged)
                QTimer::singleShot(0, this, m_linesChanged);
        }
        m_painted->shownFirst = first;
        m_painted->shownLast = last;
        m_painted->fromImages = 0;
        m_painted->drawnHere = 0;
        const std::vector<int> &starts = laid.lines->starts;
        for (int i = first; i < last; ++i) {
            const int start = starts[std::size_t(i)];
            const int top = block.top() + int(i * p.lineHeight);
            // A line the workers drew, but where the selection marks it.
            const int end = i + 1 < int(starts.size()) ? starts[std::size_t(i) + 1] : int(p.text.size());
            const bool marked = from >= 0 && from < end && to > start && from != to;
            const WrappedLineImages::Drawn *drawn =
                m_painted->images && !marked ? m_painted->images->find(start) : nullptr;
            if (drawn && !drawn->valid)
                continue;
            if (drawn && !drawn->spills) {
                painter.drawImage(QPointF(block.left(), top), drawn->image, drawn->source);
                ++m_painted->fromImages;
                continue;
            }
            const WrappedLineShaped &one = m_painted->lineAt(*m_prepared, i);
            if (!one.line.isValid())
                continue;
            const qreal baseline = top + p.ascent;
            drawLine(one.line, start, QPointF(block.left(), baseline - one.line.ascent()),
                     m_prepared->isRightToLeft(m_prepared->paragraphOf(start)));
            ++m_painted->drawnHere;
        }
        m_painted->aheadDone = false;
        if (!m_aheadQueued) {
            m_aheadQueued = true;
            QTimer::singleShot(0, this, [this] { shapeAhead(); });
        }
        return;
    }
    for (std::size_t k = 0; k < laid.paragraphs.size(); ++k) {
        const auto &[start, layout] = laid.paragraphs[k];
        const bool rightToLeft = m_prepared->isRightToLeft(k);
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            if (block.top() + line.y() > shown.bottom() || block.top() + line.y() + line.height() < shown.top())
                continue;
            drawLine(line, start, QPointF(block.left(), block.top()), rightToLeft);
        }
    }
}

void WrappedLabel::breakAhead()
{
    m_breakQueued = false;
    if (!m_prepared || !m_painted || !m_painted->lines || !m_painted->lines->pending)
        return;
    if (!m_prepared->breakSome(*m_painted->lines, m_painted->width, kWrappedLabelBreakSliceNs)) {
        m_breakQueued = true;
        QTimer::singleShot(0, this, [this] { breakAhead(); });
        return;
    }
    // The lines above those in sight may now be more or fewer: the label's holder sizes it and keeps the line in
    // sight where it was, before the next paint.
    updateGeometry();
    if (m_linesChanged)
        m_linesChanged();
    else
        update();
}

void WrappedLabel::moveEvent(QMoveEvent *event)
{
    QLabel::moveEvent(event);
    if (!prepared().isLong)
        return;
    m_topPosition = lineStartAt(-y());
    m_topWithin = m_topPosition >= 0 ? qMax(0, -y() - lineTopOf(m_topPosition)) : 0;
}

int WrappedLabel::lineStartAt(int y) const
{
    const Prepared &p = prepared();
    if (!p.isLong)
        return -1;
    const QRect block = textBlock();
    const Painted &laid = painted(block.width());
    const std::vector<int> &starts = laid.lines->starts;
    if (starts.empty())
        return -1;
    const int i = qBound(0, int(std::floor((y - block.top()) / p.lineHeight)), int(starts.size()) - 1);
    return starts[std::size_t(i)];
}

int WrappedLabel::lineTopOf(int position) const
{
    const Prepared &p = prepared();
    if (!p.isLong || position < 0)
        return -1;
    const QRect block = textBlock();
    const Painted &laid = painted(block.width());
    const std::vector<int> &starts = laid.lines->starts;
    const auto after = std::upper_bound(starts.begin(), starts.end(), position);
    if (after == starts.begin())
        return -1;
    return block.top() + int(std::ceil(int(after - starts.begin() - 1) * p.lineHeight));
}

bool WrappedLabel::imageLook(QPainter &painter, int textWidth, WrappedLineImages::Look *look) const
{
    // Drawn on an image of the device's own kind, on the background the device holds there: a window's back buffer
    // (the window filled it), or a grab of an opaque widget.
    const QPaintEngine *engine = painter.paintEngine();
    const QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || engine->type() != QPaintEngine::Raster)
        return false;
    QImage::Format format = QImage::Format_RGB32;
    if (device->devType() == QInternal::Image) {
        format = static_cast<const QImage *>(device)->format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
            return false;
    } else if (device->devType() == QInternal::Pixmap) {
        const auto *pixmap = static_cast<const QPixmap *>(device);
        if (pixmap->hasAlphaChannel() || pixmap->depth() != 32)
            return false;
    } else {
        return false;
    }
    // Whole device pixels: each line's image goes where its glyphs would.
    const qreal ratio = device->devicePixelRatio();
    const QTransform toDevice = painter.deviceTransform();
    if (ratio != std::round(ratio) || toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio ||
        toDevice.m22() != ratio || toDevice.dx() != std::round(toDevice.dx()) ||
        toDevice.dy() != std::round(toDevice.dy()))
        return false;
    // What shows behind the text: the first widget up to the window that fills its background, with one colour
    // (a style sheet may paint anything).
    if (const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        app && !app->styleSheet().isEmpty())
        return false;
    QColor background;
    for (const QWidget *w = this; w; w = w->parentWidget()) {
        if (!w->styleSheet().isEmpty() || w->testAttribute(Qt::WA_TranslucentBackground))
            return false;
        if (w->autoFillBackground() || w->isWindow()) {
            const QBrush brush = w->palette().brush(w->backgroundRole());
            if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
                return false;
            background = brush.color();
            break;
        }
    }
    if (!background.isValid())
        return false;
    look->font = m_prepared->font;
    look->width = textWidth;
    look->rowHeight = int(m_prepared->lineHeight);
    look->ascent = int(m_prepared->ascent);
    look->align = alignment() & Qt::AlignHorizontal_Mask;
    look->ink = palette().color(foregroundRole());
    look->background = background;
    look->format = format;
    look->pixelRatio = ratio;
    return true;
}

int WrappedLabel::linesFromImages() const
{
    return m_painted ? m_painted->fromImages : 0;
}

int WrappedLabel::linesDrawnHere() const
{
    return m_painted ? m_painted->drawnHere : 0;
}

void WrappedLabel::shapeAhead()
{
    m_aheadQueued = false;
    if (!m_prepared || !m_prepared->isLong || !m_painted || !m_painted->lines || !isVisible())
        return;
    Painted &laid = *m_painted;
    const int page = qMax(1, laid.shownLast - laid.shownFirst);
    if (!m_prepared->broken(*laid.lines, qMax(0, laid.shownFirst - page),
                            qMin(laid.shownLast + 2 * page, int(laid.lines->starts.size())))) {
        // Lines ahead left for later at a new width: broken first, and the label takes their height.
        m_prepared->breakSome(*laid.lines, laid.width, 0);
        updateGeometry();
        if (m_linesChanged)
            m_linesChanged();
    }
    const int count = int(laid.lines->starts.size());
    // The workers draw the lines of colour emoji; the others are shaped here, a slice at a time.
    const bool workers = laid.images && laid.images->hasLook();
    QElapsedTimer spent;
    spent.start();
    bool changed = false;
    bool done = true;
    bool missing = false;
    // Two pages below those in sight, broken as the engine breaks them (as the paint would, which moves only the
    // lines after them); then the page above, shaped only: broken again there, it would move the lines in sight.
    // A line the workers draw is broken as they broke it, once it came (the arrival calls this again).
    for (int i = laid.shownLast; done && i < qMin(laid.shownLast + 2 * page, int(laid.lines->starts.size())); ++i) {
        if (workers && laid.costly(*m_prepared, i)) {
            // Those drawn here from their clusters' pictures, a slice at a time too.
            if (!laid.images->find(laid.lines->starts[std::size_t(i)]) &&
                spent.nsecsElapsed() >= kWrappedLabelAheadSliceNs) {
                done = false;
                continue;
            }
            laid.images->request(laid.askFor(*m_prepared, i, false));
            bool notDrawn = false;
            changed = laid.settle(*m_prepared, i, i + 1, true, &notDrawn) || changed;
            missing = missing || notDrawn;
            continue;
        }
        if (laid.isShaped(i))
            continue;
        if (spent.nsecsElapsed() >= kWrappedLabelAheadSliceNs)
            done = false;
        else
            changed = laid.settle(*m_prepared, i, i + 1) || changed;
    }
    for (int i = laid.shownFirst - 1; done && i >= qMax(0, laid.shownFirst - page); --i) {
        if (workers && laid.costly(*m_prepared, i)) {
            if (!laid.images->find(laid.lines->starts[std::size_t(i)])) {
                if (spent.nsecsElapsed() >= kWrappedLabelAheadSliceNs) {
                    done = false;
                    continue;
                }
                laid.images->request(laid.askFor(*m_prepared, i, false));
                missing = missing || !laid.images->find(laid.lines->starts[std::size_t(i)]);
            }
            continue;
        }
        if (laid.isShaped(i))
            continue;
        if (spent.nsecsElapsed() >= kWrappedLabelAheadSliceNs)
            done = false;
        else
            laid.lineAt(*m_prepared, i);
    }
    if (workers && count > 0 && !laid.scrollWaits) {
        const int around = 2 * page + 8;
        const std::vector<int> &starts = laid.lines->starts;
        laid.images->trim(starts[std::size_t(qBound(0, laid.shownFirst - around, count - 1))],
                          starts[std::size_t(qBound(0, laid.shownLast + around, count - 1))], 6 * page + 16);
    }
    if (changed) {
        updateGeometry();
        if (m_linesChanged)
            QTimer::singleShot(0, this, m_linesChanged);
    }
    laid.aheadDone = done && !missing;
    if (!done) {
        m_aheadQueued = true;
        QTimer::singleShot(0, this, [this] { shapeAhead(); });
    }
}

bool WrappedLabel::shapedAhead() const
{
    return m_painted && m_painted->aheadDone && !m_aheadQueued && !m_breakQueued;
}

int WrappedLabel::positionAt(const QPoint &point) const
{
    const Prepared &p = prepared();
    const QRect block = textBlock();
    const Painted &laid = painted(block.width());
    const qreal y = point.y() - block.top();
    const qreal x = point.x() - block.left();
    // The point from where the line is drawn (see paintEvent).
    const auto along = [&](const QTextLine &line, std::size_t paragraph) {
        const Qt::Alignment align = QStyle::visualAlignment(
            m_prepared->isRightToLeft(paragraph) ? Qt::RightToLeft : Qt::LeftToRight, alignment());
        if (align & Qt::AlignHCenter)
            return x - (block.width() - line.naturalTextWidth()) / 2;
        if (align & Qt::AlignRight)
            return x - (block.width() - line.naturalTextWidth());
        return x;
    };
    if (p.isLong) {
        const WrappedLabelLines &lines = *laid.lines;
        if (lines.starts.empty())
            return 0;
        const int i = qBound(0, int(std::floor(y / p.lineHeight)), int(lines.starts.size()) - 1);
        const int start = lines.starts[std::size_t(i)];
        const WrappedLineShaped &one = m_painted->lineAt(*m_prepared, i);
        if (!one.line.isValid())
            return start;
        const std::size_t paragraph = m_prepared->paragraphOf(start);
        // Never past the line's end into the next line's text (a line cut inside a word ends where it was cut).
        const int next = i + 1 < int(lines.starts.size()) ? lines.starts[std::size_t(i) + 1] : int(p.text.size());
        return qMin(start + one.line.xToCursor(along(one.line, paragraph)), qMax(start, next));
    }
    for (std::size_t k = 0; k < laid.paragraphs.size(); ++k) {
        const auto &[start, layout] = laid.paragraphs[k];
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            if (y < line.y() + line.height())
                return start + line.xToCursor(along(line, k));
        }
    }
    return int(p.text.size());
}

QString WrappedLabel::selection() const
{
    const Prepared &p = prepared();
    if (m_anchor < 0 || m_cursor < 0 || m_anchor == m_cursor)
        return QString();
    const int from = qBound(0, qMin(m_anchor, m_cursor), int(p.text.size()));
    const int to = qBound(0, qMax(m_anchor, m_cursor), int(p.text.size()));
    return p.text.mid(from, to - from);
}

void WrappedLabel::copyText() const
{
    QString chosen = selection();
    if (chosen.isEmpty())
        chosen = prepared().text;
    // The isolates that keep each name apart from its sentence (NameList::isolateNames) are no part of what was
    // said: the names go to the clipboard as typed.
    chosen.remove(QChar(0x2068)).remove(QChar(0x2069));
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(chosen);
}

void WrappedLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !selectable()) {
        QLabel::mousePressEvent(event);
        return;
    }
    m_anchor = m_cursor = positionAt(event->position().toPoint());
    update();
    event->accept();
}

void WrappedLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    const int now = positionAt(event->position().toPoint());
    if (now != m_cursor) {
        m_cursor = now;
        update();
    }
    event->accept();
}

void WrappedLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_anchor < 0) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    m_cursor = positionAt(event->position().toPoint());
    update();
    event->accept();
}

void WrappedLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copyText();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}
