// 替换书库当前书本内容 reads the file chosen in the file pane on a worker inside the main window's wait: a file on a
// mount that never answers holds the command and not the window, which says what it reads with its seconds; 中止
// or Esc ends it, the closing line says so and the item keeps its content.
#include "diskwait.h"
#include "filelistrows.h"
#include "filelistwait.h"
#include "hangingmount.h"
#include "managerfixture.h"

#include "manager/FileListView.h"
#include "manager/FilePane.h"
#include "store/importAhead.h"
#include "store/libraryTextBatch.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/mListviewDefs.h"

#include <QDir>
#include <QPushButton>

#include <cstdio>

using namespace managerfixture;

namespace {
using diskwait::StopBy;

class ReplaceContentWait : public ManagerTest
{
protected:
    void TearDown() override
    {
        // Waits until no file pane disk job and no import-ahead worker is left running before the
        // base teardown runs, so a worker still stuck on the hung mount does not outlive the
        // window and library it reads for.
        EXPECT_TRUE(
            diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0 && importAhead::leftRunning() == 0; }));
        ManagerTest::TearDown();
    }
};
} // namespace

TEST_F(ReplaceContentWait, AFileOnAHungMountIsReadInTheWindowsWaitAndStops)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString folder = dataPath(QStringLiteral("文件"));
    const QString file = folder + QStringLiteral("/新的说明.txt");
    testsupport::writeFile(file, "new content");
    // A folder node made by hand in tvw2, with the folder's path under TagRole, makes
    // refreshFileList list that folder. untilListed then waits until the pane has filled the list.
    auto *folderNode = new QTreeWidgetItem(w->tvw2);
    folderNode->setText(0, QFileInfo(folder).fileName());
    folderNode->setData(0, mListviewDefs::TagRole, folder);
    w->tvw2->setCurrentItem(folderNode);
    w->filePane()->refreshFileList();
    filelistwait::untilListed(*w->filePane());
    // The same run is done twice: once stopped by a click on 中止 and once by Esc. Each pass selects
    // the file again and clicks the readme item, whose content the command would replace.
    for (const StopBy by : {StopBy::click, StopBy::esc}) {
        SCOPED_TRACE(by == StopBy::esc ? "Esc" : "中止");
        const QModelIndex row = filelistrows::rowOf(w->ListView1, QStringLiteral("新的说明.txt"));
        ASSERT_TRUE(row.isValid());
        w->ListView1->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        click(*w, node(*w, lib.readme));
        testsupport::HangingMount mount;
        if (!mount.mount(file, true))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        // The meter's longest stall is checked below 1000 ms: the window must keep turning while
        // the worker is stuck on the mount.
        const diskwait::StallMeter meter;
        FormZelvaneManager *window = w.get();
        // Watches panelText(1) while the command runs. Once the wait shows its stop button, the
        // lambda presses it in this pass's way; only the click pass saves a screenshot first.
        const diskwait::WhenWaitShows stopper(
            window, [window] { return window->panelText(1); },
            [window, by](QPushButton *stop) {
                if (by == StopBy::click) {
                    QDir().mkpath(QStringLiteral(ZELVANE_SHOTS));
                    window->grab().save(QStringLiteral(ZELVANE_SHOTS "/replace-content-wait.png"));
                }
                diskwait::press(stop, by, window);
            },
            1200);
        trigger(*w, QStringLiteral("menu_替换书库当前书本内容"));
        std::printf("[ stall ] 替换书库当前书本内容 from a hung file: longest %lld ms, said \"%s\"\n",
                    static_cast<long long>(meter.longest()), qPrintable(stopper.said()));
        EXPECT_TRUE(stopper.seen()) << w->panelText(1).toStdString();
        // The path sits between U+2068 and U+2069, the Unicode first-strong and pop directional
        // isolate marks. The seconds follow the opening bracket "（".
        EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在读取文件<") + QChar(0x2068) + file + QChar(0x2069) +
                                              QStringLiteral(">…（")))
            << stopper.said().toStdString();
        EXPECT_EQ(w->panelText(1), QStringLiteral("<说明>的内容没有替换: 替换已由用户中止（等待磁盘时）"));
        EXPECT_LT(meter.longest(), 1000) << "the window stalled";
        // Releasing the mount lets the stuck read return. The import-ahead worker must end before
        // the next pass mounts again.
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return importAhead::leftRunning() == 0; }));
        QApplication::processEvents();
    }
    // The item keeps its content: nothing was written.
    ctreebook reader;
    // The window is destroyed before the reader opens the library, so the content is read back
    // from the file alone.
    w.reset();
    ASSERT_TRUE(reader.openDB(lib.path));
    EXPECT_EQ(libraryTextBatch(reader).getTextNRResult(lib.readme).value(), QStringLiteral("这是一个测试书库。"));
}
