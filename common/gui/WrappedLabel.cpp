#include "common/gui/WrappedLabel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include <cmath>
#include <functional>

namespace {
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

// Lays each paragraph of `text` out in lines of at most `width` pixels and hands each line to `take` with the
// height of the lines before it. Words stay whole where a line holds them and a longer word is cut where the line
// ends; but where such a word, moved whole to a line of its own, would cost a line (a path after a few words), its
// paragraph is cut wherever its lines end. Answers the height of all lines.
qreal wrappedLabelLayOut(const QString &text, const QFont &font, qreal width,
                         const std::function<void(QTextLayout &, QTextLine &, qreal)> &take)
{
    qreal y = 0;
    // Lines end at a line feed, a carriage return and line feed, or a carriage return alone, as the boxes' texts
    // are written ("\r\n" in many).
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &paragraph : lines.split(QLatin1Char('\n'))) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Only a paragraph with a word longer than a line: elsewhere the line breaks keep their rules (no line
        // begins with a comma), whatever lines that takes.
        const WrappedLabelCount byWords = wrappedLabelCount(paragraph, font, width, QTextOption::WordWrap);
        if (byWords.overflows &&
            wrappedLabelCount(paragraph, font, width, QTextOption::WrapAnywhere).lines <
                wrappedLabelCount(paragraph, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere).lines)
            option.setWrapMode(QTextOption::WrapAnywhere);
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (take)
            for (int i = 0; i < layout.lineCount(); ++i) {
                QTextLine line = layout.lineAt(i);
                take(layout, line, line.y());
            }
    }
    return y;
}
} // namespace

WrappedLabel::WrappedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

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

void WrappedLabel::dropStaleLayouts() const
{
    if (m_laidText == text() && m_laidFont == font())
        return;
    m_laidText = text();
    m_laidFont = font();
    m_measures.clear();
    m_evenWidths.clear();
}

WrappedLabel::Measure WrappedLabel::measure(int textWidth) const
{
    dropStaleLayouts();
    if (const auto kept = m_measures.constFind(textWidth); kept != m_measures.constEnd())
        return *kept;
    Measure m;
    qreal widest = 0;
    const qreal height =
        wrappedLabelLayOut(text(), font(), qMax(1, textWidth), [&](QTextLayout &, QTextLine &line, qreal) {
            ++m.lines;
            widest = qMax(widest, line.naturalTextWidth());
        });
    m.height = int(std::ceil(height));
    m.widest = int(std::ceil(widest));
    m_measures.insert(textWidth, m);
    return m;
}

int WrappedLabel::evenWidth(int textWidth) const
{
    textWidth = qMax(1, textWidth);
    dropStaleLayouts();
    if (const auto kept = m_evenWidths.constFind(textWidth); kept != m_evenWidths.constEnd())
        return *kept;
    const Measure at = measure(textWidth);
    if (at.lines <= 1) {
        const int one = qMin(textWidth, qMax(1, at.widest));
        m_evenWidths.insert(textWidth, one);
        return one;
    }
    // The fewest lines this width allows; the least width that keeps them. The lines a text takes never grow
    // with the width, so the search halves the widths between a line's worth and this one.
    int low = 1;
    int high = textWidth;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (measure(mid).lines <= at.lines)
            high = mid;
        else
            low = mid + 1;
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
    const int textWidth = evenWidth(hintTextWidth());
    return QSize(textWidth + beside.width(), measure(textWidth).height + beside.height());
}

QSize WrappedLabel::minimumSizeHint() const
{
    // Any width: the text takes more lines in a narrower one, and the height for that width holds them.
    const QSize beside = chrome();
    return QSize(beside.width() + fontMetrics().averageCharWidth(), beside.height() + fontMetrics().lineSpacing());
}

void WrappedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int laid = evenWidth(area.width());
    const Measure size = measure(laid);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    // The block of lines where the alignment puts it; each line inside it likewise.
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
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    wrappedLabelLayOut(text(), font(), laid, [&](QTextLayout &, QTextLine &line, qreal y) {
        qreal x = 0;
        if (align & Qt::AlignHCenter)
            x = (laid - line.naturalTextWidth()) / 2;
        else if (align & Qt::AlignRight)
            x = laid - line.naturalTextWidth();
        line.draw(&painter, QPointF(left + x - line.x(), top + y - line.y()));
    });
}
