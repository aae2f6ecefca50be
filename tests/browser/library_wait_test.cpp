// The browser's library on a mount that never answers: named on the command line, kept from the last run, chosen
// with Ctrl+O or from the recent libraries. The window paints, says what it waits for with its seconds, and 中止,
// Esc or a close of the window ends the wait; a close closes the window. Stopped, nothing is opened (a library open
// before stays open) and panel 1 says why.
#include "browserfixture.h"

#include "diskwait.h"
#include "hangingmount.h"
#include "platform/db/SharedMapping.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <functional>
#include <memory>

namespace {
using namespace browserfixture;

class BrowserLibraryWait : public BrowserTest
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        dao::SharedMapping::forget();
        BrowserTest::TearDown();
    }

    void keepAsLast(const QString &path) const { setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), path); }
};

// The user inside the wait: once its 中止 shows with the seconds in panel 1, the line is kept and the user presses
// Esc on 中止, or closes the window as the window manager asks.
class WaitStopper : public diskwait::WhenWaitShows
{
public:
    WaitStopper(FormZelvaneBrowser *w, bool close, const QString &shot)
        : WhenWaitShows(
              w, [w] { return w->panelText(1); },
              [w, close, shot](QPushButton *stop) {
                  if (!shot.isEmpty())
                      testsupport::saveScreenshot(w, shot);
                  diskwait::press(stop, close ? diskwait::StopBy::close : diskwait::StopBy::esc, w);
              },
              0, 5, [w] { return w->panelText(1).contains(QStringLiteral("秒")); })
    {}
};

TEST_F(BrowserLibraryWait, TheStartsLibraryOnAMountThatNeverAnswersWaitsVisiblyAndStops)
{
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("网络盘"))));
    const Library lib = makeLibrary(dataPath(QStringLiteral("网络盘/藏书.mdb")));
    const struct
    {
        const char *name;
        bool commandLine;
        bool close; // a close of the window, else Esc on 中止
    } cases[] = {
        {"command line, Esc", true, false},
        {"last library, Esc", false, false},
        {"command line, close", true, true},
        {"last library, close", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keepAsLast(c.commandLine ? QString() : lib.path);
        testsupport::HangingMount mount;
        if (!mount.mount(lib.path, true))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        auto w = std::make_unique<FormZelvaneBrowser>();
        w->resize(1000, 700);
        w->show();
        WaitStopper user(w.get(), c.close, c.close ? QString() : QStringLiteral("browser_start_library_hung"));
        QElapsedTimer clock;
        clock.start();
        w->formLoad(c.commandLine ? lib.path : QString());
        QApplication::processEvents();
        std::printf("[ start ] %s: the start's load ended %lld ms after it began, said \"%s\"\n", c.name,
                    static_cast<long long>(clock.elapsed()), qPrintable(user.said()));
        EXPECT_TRUE(user.said().contains(QStringLiteral("正在查看书库"))) << user.said().toStdString();
        EXPECT_TRUE(user.said().contains(lib.path)) << user.said().toStdString();
        EXPECT_FALSE(w->libraryOpen());
        EXPECT_FALSE(w->cbook()->openOK());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser"));
        if (c.close) {
            EXPECT_TRUE(diskwait::turnUntil([&] { return !w->isVisible(); }));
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
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        // The library kept from the last run is kept still: the user stopped a wait, and chose nothing else.
        if (!c.commandLine) {
            EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("myDBName")), lib.path);
        }
    }
}

// With a library open, another one on a mount that never answers is chosen with Ctrl+O (the mount stops
// answering once the dialog has taken the name) or from the recent libraries: the wait is seen and Esc ends it;
// the open library stays open, its tree answering.
TEST_F(BrowserLibraryWait, AnOpenOfALibraryOnAMountThatNeverAnswersWaitsVisiblyAndTheOpenOneStays)
{
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("网络盘"))));
    const Library open = makeLibrary(dataPath(QStringLiteral("本地书库.mdb")));
    const Library far = makeLibrary(dataPath(QStringLiteral("网络盘/远程书库.mdb")));
    // Both in the recent list; the local one opened on the command line.
    setIni(QStringLiteral("历史书库表"), QStringLiteral("DBNum"), QStringLiteral("2"));
    setIni(QStringLiteral("历史书库表"), QStringLiteral("DBFIleName1"), far.path);
    setIni(QStringLiteral("历史书库表"), QStringLiteral("DBFIleName2"), open.path);
    testsupport::HangingMount mount;
    const struct
    {
        const char *name;
        std::function<void(FormZelvaneBrowser &)> choose;
    } roads[] = {
        {"Ctrl+O with the name typed",
         [&](FormZelvaneBrowser &w) {
             testsupport::User user({[&](QDialog *d) {
                 auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                 ASSERT_NE(edit, nullptr);
                 edit->setText(far.path);
                 QTest::keyClick(edit, Qt::Key_Return);
                 // The typed name is looked at off the window thread: the dialog closes when the look answers.
                 ASSERT_TRUE(QTest::qWaitFor([d] { return !d->isVisible(); }, 10000))
                     << "the dialog did not take the typed name";
                 // Chosen: now its mount stops answering.
                 if (!mount.mount(far.path, true))
                     std::printf("no mount that hangs: %s\n", qPrintable(mount.why()));
             }});
             QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
             EXPECT_EQ(user.played(), 1);
         }},
        {"the recent list",
         [&](FormZelvaneBrowser &w) {
             if (!mount.mount(far.path, true))
                 std::printf("no mount that hangs: %s\n", qPrintable(mount.why()));
             // Chosen with the keyboard from the entry below it (the open library's own).
             const int index = w.Combo1->findText(QFileInfo(far.path).fileName());
             ASSERT_GE(index, 0);
             w.Combo1->setCurrentIndex(index + 1);
             QTest::keyClick(w.Combo1, Qt::Key_Up);
         }},
    };
    for (const auto &r : roads) {
        SCOPED_TRACE(r.name);
        auto w = start(open.path);
        ASSERT_TRUE(w->libraryOpen());
        ASSERT_EQ(w->Combo1->count(), 2);
        WaitStopper user(w.get(), false, QString());
        r.choose(*w);
        if (!mount.mounted())
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        QApplication::processEvents();
        EXPECT_TRUE(user.said().contains(QStringLiteral("正在查看书库"))) << user.said().toStdString();
        EXPECT_TRUE(user.said().contains(far.path)) << user.said().toStdString();
        EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("已中止"))) << w->panelText(1).toStdString();
        EXPECT_TRUE(w->libraryOpen());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + open.path);
        click(*w, node(*w, open.literature));
        EXPECT_TRUE(w->ListView1->isVisible());
        closeWindow(w);
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
    }
}
} // namespace
