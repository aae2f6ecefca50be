// The vertical splitter keeps the bar at its share of the width across resizes, within the minimum pane
// width, and a drag (live or as a line) sets a new share unless Esc cancels it.
#include "ui/cVSplitter.h"

#include "testsupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
// A form with a tree on the left, a text box on the right and a bar widget between them, all bound
// to one splitter.
struct Window
{
    QWidget form;
    QTreeWidget *left = new QTreeWidget(&form);
    QTextEdit *right = new QTextEdit(&form);
    QWidget *bar = new QWidget(&form);
    cVSplitter split;

    // With live true the panes follow the drag. With false only a line moves, and the panes move
    // on release.
    explicit Window(bool live = true)
    {
        form.resize(800, 600);
        form.show();
        EXPECT_TRUE(split.SetControls(&form, left, right, bar));
        // Panes start 10 px down and stop 20 px above the form's bottom, so at 600 high they are
        // 600 − 10 − 20 = 570 tall.
        split.setTop(10);
        split.setHeightOffset(20);
        // The bar starts at 30% of the width left after the bar, truncated to whole pixels.
        split.setLeft(static_cast<int32_t>(0.3 * (form.width() - split.Width())));
        split.setTrackSplit(live);
    }
    // Handle 1 is the one between the first and second pane, which a drag grabs.
    QWidget *handle() { return split.splitter()->handle(1); }
    // formX is in form coordinates and is mapped through global to the handle's own, at y 100
    // inside the panes. Press and move carry the held left button, and release carries none.
    void mouse(QEvent::Type type, int formX)
    {
        QWidget *h = handle();
        const QPoint global = form.mapToGlobal(QPoint(formX, 100));
        const QPoint local = h->mapFromGlobal(global);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(h, &e);
    }
};
} // namespace

TEST(VerticalSplitter, KeepsItsShareAcrossResizes)
{
    Window w;
    const int start = w.split.left();
    EXPECT_EQ(start, static_cast<int>(0.3 * (800 - w.split.Width())));
    EXPECT_EQ(w.left->width(), start);
    EXPECT_EQ(w.left->mapTo(&w.form, QPoint(0, 0)), QPoint(0, 10));
    EXPECT_EQ(w.right->width(), 800 - start - w.split.Width());
    EXPECT_EQ(w.left->height(), 600 - 20 - 10);

    // The share is taken against the whole form width, not the width less the bar.
    const double share = static_cast<double>(start) / 800;
    for (int width : {1000, 640, 1200, 800}) {
        w.form.resize(width, 600);
        // The bar stays within a pixel of the share at each width; at 1000 it sits near start ×
        // 1.25.
        EXPECT_NEAR(w.split.left(), share * width, 1.0) << width;
        EXPECT_EQ(w.left->width(), w.split.left());
        EXPECT_EQ(w.left->width() + w.split.Width() + w.right->width(), width);
    }
    // Back at 800 the exact first position returns, so rounding at the other widths does not creep
    // into the share.
    EXPECT_EQ(w.split.left(), start); // back at the first width, back at the first position
}

TEST(VerticalSplitter, NarrowWindowPutsTheBarAtTheUpperBound)
{
    Window w;
    w.form.resize(100, 600);
    // At 100 px the 30% share would leave the right pane too narrow, so the bar is held where the
    // right pane keeps its minimum width.
    EXPECT_EQ(w.split.left(), 100 - w.split.Width() - w.split.minimumPaneWidth());
    w.form.resize(400, 600);
    w.split.setLeft(5); // below the minimum pane width
    // setLeft raises a value below the minimum pane width up to it.
    EXPECT_EQ(w.split.left(), w.split.minimumPaneWidth());
}

TEST(VerticalSplitter, PanesAboveTopDoNotMove)
{
    Window w;
    const QRect before = w.left->geometry();
    QSignalSpy moved(&w.split, &cVSplitter::formResize);
    // A height of 25 less the offset of 20 puts the pane bottom at 5, above Top 10. The resize is
    // skipped, formResize is not emitted and the left pane keeps its geometry.
    w.form.resize(1000, 25); // pane bottom 5 lies above Top 10
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(w.left->geometry(), before);
}

TEST(VerticalSplitter, LiveDragSetsANewShare)
{
    Window w;
    QSignalSpy moved(&w.split, &cVSplitter::formResize);
    // The press lands one pixel into the bar.
    const int x = w.split.left() + 1;
    w.mouse(QEvent::MouseButtonPress, x);
    EXPECT_TRUE(w.split.Splitting());
    w.mouse(QEvent::MouseMove, x + 100);
    // Because the press was 1 px into the bar, the move of 100 puts the bar about 100 px right of
    // where it was.
    EXPECT_NEAR(w.split.left(), x + 99, 1);
    EXPECT_EQ(w.left->width(), w.split.left());
    w.mouse(QEvent::MouseButtonRelease, x + 100);
    EXPECT_FALSE(w.split.Splitting());
    EXPECT_GE(moved.count(), 1);
    // formResize carries the form as its argument.
    EXPECT_EQ(moved.last().at(0).value<QWidget *>(), &w.form);

    // The dragged position becomes the new share, which the next resize keeps.
    const double share = w.split.left() / 800.0;
    w.form.resize(1600, 600);
    EXPECT_NEAR(w.split.left(), share * 1600, 1.0);
}

TEST(VerticalSplitter, EscDuringALiveDragPutsBothControlsBack)
{
    Window w;
    const int start = w.split.left();
    const QRect leftBefore = w.left->geometry();
    const QRect rightBefore = w.right->geometry();
    w.mouse(QEvent::MouseButtonPress, start + 1);
    w.mouse(QEvent::MouseMove, start + 150);
    EXPECT_NE(w.left->geometry(), leftBefore);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc is sent to the form, not the handle, and still ends the drag.
    QApplication::sendEvent(&w.form, &esc);
    EXPECT_FALSE(w.split.Splitting());
    EXPECT_EQ(w.left->geometry(), leftBefore);
    EXPECT_EQ(w.right->geometry(), rightBefore);
    // The rest of the drag is ignored.
    w.mouse(QEvent::MouseMove, start + 200);
    w.mouse(QEvent::MouseButtonRelease, start + 200);
    // The move and release after Esc change nothing and the old share still holds. 1600 is twice
    // 800, so left ends near twice start.
    EXPECT_EQ(w.split.left(), start);
    w.form.resize(1600, 600);
    EXPECT_NEAR(w.split.left(), start * 2.0, 1.0);
}

TEST(VerticalSplitter, LineDragMovesTheControlsOnlyWhenReleased)
{
    Window w(false);
    const int start = w.split.left();
    w.mouse(QEvent::MouseButtonPress, start + 1);
    w.mouse(QEvent::MouseMove, start + 101);
    // In line mode the move shifts only a drawn line, and the left pane keeps its width until
    // release.
    EXPECT_EQ(w.left->width(), start); // only the line moved
    w.mouse(QEvent::MouseButtonRelease, start + 101);
    EXPECT_NEAR(w.left->width(), start + 100, 1);
    EXPECT_EQ(w.split.left(), w.left->width());
    testsupport::saveScreenshot(&w.form, QStringLiteral("vertical_splitter"));
}

TEST(VerticalSplitter, EscDuringALineDragKeepsThePositionFromBefore)
{
    Window w(false);
    const int start = w.split.left();
    w.mouse(QEvent::MouseButtonPress, start + 1);
    w.mouse(QEvent::MouseMove, start + 101);
    // CancelSplit ends the line drag directly, so the release after it applies nothing.
    w.split.CancelSplit();
    w.mouse(QEvent::MouseButtonRelease, start + 101);
    EXPECT_EQ(w.left->width(), start);
    w.form.resize(1600, 600);
    EXPECT_NEAR(w.split.left(), start * 2.0, 1.0);
}

TEST(VerticalSplitter, MissingControlBindsNothing)
{
    QWidget form;
    QWidget c1(&form);
    cVSplitter s;
    // With no second control, SetControls returns false and creates no splitter.
    EXPECT_FALSE(s.SetControls(&form, &c1, nullptr));
    EXPECT_EQ(s.splitter(), nullptr);
}

TEST(VerticalSplitter, BrowserWindowsHearOncePerLayoutAndNotDuringDrags)
{
    QWidget form;
    form.resize(600, 400);
    form.show();
    auto *c1 = new QWidget(&form);
    auto *c2 = new QWidget(&form);
    // In AfterLayout mode, formResize is emitted once per form resize, after the panes are laid
    // out.
    cVSplitter split(cVSplitter::ResizeEvents::AfterLayout);
    ASSERT_TRUE(split.SetControls(&form, c1, c2));
    split.setLeft(200);
    QSignalSpy heard(&split, &cVSplitter::formResize);
    form.resize(800, 400);
    EXPECT_EQ(heard.count(), 1);
    // A resize too short to move the panes is still reported.
    form.resize(800, 5); // too short to move: still heard once
    EXPECT_EQ(heard.count(), 2);
    form.resize(800, 400);
    heard.clear();

    QWidget *h = split.splitter()->handle(1);
    auto send = [&](QEvent::Type type, int x) {
        const QPoint global = form.mapToGlobal(QPoint(x, 50));
        QMouseEvent e(type, QPointF(h->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h, &e);
    };
    split.setTrackSplit(true);
    // left is about 267 here, because the 200 set at width 600 was scaled to 800. The release
    // reads left after the live move, so it lands where the move did.
    send(QEvent::MouseButtonPress, split.left() + 1);
    send(QEvent::MouseMove, split.left() + 60);
    send(QEvent::MouseButtonRelease, split.left() + 1);
    // No formResize is heard during a drag in this mode, nor at its release.
    EXPECT_EQ(heard.count(), 0);
    // c1 grows from about 267 to about 326, past 270, which shows the drag was applied.
    EXPECT_GT(c1->width(), 270);
}
