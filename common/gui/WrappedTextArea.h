#pragma once
// A sentence of any length inside a window: a WrappedLabel in a scroll area as tall as its text, up to a height the
// window's screen allows, past which the text scrolls inside it. Its size hints and its height for a width answer
// the label's, so a window laid out from them holds the whole text or its scrolled part, never a cut line.
#include <QScrollArea>

class WrappedLabel;

class WrappedTextArea : public QScrollArea
{
public:
    explicit WrappedTextArea(QWidget *parent = nullptr);

    WrappedLabel *label() const { return m_label; }
    // The widest the text's lines may be, and the tallest the area may grow before its text scrolls.
    void setLimits(int widestLine, int tallest);
    int tallest() const { return m_tallest; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The label as wide as the area (less the scroll bar where its text is taller than the area) and as tall as
    // its text at that width, the line at the top of the area kept there.
    void fitLabel();

    WrappedLabel *m_label;
    int m_tallest = QWIDGETSIZE_MAX;
};
