/*
 * Lays two controls side by side in a QSplitter whose one handle serves as the draggable bar, and
 * keeps that bar at a fixed share of the window width. SetControls builds the splitter and filters
 * the window and the handle. A window resize runs layout, which turns m_ratio into a pixel
 * position, clamps it and hands it to moveControls. A left press on the handle starts a drag and
 * adds an application-wide filter so that Esc reaches CancelSplit; the release or the cancel
 * removes that filter and sets the share again. m_moving marks the sizing this class does itself,
 * and m_swallowDrag blocks the rest of a cancelled drag.
 */
#include "ui/cVSplitter.h"

#include "platform/sysmetrics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSplitter>
#include <QWidget>

#include <cmath>

namespace {
// QSplitter hides its rubber band only from inside; a cancelled line drag needs it.
class BarSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;
    // A negative position tells setRubberBand to remove the line QSplitter draws while a
    // non-opaque drag is in progress.
    void hideLine() { setRubberBand(-1); }
};
} // namespace

cVSplitter::cVSplitter(ResizeEvents events, QObject *parent) : QObject(parent), m_events(events)
{}

cVSplitter::~cVSplitter()
{
    // The application filter exists only between a left press on the bar and its release or
    // cancel.
    if (m_splitting)
        qApp->removeEventFilter(this);
}

QSplitter *cVSplitter::splitter() const
{
    return m_splitter;
}

bool cVSplitter::SetControls(QWidget *frm, QWidget *c1, QWidget *c2, QWidget *fra)
{
    // Checked before anything is stored, so a false return leaves every member as it was and
    // creates no splitter.
    if (!frm || !c1 || !c2)
        return false;
    m_form = frm;
    m_c1 = c1;
    m_c2 = c2;
    auto *s = new BarSplitter(Qt::Horizontal, frm);
    s->setObjectName(QStringLiteral("cVSplitter"));
    s->setChildrenCollapsible(false);
    // The minimum pane width below is the splitter's rule, not the controls' own size hints.
    c1->setMinimumWidth(1);
    c2->setMinimumWidth(1);
    s->addWidget(c1);
    s->addWidget(c2);
    m_splitter = s;
    if (fra) {
        // The splitter's handle is the bar; the frame keeps its place in the window but is not drawn.
        m_left = fra->x();
        fra->hide();
    }

    // Metrics of the classic frame: a bar of frame minus border, and half of what the smallest window
    // leaves for each pane.
    using namespace platform::sysmetrics;
    // A width set by setWidth before SetControls is kept; only an unset width takes the
    // frame-based default.
    if (m_barWidth == 0)
        m_barWidth = cxFrame - cxBorder;
    m_minPane = (cxMinTrack - 2 * cxFrame - m_barWidth) / 2;
    s->setHandleWidth(m_barWidth);
    // QSplitter never shows handle(0), so handle(1) is the bar between c1 and c2.
    QWidget *bar = s->handle(1);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Mid));
    bar->setPalette(pal);
    bar->setCursor(Qt::SizeHorCursor);
    // Filtering the handle lets eventFilter see each press and release before QSplitter acts on
    // it.
    bar->installEventFilter(this);
    // Opaque resize is QSplitter's live drag; without it a rubber band follows the mouse and the
    // panes move on release.
    s->setOpaqueResize(m_trackSplit);
    connect(s, &QSplitter::splitterMoved, this, [this](int pos, int) { onSplitterMoved(pos); });

    frm->installEventFilter(this);
    // Until a resize event or a setter runs layout, the panes keep the widths QSplitter gives
    // them.
    s->setGeometry(0, m_top, frm->width(), qMax(0, frm->height() - m_heightOffset - m_top));
    s->show();
    return true;
}

int32_t cVSplitter::clampPosition(int32_t x) const
{
    // The lower bound is applied first and the upper bound last, so a client too narrow for two
    // minimum panes and the bar ends at the upper bound. Example: client 600, bar 4, minimum 50
    // gives 50..546; 20 becomes 50 and 580 becomes 546.
    x = qMax<int32_t>(x, m_minPane);
    x = qMin<int32_t>(x, m_clientWidth - m_barWidth - m_minPane);
    return x;
}

void cVSplitter::setLeft(int32_t x)
{
    if (x < 0)
        return;
    m_left = x;
    // The share is taken against the current window width so that later resizes keep the same
    // fraction; a window with no width yet leaves the share unchanged.
    if (m_form && m_form->width() > 0) {
        m_ratio = static_cast<float>(x) / static_cast<float>(m_form->width());
        m_referenceWidth = m_form->width();
    }
    layout();
}

void cVSplitter::setWidth(uint8_t cx)
{
    // Keeps the bar at 1 to 255 pixels wide.
    if (cx == 0)
        return;
    m_barWidth = cx;
    if (m_splitter)
        m_splitter->setHandleWidth(cx);
    layout();
}

void cVSplitter::setTop(int32_t y)
{
    if (y < 0)
        return;
    m_top = y;
    layout();
}

void cVSplitter::setHeightOffset(int32_t cy)
{
    if (cy < 0)
        return;
    m_heightOffset = cy;
    layout();
}

void cVSplitter::setTrackSplit(bool fTrackSplit)
{
    m_trackSplit = fTrackSplit;
    if (m_splitter)
        m_splitter->setOpaqueResize(fTrackSplit);
}

void cVSplitter::layout()
{
    if (!m_form || !m_splitter)
        return;
    const QRect client = m_form->rect();
    // A share of 0 means none has been taken yet; it is derived once from m_left and the first
    // width seen. Example: a frame at x 200 in an 800-wide window gives 0.25.
    if (m_ratio == 0.0f) {
        if (m_referenceWidth == 0)
            m_referenceWidth = client.width();
        if (m_referenceWidth > 0)
            m_ratio = static_cast<float>(m_left) / static_cast<float>(m_referenceWidth);
    }
    // Cached for clampPosition and moveControls, which work from the last laid-out client size.
    m_clientWidth = client.width();
    m_paneBottom = client.height() - m_heightOffset;
    // When Top and HeightOffset leave no height, the panes are not moved, but an AfterLayout owner
    // still gets formResize.
    if (m_paneBottom < m_top) {
        if (m_events == ResizeEvents::AfterLayout)
            emit formResize(m_form);
        return;
    }
    // Rounded to the nearest pixel: a share of 0.25 in a 1002-wide client gives 250.5, which
    // nearbyint rounds to 250 under the default round-to-even mode.
    const auto position = static_cast<int32_t>(std::nearbyint(static_cast<double>(m_ratio) * m_clientWidth));
    moveControls(clampPosition(position));
    if (m_events == ResizeEvents::AfterLayout)
        emit formResize(m_form);
}

void cVSplitter::moveControls(int32_t position)
{
    if (!m_splitter)
        return;
    // While m_moving is set, onSplitterMoved ignores move reports, so a layout does not rewrite
    // the stored share.
    m_moving = true;
    m_splitter->setGeometry(0, m_top, m_clientWidth, m_paneBottom - m_top);
    // The right pane gets what the left pane and the bar leave, never less than 0. Example: client
    // 600, bar 4, position 150 gives sizes 150 and 446.
    m_splitter->setSizes({position, qMax(0, m_clientWidth - position - m_barWidth)});
    m_moving = false;
    // m_left follows the clamped position, so left() reports where the bar actually is.
    m_left = position;
    if (m_events == ResizeEvents::AfterEveryMove)
        emit formResize(m_form);
}

void cVSplitter::onSplitterMoved(int pos)
{
    // Ignored while this class sizes the panes itself, or while the button of a cancelled drag is
    // still held.
    if (m_moving || m_swallowDrag)
        return;
    const int32_t clamped = clampPosition(pos);
    // QSplitter knows nothing of m_minPane, so a position outside the range is pushed back with
    // setSizes.
    if (clamped != pos) {
        m_moving = true;
        m_splitter->setSizes({clamped, qMax(0, m_clientWidth - clamped - m_barWidth)});
        m_moving = false;
    }
    m_left = clamped;
    // During a drag the share is not updated at each step; the release sets it, using the width
    // recorded at the press.
    if (!m_splitting && m_referenceWidth > 0)
        m_ratio = static_cast<float>(m_left) / static_cast<float>(m_referenceWidth);
    if (m_events == ResizeEvents::AfterEveryMove)
        emit formResize(m_form);
}

void cVSplitter::CancelSplit()
{
    if (!m_splitting)
        return;
    m_splitting = false;
    // Set before the filter goes, so the handle filter eats the moves and the release that the
    // still-held button sends.
    m_swallowDrag = true;
    qApp->removeEventFilter(this);
    if (auto *s = static_cast<BarSplitter *>(m_splitter.data()))
        s->hideLine();
    // In a live drag the panes have already moved and are put back; in a line drag they never
    // moved, and hiding the line is enough.
    if (m_trackSplit)
        moveControls(m_dragStart);
    m_left = m_dragStart;
    if (m_referenceWidth > 0)
        m_ratio = static_cast<float>(m_left) / static_cast<float>(m_referenceWidth);
}

bool cVSplitter::eventFilter(QObject *watched, QEvent *event)
{
    // While a drag is in progress this object also filters the whole application, for Esc.
    if (m_splitting && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        CancelSplit();
        return true;
    }
    if (m_form && watched == m_form.data()) {
        // A resize reported for a minimized window is not laid out.
        if (event->type() == QEvent::Resize && !m_form->isMinimized())
            layout();
        // Returning false lets the window handle its own resize as well.
        return false;
    }
    if (m_splitter && watched == m_splitter->handle(1)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() != Qt::LeftButton)
                return false;
            m_swallowDrag = false;
            m_splitting = true;
            // The width at the press is the base for the share that the release or cancel sets;
            // m_dragStart is where a cancel puts the bar back.
            m_referenceWidth = m_form ? m_form->width() : m_clientWidth;
            m_dragStart = m_left;
            qApp->installEventFilter(this);
            // Returning false lets QSplitter start its own drag from this press.
            return false;
        }
        case QEvent::MouseMove:
            // After a cancel, moves are eaten until the release, so QSplitter's drag does not
            // resume.
            return m_swallowDrag;
        case QEvent::MouseButtonRelease: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() != Qt::LeftButton)
                return false;
            // The release that ends a cancelled drag is eaten too, so a line drag does not apply
            // its line; clearing the flag readies the next press.
            if (m_swallowDrag) {
                m_swallowDrag = false;
                return true;
            }
            if (!m_splitting)
                return false;
            m_splitting = false;
            qApp->removeEventFilter(this);
            // A live drag has moved the controls already; a line drag moves them when the splitter sees
            // this release, and onSplitterMoved then keeps the new share.
            if (m_referenceWidth > 0)
                m_ratio = static_cast<float>(m_left) / static_cast<float>(m_referenceWidth);
            return false;
        }
        default:
            return false;
        }
    }
    return false;
}
