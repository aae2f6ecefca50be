// The commands that make a library file at a name the user chose (建立新书库, 新建个人资料库, the typed libraries,
// 复制当前书库) do their disk work on workers inside a visible wait: a stop while the library is made puts nothing
// at the name, and while the stopped run's worker still waits in the system the name stays its own, so nothing
// else in the process touches it; a name whose disk stops answering holds a wait with its seconds and 中止, never the
// window. Real menu commands, the making's own seam holding its worker as a slow disk would, and a mount of the
// test's own that never answers.
#include "copywindowsteps.h"
#include "diskwait.h"
#include "makingmount.h"
#include "managerfixture.h"

#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "manager/tools/Form书库对拷.h"
#include "platform/db/HeldFiles.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LibraryCreateWait.h"

#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

#include <atomic>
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
        LibraryCreateWait::setBeforeMaking({});
        FilePaneDiskJob::setBeforeWork({});
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        main.reset();
        ManagerTest::TearDown();
    }

    std::unique_ptr<FormZelvaneManager> main;
};
} // namespace

// A worker held in the making (a slow disk, here the making's seam) and stopped: nothing is put at the name, and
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
        // Only the making is held: the looks before it (the folder proposed, the name) answer.
        LibraryCreateWait::setBeforeMaking(latch.hold());
        CommonDialog::setNextFileName(file);
        const diskwait::StallMeter meter;
        // Pressed once the making is held (a look before it, slow on a busy machine, is let be).
        FormZelvaneManager *window = main.get();
        const diskwait::WhenWaitShows stopper(
            window, [window] { return window->panelText(1); },
            [window](QPushButton *stop) { diskwait::press(stop, diskwait::StopBy::click, window); }, 0, 5,
            [&latch] { return latch.held() == 1; });
        {
            const diskwait::CommandDeadline deadline([&latch] { latch.open(); });
            trigger(*main, QString::fromUtf8(command));
        }
        ASSERT_TRUE(stopper.seen());
        // The wait held is the making's, said with its seconds.
        const QString making = QString::fromUtf8(command).contains(QStringLiteral("复制"))
                                   ? QStringLiteral("正在复制书库到<")
                                   : QStringLiteral("正在建立书库<");
        EXPECT_TRUE(stopper.said().startsWith(making) && stopper.said().endsWith(QStringLiteral(" 秒）")))
            << stopper.said().toStdString();
        std::printf("[ stall ] held in the making, %s: longest %lld ms\n", command,
                    static_cast<long long>(meter.longest()));
        EXPECT_TRUE(main->panelText(1).contains(QStringLiteral("已中止"))) << main->panelText(1).toStdString();
        EXPECT_EQ(main->currDB(), lib.path);
        EXPECT_FALSE(QFile::exists(file));
        ASSERT_EQ(latch.held(), 1);

        // The stopped run's worker still waits: the name is its own. The save dialog refuses it before any
        // question and asks for another name (cancelled here).
        LibraryCreateWait::setBeforeMaking({});
        EXPECT_TRUE(dao::HeldFiles::writeRefusal(file).contains(QStringLiteral("正在建立的书库")));
        const int boxes = MessageBox::shownCount();
        CommonDialog::setNextFileName(file);
        CommonDialog::setNextFileName(QString());
        MessageBox::setNextAnswer(MessageBox::vbOK);
        {
            const diskwait::CommandDeadline deadline([&latch] { latch.open(); });
            trigger(*main, QStringLiteral("menu_建立新书库"));
        }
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

// A name whose disk stops answering once the save dialog has looked at it (a mount of the test's own that never
// answers comes over its folder as the name is looked at, or as the library is made): the window keeps turning,
// the wait says what it waits for with its seconds and 中止; 中止 or Esc ends it with nothing made, and once the
// disk answers nothing of the run stands in the folder.
TEST_F(LibraryCreateWaitTest, ANameOnAMountThatStopsAnsweringWaitsVisiblyAndAStopLeavesNothingThere)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    main = start(lib.path);
    const QString folder = dataPath(QStringLiteral("网络盘"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/新.mdb");
    using diskwait::StopBy;
    const struct
    {
        const char *command;
        int lookJob; // the disk job (1, 2…) whose start the mount comes with; 0: as the making starts
        StopBy by;
        QString waits; // what the wait says it waits for
        const char *shot;
    } cases[] = {
        // The folder proposed is looked at first (job 1), then the name (job 2).
        {"menu_建立新书库", 2, StopBy::click, QStringLiteral("正在查看<") + file + QStringLiteral(">…"), nullptr},
        {"menu_建立新书库", 0, StopBy::click, QStringLiteral("正在建立书库<") + file + QStringLiteral(">…"),
         "library-create-hung-wait.png"},
        {"menu_新建个人资料库", 0, StopBy::esc, QStringLiteral("正在建立书库<") + file + QStringLiteral(">…"), nullptr},
        {"menu_新建Zelvane词库", 1, StopBy::esc, QStringLiteral("正在查看<") + file + QStringLiteral(">…"), nullptr},
        {"menu_新建Zelvane词库", 0, StopBy::click, QStringLiteral("正在建立书库<") + file + QStringLiteral(">…"),
         nullptr},
        {"menu_复制当前书库", 0, StopBy::esc, QStringLiteral("正在复制书库到<") + file + QStringLiteral(">…"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.lookJob ? " / at the look" : " / at the making") +
                     (c.by == StopBy::esc ? " / Esc" : " / 中止"));
        MakingMount mount(folder, c.lookJob);
        CommonDialog::setNextFileName(file);
        const diskwait::StallMeter meter;
        FormZelvaneManager *window = main.get();
        const diskwait::WhenWaitShows stopper(
            window, [window] { return window->panelText(1); },
            [window, by = c.by, shot = c.shot](QPushButton *stop) {
                if (shot) {
                    // What the screen shows on a real X server; the window's own drawing elsewhere.
                    const QString file = QStringLiteral(ZELVANE_SHOTS "/") + QString::fromUtf8(shot);
                    if (QGuiApplication::platformName() == QLatin1String("xcb"))
                        diskwait::saveScreenShot(window, file);
                    else if (QDir().mkpath(QStringLiteral(ZELVANE_SHOTS)))
                        window->grab().save(file);
                }
                diskwait::press(stop, by, window);
            },
            // The one shot waits for the seconds to count on past the first.
            c.shot ? 1200 : 0, 5);
        {
            const diskwait::CommandDeadline deadline([&mount] { mount.release(); });
            trigger(*main, QString::fromUtf8(c.command));
        }
        mount.done();
        if (mount.mounted() < 0)
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        ASSERT_EQ(mount.mounted(), 1);
        expectWaitedVisibly(stopper, meter, c.waits, c.command);
        EXPECT_TRUE(main->panelText(1).contains(QStringLiteral("已中止"))) << main->panelText(1).toStdString();
        EXPECT_EQ(main->currDB(), lib.path);
        EXPECT_TRUE(main->cbooks()->openOK());
        // The disk answers again: the stopped run's worker ends, leaving nothing of its own there.
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        EXPECT_EQ(folderEntries(folder), QStringList());
        EXPECT_TRUE(diskwait::turnUntil([&file] { return dao::HeldFiles::writeRefusal(file).isEmpty(); }))
            << dao::HeldFiles::writeRefusal(file).toStdString();
    }
}

// The copy window's 建立新书库 and 两库合并到新书库 at a name whose disk stops answering: the wait shows in the
// pane with its seconds and 中止, the window turns, a stop makes nothing and takes nothing into the pane.
TEST_F(LibraryCreateWaitTest, TheCopyWindowsNewLibraryOnAMountThatStopsAnsweringWaitsVisiblyAndStops)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    main = start(lib.path);
    trigger(*main, QStringLiteral("menu_书库对拷"));
    QPointer<Form书库对拷> form =
        dynamic_cast<Form书库对拷 *>(main->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
    ASSERT_TRUE(form);
    const auto closeForm = qScopeGuard([&form] {
        if (form)
            form->close();
        QApplication::processEvents();
    });
    const QString folder = dataPath(QStringLiteral("网络盘"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/新.mdb");
    using diskwait::StopBy;
    const struct
    {
        const char *command;
        int lookJob; // the disk job whose start the mount comes with; 0: as the making starts
        StopBy by;
        QString waits;
    } cases[] = {
        {"menu_建立新书库", 0, StopBy::click, QStringLiteral("正在建立书库<") + file + QStringLiteral(">…")},
        {"menu_两库合并到新书库", 1, StopBy::esc, QStringLiteral("正在查看<") + file + QStringLiteral(">…")},
        {"menu_两库合并到新书库", 0, StopBy::click, QStringLiteral("正在建立书库<") + file + QStringLiteral(">…")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.lookJob ? " / at the look" : " / at the making"));
        const QString paneBefore = form->paneFile(1);
        MakingMount mount(folder, c.lookJob);
        copywindowsteps::press(form, form->tvw1, 1);
        CommonDialog::setNextFileName(file);
        const diskwait::StallMeter meter;
        Form书库对拷 *window = form;
        const diskwait::WhenWaitShows stopper(
            window, [window] { return window->panelText(1); },
            [window, by = c.by](QPushButton *stop) { diskwait::press(stop, by, window); }, 0, 5);
        {
            const diskwait::CommandDeadline deadline([&mount] { mount.release(); });
            copywindowsteps::run(form, c.command);
        }
        mount.done();
        if (mount.mounted() < 0)
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        ASSERT_EQ(mount.mounted(), 1);
        ASSERT_TRUE(form);
        expectWaitedVisibly(stopper, meter, c.waits, (std::string("the copy window's ") + c.command).c_str());
        EXPECT_TRUE(form->panelText(1).contains(QStringLiteral("已中止"))) << form->panelText(1).toStdString();
        EXPECT_EQ(form->paneFile(1), paneBefore);
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        EXPECT_EQ(folderEntries(folder), QStringList());
        EXPECT_TRUE(diskwait::turnUntil([&file] { return dao::HeldFiles::writeRefusal(file).isEmpty(); }))
            << dao::HeldFiles::writeRefusal(file).toStdString();
    }
}
