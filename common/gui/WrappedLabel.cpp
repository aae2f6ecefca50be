#include "common/gui/WrappedLabel.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
// Past these a text is longer than any box shows without scrolling: it is broken by the cheap measure, without
// evening, and only its lines in sight are shaped.
constexpr int kWrappedLabelLongChars = 4000;
constexpr int kWrappedLabelLongParagraphs = 40;
// Line breaks of as many widths are kept for a long text (a layout asks for a few).
constexpr int kWrappedLabelKeptWidths = 8;
// Lines of a long text kept shaped: a few screenfuls.
constexpr int kWrappedLabelShapedLines = 512;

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

// Whether a line may begin at `at` (never at a paragraph's first character): after blanks, beside a wide
// character, after a hyphen; never before closing or after opening punctuation. Close to the layout engine's rules
// for the texts the boxes show; the long texts only.
bool wrappedLabelBreaksBefore(const QChar *text, int at)
{
    const char16_t prev = text[at - 1].unicode();
    const char16_t cur = text[at].unicode();
    if (wrappedLabelSpace(cur) || QChar::isLowSurrogate(cur))
        return false;
    if (wrappedLabelSpace(prev))
        return true;
    if (!wrappedLabelWide(prev) && !wrappedLabelWide(cur) && prev != u'-')
        return false;
    return !wrappedLabelCloses(cur) && !wrappedLabelOpens(prev);
}

// A paragraph broken greedily by the characters' advances: at the last place a line may end that keeps the line
// within `width`, or, with none (`anywhere`, or a word longer than a line), before the character that does not fit.
struct WrappedLabelGreedy
{
    int lines = 0;
    qreal widest = 0;
    bool forced = false; // a line was cut inside a word
};
WrappedLabelGreedy wrappedLabelGreedy(const QChar *text, const float *advances, int from, int to, qreal width,
                                      bool anywhere, std::vector<int> *starts)
{
    WrappedLabelGreedy out;
    out.lines = 1;
    if (starts)
        starts->push_back(from);
    int lineStart = from;
    int lastBreak = -1;
    qreal x = 0, ink = 0, xAtBreak = 0, inkAtBreak = 0;
    for (int i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        if (!anywhere && i > lineStart && wrappedLabelBreaksBefore(text, i)) {
            lastBreak = i;
            xAtBreak = x;
            inkAtBreak = ink;
        }
        const qreal before = x;
        const qreal inkBefore = ink;
        x += advances[i];
        if (!wrappedLabelSpace(c))
            ink = x;
        if (ink <= width || i == lineStart || QChar::isLowSurrogate(c))
            continue;
        int next = i;
        qreal cut = before;
        if (lastBreak > lineStart) {
            next = lastBreak;
            cut = xAtBreak;
            out.widest = qMax(out.widest, inkAtBreak);
        } else {
            out.forced = out.forced || !anywhere;
            out.widest = qMax(out.widest, inkBefore);
        }
        ++out.lines;
        if (starts)
            starts->push_back(next);
        x -= cut;
        ink = x;
        lineStart = next;
        lastBreak = -1;
    }
    out.widest = qMax(out.widest, ink);
    return out;
}

// The cheap measure's lines of one paragraph, in the exact layout's choice of mode: cut anywhere only where a word
// longer than a line is, and that takes fewer lines.
WrappedLabelGreedy wrappedLabelCheap(const QChar *text, const float *advances, int from, int to, qreal width,
                                     std::vector<int> *starts)
{
    const std::size_t kept = starts ? starts->size() : 0;
    const WrappedLabelGreedy byWords = wrappedLabelGreedy(text, advances, from, to, width, false, starts);
    if (!byWords.forced)
        return byWords;
    const WrappedLabelGreedy anywhere = wrappedLabelGreedy(text, advances, from, to, width, true, nullptr);
    if (anywhere.lines >= byWords.lines)
        return byWords;
    if (starts) {
        starts->resize(kept);
        wrappedLabelGreedy(text, advances, from, to, width, true, starts);
    }
    return anywhere;
}

// The line breaks of a long text at one width: where each line begins in the text.
struct WrappedLabelLines
{
    std::vector<int> starts;
    int widest = 0;
};

// One line of a long text, shaped for painting or for the mouse.
struct WrappedLabelLine
{
    QTextLayout layout;
    QTextLine line;
    WrappedLabelLine(const QString &text, const QFont &font) : layout(text, font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        // Its glyphs are kept from the layout to the paint: shaped once, not again at each draw.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        if (line.isValid())
            line.setPosition(QPointF(0, 0));
        layout.endLayout();
    }
};

// Whether a character looks the same drawn alone as inside its line: one glyph of its own that no neighbour
// changes (no joining, no marks, no reordering), in the scripts whose letters stand alone. A line of a long text
// made only of such characters is drawn glyph by glyph at the advances its breaks were measured by, without shaping
// it again; any other line is shaped whole.
bool wrappedLabelDrawnAlone(char16_t c)
{
    const QChar ch(c);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || ch.isSurrogate())
        return false;
    // Conjoining jamo join into syllables.
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF))
        return false;
    switch (ch.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_NotAssigned:
        return false;
    default:
        break;
    }
    switch (ch.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirWS:
    case QChar::DirON:
        break;
    default:
        return false;
    }
    switch (ch.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

// How a character of a long text is drawn alone: its glyph in the font that holds it (as shaping it alone chose).
constexpr qint16 kWrappedLabelUnresolved = -1;
constexpr qint16 kWrappedLabelShapedOnly = -2;
struct WrappedLabelGlyph
{
    quint32 index = 0;
    qint16 font = kWrappedLabelUnresolved;
};

// One line of a long text as it is painted and hit by the mouse: its characters' glyphs side by side at their
// advances, or, for a line with a character that is not drawn alone, the line shaped. Answers as a QTextLine whose
// top left is its origin.
struct WrappedLabelDrawnLine
{
    std::vector<QGlyphRun> runs;
    // Where each character begins, and where the last ends.
    std::vector<qreal> edges;
    qreal ink = 0;
    qreal top = 0; // the baseline below the line's top
    qreal tall = 1;
    std::unique_ptr<WrappedLabelLine> shaped;

    bool isValid() const { return !shaped || shaped->line.isValid(); }
    qreal x() const { return shaped ? shaped->line.x() : 0; }
    qreal y() const { return shaped ? shaped->line.y() : 0; }
    qreal height() const { return shaped ? shaped->line.height() : tall; }
    qreal ascent() const { return shaped ? shaped->line.ascent() : top; }
    qreal naturalTextWidth() const { return shaped ? shaped->line.naturalTextWidth() : ink; }
    int textStart() const { return shaped ? shaped->line.textStart() : 0; }
    int textLength() const { return shaped ? shaped->line.textLength() : int(edges.size()) - 1; }
    qreal cursorToX(int at) const
    {
        if (shaped)
            return shaped->line.cursorToX(at);
        return edges[std::size_t(qBound(0, at, int(edges.size()) - 1))];
    }
    int xToCursor(qreal at) const
    {
        if (shaped)
            return shaped->line.xToCursor(at);
        // The nearer end of the character under the point.
        const int count = int(edges.size()) - 1;
        for (int i = 0; i < count; ++i)
            if (at < (edges[std::size_t(i)] + edges[std::size_t(i) + 1]) / 2)
                return i;
        return count;
    }
    void draw(QPainter *painter, const QPointF &origin) const
    {
        if (shaped) {
            shaped->line.draw(painter, origin);
            return;
        }
        for (const QGlyphRun &run : runs)
            painter->drawGlyphRun(origin + QPointF(0, top), run);
    }
};
} // namespace

struct WrappedLabel::Prepared
{
    QString source;
    QFont font;
    QString text; // line ends made "\n"
    std::vector<int> paragraphs;
    std::vector<float> advances;
    // Each paragraph's width up to its last character that is not blank.
    std::vector<qreal> inks;
    bool isLong = false;
    // A long text's lines: all as tall as its tallest font makes a line, their baselines as low.
    qreal lineHeight = 1;
    qreal ascent = 0;
    QHash<int, std::shared_ptr<const WrappedLabelLines>> lines;
    // How each character is drawn alone, looked up when a line holding it is first drawn (by UTF-16 unit), and the
    // fonts these glyphs are in; none is drawn alone in a font that spaces its letters or words or changes their case.
    bool drawsAlone = false;
    std::vector<WrappedLabelGlyph> glyphs;
    std::vector<QRawFont> glyphFonts;

    const WrappedLabelGlyph &glyphOf(char16_t c)
    {
        if (glyphs.empty())
            glyphs.resize(0x10000);
        WrappedLabelGlyph &glyph = glyphs[c];
        if (glyph.font != kWrappedLabelUnresolved)
            return glyph;
        glyph.font = kWrappedLabelShapedOnly;
        if (!drawsAlone || !wrappedLabelDrawnAlone(c))
            return glyph;
        const WrappedLabelLine alone(QString(QChar(c)), font);
        const QList<QGlyphRun> runs = alone.layout.glyphRuns();
        if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1)
            return glyph;
        const QRawFont raw = runs.front().rawFont();
        auto at = std::find(glyphFonts.begin(), glyphFonts.end(), raw);
        if (at == glyphFonts.end()) {
            // A font's number is kept in 15 bits: past that (never seen) the character's lines are shaped.
            if (glyphFonts.size() >= 0x7FFF)
                return glyph;
            glyphFonts.push_back(raw);
            at = glyphFonts.end() - 1;
        }
        glyph.index = runs.front().glyphIndexes().front();
        glyph.font = qint16(at - glyphFonts.begin());
        return glyph;
    }

    // Line `i` of these breaks as it is drawn.
    std::unique_ptr<WrappedLabelDrawnLine> drawnLine(const WrappedLabelLines &laid, std::size_t i)
    {
        const int start = laid.starts[i];
        const int end = lineEnd(laid, i);
        auto drawn = std::make_unique<WrappedLabelDrawnLine>();
        const QChar *chars = text.constData();
        for (int c = start; c < end; ++c)
            if (glyphOf(chars[c].unicode()).font < 0) {
                drawn->shaped = std::make_unique<WrappedLabelLine>(text.mid(start, end - start), font);
                return drawn;
            }
        drawn->top = ascent;
        drawn->tall = lineHeight;
        drawn->edges.reserve(std::size_t(end - start) + 1);
        QList<quint32> indexes;
        QList<QPointF> positions;
        qint16 inFont = kWrappedLabelUnresolved;
        const auto endRun = [&] {
            if (indexes.isEmpty())
                return;
            QGlyphRun run;
            run.setRawFont(glyphFonts[std::size_t(inFont)]);
            run.setGlyphIndexes(indexes);
            run.setPositions(positions);
            drawn->runs.push_back(run);
            indexes.clear();
            positions.clear();
        };
        qreal x = 0;
        for (int c = start; c < end; ++c) {
            drawn->edges.push_back(x);
            const char16_t unit = chars[c].unicode();
            const qreal advance = advances[std::size_t(c)];
            if (!wrappedLabelSpace(unit)) {
                const WrappedLabelGlyph &glyph = glyphs[unit];
                if (glyph.font != inFont) {
                    endRun();
                    inFont = glyph.font;
                }
                indexes.push_back(glyph.index);
                positions.push_back(QPointF(x, 0));
                drawn->ink = x + advance;
            }
            x += advance;
        }
        drawn->edges.push_back(x);
        endRun();
        return drawn;
    }

    int paragraphEnd(std::size_t i) const
    {
        return i + 1 < paragraphs.size() ? paragraphs[i + 1] - 1 : int(text.size());
    }
    QString paragraph(std::size_t i) const { return text.mid(paragraphs[i], paragraphEnd(i) - paragraphs[i]); }

    WrappedLabelGreedy cheap(std::size_t i, qreal width, std::vector<int> *starts) const
    {
        // Most lines of a long list are shorter than a line: one line, no need to look for breaks.
        if (inks[i] <= width) {
            if (starts)
                starts->push_back(paragraphs[i]);
            return {1, inks[i], false};
        }
        return wrappedLabelCheap(text.constData(), advances.data(), paragraphs[i], paragraphEnd(i), width, starts);
    }

    int cheapLines(qreal width) const
    {
        int n = 0;
        for (std::size_t i = 0; i < paragraphs.size(); ++i)
            n += cheap(i, width, nullptr).lines;
        return n;
    }

    std::shared_ptr<const WrappedLabelLines> linesAt(int width)
    {
        if (const auto kept = lines.constFind(width); kept != lines.constEnd())
            return *kept;
        // The breaks at a width are those at any wider one whose lines all fit in it: no line there is cut
        // anywhere else, and what did not fit on a line there does not fit here either.
        for (auto kept = lines.constBegin(); kept != lines.constEnd(); ++kept)
            if (kept.key() >= width && kept.value()->widest <= width)
                return kept.value();
        auto laid = std::make_shared<WrappedLabelLines>();
        laid->starts.reserve(paragraphs.size());
        qreal widest = 0;
        for (std::size_t i = 0; i < paragraphs.size(); ++i)
            widest = qMax(widest, cheap(i, width, &laid->starts).widest);
        laid->widest = int(std::ceil(widest));
        if (lines.size() >= kWrappedLabelKeptWidths)
            lines.clear();
        lines.insert(width, laid);
        return laid;
    }
    // Where line `i` of these breaks ends, its line feed left out.
    int lineEnd(const WrappedLabelLines &laid, std::size_t i) const
    {
        int end = i + 1 < laid.starts.size() ? laid.starts[i + 1] : int(text.size());
        if (end > laid.starts[i] && text.at(end - 1) == QLatin1Char('\n'))
            --end;
        return end;
    }
};

struct WrappedLabel::Painted
{
    int width = -1;
    // A short text: each paragraph's layout and where it begins in the text.
    std::vector<std::pair<int, std::unique_ptr<QTextLayout>>> paragraphs;
    // A long text: its line breaks, and its lines shaped lately (a drag repaints those in sight at each move).
    std::shared_ptr<const WrappedLabelLines> lines;
    QHash<int, std::shared_ptr<const WrappedLabelDrawnLine>> shaped;

    const WrappedLabelDrawnLine &lineAt(Prepared &p, int i)
    {
        if (const auto kept = shaped.constFind(i); kept != shaped.constEnd())
            return **kept;
        if (shaped.size() >= kWrappedLabelShapedLines)
            shaped.clear();
        std::shared_ptr<const WrappedLabelDrawnLine> one = p.drawnLine(*lines, std::size_t(i));
        shaped.insert(i, one);
        return *one;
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
    // Each character's advance, measured once per distinct character (a pair of surrogates on its first half).
    const QFontMetricsF fm(p->font);
    std::vector<float> known(0x10000, -1.f);
    QString distinct;
    p->advances.resize(std::size_t(p->text.size()), 0.f);
    const QChar *chars = p->text.constData();
    for (qsizetype i = 0; i < p->text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < p->text.size() && chars[i + 1].isLowSurrogate()) {
            p->advances[std::size_t(i)] = float(fm.horizontalAdvance(p->text.mid(i, 2)));
            continue;
        }
        if (QChar::isLowSurrogate(c))
            continue;
        float &advance = known[c];
        if (advance < 0) {
            advance = float(fm.horizontalAdvance(QChar(c)));
            if (c != u'\n' && distinct.size() < 4096)
                distinct += QChar(c);
        }
        p->advances[std::size_t(i)] = advance;
    }
    p->inks.reserve(p->paragraphs.size());
    for (std::size_t i = 0; i < p->paragraphs.size(); ++i) {
        qreal x = 0, ink = 0;
        for (int c = p->paragraphs[i]; c < p->paragraphEnd(i); ++c) {
            x += p->advances[std::size_t(c)];
            if (!wrappedLabelSpace(chars[c].unicode()))
                ink = x;
        }
        p->inks.push_back(ink);
    }
    if (p->isLong) {
        // One line holding every distinct character: as tall as any line of the text in its fonts.
        WrappedLabelLine line(distinct.isEmpty() ? QStringLiteral(" ") : distinct, p->font);
        p->lineHeight = line.line.isValid() ? qMax<qreal>(1, line.line.height()) : fm.lineSpacing();
        p->ascent = line.line.isValid() ? line.line.ascent() : fm.ascent();
        p->lineHeight = qMax(p->lineHeight, fm.lineSpacing());
        const bool spaced = p->font.letterSpacing() != 0 && !(p->font.letterSpacingType() == QFont::PercentageSpacing &&
                                                              p->font.letterSpacing() == 100);
        p->drawsAlone = !spaced && p->font.wordSpacing() == 0 && p->font.capitalization() == QFont::MixedCase;
    }
    m_prepared = std::move(p);
    return *m_prepared;
}

WrappedLabel::Measure WrappedLabel::measure(int textWidth) const
{
    const Prepared &p = prepared();
    textWidth = qMax(1, textWidth);
    if (const auto kept = m_measures.constFind(textWidth); kept != m_measures.constEnd())
        return *kept;
    Measure m;
    if (p.isLong) {
        const auto laid = m_prepared->linesAt(textWidth);
        m.lines = int(laid->starts.size());
        m.height = int(std::ceil(m.lines * p.lineHeight));
        m.widest = laid->widest;
    } else {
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
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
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
        laid->lines = m_prepared->linesAt(textWidth);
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
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    const QColor ink = palette().color(foregroundRole());
    const QColor marked = palette().color(QPalette::HighlightedText);
    const int from = qMin(m_anchor, m_cursor);
    const int to = qMax(m_anchor, m_cursor);
    // Only the lines the paint shows: a scroll repaints the few it uncovers.
    const QRect shown = event->rect();
    painter.setFont(font());
    // Draws one line of `base`-based text at `origin`, its selected part highlighted.
    const auto drawLine = [&](const auto &line, int base, QPointF origin) {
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
        const WrappedLabelLines &lines = *laid.lines;
        const int count = int(lines.starts.size());
        const int first = qBound(0, int(std::floor((shown.top() - block.top()) / p.lineHeight)), count);
        const int last = qBound(0, int(std::floor((shown.bottom() - block.top()) / p.lineHeight)) + 1, count);
        for (int i = first; i < last; ++i) {
            const int start = lines.starts[std::size_t(i)];
            const WrappedLabelDrawnLine &one = m_painted->lineAt(*m_prepared, i);
            if (!one.isValid())
                continue;
            const qreal baseline = block.top() + i * p.lineHeight + p.ascent;
            drawLine(one, start, QPointF(block.left(), baseline - one.ascent()));
        }
        return;
    }
    for (const auto &[start, layout] : laid.paragraphs) {
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            if (block.top() + line.y() > shown.bottom() || block.top() + line.y() + line.height() < shown.top())
                continue;
            drawLine(line, start, QPointF(block.left(), block.top()));
        }
    }
}

int WrappedLabel::positionAt(const QPoint &point) const
{
    const Prepared &p = prepared();
    const QRect block = textBlock();
    const Painted &laid = painted(block.width());
    const qreal y = point.y() - block.top();
    const qreal x = point.x() - block.left();
    if (p.isLong) {
        const WrappedLabelLines &lines = *laid.lines;
        if (lines.starts.empty())
            return 0;
        const int i = qBound(0, int(std::floor(y / p.lineHeight)), int(lines.starts.size()) - 1);
        const int start = lines.starts[std::size_t(i)];
        const WrappedLabelDrawnLine &one = m_painted->lineAt(*m_prepared, i);
        return one.isValid() ? start + one.xToCursor(x) : start;
    }
    for (const auto &[start, layout] : laid.paragraphs)
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            if (y < line.y() + line.height())
                return start + line.xToCursor(x);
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
