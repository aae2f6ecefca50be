// On a real X server with a window manager (run by support/realscreen.sh under Xvfb and openbox; skipped on any
// other platform): the library kept from the last run is on a mount that never answers. The window shows and is
// painted, not a black frame, while it waits: what it waits for with its seconds in the status bar and 中止 in
// the window. Esc on 中止 leaves the window with no library; a close asked of the window manager closes it.
#include "browserfixture.h"

#include "diskwait.h"
#include "hangingmount.h"
#include "platform/db/SharedMapping.h"
#include "ui/FilePaneDiskJob.h"
#include "wmclose.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSet>

#include <cstdio>
#include <memory>

namespace {
using namespace browserfixture;

class RealScreenLibraryWait : public diskwait::OnRealScreen<BrowserTest>
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        dao::SharedMapping::forget();
        BrowserTest::TearDown();
    }
};

// How many pixels of the image are black, in hundredths.
int blackShare(const QImage &image)
{
    qint64 black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == 0)
                ++black;
    return image.isNull() ? 100 : static_cast<int>(black * 100 / (qint64(image.width()) * image.height()));
}

TEST_F(RealScreenLibraryWait, TheStartsWaitForAHungLibraryIsPaintedAndEndsByEscOrAClose)
{
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("网络盘"))));
    const Library lib = makeLibrary(dataPath(QStringLiteral("网络盘/藏书.mdb")));
    setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), lib.path);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "a close asked of the window manager" : "Esc on 中止");
        testsupport::HangingMount mount;
        if (!mount.mount(lib.path, true))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        auto w = std::make_unique<FormZelvaneBrowser>();
        w->resize(1000, 700);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 30000));
        QString said;
        int black = 100;
        bool asked = false;
        // Two seconds counted: the window has had time to paint what it says.
        const auto panel = [&w] { return w->panelText(1); };
        const diskwait::WhenWaitShows user(
            w.get(), panel,
            [&](QPushButton *stop) {
                said = panel();
                const QImage shot = diskwait::onScreen(w.get());
                black = blackShare(shot);
                if (!close) {
                    const QString dir = QStringLiteral(ZELVANE_SHOTS);
                    QDir().mkpath(dir);
                    shot.save(dir + QStringLiteral("/browser_start_library_wait.png"));
                    QTest::keyClick(stop, Qt::Key_Escape);
                } else {
                    asked = testsupport::askWindowManagerToClose(w.get());
                }
            },
            0, 20, [&panel] { return panel().contains(QStringLiteral("（2 秒）")); });
        w->formLoad(QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 100)) << "the wait was never seen";
        std::printf("[ screen ] %s: said \"%s\", %d%% of the window black\n", close ? "close" : "Esc", qPrintable(said),
                    black);
        EXPECT_TRUE(said.contains(QStringLiteral("正在查看书库"))) << said.toStdString();
        EXPECT_LT(black, 50) << "the window was not painted while it waited";
        EXPECT_FALSE(w->libraryOpen());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser"));
        if (close) {
            ASSERT_TRUE(asked);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 10000)) << "the close was not carried out";
        } else {
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("已中止"))) << w->panelText(1).toStdString();
        }
        w->Timer1->stop();
        w->clockTimer->stop();
        w->close();
        QApplication::processEvents();
        w.reset();
        mount.release();
    }
}
} // namespace
