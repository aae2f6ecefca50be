// ZelvaneManager's normal size on a real X server with a window manager (run by support/realscreen.sh under Xvfb
// and openbox; skipped elsewhere): maximised, restored and closed, it comes back at the same normal place and
// size, cycle after cycle; what it saves is that place, unchanged.
#include "managerfixture.h"

#include "common/gui/WindowPlace.h"
#include "platform/IniFile.h"

#include "support/qtprint.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QScreen>

using namespace managerfixture;

namespace {
// Every test here is skipped unless Qt runs on the xcb platform.
class ManagerRealScreenNormalSize : public ManagerTest
{
protected:
    void SetUp() override
    {
        // The base setup runs before the skip check; GTEST_SKIP inside SetUp skips the test body.
        ManagerTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
    QString setting(const char *key) const
    {
        // Reading "<missing>" for an absent key makes the comparisons fail visibly instead of
        // matching an empty value.
        return platform::IniFile::readString(appFile(QStringLiteral("ZelvaneManager.INI")), QStringLiteral("系统设置"),
                                             QString::fromLatin1(key), QStringLiteral("<missing>"));
    }
    void setSetting(const char *key, const QString &value) const
    {
        ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                                   QStringLiteral("系统设置"), QString::fromLatin1(key), value));
    }
    QRect savedPlace() const
    {
        // Each value is stored as 15 times the pixel value and divided back here: a stored Left of
        // 1800 gives 120.
        return QRect(setting("Left").toInt() / 15, setting("Top").toInt() / 15, setting("Width").toInt() / 15,
                     setting("Height").toInt() / 15);
    }
};

TEST_F(ManagerRealScreenNormalSize, MaximiseRestoreAndCloseKeepTheNormalPlaceCycleAfterCycle)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QRect chosen(120, 90, 998, 675);
    // The normal place is written before the first start, scaled by 15, so the window should come
    // up at chosen.
    setSetting("Maximised", QStringLiteral("0"));
    setSetting("Left", QString::number(chosen.x() * 15));
    setSetting("Top", QString::number(chosen.y() * 15));
    setSetting("Width", QString::number(chosen.width() * 15));
    setSetting("Height", QString::number(chosen.height() * 15));
    // Both orders run twice each: four starts in all, each one reading what the previous close
    // wrote.
    for (const bool atOnce : {false, true}) {
        for (int cycle = 1; cycle <= 2; ++cycle) {
            SCOPED_TRACE(std::string(atOnce ? "maximised at once, cycle " : "maximised later, cycle ") +
                         std::to_string(cycle));
            auto w = start(lib.path);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
            if (!atOnce) {
                // Only without an immediate maximise does the test wait for the normal place
                // before maximising.
                EXPECT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() == chosen; }, 5000))
                    << "the window did not come back where it was: " << ::testing::PrintToString(w->frameGeometry());
            }
            w->showMaximized();
            const int freeWidth = w->screen()->availableGeometry().width();
            // Four pixels of slack are allowed below the screen's available width when judging the
            // window maximised.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return w->isMaximized() && w->frameGeometry().width() >= freeWidth - 4; }, 5000));
            w->showNormal();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !w->isMaximized() && w->frameGeometry().width() < freeWidth - 4; }, 5000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() == chosen; }, 5000))
                << "the restore did not bring the normal place back: " << ::testing::PrintToString(w->frameGeometry());
            w->close();
            QApplication::processEvents();
            // The window is destroyed before the settings are read, so whatever it writes while
            // closing is already on disk.
            w.reset();
            EXPECT_EQ(setting("Maximised"), QStringLiteral("0"));
            EXPECT_EQ(savedPlace(), chosen);
        }
    }
}

// The first close is made maximised, before any place was saved: the settings keep the normal place the user gave
// the window in that run, the next start maximised and closed at once keeps it too, and a restore brings it back.
TEST_F(ManagerRealScreenNormalSize, AFirstCloseMadeMaximisedKeepsTheNormalPlaceOfTheRun)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QRect chosen(60, 40, 1100, 800);
    const int freeWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    // ASSERT_TRUE inside this void lambda leaves only the lambda on failure, not the test.
    const auto maximise = [&](FormZelvaneManager &w) {
        w.showMaximized();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.isMaximized() && w.frameGeometry().width() >= freeWidth - 4; }, 5000));
    };
    {
        auto w = start(lib.path);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // The test waits until the frame differs from the client geometry, that is, until the
        // window manager has added its frame, so setFrame has a frame to place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() != w->geometry(); }, 5000));
        WindowPlace::setFrame(w.get(), chosen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() == chosen; }, 5000))
            << ::testing::PrintToString(w->frameGeometry());
        maximise(*w);
        w->close();
        QApplication::processEvents();
    }
    // Closed while maximised, the window still saves the normal place it was given in this run.
    EXPECT_EQ(setting("Maximised"), QStringLiteral("1"));
    EXPECT_EQ(savedPlace(), chosen);
    {
        // Started maximised and closed so: the place read at the start stays.
        auto w = start(lib.path);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w->isMaximized() && w->frameGeometry().width() >= freeWidth - 4; }, 5000));
        w->close();
        QApplication::processEvents();
    }
    EXPECT_EQ(setting("Maximised"), QStringLiteral("1"));
    EXPECT_EQ(savedPlace(), chosen);
    auto w = start(lib.path);
    // The third start comes up maximised from the saved flag, and the restore must bring back
    // chosen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMaximized(); }, 5000));
    w->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isMaximized() && w->frameGeometry() == chosen; }, 5000))
        << "the restore did not bring the normal place back: " << ::testing::PrintToString(w->frameGeometry());
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_restored_after_maximised_close"));
    w->close();
    QApplication::processEvents();
    // Closed in its normal state, the window saves Maximised as 0 and the same place.
    EXPECT_EQ(setting("Maximised"), QStringLiteral("0"));
    EXPECT_EQ(savedPlace(), chosen);
}
} // namespace
