#pragma once
// A label that shows its whole plain text at any width it is given: the text wraps at word boundaries, and inside
// a word only where the word is longer than a line (a path with no break in it), into lines of even length: at any
// width the text is laid out at the least width that keeps as many lines. Its height for a width and its size hint
// answer that same layout, so a layout that sizes a window from them holds every line.
#include <QFont>
#include <QHash>
#include <QLabel>

class WrappedLabel : public QLabel
{
public:
    explicit WrappedLabel(QWidget *parent = nullptr);

    // The widest the text's lines may be in the size hint (0: half the screen's free width).
    void setWidestLine(int pixels);
    int widestLine() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The number of lines the text takes at this width of the label.
    int linesAt(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Measure
    {
        int lines = 0;
        int height = 0;
        int widest = 0;
    };
    // The text laid out in lines of at most `textWidth` pixels.
    Measure measure(int textWidth) const;
    // The least width at most `textWidth` that keeps the lines the text takes at `textWidth`.
    int evenWidth(int textWidth) const;
    // What the label takes beside its text: frame, contents margins and margin.
    QSize chrome() const;
    int hintTextWidth() const;

    // Layouts of the same text in the same font at the same width are kept: a layout asks for them many times.
    void dropStaleLayouts() const;

    int m_widest = 0;
    mutable QString m_laidText;
    mutable QFont m_laidFont;
    mutable QHash<int, Measure> m_measures;
    mutable QHash<int, int> m_evenWidths;
};
