// The commands that make a library file at a name the user chose (建立新书库, 新建个人资料库, the typed libraries,
// 复制当前书库) do their disk work on workers inside a visible wait: a stop while the library is made puts nothing
// at the name, and while the stopped run's worker still waits in the system the name stays its own, so nothing
// else in the process touches it. Real menu commands, the wait's own seam holding a worker as a slow disk would.
#include "diskwait.h"
#include "managerfixture.h"

#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "platform/db/HeldFiles.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QDir>

#include <cstdio>
#include <memory>

using namespace managerfixture;

namespace {
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class LibraryCreateWaitTest : public ManagerTest
{
protected:
    void TearDown() override
    {
        FilePaneDiskJob::setBeforeWork({});
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        main.reset();
        ManagerTest::TearDown();
    }

    std::unique_ptr<FormZelvaneManager> main;
};
} // namespace

// A worker held in the making (a slow disk, here the wait's seam) and stopped: nothing is put at the name, and
// until the worker ends the name is the stopped run's own: another command given it is refused in a box, before
// any question. Once the worker ends, the folder holds nothing of the run and the name is free.
TEST_F(LibraryCreateWaitTest, AStopWhileTheLibraryIsMadeLeavesNothingAndTheNameIsKeptUntilItsWorkerEnds)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    main = start(lib.path);
    const QString folder = dataPath(QStringLiteral("慢盘"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *command :
         {"menu_建立新书库", "menu_新建个人资料库", "menu_新建Zelvane题库", "menu_复制当前书库"}) {
        SCOPED_TRACE(command);
        const QString file = folder + QStringLiteral("/新.mdb");
        diskwait::DiskLatch latch;
        FilePaneDiskJob::setBeforeWork(latch.hold());
        CommonDialog::setNextFileName(file);
        const diskwait::StallMeter meter;
        const diskwait::StopWhenShown stopper(
            main.get(), [this] { return main->panelText(1); }, diskwait::StopBy::click);
        trigger(*main, QString::fromUtf8(command));
        ASSERT_TRUE(stopper.seen());
        std::printf("[ stall ] held in the making, %s: longest %lld ms\n", command,
                    static_cast<long long>(meter.longest()));
        EXPECT_TRUE(main->panelText(1).contains(QStringLiteral("已中止"))) << main->panelText(1).toStdString();
        EXPECT_EQ(main->currDB(), lib.path);
        EXPECT_FALSE(QFile::exists(file));
        ASSERT_EQ(latch.held(), 1);

        // The stopped run's worker still waits: the name is its own. The save dialog refuses it before any
        // question and asks for another name (cancelled here).
        FilePaneDiskJob::setBeforeWork({});
        EXPECT_TRUE(dao::HeldFiles::writeRefusal(file).contains(QStringLiteral("正在建立的书库")));
        const int boxes = MessageBox::shownCount();
        CommonDialog::setNextFileName(file);
        CommonDialog::setNextFileName(QString());
        MessageBox::setNextAnswer(MessageBox::vbOK);
        trigger(*main, QStringLiteral("menu_建立新书库"));
        EXPECT_EQ(CommonDialog::dropNextAnswers(), 0);
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
        EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("正在建立的书库")))
            << MessageBox::lastText().toStdString();
        EXPECT_EQ(main->currDB(), lib.path);

        latch.open();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        EXPECT_EQ(folderEntries(folder), QStringList());
        // The name is free once the worker's thread has ended with its last hold of it.
        EXPECT_TRUE(diskwait::turnUntil([&file] { return dao::HeldFiles::writeRefusal(file).isEmpty(); }))
            << dao::HeldFiles::writeRefusal(file).toStdString();
    }
}
