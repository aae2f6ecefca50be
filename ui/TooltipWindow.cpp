#include "ui/TooltipWindow.h"

#include "common/gui/WrappedLabel.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kTail = 8; // height of the balloon's pointer
} // namespace

TooltipWindow::TooltipWindow(QWidget *owner, bool balloon)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), m_balloon(balloon)
{
    setObjectName(QStringLiteral("tooltips_class32"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    // Wrapped into even lines, a word longer than a line (a path) cut where the line ends.
    m_label = new WrappedLabel(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, balloon ? kTail + 6 : 4, 8, 6);
    layout->addWidget(m_label);
    // The window is always as large as its tip: a short tip after a long one gets a short box.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    m_showTimer->setInterval(500);
    connect(m_showTimer, &QTimer::timeout, this, &TooltipWindow::popUp);
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    applyColours();
}

void TooltipWindow::setInitialDelay(int ms)
{
    m_showTimer->setInterval(std::max(0, ms));
}

void TooltipWindow::setTipTextColor(const QColor &c)
{
    m_text = c;
    applyColours();
}

void TooltipWindow::setTipBkColor(const QColor &c)
{
    m_back = c;
    applyColours();
}

void TooltipWindow::applyColours()
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, m_text);
    m_label->setPalette(pal);
    update();
}

void TooltipWindow::addTool(QWidget *control, const QString &text, bool centred)
{
    if (!control)
        return;
    if (!m_tools.contains(control)) {
        control->installEventFilter(this);
        connect(control, &QObject::destroyed, this, [this, control] { m_tools.remove(control); });
    }
    m_tools.insert(control, Tool{text, centred});
    // A tip set while the pointer rests on its control (an explanation after a mouse-up) shows after the
    // delay, as if the pointer had just come in; an older tip of the control goes at once.
    if (m_pointerIn == control || control->underMouse()) {
        if (m_hover == control)
            hide();
        m_hover = control;
        m_showTimer->start();
    }
}

QString TooltipWindow::textOf(QWidget *control) const
{
    return m_tools.value(control).text;
}

bool TooltipWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *control = qobject_cast<QWidget *>(watched);
    if (control && m_tools.contains(control)) {
        switch (event->type()) {
        case QEvent::Enter:
            m_pointerIn = control;
            m_hover = control;
            m_showTimer->start();
            break;
        case QEvent::Leave:
            if (m_pointerIn == control)
                m_pointerIn = nullptr;
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            m_showTimer->stop();
            if (m_hover == control) {
                m_hover = nullptr;
                hide();
            }
            break;
        case QEvent::ToolTip:
            return true; // this window shows the control's tip
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TooltipWindow::popUp()
{
    QWidget *control = m_hover;
    if (!control || !control->isVisible())
        return;
    const Tool tool = m_tools.value(control);
    if (tool.text.isEmpty())
        return;
    m_label->setText(tool.text);
    // The tip is as wide as its longest line, wrapped at the maximum width.
    int natural = 0;
    for (const QString &line : tool.text.split('\n'))
        natural = std::max(natural, m_label->fontMetrics().horizontalAdvance(line) + 2);
    // The last tip's fixed size would bound the measure of this one.
    m_label->setMinimumSize(0, 0);
    m_label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Never wider than the screen, whatever the maximum width.
    if (const QScreen *screen = control->screen())
        natural = std::min(natural, screen->availableGeometry().width() - 16);
    m_label->setFixedWidth(m_maxWidth > 0 ? std::min(natural, m_maxWidth) : natural);
    m_label->setFixedHeight(m_label->heightForWidth(m_label->width()));
    adjustSize();
    QPoint at;
    if (tool.centred)
        at = control->mapToGlobal(QPoint(control->width() / 2 - width() / 2, control->height()));
    else
        at = QCursor::pos() + QPoint(-16, 18);
    if (const QScreen *screen = control->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
    raise();
    if (m_autoPop > 0)
        m_hideTimer->start(m_autoPop);
}

void TooltipWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = QRectF(rect()).adjusted(0.5, m_balloon ? kTail + 0.5 : 0.5, -0.5, -0.5);
    if (m_balloon) {
        path.addRoundedRect(r, 8, 8);
        QPainterPath tail;
        tail.moveTo(18, r.top() + 1);
        tail.lineTo(24, 0.5);
        tail.lineTo(32, r.top() + 1);
        tail.closeSubpath();
        path = path.united(tail);
    } else {
        path.addRect(r);
    }
    p.setPen(QColor(118, 118, 118));
    p.setBrush(m_back);
    p.drawPath(path);
}
