// On a real X server with a window manager (run by support/realscreen.sh under Xvfb and openbox; skipped on any
// other platform): an import whose folder's mount stopped answering, from the folder menu and by a drop on the
// library tree, shows its wait with its seconds and 中止 while the window paints, and 中止 ends it with nothing
// imported; the wait is kept as a screenshot.
#include "managerfixture.h"

#include "diskwait.h"
#include "hangingmount.h"
#include "hangsmidimport.h"
#include "manager/FilePane.h"
#include "platform/IniFile.h"
#include "store/importAhead.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <vector>

using namespace managerfixture;

namespace {
class ImportHungRealScreen : public diskwait::OnRealScreen<ManagerTest>
{
};

TEST_F(ImportHungRealScreen, AnImportFromAHungFolderWaitsVisiblyAndStops)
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
    ASSERT_TRUE(diskwait::turnUntil([&] { return !w->filePane()->fileListReading(); }, 30000));
    // The kept folder is the pane's: the volume list, which may wait on other mounts, is not waited for.
    ASSERT_TRUE(diskwait::turnUntil([&] { return w->filePane()->selectedFolder().startsWith(folder); }, 30000))
        << w->filePane()->selectedFolder().toStdString();
    click(*w, node(*w, lib.literature));
    std::vector<qint32> before;
    ASSERT_FALSE(w->cbooks()->getSubID(lib.literature, before).isFailed());
    struct Road
    {
        const char *name;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"导入选定目录到当前书类",
         [&] { w->findChild<QAction *>(QStringLiteral("menu_导入选定目录到当前书类"))->trigger(); }},
        {"drop of the folder on the library tree",
         [&] {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(folder)});
             QTreeWidgetItem *target = node(*w, lib.literature);
             testsupport::deliverDrop(w->tvw1->viewport(), w->tvw1->visualItemRect(target).center(), &data);
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        testsupport::HangingMount mount;
        if (!mount.mount(folder))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        const diskwait::StoppedWait wait = diskwait::stopOnceShown(
            w.get(), [&] { return w->panelText(1); }, road.run,
            [&] {
                if (&road == &roads[0])
                    diskwait::saveScreenShot(w.get(), QStringLiteral(ZELVANE_SHOTS "/import_hung_wait.png"));
            });
        std::printf("[ stall ] %s on a hung folder: longest %lld ms, said \"%s\", then \"%s\"\n", road.name,
                    static_cast<long long>(wait.longest), qPrintable(wait.said), qPrintable(w->panelText(1)));
        ASSERT_TRUE(wait.stopped);
        EXPECT_TRUE(wait.said.startsWith(QStringLiteral("正在查看要导入的文件…"))) << wait.said.toStdString();
        EXPECT_TRUE(wait.said.contains(QStringLiteral("（2 秒）"))) << wait.said.toStdString();
        EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("导入已中止"))) << w->panelText(1).toStdString();
        mount.release();
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }, 30000));
        std::vector<qint32> after;
        ASSERT_FALSE(w->cbooks()->getSubID(lib.literature, after).isFailed());
        EXPECT_EQ(after, before) << "nothing imported";
    }
    EXPECT_TRUE(w->cbooks()->openOK());
    w->close();
}

// The same on a disk that answers for the import's look and then hangs mid-import: the wait says what it reads with
// its seconds and 中止 while the window paints, and 中止 ends the import with the files it read before, counted.
TEST_F(ImportHungRealScreen, AnImportWhoseFolderHangsMidImportWaitsVisiblyAndStops)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString folder = dataPath(QStringLiteral("半途挂起的目录"));
    testsupport::writeFile(folder + QStringLiteral("/第一卷.txt"), "x");
    testsupport::writeFile(folder + QStringLiteral("/第二卷.txt"), "y");
    testsupport::writeFile(folder + QStringLiteral("/下册/深处/章.txt"), "z");
    ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                               QStringLiteral("系统设置"), QStringLiteral("文件框目录"), folder));
    auto w = start(lib.path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 30000));
    w->showPane(w->frame1);
    ASSERT_TRUE(diskwait::turnUntil([&] { return !w->filePane()->fileListReading(); }, 30000));
    ASSERT_TRUE(diskwait::turnUntil([&] { return w->filePane()->selectedFolder().startsWith(folder); }, 30000))
        << w->filePane()->selectedFolder().toStdString();
    click(*w, node(*w, lib.literature));
    testsupport::HangsMidImport hang(folder + QStringLiteral("/下册/深处"), false);
    const diskwait::StoppedWait wait = diskwait::stopOnceShown(
        w.get(), [&] { return w->panelText(1); },
        [&] { w->findChild<QAction *>(QStringLiteral("menu_导入选定目录到当前书类"))->trigger(); },
        [&] { diskwait::saveScreenShot(w.get(), QStringLiteral(ZELVANE_SHOTS "/import_hung_midway_wait.png")); });
    if (hang.tried() && !hang.mounted())
        GTEST_SKIP() << "no mount that hangs: " << hang.why().toStdString();
    std::printf("[ stall ] folder hung mid-import: longest %lld ms, said \"%s\", then \"%s\"\n",
                static_cast<long long>(wait.longest), qPrintable(wait.said), qPrintable(w->panelText(1)));
    ASSERT_TRUE(wait.stopped);
    EXPECT_TRUE(wait.said.startsWith(QStringLiteral("正在读取目录"))) << wait.said.toStdString();
    EXPECT_EQ(w->panelText(1), QStringLiteral("导入没有完成: 导入已由用户中止（等待磁盘时）, 共装入 2 个文件."));
    hang.release();
    EXPECT_TRUE(diskwait::turnUntil([] { return importAhead::leftRunning() == 0; }, 30000));
    const readResult<qint32> category =
        w->cbooks()->findPidBT(lib.literature, QStringLiteral("半途挂起的目录"), QString());
    ASSERT_TRUE(category.ok());
    // The two volumes, and the category 下册, empty: 深处 hung.
    std::vector<qint32> items;
    const readResult<qint32> held = w->cbooks()->getSubID(category.value(), items);
    ASSERT_FALSE(held.isFailed());
    int files = 0;
    for (qint32 i = 1; i <= held.value(); ++i)
        files += w->cbooks()->isPathResult(items[static_cast<size_t>(i)]).value() ? 0 : 1;
    EXPECT_EQ(files, 2);
    EXPECT_EQ(held.value(), 3);
    EXPECT_TRUE(w->cbooks()->openOK());
    w->close();
}
} // namespace
