#pragma once
// The lines of colour emoji of a long box drawn into images by worker threads, so that the window thread only puts
// them on the screen: such a line costs milliseconds to shape (the font's bitmaps are read for each glyph's advance
// at every shaping and line breaking), a page of them far more than a repaint may take. The workers shape each line as
// the window thread would (QTextLayout and QPainter on a QImage are safe off the window thread, each worker with its
// own copy of the font) and draw it on the window's own background colour, in the window's own image format, so that
// its pixels are those the window thread would draw. A line whose ink reaches past its row is marked: the window
// thread draws it itself, over its neighbours as the toolkit does.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

// A copy of the font that shares nothing with the window thread's, for a worker: a font's engines are looked up and
// kept in its private data, for the thread that uses it.
QFont wrappedLineOwnFont(const QFont &font);

// One line of a long text as the layout engine breaks, shapes and draws it: the first line of `text`, laid out at
// the box's width in its paragraph's direction, its glyphs kept.
struct WrappedLineShaped
{
    QTextLayout layout;
    QTextLine line;
    WrappedLineShaped(const QString &text, const QFont &font, qreal width, bool anywhere, bool rightToLeft);
};

// The line of `text` that begins at `start` in its paragraph (which ends at `end`), shaped from a little past where
// the cheap measure ends it (`guessEnd`: every character shaped costs, a colour emoji most), or to the paragraph's end;
// longer where the engine's line took all of that.
std::unique_ptr<WrappedLineShaped> wrappedLineShape(const QString &text, int start, int end, int guessEnd,
                                                    const QFont &font, qreal width, bool anywhere, bool rightToLeft);

// Whether a line holds enough colour emoji to be drawn by the workers: each one's shaping reads its bitmap, and a
// line of many costs milliseconds; a line of a few (a flag and a family among other words) is shaped on the window
// thread quicker than a worker's turn is waited for (a paragraph of every script scrolled a page: from 8 up, its
// lines of two such pairs went to the workers and the paint waited, 12 ms a page; from 16, 8 ms; a paragraph of
// colour emoji, whose lines hold dozens, was as quick either way). Counted as code points from U+1F000 to U+1FAFF
// (high surrogates D83C to D83E) and emoji presentation selectors.
constexpr int kWrappedLineImagedEmoji = 16;
bool wrappedLineWorthImaging(QStringView line);

// The tab stops of the toolkit's labels: every eight widths of an "x".
qreal wrappedLineTabStop(const QFont &font);

class WrappedEmojiLine;

class WrappedLineImages
{
public:
    // How the lines of one width are drawn: all images of a set share it.
    struct Look
    {
        QFont font;
        qreal width = 0;   // the box's width, where the lines are broken
        int rowHeight = 1; // each line's row, its baseline `ascent` below its top
        int ascent = 0;
        Qt::Alignment align; // the label's alignment (its horizontal part, made visual per paragraph)
        QColor ink;
        QColor background;
        QImage::Format format = QImage::Format_RGB32;
        qreal pixelRatio = 1;
        bool operator==(const Look &o) const
        {
            return font == o.font && width == o.width && rowHeight == o.rowHeight && ascent == o.ascent &&
                   align == o.align && ink == o.ink && background == o.background && format == o.format &&
                   pixelRatio == o.pixelRatio;
        }
    };
    // A line to draw: where it begins, where its paragraph ends, where the cheap measure ends it, how it breaks.
    struct Ask
    {
        int start = 0;
        int end = 0;
        int guessEnd = 0;
        bool anywhere = false;
        bool rightToLeft = false;
        bool urgent = false; // in sight: drawn before the lines ahead
    };
    // A line drawn: how much of the text it holds and how wide its ink is, as the engine broke it; its picture
    // (the row, `source` in `image`, goes at the row's top left), or none where it reaches past its row.
    struct Drawn
    {
        int length = 0;
        qreal natural = 0;
        bool valid = false;
        bool spills = false;
        QImage image;
        QRect source;
    };

    // `arrived` is called on the window thread (from its event loop) when lines were drawn, through `receiver`.
    WrappedLineImages(QObject *receiver, std::function<void()> arrived);
    ~WrappedLineImages();

    // The text (line ends made "\n") and the look of the lines drawn from now: what was drawn otherwise is dropped.
    void reset(const QString &text, const Look &look);
    const Look &look() const { return m_look; }
    bool hasLook() const { return m_hasLook; }

    // Asks for the line beginning at `ask.start`, unless it is drawn or being drawn. A line of nothing but colour
    // emoji and blanks is drawn at once, here, from its clusters' pictures (see WrappedEmojiLine).
    void request(const Ask &ask);
    // Whether the line asked for is drawn, or is drawn now from its clusters' pictures (a line of emoji alone).
    bool drawsAtOnce(const Ask &ask);
    // The line beginning at `start`, drawn; null while it is not.
    const Drawn *find(int start);
    // The lines asked for in sight so far are drawn only after those asked for from now (the sight moved on).
    void demoteUrgent();
    // Waits until the lines asked for from `starts` are drawn (the window thread drawing some of them itself).
    void waitFor(const std::vector<int> &starts);
    // Keeps the lines beginning within [from, to] and those asked for, when more than `most` are kept.
    void trim(int from, int to, int most);

    // What the window thread and the workers share, behind a lock.
    struct Channel;

private:
    // Moves what the workers drew into `m_drawn`.
    void take();
    // Draws the line asked for from its clusters' pictures into `m_drawn`: whether it could.
    bool compose(const Ask &ask);

    std::shared_ptr<Channel> m_channel;
    QString m_text;
    Look m_look;
    bool m_hasLook = false;
    QHash<int, Drawn> m_drawn;
    // The lines that could not be put together from their clusters' pictures.
    QSet<int> m_notComposed;
    // The clusters' pictures of the font, for every width.
    std::shared_ptr<WrappedEmojiLine> m_emoji;
};
