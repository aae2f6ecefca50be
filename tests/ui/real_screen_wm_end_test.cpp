// A window's place as saved comes back as the user left it, however the session ended, on a real X server with a
// window manager (run by support/realscreen.sh under Xvfb and openbox; skipped on any other platform): the window
// manager ended before the program (as a logout may end it first, asked to end or killed) leaves the window
// unframed, and what is saved is still the frame it had; a window started maximised comes back, at its first
// restore, as the frame it was saved with. Each test runs a window manager of its own, replacing the one before.
#include "common/cInifile.h"
#include "common/gui/WindowPlace.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define ZELVANE_WM_END_TEST_XCB 1
#endif

#include <csignal>
#include <cstdlib>

#include <signal.h>

namespace {
using Place = QHash<QString, QString>;

// The place keys as the settings file holds them: the frame in twips.
Place wmEndPlaceOf(const QRect &frame, bool maximised)
{
    return {{QStringLiteral("Maximised"), maximised ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("Left"), QString::number(frame.x() * 15)},
            {QStringLiteral("Top"), QString::number(frame.y() * 15)},
            {QStringLiteral("Width"), QString::number(frame.width() * 15)},
            {QStringLiteral("Height"), QString::number(frame.height() * 15)}};
}

QRect wmEndFrameOf(const Place &p)
{
    const auto px = [&p](const char *key) { return p.value(QString::fromLatin1(key)).toInt() / 15; };
    return QRect(px("Left"), px("Top"), px("Width"), px("Height"));
}

Place wmEndSaved(const QWidget &w)
{
    Place saved;
    cInifile::describeWindow(&w, [&saved](const QString &key, const QString &value) { saved.insert(key, value); });
    return saved;
}

// True once the process has ended: gone, or a zombie its parent (the screen's script) has not waited for yet.
bool wmEndGone(int pid)
{
    if (::kill(pid, 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype after = line.lastIndexOf(')');
    return after >= 0 && line.mid(after + 2, 1) == "Z";
}

#ifdef ZELVANE_WM_END_TEST_XCB
// A connection of the test's own to the X server; null without one.
struct WmEndConnection
{
    WmEndConnection() : c(xcb_connect(nullptr, nullptr)) {}
    ~WmEndConnection() { xcb_disconnect(c); }
    WmEndConnection(const WmEndConnection &) = delete;
    WmEndConnection &operator=(const WmEndConnection &) = delete;
    bool ok() const { return c && !xcb_connection_has_error(c); }
    xcb_connection_t *c;
};

// True once the window's parent is the root window: no frame holds it.
bool wmEndOnRoot(const QWidget &w)
{
    WmEndConnection x;
    if (!x.ok())
        return false;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, xcb_window_t(w.winId())), nullptr);
    const bool onRoot = tree && tree->parent == tree->root;
    std::free(tree);
    return onRoot;
}

// The window told it has no frame, as a window left to itself has none, and as Qt sees it once it reads the frame
// again (a window manager that is killed tells nothing).
bool wmEndNoExtents(const QWidget &w)
{
    WmEndConnection x;
    if (!x.ok())
        return false;
    static const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 0, sizeof name - 1, name), nullptr);
    const quint32 none[] = {0, 0, 0, 0};
    if (atom)
        xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, xcb_window_t(w.winId()), atom->atom, XCB_ATOM_CARDINAL, 32, 4,
                            none);
    // Answered only once the server has done what came before.
    xcb_get_input_focus_reply_t *done = xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr);
    const bool dropped = atom && done;
    std::free(done);
    std::free(atom);
    return dropped;
}
#else
bool wmEndOnRoot(const QWidget &)
{
    return false;
}
bool wmEndNoExtents(const QWidget &)
{
    return false;
}
#endif

class RealScreenWindowManagerEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
#ifndef ZELVANE_WM_END_TEST_XCB
        GTEST_SKIP() << "built without the X client library";
#endif
        startWindowManager();
    }
    void TearDown() override
    {
        if (m_manager.state() != QProcess::NotRunning) {
            m_manager.terminate();
            m_manager.waitForFinished(10000);
        }
    }
    // A window manager of the test's own, in place of the one the screen came with (ended first): the test ends
    // it as it wants.
    void startWindowManager()
    {
        if (const int given = qEnvironmentVariableIntValue("ZELVANE_REALSCREEN_WM_PID"); given > 0) {
            qputenv("ZELVANE_REALSCREEN_WM_PID", "0");
            ::kill(given, SIGTERM);
            ASSERT_TRUE(QTest::qWaitFor([given] { return wmEndGone(given); }, 10000))
                << "the screen's window manager did not end";
        }
        m_manager.setProgram(QStringLiteral("openbox"));
        m_manager.setArguments({QStringLiteral("--sm-disable")});
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start();
        ASSERT_TRUE(m_manager.waitForStarted(10000));
    }
    void endWindowManager(bool killed)
    {
        if (killed)
            m_manager.kill();
        else
            m_manager.terminate();
        ASSERT_TRUE(m_manager.waitForFinished(10000));
    }
    // Shown, framed by the window manager, and no longer moving.
    static void settle(QWidget &w)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() != w.geometry(); }, 10000));
        QRect before;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QRect now = w.frameGeometry();
                const bool still = now == before;
                before = now;
                return still;
            },
            5000));
    }

    QProcess m_manager;
};

TEST_F(RealScreenWindowManagerEnd, AWindowLeftUnframedSavesTheFrameItHadCycleAfterCycle)
{
    const QRect chosen(120, 90, 520, 380);
    Place stored = wmEndPlaceOf(chosen, false);
    // Ended as asked (the window is put where its frame stood) and killed (where its inner area stood), three
    // starts each: a place saved from the inner area would creep at each.
    for (const bool killed : {false, true}) {
        for (int cycle = 1; cycle <= 3; ++cycle) {
            SCOPED_TRACE(std::string(killed ? "killed, cycle " : "ended, cycle ") + std::to_string(cycle));
            if (m_manager.state() == QProcess::NotRunning) {
                startWindowManager();
            }
            QWidget w;
            cInifile::placeWindow(&w, 3000, 3000, [&stored](const QString &key) { return stored.value(key); });
            w.show();
            settle(w);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == chosen; }, 5000))
                << "not placed: " << w.frameGeometry().x() << "," << w.frameGeometry().y();
            const QSize inner = w.size();
            endWindowManager(killed);
            // Given back to the screen: a child of the root window, with no frame the window manager would keep.
            ASSERT_TRUE(QTest::qWaitFor([&] { return wmEndOnRoot(w); }, 10000)) << "still in the frame";
            ASSERT_TRUE(wmEndNoExtents(w));
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == w.geometry(); }, 10000))
                << "the window is still framed";
            EXPECT_EQ(w.size(), inner);
            stored = wmEndSaved(w);
            EXPECT_EQ(stored.value(QStringLiteral("Maximised")), QStringLiteral("0"));
            const QRect saved = wmEndFrameOf(stored);
            EXPECT_EQ(saved, chosen) << saved.x() << "," << saved.y() << " " << saved.width() << "x" << saved.height();
        }
    }
}

TEST_F(RealScreenWindowManagerEnd, AWindowStartedMaximisedComesBackAtItsSavedFrameAtItsFirstRestore)
{
    const QRect chosen(150, 110, 600, 420);
    const Place stored = wmEndPlaceOf(chosen, true);
    // The placers' clock: a restore may come at any time after the start, a minute later here.
    qint64 now = 0;
    WindowPlace::setClock([&now] { return now; });
    for (const qint64 later : {0, 60000}) {
        SCOPED_TRACE(later);
        now = 0;
        QWidget w;
        cInifile::placeWindow(&w, 3000, 3000, [&stored](const QString &key) { return stored.value(key); });
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized() && w.frameGeometry() != w.geometry(); }, 10000));
        now += later;
        w.showNormal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isMaximized(); }, 5000));
        settle(w);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == chosen; }, 5000))
            << "restored at " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
            << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        const Place saved = wmEndSaved(w);
        EXPECT_EQ(saved.value(QStringLiteral("Maximised")), QStringLiteral("0"));
        EXPECT_EQ(wmEndFrameOf(saved), chosen);
    }
}
} // namespace
