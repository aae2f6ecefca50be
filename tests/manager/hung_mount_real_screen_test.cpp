// On a real X server with a window manager (run by support/realscreen.sh under Xvfb and openbox; skipped on any
// other platform): a mount somewhere that never answers (a FUSE mount of the test's own whose server never
// speaks) does not keep the main window from showing: the start asks no volume anything on the window thread, and
// the window shows its library and paints while the volume list waits on its worker. On a file of the pane whose
// mount stopped answering, a double click waits visibly and 中止 ends it.
#include "managerfixture.h"

#include "common/gui/InputBox.h"
#include "diskwait.h"
#include "filelistrows.h"
#include "hangingmount.h"
#include "manager/FilePane.h"
#include "platform/IniFile.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

using namespace managerfixture;

namespace {
class HungMountRealScreen : public diskwait::OnRealScreen<ManagerTest>
{
};

TEST_F(HungMountRealScreen, TheWindowShowsBesideAMountThatNeverAnswers)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString local = dataPath(QStringLiteral("本地目录"));
    testsupport::writeFile(local + QStringLiteral("/书.txt"), "x");
    ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                               QStringLiteral("系统设置"), QStringLiteral("文件框目录"), local));
    const QString hungPlace = dataPath(QStringLiteral("网络盘"));
    ASSERT_TRUE(QDir().mkpath(hungPlace));
    testsupport::HangingMount mount;
    if (!mount.mount(hungPlace))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    QElapsedTimer clock;
    clock.start();
    auto w = start(lib.path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 30000)) << "the window never showed";
    const qint64 shown = clock.elapsed();
    ASSERT_TRUE(w->cbooks()->openOK());
    std::printf("[ start ] window shown %lld ms after the start, beside a mount that never answers\n",
                static_cast<long long>(shown));
    // The pane's own folder is listed; the volume list still waits on its worker, the window answering.
    ASSERT_TRUE(diskwait::turnUntil([&] { return !w->filePane()->fileListReading(); }, 30000));
    EXPECT_EQ(filelistrows::count(w->ListView1), 1);
    EXPECT_TRUE(w->filePane()->readingFolders());
    EXPECT_GE(w->Drive1->count(), 1);
    diskwait::saveScreenShot(w.get(), QStringLiteral(ZELVANE_SHOTS "/start_beside_hung_mount.png"));
    w->close();
    w.reset();
    mount.release();
}

TEST_F(HungMountRealScreen, ADoubleClickOnAFileWhoseMountStoppedAnsweringCanBeStopped)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = dataPath(QStringLiteral("挂载目录"));
    testsupport::writeFile(folder + QStringLiteral("/书.txt"), "x");
    ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                               QStringLiteral("系统设置"), QStringLiteral("文件框目录"), folder));
    auto w = start(lib.path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 30000));
    w->showPane(w->frame1);
    ASSERT_TRUE(diskwait::turnUntil([&] { return filelistrows::count(w->ListView1) == 1; }, 30000));
    const QModelIndex row = w->ListView1->model()->index(0, 0);
    // Listed: now the file's mount stops answering.
    testsupport::HangingMount mount;
    if (!mount.mount(folder + QStringLiteral("/书.txt"), true))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    w->ListView1->scrollTo(row);
    // On the name: the row is wider than the list shows.
    const QPoint at = w->ListView1->visualRect(row).center();
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    ASSERT_TRUE(filelistrows::isSelected(w->ListView1, row.row()));
    // The user sees the wait, with its seconds, and presses 中止; the window's longest stall meanwhile is kept.
    const diskwait::StoppedWait wait = diskwait::stopOnceShown(
        w.get(), [&] { return w->panelText(1); },
        [&] { QTest::mouseDClick(w->ListView1->viewport(), Qt::LeftButton, {}, at); });
    std::printf("[ stall ] double click on a file of a hung mount: longest %lld ms, said \"%s\"\n",
                static_cast<long long>(wait.longest), qPrintable(wait.said));
    ASSERT_TRUE(wait.stopped);
    EXPECT_TRUE(wait.said.startsWith(QStringLiteral("正在查看文件<"))) << wait.said.toStdString();
    EXPECT_TRUE(wait.said.contains(QStringLiteral("（2 秒）"))) << wait.said.toStdString();
    EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("已中止"))) << w->panelText(1).toStdString();
    EXPECT_TRUE(w->cbooks()->openOK());
    mount.release();
    EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }, 30000));
    w->close();
}

// The folder and file menus' commands on the pane's folder once its mount stopped answering, each chosen from its
// menu: the wait shows with its seconds, the window keeps turning its messages, 中止 ends it; the wait of
// 更改所有后缀 is kept as a screenshot.
TEST_F(HungMountRealScreen, TheMenusCommandsOnAHungFolderWaitVisiblyAndStop)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = dataPath(QStringLiteral("挂载目录"));
    testsupport::writeFile(folder + QStringLiteral("/书.txt"), "x");
    testsupport::writeFile(folder + QStringLiteral("/子目录/章.txt"), "y");
    ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                               QStringLiteral("系统设置"), QStringLiteral("文件框目录"), folder));
    auto w = start(lib.path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 30000));
    w->showPane(w->frame1);
    ASSERT_TRUE(diskwait::turnUntil([&] { return filelistrows::count(w->ListView1) == 1; }, 30000));
    ASSERT_TRUE(diskwait::turnUntil([&] { return !w->filePane()->readingFolders(); }, 30000));
    ASSERT_TRUE(w->filePane()->selectedFolder().startsWith(folder)) << w->filePane()->selectedFolder().toStdString();
    const QModelIndex row = w->ListView1->model()->index(0, 0);
    w->ListView1->scrollTo(row);
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, w->ListView1->visualRect(row).center());
    QApplication::processEvents();
    ASSERT_TRUE(filelistrows::isSelected(w->ListView1, row.row()));
    struct Command
    {
        const char *menu;
        QMenu *in;
        QString answer;
    };
    const Command commands[] = {
        {"menu_打开文件", w->pmenu3, QString()},          {"menu_更改所有后缀", w->pmenu2, QStringLiteral("md")},
        {"menu_列表当前子目录", w->pmenu2, QString()},    {"menu_查看选定目录总计", w->pmenu2, QString()},
        {"menu_转换Unicode到ANSI", w->pmenu3, QString()}, {"menu_转换utf8到ANSI", w->pmenu3, QString()},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.menu);
        QAction *action = c.in->findChild<QAction *>(QString::fromUtf8(c.menu));
        ASSERT_NE(action, nullptr);
        testsupport::HangingMount mount;
        if (!mount.mount(folder))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        if (!c.answer.isEmpty())
            InputBox::setNextAnswer(c.answer);
        const diskwait::StoppedWait wait = diskwait::stopOnceShown(
            w.get(), [&] { return w->panelText(1); }, [&] { action->trigger(); },
            [&] {
                if (QString::fromUtf8(c.menu) == QStringLiteral("menu_更改所有后缀"))
                    diskwait::saveScreenShot(w.get(), QStringLiteral(ZELVANE_SHOTS "/change_extensions_hung_wait.png"));
            });
        std::printf("[ stall ] %s on a hung folder: longest %lld ms, said \"%s\"\n", c.menu,
                    static_cast<long long>(wait.longest), qPrintable(wait.said));
        ASSERT_TRUE(wait.stopped) << w->panelText(1).toStdString();
        EXPECT_TRUE(wait.said.startsWith(QStringLiteral("正在"))) << wait.said.toStdString();
        EXPECT_TRUE(wait.said.contains(QStringLiteral("（2 秒）"))) << wait.said.toStdString();
        EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("已中止"))) << w->panelText(1).toStdString();
        mount.release();
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }, 30000));
        // A command that ended once the disk answered reads the pane again: the file is chosen again for the next.
        ASSERT_TRUE(diskwait::turnUntil(
            [&] { return !w->filePane()->readingFolders() && filelistrows::count(w->ListView1) == 1; }, 30000));
        const QModelIndex again = w->ListView1->model()->index(0, 0);
        if (!filelistrows::isSelected(w->ListView1, again.row()))
            QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, w->ListView1->visualRect(again).center());
        QApplication::processEvents();
        ASSERT_TRUE(filelistrows::isSelected(w->ListView1, again.row()));
    }
    // Nothing was renamed or converted.
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/书.txt")), "x");
    EXPECT_TRUE(w->cbooks()->openOK());
    w->close();
}
} // namespace
