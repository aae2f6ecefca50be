// On a real X server with a window manager (run by support/realscreen.sh under Xvfb and openbox; skipped on any
// other platform): the library kept from the last run is on a mount that never answers. The window shows and is
// painted, not a black frame, while it waits: what it waits for with its seconds in the status bar and 中止 in
// the window. Esc on 中止 leaves the window with no library; a close asked of the window manager closes it.
#include "browserfixture.h"

#include "hangingmount.h"
#include "platform/db/SharedMapping.h"
#include "ui/FilePaneDiskJob.h"
#include "wmclose.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {
using namespace browserfixture;

class RealScreenLibraryWait : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
    void TearDown() override
    {
        const QDeadlineTimer bound(20000);
        while (FilePaneDiskJob::running() > 0 && !bound.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(FilePaneDiskJob::running(), 0);
        dao::SharedMapping::forget();
        BrowserTest::TearDown();
    }
};

// The window as the screen shows it: what the X server has, not what the window would draw.
QImage onScreen(QWidget *w)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(w->frameGeometry());
}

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
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto *stop = w->findChild<QPushButton *>(QStringLiteral("FilePaneStop"));
            // Two seconds counted: the window has had time to paint what it says.
            if (!stop || !stop->isVisible() || !w->panelText(1).contains(QStringLiteral("（2 秒）")))
                return;
            user.stop();
            said = w->panelText(1);
            const QImage shot = onScreen(w.get());
            black = blackShare(shot);
            if (!close) {
                const QString dir = QStringLiteral(ZELVANE_SHOTS);
                QDir().mkpath(dir);
                shot.save(dir + QStringLiteral("/browser_start_library_wait.png"));
                QTest::keyClick(stop, Qt::Key_Escape);
            } else {
                asked = testsupport::askWindowManagerToClose(w.get());
            }
        });
        user.start();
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
