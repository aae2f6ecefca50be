// ZelvaneBrowser's normal size on a real X server with a window manager (run by support/realscreen.sh under Xvfb
// and openbox; skipped elsewhere): maximised, restored and closed, it comes back at the same normal place and
// size, cycle after cycle; what it saves is that place, unchanged.
#include "browserfixture.h"

#include "common/gui/WindowPlace.h"
#include "ui/LibraryPlaces.h"

#include "support/qtprint.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
using namespace browserfixture;

class RealScreenNormalSize : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
    QRect savedPlace(const QString &section) const
    {
        const auto twips = [&](const char *key) { return ini(section, QString::fromLatin1(key)).toInt(); };
        return QRect(twips("Left") / 15, twips("Top") / 15, twips("Width") / 15, twips("Height") / 15);
    }
    // Shown, framed by the window manager, and no longer moving.
    static void settle(FormZelvaneBrowser &w)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() != w.geometry(); }, 5000));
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
};

TEST_F(RealScreenNormalSize, MaximiseRestoreAndCloseKeepTheNormalPlaceCycleAfterCycle)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    const QString section = ModPublic::librarySection(lib.path);
    // A normal place the user chose earlier: 998 × 675 pixels at (120, 90).
    setIni(section, QStringLiteral("Maximised"), QStringLiteral("0"));
    setIni(section, QStringLiteral("Left"), QString::number(120 * 15));
    setIni(section, QStringLiteral("Top"), QString::number(90 * 15));
    setIni(section, QStringLiteral("Width"), QString::number(998 * 15));
    setIni(section, QStringLiteral("Height"), QString::number(675 * 15));
    setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), lib.path);
    const QRect chosen(120, 90, 998, 675);
    // Maximised once the window has its place, and as soon as the window manager has framed it (before the place
    // is fitted to the frame).
    for (const bool atOnce : {false, true}) {
        for (int cycle = 1; cycle <= 2; ++cycle) {
            SCOPED_TRACE(std::string(atOnce ? "maximised at once, cycle " : "maximised later, cycle ") +
                         std::to_string(cycle));
            auto w = start();
            if (atOnce) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() != w->geometry(); }, 5000));
            }
            if (!atOnce) {
                settle(*w);
                // The place is fitted to the frame once the window manager has made it.
                EXPECT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() == chosen; }, 5000))
                    << "the window did not come back where it was: " << ::testing::PrintToString(w->frameGeometry());
            }
            w->showMaximized();
            // The window manager's maximised frame fills the screen's free area.
            const int freeWidth = w->screen()->availableGeometry().width();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return w->isMaximized() && w->frameGeometry().width() >= freeWidth - 4; }, 5000));
            w->showNormal();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !w->isMaximized() && w->frameGeometry().width() < freeWidth - 4; }, 5000));
            settle(*w);
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() == chosen; }, 5000))
                << "the restore did not bring the normal place back: " << ::testing::PrintToString(w->frameGeometry());
            closeWindow(w);
            EXPECT_EQ(ini(section, QStringLiteral("Maximised")), QStringLiteral("0"));
            EXPECT_EQ(savedPlace(section), chosen);
        }
    }
}

// Closed maximised, it starts maximised again, also with the library named on its command line (the library it
// had last, or another one that was closed maximised before).
TEST_F(RealScreenNormalSize, StartedWithALibraryOnItsCommandLineItComesBackMaximisedAsItWasClosed)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("other.mdb")));
    for (const bool lastLibrary : {true, false}) {
        SCOPED_TRACE(lastLibrary ? "the library it had last" : "another library");
        const QString section = ModPublic::librarySection(lib.path);
        setIni(section, QStringLiteral("Maximised"), QStringLiteral("1"));
        setIni(section, QStringLiteral("Left"), QString::number(120 * 15));
        setIni(section, QStringLiteral("Top"), QString::number(90 * 15));
        setIni(section, QStringLiteral("Width"), QString::number(998 * 15));
        setIni(section, QStringLiteral("Height"), QString::number(675 * 15));
        setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), lastLibrary ? lib.path : other.path);
        auto w = start(lib.path);
        const int freeWidth = w->screen()->availableGeometry().width();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w->isMaximized() && w->frameGeometry().width() >= freeWidth - 4; }, 5000))
            << "came up as " << ::testing::PrintToString(w->frameGeometry());
        closeWindow(w);
        EXPECT_EQ(ini(section, QStringLiteral("Maximised")), QStringLiteral("1"));
    }
}

// The first close of a library's window is made maximised: the normal place the user gave it in that run is kept
// beside Maximised, and a restore at the next start brings it back.
TEST_F(RealScreenNormalSize, AFirstCloseMadeMaximisedKeepsTheNormalPlaceOfTheRun)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    const QString section = ModPublic::librarySection(lib.path);
    const QRect chosen(60, 40, 1100, 800);
    const int freeWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    {
        auto w = start(lib.path);
        settle(*w);
        WindowPlace::setFrame(w.get(), chosen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() == chosen; }, 5000))
            << ::testing::PrintToString(w->frameGeometry());
        w->showMaximized();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w->isMaximized() && w->frameGeometry().width() >= freeWidth - 4; }, 5000));
        closeWindow(w);
    }
    EXPECT_EQ(ini(section, QStringLiteral("Maximised")), QStringLiteral("1"));
    EXPECT_EQ(savedPlace(section), chosen);
    auto w = start(lib.path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMaximized(); }, 5000));
    w->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isMaximized() && w->frameGeometry() == chosen; }, 5000))
        << "the restore did not bring the normal place back: " << ::testing::PrintToString(w->frameGeometry());
    closeWindow(w);
    EXPECT_EQ(ini(section, QStringLiteral("Maximised")), QStringLiteral("0"));
    EXPECT_EQ(savedPlace(section), chosen);
}
} // namespace
