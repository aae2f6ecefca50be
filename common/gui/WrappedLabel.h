#pragma once
// A label that shows its whole plain text at any width it is given: the text wraps at word boundaries, and inside
// a word only where the word is longer than a line (a path with no break in it), into lines of even length: at any
// width the text is laid out at the least width that keeps as many lines. Its height for a width and its size hint
// answer that same layout, so a layout that sizes a window from them holds every line.
//
// A text longer than a screenful (thousands of names, a path of a million characters) is broken into lines by a
// cheap measure of its clusters' advances (kerning, tab stops and shaped words added; the places its long
// paragraphs may break found meanwhile by a thread of their own), without evening, and only
// the lines a paint shows are laid out, by the layout engine, each from where the line before it ended: they are
// broken, shaped and drawn as the toolkit's own label draws them, and where the engine breaks one otherwise than
// the cheap measure did, the lines after it in its paragraph are broken again and the label takes their height.
// Such a label inside a scroll area shows at once and repaints a scroll by its few lines in sight. Its lines of
// emoji and blanks alone are put together at once from each emoji drawn once (see WrappedEmojiLine); its other lines
// of many colour emoji are drawn by worker threads, those in sight together and the next pages while the window
// waits (see WrappedLineImages). A text of many lines made wider or narrower (many paragraphs, or one long one) is
// broken at once only around the lines in sight, from the line at the top as it was, the whole text while the window
// waits.
//
// Its text can be selected with the mouse and copied with Ctrl+C (the selection, or the whole text when nothing is
// selected).
#include "common/gui/WrappedLineImages.h"

#include <QFont>
#include <QHash>
#include <QLabel>

class QPainter;

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class WrappedLabel : public QLabel
{
public:
    explicit WrappedLabel(QWidget *parent = nullptr);
    ~WrappedLabel() override;

    // The widest the text's lines may be in the size hint (0: half the screen's free width).
    void setWidestLine(int pixels);
    int widestLine() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The number of lines the text takes at this width of the label.
    int linesAt(int width) const;
    // Whether the label is at least this tall at this width, known without breaking its lines (a long text of
    // as many paragraphs, or as wide).
    bool surelyAsTallAs(int height, int width) const;

    // The part of the text selected with the mouse (line ends as "\n"); empty when none is.
    QString selection() const;
    // Puts the selection on the clipboard, or the whole text when nothing is selected.
    void copyText() const;
    // The place in the text where the line at `y` begins (a long text), or -1; and the top of the line that holds
    // `position` now (a long text's, after a resize or its lines broken again), or -1.
    int lineStartAt(int y) const;
    int lineTopOf(int position) const;
    // Where the line at the top of the label's part in sight (the label moved up inside a scroll area) began when
    // it was last moved, and how far into that line the sight began: a scroll area keeps that line at its top
    // when the label is made wider or narrower, or its lines above it are broken again. {-1, 0}: never moved.
    std::pair<int, int> shownTop() const { return {m_topPosition, m_topWithin}; }
    // The lines of a long text the last paint put on the screen from the images the workers drew, and those it drew
    // itself.
    int linesFromImages() const;
    int linesDrawnHere() const;
    // Whether the lines of a long text next to those the last paint showed are shaped (and drawn, where the
    // workers draw them), so that a scroll by a page finds them so.
    bool shapedAhead() const;
    // Called (from the event loop) when the lines in sight of a long text, broken as the engine breaks them, made
    // the text take more or fewer lines than it was sized for: its holder sizes it again.
    void setLinesChanged(std::function<void()> changed);
    // Whether the lines of a long text from `top` to `bottom` (the label's own places) would be painted at once:
    // those of colour emoji drawn by the workers from where they begin. The workers are asked first for those that
    // are not; `drawn` is called (from the event loop) when lines they drew came, to ask again.
    bool readyToShow(int top, int bottom);
    void setLinesDrawn(std::function<void()> drawn);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    struct Measure
    {
        int lines = 0;
        int height = 0;
        int widest = 0;
    };
    struct Prepared;
    struct Painted;

    // The text as laid out (line ends made "\n"), its paragraphs and its characters' advances; made again when the
    // text or the font changed.
    const Prepared &prepared() const;
    // The text laid out in lines of at most `textWidth` pixels.
    Measure measure(int textWidth) const;
    // The least width at most `textWidth` that keeps the lines the text takes at `textWidth`.
    int evenWidth(int textWidth) const;
    // What the label takes beside its text: frame, contents margins and margin.
    QSize chrome() const;
    int hintTextWidth() const;
    // Where the block of lines stands in the label, and how wide its lines are laid out.
    QRect textBlock() const;
    // The lines laid out at this width for painting and for the mouse; kept for the last width asked.
    const Painted &painted(int textWidth) const;
    // Shapes a long text's lines next to those in sight, a slice at a time from the event loop (or has the workers
    // draw them), so that a scroll finds them shaped.
    void shapeAhead();
    // Breaks the paragraphs a long text's new width left unbroken (see Prepared::linesAt), a slice at a time from
    // the event loop, and gives the label their height.
    void breakAhead();
    // The look of a long text's lines drawn by the workers, for this painter: none where an image of a line would
    // not have exactly the pixels the painter draws (a background that is not one colour, another kind of device).
    bool imageLook(QPainter &painter, int textWidth, WrappedLineImages::Look *look) const;
    // The place in the text under a point of the label.
    int positionAt(const QPoint &point) const;
    // A tip's window is never clicked into: only the others' texts are selected and take the keys.
    bool selectable() const;

    int m_widest = 0;
    mutable std::unique_ptr<Prepared> m_prepared;
    mutable std::unique_ptr<Painted> m_painted;
    mutable QHash<int, Measure> m_measures;
    mutable QHash<int, int> m_evenWidths;
    // The selection's ends in the laid-out text; -1: none.
    mutable int m_anchor = -1;
    mutable int m_cursor = -1;
    std::function<void()> m_linesChanged;
    std::function<void()> m_linesDrawn;
    bool m_aheadQueued = false;
    bool m_breakQueued = false;
    mutable int m_topPosition = -1;
    mutable int m_topWithin = 0;
};
