#pragma once
// The lines of a long box made of nothing but emoji and blanks, broken where the layout engine breaks them and drawn
// with the pixels it draws, without shaping a line: the engine reads each colour emoji's bitmap for its advance at
// every shaping (a line of them costs milliseconds, a page of them a tenth of a second, again at each new width).
// Here each distinct cluster is shaped once; a line is its clusters put where the engine puts their glyphs, each
// cluster's place the sum of the advances before it in the engine's 64ths of a pixel. A colour emoji is drawn once
// into a picture of its own, on nothing (its pixels do not depend on the pen, and one glyph put over nothing keeps
// them as they are, so the picture put over a background gives what the glyph drawn there gives), put at the whole
// pixel below its place; an emoji the fonts draw in the pen's colour is drawn from its own shaped cluster at its
// place. Window thread only.
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

class WrappedEmojiLine
{
public:
    explicit WrappedEmojiLine(const QFont &font);
    // The one kept for this font: every width and box of it finds its clusters drawn.
    static std::shared_ptr<WrappedEmojiLine> forFont(const QFont &font);

    // The first line of `rest` (a paragraph from a line's start to its end) as the engine breaks it at `width`: how
    // much of the text it holds (its blanks at the end included) and its natural width. `guess`: where the line ends
    // about (the engine's line is found from a little past it, as the engine is given it). False where the line holds
    // anything but colour emoji and blanks, or is broken otherwise than word by word or cluster by cluster (a word
    // longer than a line): the engine lays it out.
    struct Broken
    {
        int length = 0;
        qreal natural = 0;
    };
    bool breakLine(QStringView rest, int guess, qreal width, bool anywhere, Broken *out);
    // Draws the first `length` units of `line` (broken by breakLine) with its left end at `left` (in 64ths of a
    // pixel) and its baseline at `baseline`, in the painter's pen; false (and nothing drawn) where a cluster's ink
    // would reach out of `inside`.
    bool draw(QPainter &painter, QStringView line, int length, qint64 left, int baseline, const QRect &inside);

private:
    // A cluster's picture at one fraction of a pixel of its place: its top left from the whole pixel of its place on
    // the baseline.
    struct Piece
    {
        QImage image;
        QPoint offset;
    };
    struct Cluster
    {
        bool emoji = false;  // else the line is laid out by the engine
        bool colour = false; // else drawn from `shaped`
        std::shared_ptr<QTextLayout> shaped;
        QRect ink;           // from its place's whole pixel on the baseline, a pixel wider for a place past it
        qint64 advance = 0;  // 64ths of a pixel
        qint64 overhang = 0; // ink past its advance, counted by the engine where it ends a line
        // Pictures by the 64ths of a pixel of the place; one for all where they are the same.
        bool anyPlace = false;
        QHash<int, Piece> pieces;
    };
    const Cluster &cluster(QStringView text);
    const Piece &piece(const QString &key, Cluster &one, int fraction);
    Piece render(const QString &text, int fraction, const QColor &pen) const;
    // The end of each cluster of `text`, and whether a line may begin before each unit.
    void split(QStringView text, std::vector<int> *ends, std::vector<bool> *breaks) const;

    QFont m_font;
    qint64 m_blank = 0;
    int m_pad = 8;
    int m_baseline = 8;
    QHash<QString, Cluster> m_clusters;
};
