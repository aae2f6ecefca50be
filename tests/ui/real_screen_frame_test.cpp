// A window's frame, as the programs read it to measure and store its place, is the one the window manager gave it
// last, on a real X server with a window manager (run by support/realscreen.sh under Xvfb and openbox; skipped on
// any other platform). Qt reads a widget's frame at a move or a resize only: one read while the window manager was
// still framing a message box (its frame then 1x1) stayed for good on the box, which is not moved again.
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define ZELVANE_FRAME_TEST_XCB 1
#endif

#include <cstdlib>

namespace {
QMargins frameTestMarginsOf(const QWidget &w)
{
    const QRect inner = w.geometry();
    const QRect outer = w.frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

#ifdef ZELVANE_FRAME_TEST_XCB
// Sets the frame `window` is told it has, from a connection of its own, as the window manager does when it frames
// the window anew (another theme, decorations turned off or on). False without an X server.
bool frameTestSetExtents(const QWidget &window, const QMargins &m)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    static const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (atom) {
        // left, right, top, bottom
        const quint32 values[] = {quint32(m.left()), quint32(m.right()), quint32(m.top()), quint32(m.bottom())};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), atom->atom, XCB_ATOM_CARDINAL, 32,
                            4, values);
    }
    // Answered only once the server has done what came before: a connection closed at once may lose it.
    xcb_get_input_focus_reply_t *done = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool set = atom && done && !xcb_connection_has_error(c);
    std::free(done);
    std::free(atom);
    xcb_disconnect(c);
    return set;
}
#endif

class RealScreenFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
};

TEST_F(RealScreenFrame, AWindowKnowsTheFrameTheWindowManagerGaveItLast)
{
#ifndef ZELVANE_FRAME_TEST_XCB
    GTEST_SKIP() << "built without the X client library";
#else
    // A window the window manager leaves alone, so that the test alone says what its frame is: Qt reads the
    // property for any window once the window manager announces it, framed by it or not.
    QWidget window(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint);
    window.setGeometry(300, 200, 400, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect place = window.geometry();

    // Framed anew where it stands: no move, no resize, as a window manager may at any time.
    for (const QMargins &told : {QMargins(3, 27, 5, 7), QMargins(0, 0, 0, 0), QMargins(2, 31, 2, 2)}) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                         .arg(told.left())
                         .arg(told.top())
                         .arg(told.right())
                         .arg(told.bottom())
                         .toStdString());
        ASSERT_TRUE(frameTestSetExtents(window, told));
        EXPECT_TRUE(QTest::qWaitFor([&] { return frameTestMarginsOf(window) == told; }, 5000))
            << "the widget's frame stayed " << frameTestMarginsOf(window).left() << ","
            << frameTestMarginsOf(window).top() << "," << frameTestMarginsOf(window).right() << ","
            << frameTestMarginsOf(window).bottom();
        EXPECT_EQ(window.geometry(), place);
        EXPECT_EQ(window.frameGeometry(), place.marginsAdded(told));
    }
#endif
}
} // namespace
