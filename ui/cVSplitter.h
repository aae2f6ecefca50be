#pragma once
// A vertical splitter bar between a left and a right control of a window. The user drags the bar with
// the left button to share the width; the bar keeps its share of the width when the window is resized
// (within a minimum pane width); Esc cancels a drag. Built on QSplitter: its handle is the bar.
//
// The controls are placed in one QSplitter that covers the window's client area from Top down to
// HeightOffset above the bottom. All values are pixels of the window's client area.
#include <QObject>
#include <QPointer>

#include <cstdint>

class QSplitter;
class QWidget;

class cVSplitter : public QObject
{
    Q_OBJECT
public:
    // When formResize is raised: the manager's windows after every move of the controls (layout, drag
    // step, drag end, cancel); the browser's once at the end of every layout, also when the panes are too
    // short to move, and never for a drag.
    enum class ResizeEvents { AfterEveryMove, AfterLayout };

    explicit cVSplitter(ResizeEvents events = ResizeEvents::AfterEveryMove, QObject *parent = nullptr);
    ~cVSplitter() override;

    // Binds the window, the left and right controls and the bar frame (the frame is hidden: the
    // splitter's handle stands in for it; it may be null). False, with nothing bound, when a control
    // is missing.
    bool SetControls(QWidget *frm, QWidget *c1, QWidget *c2, QWidget *fra = nullptr);

    // The bar's position (x of its left edge). Setting it (ignored when negative) moves the bar there,
    // derives the share anew from the client width and lays the panes out.
    int32_t left() const { return m_left; }
    void setLeft(int32_t x);
    // Bar width, 1 to 255; 0 is ignored.
    uint8_t Width() const { return static_cast<uint8_t>(m_barWidth); }
    void setWidth(uint8_t cx);
    // Top of the panes and the bar; negative values are ignored.
    int32_t Top() const { return m_top; }
    void setTop(int32_t y);
    // Pixels kept free below the panes; negative values are ignored.
    int32_t HeightOffset() const { return m_heightOffset; }
    void setHeightOffset(int32_t cy);

    // True while a drag is in progress.
    bool Splitting() const { return m_splitting; }
    // True: the controls follow the mouse during a drag; False: a line follows it and the controls move
    // when the button is released.
    bool TrackSplit() const { return m_trackSplit; }
    void setTrackSplit(bool fTrackSplit);
    // Ends a drag without keeping its result; nothing when no drag is in progress.
    void CancelSplit();

    // The share of the width the bar keeps (position / reference width); 0 until the first layout.
    float ratio() const { return m_ratio; }
    int minimumPaneWidth() const { return m_minPane; }
    QSplitter *splitter() const;

signals:
    void formResize(QWidget *hwnd);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layout();
    void moveControls(int32_t position);
    int32_t clampPosition(int32_t x) const;
    void onSplitterMoved(int pos);

    ResizeEvents m_events;
    QPointer<QWidget> m_form;
    QPointer<QWidget> m_c1;
    QPointer<QWidget> m_c2;
    QPointer<QSplitter> m_splitter;
    int m_minPane = 0;
    int m_barWidth = 0;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_heightOffset = 0;
    int m_clientWidth = 0;
    int m_paneBottom = 0;
    int m_referenceWidth = 0;
    float m_ratio = 0.0f;
    bool m_trackSplit = false;
    bool m_splitting = false;
    bool m_swallowDrag = false; // after a cancel, until the button is released
    bool m_moving = false;      // our own setSizes, not the user
    int32_t m_dragStart = 0;
};
