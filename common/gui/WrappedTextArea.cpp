#include "common/gui/WrappedTextArea.h"

#include "common/gui/WrappedLabel.h"

#include <QScrollBar>

WrappedTextArea::WrappedTextArea(QWidget *parent) : QScrollArea(parent), m_label(new WrappedLabel)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The label is sized here from its height for the area's width (fitLabel), which the scroll area's own
    // resizing of its widget does not always ask for.
    setWidgetResizable(false);
    // The window's own background shows through, as behind a plain label.
    setBackgroundRole(QPalette::Window);
    setWidget(m_label);
    viewport()->setAutoFillBackground(false);
    m_label->setAutoFillBackground(false);
    // A long text's lines in sight, broken as the layout engine breaks them, may take a line more or less.
    m_label->setLinesChanged([this] { fitLabel(); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedTextArea::setLimits(int widestLine, int tallest)
{
    m_label->setWidestLine(widestLine);
    m_tallest = qMax(fontMetrics().lineSpacing(), tallest);
    updateGeometry();
    // A hidden area is fitted when it is shown (its size is then sent): a long text is not broken for sizes
    // it never shows at.
    if (isVisible())
        fitLabel();
}

void WrappedTextArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitLabel();
}

void WrappedTextArea::fitLabel()
{
    // The line at the top stays there: at another width, or with the lines above it broken again, it is elsewhere
    // in the label.
    const auto [shownAt, within] = m_label->shownTop();
    int width = qMax(1, this->width());
    int height = m_label->heightForWidth(width);
    const bool scrolls = height > this->height();
    if (scrolls) {
        width = qMax(1, width - verticalScrollBar()->sizeHint().width());
        height = m_label->heightForWidth(width);
    }
    // A text shorter than the area fills it, so that the label's alignment places it.
    m_label->resize(width, scrolls ? height : this->height());
    if (scrolls && shownAt >= 0)
        if (const int top = m_label->lineTopOf(shownAt); top >= 0)
            verticalScrollBar()->setValue(top + within);
    // Only a text that scrolls takes the keyboard (its arrows and pages scroll it); else the keys stay with the
    // window's buttons and entry boxes.
    setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
}

bool WrappedTextArea::hasHeightForWidth() const
{
    return true;
}

int WrappedTextArea::heightForWidth(int width) const
{
    // A layout asks at widths it never gives (a dialog's first, tiny one): a long text's lines are not broken for
    // an answer its paragraphs give already.
    if (m_label->surelyAsTallAs(m_tallest, width))
        return m_tallest;
    return qMin(m_label->heightForWidth(width), m_tallest);
}

QSize WrappedTextArea::sizeHint() const
{
    const QSize text = m_label->sizeHint();
    if (text.height() <= m_tallest)
        return text;
    // Too tall: the text scrolls beside its scroll bar.
    return QSize(text.width() + verticalScrollBar()->sizeHint().width(), m_tallest);
}

QSize WrappedTextArea::minimumSizeHint() const
{
    // As wide as the text's even lines want: a layout gives the area no less, so the lines stay as the hint made them.
    return sizeHint();
}
