#include "common/gui/WrappedEmojiLine.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
// The most units of a sequence of emoji the engine draws as one (a family of four with skin tones), and more.
constexpr int kWrappedEmojiLongest = 32;

// A place or a width in the engine's 64ths of a pixel, rounded as the engine rounds one given in pixels.
qint64 wrappedEmojiFixed(qreal pixels)
{
    return qint64(std::floor(pixels * 64 + 0.5));
}

// The smallest rectangle of `image` holding every pixel that is not blank.
QRect wrappedEmojiInk(const QImage &image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] != 0) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
// Whether a cluster is an emoji the fonts may draw in the pen's colour: a code point from U+1F000 to U+1FAFF, a
// dingbat or symbol from U+2600 to U+27BF, or an emoji presentation selector. Letters are not taken: the engine
// kerns and joins them with their neighbours.
bool wrappedEmojiAlone(const QString &cluster)
{
    for (const char32_t c : cluster.toUcs4())
        if ((c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F)
            return true;
    return false;
}

// Whether a cluster may be a part of a glyph the engine makes of it and its neighbours: the text's clusters are not
// always where the engine joins (a flag's two letters after a sequence of joined emoji are found apart, and shaped
// into one glyph). One letter of a flag, one beginning with a joiner, a selector, a skin tone, a keycap or a tag, or
// ending with a joiner: the engine lays such a line out.
bool wrappedEmojiPart(const QString &cluster)
{
    const QList<uint> points = cluster.toUcs4();
    if (points.isEmpty())
        return true;
    const char32_t first = points.front();
    if (points.size() == 1 && first >= 0x1F1E6 && first <= 0x1F1FF)
        return true;
    return first == 0x200D || first == 0xFE0F || first == 0xFE0E || first == 0x20E3 ||
           (first >= 0x1F3FB && first <= 0x1F3FF) || (first >= 0xE0020 && first <= 0xE007F) || points.back() == 0x200D;
}
} // namespace

std::shared_ptr<WrappedEmojiLine> WrappedEmojiLine::forFont(const QFont &font)
{
    // The boxes of a window share a font or two: their clusters' pictures are kept for the last few, and let go with
    // the application, before the fonts go.
    static std::vector<std::shared_ptr<WrappedEmojiLine>> kept;
    static const bool ending = [] {
        qAddPostRoutine([] { kept.clear(); });
        return true;
    }();
    Q_UNUSED(ending);
    const auto same = std::find_if(kept.begin(), kept.end(), [&font](const auto &one) { return one->m_font == font; });
    if (same != kept.end())
        return *same;
    if (kept.size() >= 4)
        kept.erase(kept.begin());
    kept.push_back(std::make_shared<WrappedEmojiLine>(font));
    return kept.back();
}

WrappedEmojiLine::WrappedEmojiLine(const QFont &font) : m_font(font)
{
    const QFontMetricsF fm(m_font);
    // A blank's advance as the engine shapes it in a line.
    m_blank = wrappedEmojiFixed(fm.horizontalAdvance(QStringLiteral(" ")));
    m_pad = int(std::ceil(fm.height())) + 8;
    m_baseline = m_pad + int(std::ceil(fm.ascent()));
}

WrappedEmojiLine::Piece WrappedEmojiLine::render(const QString &text, int fraction, const QColor &pen) const
{
    QTextLayout layout(text, m_font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(qreal(1 << 20));
    layout.endLayout();
    const QFontMetricsF fm(m_font);
    QImage image(int(std::ceil(fm.horizontalAdvance(text))) + 2 * m_pad, 3 * m_pad,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (line.isValid()) {
        QPainter painter(&image);
        painter.setPen(pen);
        painter.setFont(m_font);
        line.draw(&painter, QPointF(m_pad + fraction / 64.0, m_baseline - line.ascent()));
    }
    const QRect ink = wrappedEmojiInk(image);
    if (ink.isEmpty())
        return {};
    return {image.copy(ink), ink.topLeft() - QPoint(m_pad, m_baseline)};
}

const WrappedEmojiLine::Cluster &WrappedEmojiLine::cluster(QStringView text)
{
    const QString key = text.toString();
    if (const auto kept = m_clusters.constFind(key); kept != m_clusters.constEnd())
        return *kept;
    Cluster one;
    const QFontMetricsF fm(m_font);
    one.advance = wrappedEmojiFixed(fm.horizontalAdvance(key));
    // The engine's line of it alone is as wide as its advance and the ink past it.
    {
        QTextLayout layout(key, m_font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(qreal(1 << 20));
        layout.endLayout();
        one.overhang = line.isValid() ? qMax<qint64>(0, wrappedEmojiFixed(line.naturalTextWidth()) - one.advance) : 0;
    }
    // A colour glyph is the same whatever the pen (a letter, or a missing glyph's box, takes the pen's colour); one
    // with no ink is not taken for one.
    const Piece black = render(key, 0, Qt::black);
    const Piece red = render(key, 0, QColor(255, 0, 0));
    one.colour = !black.image.isNull() && black.image == red.image && black.offset == red.offset;
    one.emoji = (one.colour || wrappedEmojiAlone(key)) && !wrappedEmojiPart(key);
    one.colour = one.colour && one.emoji;
    if (one.emoji && !one.colour) {
        one.shaped = std::make_shared<QTextLayout>(key, m_font);
        one.shaped->setCacheEnabled(true);
        one.shaped->beginLayout();
        QTextLine line = one.shaped->createLine();
        if (line.isValid())
            line.setLineWidth(qreal(1 << 20));
        one.shaped->endLayout();
        one.ink = black.image.isNull() ? QRect() : QRect(black.offset, black.image.size()).adjusted(0, 0, 1, 0);
    }
    if (one.colour) {
        // Glyphs placed at fractions of a pixel may be drawn otherwise there.
        one.anyPlace = true;
        for (const int fraction : {16, 32, 48}) {
            const Piece other = render(key, fraction, Qt::black);
            if (!(other.image == black.image && other.offset == black.offset)) {
                one.anyPlace = false;
                break;
            }
        }
        one.pieces.insert(0, black);
    }
    return *m_clusters.insert(key, one);
}

const WrappedEmojiLine::Piece &WrappedEmojiLine::piece(const QString &key, Cluster &one, int fraction)
{
    if (one.anyPlace)
        fraction = 0;
    if (const auto kept = one.pieces.constFind(fraction); kept != one.pieces.constEnd())
        return *kept;
    return *one.pieces.insert(fraction, render(key, fraction, Qt::black));
}

void WrappedEmojiLine::split(QStringView text, std::vector<int> *ends, std::vector<bool> *breaks) const
{
    const int n = int(text.size());
    ends->clear();
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.data(), n);
    for (qsizetype at = clusters.toNextBoundary(); at > 0; at = clusters.toNextBoundary())
        ends->push_back(int(at));
    if (!breaks)
        return;
    breaks->assign(std::size_t(n) + 1, false);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text.data(), n);
    for (qsizetype at = lines.toNextBoundary(); at > 0; at = lines.toNextBoundary())
        (*breaks)[std::size_t(at)] = true;
}

bool WrappedEmojiLine::breakLine(QStringView rest, int guess, qreal width, bool anywhere, Broken *out)
{
    const int size = int(rest.size());
    if (size == 0)
        return false;
    const qint64 room = wrappedEmojiFixed(width);
    // From a little past where the cheap measure ends the line, as the engine is given it (see wrappedLineShape).
    int take = qMin(size, guess + guess / 8 + 16);
    std::vector<int> ends;
    std::vector<bool> breaks;
    for (;;) {
        const QStringView text = rest.first(take);
        split(text, &ends, &breaks);
        // The engine's line breaking: a word (the clusters up to a place a line may begin, a blank, or the end) joins
        // the line, with the blanks before it, where the line so far, they, it and the ink of its last cluster past
        // its advance fit the width; the line's first word joins it whatever its width.
        qint64 lineWidth = 0, blanks = 0, overhang = 0;
        int lineLength = 0, blankCount = 0, at = 0;
        std::size_t c = 0;
        bool full = false;
        bool cut = false; // the last cluster taken may go on past `take`: taken again from a longer text
        while (at < take && !cut) {
            if (text[at] == u' ') {
                while (at < take && text[at] == u' ') {
                    blanks += m_blank;
                    ++blankCount;
                    ++at;
                }
                while (c < ends.size() && ends[c] <= at)
                    ++c;
                blanks = qMin(blanks, room);
                continue;
            }
            qint64 word = 0;
            int wordLength = 0, clusters = 0;
            qint64 wordOverhang = 0;
            while (at < take && c < ends.size()) {
                const int end = ends[c++];
                if (end == take && take < size) {
                    cut = true;
                    break;
                }
                const Cluster &one = cluster(text.mid(at, end - at));
                // Near the end of the text taken, a sequence cut short may be found as other clusters.
                if (!one.emoji && take < size && end > take - kWrappedEmojiLongest) {
                    cut = true;
                    break;
                }
                if (!one.emoji)
                    return false;
                word += one.advance;
                wordLength += end - at;
                wordOverhang = one.overhang;
                ++clusters;
                at = end;
                if (at >= take || text[at] == u' ' || breaks[std::size_t(at)] || anywhere)
                    break;
            }
            if (cut)
                break;
            if (lineLength > 0 && lineWidth + blanks + word + wordOverhang > room) {
                full = true;
                break;
            }
            // A word longer than a line is cut anywhere by the engine.
            if (lineLength == 0 && clusters > 1 && word + wordOverhang > room)
                return false;
            lineWidth += blanks + word;
            lineLength += blankCount + wordLength;
            blanks = 0;
            blankCount = 0;
            overhang = wordOverhang;
        }
        if (cut && !full) {
            take = qMin(size, 2 * take);
            continue;
        }
        // Blanks at the end stay on the line; they count in its width where they fit.
        if (!full && blankCount > 0 && !(lineLength > 0 && lineWidth + blanks + overhang > room))
            lineWidth += blanks;
        out->length = lineLength + blankCount;
        out->natural = qreal(lineWidth + overhang) / 64;
        if (take >= size || out->length < take)
            return true;
        take = qMin(size, 2 * take);
    }
}

bool WrappedEmojiLine::draw(QPainter &painter, QStringView line, int length, qint64 left, int baseline,
                            const QRect &inside)
{
    const QStringView text = line.first(length);
    std::vector<int> ends;
    split(text, &ends, nullptr);
    // Each cluster's picture and its place first: nothing is drawn where one reaches out.
    struct Put
    {
        QImage image; // shared, not copied: a cluster's pictures may move as more are made
        QPoint at;
        std::shared_ptr<QTextLayout> shaped;
        QPointF origin;
    };
    std::vector<Put> puts;
    puts.reserve(ends.size());
    qint64 x = left;
    int at = 0;
    for (const int end : ends) {
        if (text[at] == u' ') {
            x += qint64(end - at) * m_blank;
            at = end;
            continue;
        }
        const QString key = text.mid(at, end - at).toString();
        auto kept = m_clusters.find(key);
        if (kept == m_clusters.end() || !kept->emoji)
            return false;
        if (!kept->colour) {
            const QTextLine shaped = kept->shaped->lineAt(0);
            if (!kept->ink.isEmpty() && !inside.contains(kept->ink.translated(int(x >> 6), baseline)))
                return false;
            puts.push_back({QImage(), QPoint(), kept->shaped, QPointF(qreal(x) / 64, baseline - shaped.ascent())});
            x += kept->advance;
            at = end;
            continue;
        }
        const Piece &one = piece(key, *kept, int(x & 63));
        const QPoint place(int(x >> 6) + one.offset.x(), baseline + one.offset.y());
        if (!one.image.isNull()) {
            if (!inside.contains(QRect(place, one.image.size())))
                return false;
            puts.push_back({one.image, place, nullptr, QPointF()});
        }
        x += kept->advance;
        at = end;
    }
    for (const Put &put : puts)
        if (put.shaped)
            put.shaped->lineAt(0).draw(&painter, put.origin);
        else
            painter.drawImage(put.at, put.image);
    return true;
}
