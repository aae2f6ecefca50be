// The file pane's commands touch the disk on a worker: a disk that stops answering holds only the command, whose
// wait is said with its seconds and stopped by 中止, Esc or a close, and whose late answer is dropped. Driven by
// real clicks and keys on real folders; the disk is held by the pane's own seam, or by a mount of the test's own
// that never answers.
#include "common/MessageBox.h"
#include "common/gui/InputBox.h"
#include "diskwait.h"
#include "filelistrows.h"
#include "filelistwait.h"
#include "filepanewindow.h"
#include "foldertreewait.h"
#include "hangingmount.h"
#include "manager/FileCommands.h"
#include "manager/FileListLoader.h"
#include "manager/FilePane.h"
#include "manager/ListingThreads.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {
QString diskWaitTag(const QTreeWidgetItem *item)
{
    return item ? item->data(0, mListviewDefs::TagRole).toString() : QString();
}

QString diskWaitTag(const QModelIndex &row)
{
    return row.data(mListviewDefs::TagRole).toString();
}

class FilePaneDiskWait : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        testsupport::writeFile(root + "/a.txt", "a");
        testsupport::writeFile(root + "/b.txt", "b");
        testsupport::writeFile(root + "/sub/inner/deep.txt", "d");
        testsupport::writeFile(root + "/sub/s.txt", "s");
        commands = std::make_unique<FileCommands>(*w.pane, w.window.get());
        commands->showmsg = w.pane->showmsg;
        w.pane->deleteFolder = [this] { commands->deleteLocalFolder(); };
        w.pane->deleteFiles = [this] { commands->deleteSelectedFiles(); };
        w.pane->openFile = [this] { commands->openSelectedFile(); };
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        w.pane->fillFolderTree(root);
        foldertree::waitForFolderTree(*w.pane);
        w.tree->setCurrentItem(w.tree->topLevelItem(0));
        w.pane->refreshFileList();
        filelistwait::untilListed(*w.pane);
    }
    void TearDown() override
    {
        // Every worker a test left stuck has ended once its disk answered.
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
    }

    QModelIndex row(const QString &name) const { return filelistrows::rowOf(w.list, name); }
    QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &text) const
    {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text)
                return parent->child(i);
        return nullptr;
    }
    // A left click on a row or a node, as the user gives it.
    void clickOn(QTreeWidget *view, QTreeWidgetItem *item)
    {
        view->scrollToItem(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(item).center());
    }
    void clickOn(QAbstractItemView *view, const QModelIndex &index)
    {
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    void selectFolder(QTreeWidgetItem *node)
    {
        clickOn(w.tree, node);
        QApplication::processEvents();
        filelistwait::untilListed(*w.pane);
        foldertree::waitForFolderTree(*w.pane);
    }
    void selectRow(const QString &name)
    {
        const QModelIndex r = row(name);
        ASSERT_TRUE(r.isValid()) << name.toStdString();
        clickOn(w.list, r);
        QApplication::processEvents();
    }
    // Where the user is in the list: the selected names (sorted), the current one, the top row scrolled to.
    struct Place
    {
        QStringList selected;
        QString current;
        int top = 0;
    };
    Place place() const
    {
        Place p;
        p.selected = w.pane->selectedFileNames();
        p.selected.sort();
        p.current =
            w.list->currentIndex().isValid() ? w.list->currentIndex().siblingAtColumn(0).data().toString() : QString();
        p.top = w.list->verticalScrollBar()->value();
        return p;
    }
    // A folder of 80 files in the list, scrolled a page down by a click on the bar below its handle, three rows
    // selected by clicks where they show (a click, then Ctrl and a click twice), the last one current.
    void placeInManyFiles()
    {
        for (int i = 0; i < 80; ++i)
            testsupport::writeFile(root + QStringLiteral("/many/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
        w.pane->refreshFolderNode(w.tree->topLevelItem(0));
        foldertree::waitForFolderTree(*w.pane);
        selectFolder(child(w.tree->topLevelItem(0), "many"));
        QApplication::processEvents();
        QScrollBar *bar = w.list->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() * 3 / 4));
        ASSERT_GT(bar->value(), 0);
        const int top = w.list->rowAt(1);
        const Qt::KeyboardModifiers adding[] = {Qt::NoModifier, Qt::ControlModifier, Qt::ControlModifier};
        for (int i = 0; i < 3; ++i) {
            const QModelIndex r = w.list->model()->index(top + 2 + 2 * i, 0);
            QTest::mouseClick(w.list->viewport(), Qt::LeftButton, adding[i], w.list->visualRect(r).center());
        }
        QApplication::processEvents();
        ASSERT_EQ(place().selected.size(), 3);
        ASSERT_EQ(place().top, bar->value());
    }
    // F2 on the current item of the view, a name typed, Enter: the rename in place.
    void renameInPlace(QAbstractItemView *view, const QString &name)
    {
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, view);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    QTemporaryDir dir;
    QString root;
    FilePaneControls w;
    std::unique_ptr<FileCommands> commands;
};

// One pane command as the user starts it, and what must stay as it was when its wait was stopped.
struct DiskCommand
{
    const char *name;
    std::function<void(FilePaneDiskWait &)> select;
    std::function<void(FilePaneDiskWait &)> run;
};
} // namespace

// Every pane command that touches the disk, its disk held: the window keeps running its messages, says the wait
// with its seconds, and 中止 ends the command with nothing changed in the pane; the answer the worker gives once
// the disk answers is dropped.
TEST_F(FilePaneDiskWait, EveryCommandWaitsVisiblyAndStops)
{
    const DiskCommand cases[] = {
        {"double click on a file", [](FilePaneDiskWait &t) { t.selectRow("a.txt"); },
         [](FilePaneDiskWait &t) {
             const QModelIndex r = t.row("a.txt");
             QTest::mouseDClick(t.w.list->viewport(), Qt::LeftButton, {}, t.w.list->visualRect(r).center());
         }},
        {"Enter on a file", [](FilePaneDiskWait &t) { t.selectRow("a.txt"); },
         [](FilePaneDiskWait &t) { QTest::keyClick(t.w.list, Qt::Key_Return); }},
        {"Delete on files", [](FilePaneDiskWait &t) { t.selectRow("b.txt"); },
         [](FilePaneDiskWait &t) { QTest::keyClick(t.w.list, Qt::Key_Delete); }},
        {"rename a file in place", [](FilePaneDiskWait &t) { t.selectRow("b.txt"); },
         [](FilePaneDiskWait &t) { t.renameInPlace(t.w.list, "c.txt"); }},
        {"new file", [](FilePaneDiskWait &t) { t.selectRow("a.txt"); },
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer("new.txt");
             t.commands->newLocalFile();
         }},
        {"rename a folder in place",
         [](FilePaneDiskWait &t) { t.selectFolder(t.child(t.w.tree->topLevelItem(0), "sub")); },
         [](FilePaneDiskWait &t) { t.renameInPlace(t.w.tree, "sub2"); }},
        {"new folder", [](FilePaneDiskWait &t) { t.selectFolder(t.child(t.w.tree->topLevelItem(0), "sub")); },
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer("made");
             t.w.pane->insertLocalFolder(t.w.tree->currentItem());
         }},
        {"Delete on a folder", [](FilePaneDiskWait &t) { t.selectFolder(t.child(t.w.tree->topLevelItem(0), "sub")); },
         [](FilePaneDiskWait &t) {
             t.w.tree->setFocus();
             QTest::keyClick(t.w.tree, Qt::Key_Delete);
         }},
        {"change all extensions", [](FilePaneDiskWait &t) { t.selectFolder(t.w.tree->topLevelItem(0)); },
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer("md");
             t.commands->changeAllExtensions();
         }},
        {"folder totals", [](FilePaneDiskWait &t) { t.selectFolder(t.w.tree->topLevelItem(0)); },
         [](FilePaneDiskWait &t) { t.commands->showFolderTotals(); }},
        {"convert utf8 to ANSI", [](FilePaneDiskWait &t) { t.selectRow("a.txt"); },
         [](FilePaneDiskWait &t) { t.commands->convertFileUtf8ToAnsi(); }},
    };
    for (const DiskCommand &c : cases) {
        SCOPED_TRACE(c.name);
        c.select(*this);
        const QString treeBefore = diskWaitTag(w.tree->currentItem());
        const QStringList filesBefore = w.names();
        const QStringList onDisk = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        bool opened = false;
        w.pane->openLibrary = [&opened](const QString &) { opened = true; };
        diskwait::DiskLatch disk;
        FilePaneDiskJob::setBeforeWork(disk.hold());
        w.lines.clear();
        diskwait::StallMeter meter;
        diskwait::StopWhenShown stopper(w.window.get(), diskwait::lastOf(&w.lines), diskwait::StopBy::click);
        c.run(*this);
        // The rename in place runs once its editor has closed.
        ASSERT_TRUE(diskwait::turnUntil([&] { return stopper.seen() && !w.lines.isEmpty(); }));
        FilePaneDiskJob::setBeforeWork({});
        EXPECT_EQ(disk.held(), 1);
        EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在"))) << stopper.said().toStdString();
        EXPECT_TRUE(stopper.said().contains(QStringLiteral("秒）"))) << stopper.said().toStdString();
        EXPECT_TRUE(w.lines.last().contains(QStringLiteral("已中止（磁盘没有响应"))) << w.lines.last().toStdString();
        EXPECT_GT(meter.ticks(), 0);
        std::printf("[ stall ] %s: longest %lld ms while the disk was held\n", c.name,
                    static_cast<long long>(meter.longest()));
        // Nothing shown changed, nothing was asked, nothing opened.
        EXPECT_EQ(diskWaitTag(w.tree->currentItem()), treeBefore);
        EXPECT_EQ(w.names(), filesBefore);
        EXPECT_FALSE(opened);
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), onDisk);
        EXPECT_EQ(w.window->findChild<QPushButton *>(QStringLiteral("FilePaneStop")), nullptr);
        // The disk answers: the worker's answer is dropped, and the pane is read again, so that it shows what the
        // late work changed rather than what was there before.
        disk.open();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        QApplication::processEvents();
        QApplication::processEvents();
        filelistwait::untilListed(*w.pane);
        EXPECT_EQ(diskWaitTag(w.tree->currentItem()), treeBefore);
        EXPECT_EQ(w.names(), QDir(treeBefore).entryList(QDir::Files, QDir::Name));
        EXPECT_FALSE(opened);
        MessageBox::dropNextAnswers();
        // Put back what a late worker made on the disk, for the next case.
        QDir(root).rename("sub2", "sub");
        QDir(root).rmdir("made");
        QFile::remove(root + "/new.txt");
        QFile::rename(root + "/c.txt", root + "/b.txt");
        w.pane->refreshFolderNode(w.tree->topLevelItem(0));
        foldertree::waitForFolderTree(*w.pane);
        w.tree->setCurrentItem(w.tree->topLevelItem(0));
        w.pane->refreshFileList();
        filelistwait::untilListed(*w.pane);
    }
}

// The wait is stopped by 中止's click, by Esc (the button has the focus) and by a close of the window, whose close
// is then done after the command.
TEST_F(FilePaneDiskWait, EscAndACloseStopTheWaitToo)
{
    for (diskwait::StopBy by : {diskwait::StopBy::esc, diskwait::StopBy::close}) {
        SCOPED_TRACE(by == diskwait::StopBy::esc ? "Esc" : "close");
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        selectRow("a.txt");
        diskwait::DiskLatch disk;
        FilePaneDiskJob::setBeforeWork(disk.hold());
        w.lines.clear();
        diskwait::StopWhenShown stopper(w.window.get(), diskwait::lastOf(&w.lines), by);
        QTest::keyClick(w.list, Qt::Key_Return);
        FilePaneDiskJob::setBeforeWork({});
        ASSERT_TRUE(stopper.seen());
        EXPECT_TRUE(w.lines.last().contains(QStringLiteral("已中止"))) << w.lines.last().toStdString();
        if (by == diskwait::StopBy::close)
            EXPECT_TRUE(diskwait::turnUntil([&] { return !w.window->isVisible(); }));
        else
            EXPECT_TRUE(w.window->isVisible());
        disk.open();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        // The stopped command's late end reads the list again: its rows are in before the next case looks.
        filelistwait::untilListed(*w.pane);
    }
}

// Workers stuck on a disk are not added to without bound: a command beyond kMaxStuck says it waits for the
// earlier ones, and goes on once one of them ends.
TEST_F(FilePaneDiskWait, StuckWorkersAreBounded)
{
    diskwait::DiskLatch disk;
    FilePaneDiskJob::setBeforeWork(disk.hold());
    selectRow("a.txt");
    for (int i = 0; i < FilePaneDiskJob::kMaxStuck; ++i) {
        diskwait::StopWhenShown stopper(w.window.get(), diskwait::lastOf(&w.lines), diskwait::StopBy::click);
        QTest::keyClick(w.list, Qt::Key_Return);
        ASSERT_TRUE(stopper.seen());
    }
    EXPECT_EQ(FilePaneDiskJob::running(), FilePaneDiskJob::kMaxStuck);
    w.lines.clear();
    diskwait::StopWhenShown stopper(w.window.get(), diskwait::lastOf(&w.lines), diskwait::StopBy::click);
    QTest::keyClick(w.list, Qt::Key_Return);
    ASSERT_TRUE(stopper.seen());
    EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在等待先前的磁盘操作结束")))
        << stopper.said().toStdString();
    EXPECT_EQ(FilePaneDiskJob::running(), FilePaneDiskJob::kMaxStuck);
    FilePaneDiskJob::setBeforeWork({});
    disk.open();
    ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
}

// A mount that stops answering after the folder was listed: each command on its file or its folders waits on the
// worker, the window answering, until 中止. Needs the right to mount (skipped without).
TEST_F(FilePaneDiskWait, CommandsOnAMountThatStoppedAnswering)
{
    testsupport::writeFile(root + "/hung/f.txt", "f");
    testsupport::writeFile(root + "/hung/inner/x.txt", "x");
    w.pane->refreshFolderNode(w.tree->topLevelItem(0));
    foldertree::waitForFolderTree(*w.pane);
    const DiskCommand cases[] = {
        {"double click on a file", [](FilePaneDiskWait &t) { t.selectRow("f.txt"); },
         [](FilePaneDiskWait &t) {
             const QModelIndex r = t.row("f.txt");
             QTest::mouseDClick(t.w.list->viewport(), Qt::LeftButton, {}, t.w.list->visualRect(r).center());
         }},
        {"Enter on a file", [](FilePaneDiskWait &t) { t.selectRow("f.txt"); },
         [](FilePaneDiskWait &t) { QTest::keyClick(t.w.list, Qt::Key_Return); }},
        {"Delete on a file", [](FilePaneDiskWait &t) { t.selectRow("f.txt"); },
         [](FilePaneDiskWait &t) {
             MessageBox::setNextAnswer(MessageBox::vbYes);
             QTest::keyClick(t.w.list, Qt::Key_Delete);
         }},
        {"rename a file", [](FilePaneDiskWait &t) { t.selectRow("f.txt"); },
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer("g.txt");
             t.commands->renameLocalFile();
         }},
        {"new file", [](FilePaneDiskWait &t) { t.selectRow("f.txt"); },
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer("new.txt");
             t.commands->newLocalFile();
         }},
        {"new folder", [](FilePaneDiskWait &t) { t.w.tree->setCurrentItem(t.child(t.w.tree->currentItem(), "inner")); },
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer("made");
             t.w.pane->insertLocalFolder(t.w.tree->currentItem());
         }},
        {"rename a folder",
         [](FilePaneDiskWait &t) { t.w.tree->setCurrentItem(t.child(t.w.tree->currentItem(), "inner")); },
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer("inner2");
             t.commands->renameLocalFolder();
         }},
        {"delete a folder",
         [](FilePaneDiskWait &t) { t.w.tree->setCurrentItem(t.child(t.w.tree->currentItem(), "inner")); },
         [](FilePaneDiskWait &t) {
             MessageBox::setNextAnswer(MessageBox::vbYes);
             t.commands->deleteLocalFolder();
         }},
        {"change all extensions (更改所有后缀)", [](FilePaneDiskWait &) {},
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer("md");
             t.commands->changeAllExtensions();
         }},
        {"list subfolders (列表当前子目录)", [](FilePaneDiskWait &) {},
         [](FilePaneDiskWait &t) { t.commands->showSubfolderList(); }},
        {"folder totals (查看选定目录总计)", [](FilePaneDiskWait &) {},
         [](FilePaneDiskWait &t) { t.commands->showFolderTotals(); }},
        {"convert utf8 to ANSI", [](FilePaneDiskWait &t) { t.selectRow("f.txt"); },
         [](FilePaneDiskWait &t) { t.commands->convertFileUtf8ToAnsi(); }},
        {"convert Unicode to ANSI", [](FilePaneDiskWait &t) { t.selectRow("f.txt"); },
         [](FilePaneDiskWait &t) { t.commands->convertFileUnicodeToAnsi(); }},
    };
    int opened = 0;
    platform::DesktopOpener::setOpener([&opened](const QUrl &) {
        ++opened;
        return true;
    });
    for (const DiskCommand &c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem *hung = child(w.tree->topLevelItem(0), "hung");
        ASSERT_NE(hung, nullptr);
        selectFolder(hung);
        ASSERT_TRUE(row("f.txt").isValid());
        c.select(*this);
        const QString treeBefore = diskWaitTag(w.tree->currentItem());
        const QStringList filesBefore = w.names();
        testsupport::HangingMount mount;
        if (!mount.mount(root + "/hung"))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        w.lines.clear();
        diskwait::StallMeter meter;
        diskwait::StopWhenShown stopper(w.window.get(), diskwait::lastOf(&w.lines), diskwait::StopBy::click);
        c.run(*this);
        ASSERT_TRUE(stopper.seen());
        // A call stuck in a mount that does not answer is told apart from work that goes on.
        EXPECT_TRUE(w.lines.last().contains(QStringLiteral("已中止（磁盘没有响应"))) << w.lines.last().toStdString();
        std::printf("[ stall ] hung mount, %s: longest %lld ms, said \"%s\"\n", c.name,
                    static_cast<long long>(meter.longest()), qPrintable(stopper.said()));
        EXPECT_EQ(diskWaitTag(w.tree->currentItem()), treeBefore);
        EXPECT_EQ(w.names(), filesBefore);
        // The mount answers again (its calls fail): the stuck workers end, their answers dropped.
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        QApplication::processEvents();
        EXPECT_EQ(diskWaitTag(w.tree->currentItem()), treeBefore);
        // A stopped command may still be done once the disk answers (here, on the folder beneath the mount):
        // put back what a late worker made, for the next case. A question it never reached is not asked.
        MessageBox::dropNextAnswers();
        QFile::rename(root + "/hung/g.txt", root + "/hung/f.txt");
        QFile::remove(root + "/hung/new.txt");
        QDir(root + "/hung").rmdir("made");
        QDir(root + "/hung").rename("inner2", "inner");
        QFile::rename(root + "/hung/f.md", root + "/hung/f.txt");
        testsupport::writeFile(root + "/hung/f.txt", "f");
        testsupport::writeFile(root + "/hung/inner/x.txt", "x");
        w.pane->refreshFolderNode(w.tree->topLevelItem(0));
        foldertree::waitForFolderTree(*w.pane);
    }
    // Nothing on the hung mount was handed to the desktop.
    EXPECT_EQ(opened, 0);
    platform::DesktopOpener::setOpener({});
}

// The desktop's first answer for a type (xdg-mime, here a stand-in on PATH that answers only once the test lets
// it) is asked on the command's worker: the wait shows with 中止, Esc stops it and nothing is handed over; once the
// desktop answers, the same command hands the file over at once.
TEST_F(FilePaneDiskWait, TheDesktopsFirstAnswerIsWaitedForOffTheWindow)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString answer = bin.path() + "/answer";
    testsupport::writeFile(
        bin.path() + "/xdg-mime",
        ("#!/bin/sh\nwhile [ ! -e '" + answer + "' ]; do sleep 0.02; done\ncat '" + answer + "'\n").toUtf8());
    ASSERT_TRUE(
        QFile::setPermissions(bin.path() + "/xdg-mime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    QStringList opened;
    platform::DesktopOpener::setOpener([&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    platform::DesktopOpener::setProgramQuery(&platform::DesktopOpener::registeredProgram);
    const DiskCommand cases[] = {
        {"double click on a file", [](FilePaneDiskWait &t) { t.selectRow("a.txt"); },
         [](FilePaneDiskWait &t) {
             const QModelIndex r = t.row("a.txt");
             QTest::mouseDClick(t.w.list->viewport(), Qt::LeftButton, {}, t.w.list->visualRect(r).center());
         }},
        {"Enter on a file", [](FilePaneDiskWait &t) { t.selectRow("a.txt"); },
         [](FilePaneDiskWait &t) { QTest::keyClick(t.w.list, Qt::Key_Return); }},
        {"打开文件", [](FilePaneDiskWait &t) { t.selectRow("a.txt"); },
         [](FilePaneDiskWait &t) { t.commands->openSelectedFile(); }},
        {"文件列表", [](FilePaneDiskWait &) {}, [](FilePaneDiskWait &t) { t.commands->showFileNameList(); }},
        {"列表当前子目录", [](FilePaneDiskWait &) {}, [](FilePaneDiskWait &t) { t.commands->showSubfolderList(); }},
    };
    for (const DiskCommand &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(answer);
        platform::DesktopOpener::forgetPrograms();
        c.select(*this);
        w.lines.clear();
        opened.clear();
        diskwait::StallMeter meter;
        {
            diskwait::StopWhenShown stopper(w.window.get(), diskwait::lastOf(&w.lines), diskwait::StopBy::esc);
            c.run(*this);
            ASSERT_TRUE(stopper.seen());
        }
        EXPECT_TRUE(w.lines.last().contains(QStringLiteral("已中止"))) << w.lines.last().toStdString();
        std::printf("[ stall ] desktop not answering, %s: longest %lld ms\n", c.name,
                    static_cast<long long>(meter.longest()));
        EXPECT_TRUE(opened.isEmpty());
        // The desktop answers: the stuck question ends, and the command, given again, hands over without a wait.
        testsupport::writeFile(answer, "editor.desktop\n");
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        // The stopped command's late end read the pane again.
        filelistwait::untilListed(*w.pane);
        c.select(*this);
        c.run(*this);
        ASSERT_TRUE(diskwait::turnUntil([&opened] { return !opened.isEmpty(); }));
        EXPECT_EQ(opened.size(), 1);
    }
    platform::DesktopOpener::setOpener({});
    platform::DesktopOpener::setProgramQuery({});
    platform::DesktopOpener::forgetPrograms();
    qputenv("PATH", path);
}

// Each command moved onto the worker, its disk held a while: the wait is seen with its seconds, the window turns
// its messages, and once the disk answers the command does its work and says it.
TEST_F(FilePaneDiskWait, MovedCommandsFinishOnceTheDiskAnswers)
{
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    platform::setAppPath(app.path() + "/");
    QStringList opened;
    platform::DesktopOpener::setOpener([&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    struct Case
    {
        const char *name;
        std::function<void()> run;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"打开文件 (Enter on a file)",
         [&] {
             selectRow("a.txt");
             QTest::keyClick(w.list, Qt::Key_Return);
         },
         [&] { EXPECT_EQ(opened, QStringList({root + "/a.txt"})); }},
        {"列表当前子目录",
         [&] {
             w.tree->setCurrentItem(top);
             commands->showSubfolderList();
         },
         [&] {
             ASSERT_EQ(opened.size(), 2);
             EXPECT_EQ(testsupport::readFile(opened.last()), "sub\r\n\r\n");
         }},
        {"文件列表",
         [&] {
             w.tree->setCurrentItem(top);
             commands->showFileNameList();
         },
         [&] {
             ASSERT_EQ(opened.size(), 3);
             EXPECT_EQ(testsupport::readFile(opened.last()), "a.txt\r\nb.txt\r\n\r\n");
             EXPECT_EQ(w.lines.last(), QStringLiteral("共 2 个文件。"));
         }},
        {"查看选定目录总计",
         [&] {
             w.tree->setCurrentItem(top);
             commands->showFolderTotals();
         },
         [&] { EXPECT_EQ(w.lines.last(), FileCommands::totalsText(4, 2, 4)); }},
        {"转换utf8到ANSI",
         [&] {
             testsupport::writeFile(root + "/sub/s.txt", QStringLiteral("汉字").toUtf8());
             selectFolder(child(top, "sub"));
             selectRow("s.txt");
             commands->convertFileUtf8ToAnsi();
         },
         [&] {
             EXPECT_EQ(testsupport::readFile(root + "/sub/s.txt"), platform::toAnsi(QStringLiteral("汉字")));
             EXPECT_EQ(w.lines.last(), "文件<" + root + "/sub/s.txt>成功转换.");
         }},
        {"更改所有后缀",
         [&] {
             selectFolder(child(top, "sub"));
             InputBox::setNextAnswer("md");
             commands->changeAllExtensions();
         },
         [&] {
             EXPECT_EQ(QDir(root + "/sub").entryList(QDir::Files), QStringList({"s.md"}));
             EXPECT_TRUE(QFile::exists(root + "/sub/inner/deep.txt"));
             EXPECT_TRUE(w.lines.last().isEmpty()) << w.lines.last().toStdString();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        diskwait::DiskLatch disk;
        FilePaneDiskJob::setBeforeWork(disk.hold());
        w.lines.clear();
        diskwait::StallMeter meter;
        diskwait::WhenWaitShows answer(w.window.get(), diskwait::lastOf(&w.lines),
                                       [&disk](QPushButton *) { disk.open(); });
        c.run();
        FilePaneDiskJob::setBeforeWork({});
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        EXPECT_EQ(disk.held(), 1);
        EXPECT_TRUE(answer.said().startsWith(QStringLiteral("正在"))) << answer.said().toStdString();
        EXPECT_TRUE(answer.said().contains(QStringLiteral("秒）"))) << answer.said().toStdString();
        EXPECT_GT(meter.ticks(), 0);
        std::printf("[ stall ] held disk, %s: longest %lld ms\n", c.name, static_cast<long long>(meter.longest()));
        EXPECT_EQ(w.window->findChild<QPushButton *>(QStringLiteral("FilePaneStop")), nullptr);
        c.check();
    }
    platform::DesktopOpener::setOpener({});
}

// A walk or a batch of renames that is long but not stuck: 中止 ends it at its next step, and what it did up to
// there is said as such, never as the folder's totals or as done.
TEST_F(FilePaneDiskWait, AStoppedWalkOrBatchSaysWhatItDid)
{
    for (int i = 0; i < 30; ++i)
        testsupport::writeFile(root + QStringLiteral("/many/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    w.pane->refreshFolderNode(w.tree->topLevelItem(0));
    foldertree::waitForFolderTree(*w.pane);
    QTreeWidgetItem *many = child(w.tree->topLevelItem(0), "many");
    ASSERT_NE(many, nullptr);
    selectFolder(many);
    // However busy the machine, the stopped work is given the time it needs to answer.
    FilePaneDiskJob::setStopGrace(20000);
    struct Case
    {
        const char *name;
        std::function<void()> run;
        QString said;
    };
    const Case cases[] = {
        {"更改所有后缀",
         [&] {
             InputBox::setNextAnswer("md");
             commands->changeAllExtensions();
         },
         QStringLiteral("更改后缀已中止，已改名 ")},
        {"查看选定目录总计", [&] { commands->showFolderTotals(); }, "统计目录<" + root + "/many>已中止，已数到: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The worker is held at its start until the wait shows; 中止 is then clicked before the work begins, so
        // the work sees the stop at its first step.
        diskwait::DiskLatch disk;
        FilePaneDiskJob::setBeforeWork(disk.hold());
        w.lines.clear();
        diskwait::StopWhenShown stopper(w.window.get(), diskwait::lastOf(&w.lines), diskwait::StopBy::click);
        QTimer release;
        release.setInterval(5);
        QObject::connect(&release, &QTimer::timeout, [&] {
            if (stopper.seen()) {
                release.stop();
                disk.open();
            }
        });
        release.start();
        c.run();
        FilePaneDiskJob::setBeforeWork({});
        ASSERT_TRUE(stopper.seen());
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        ASSERT_FALSE(w.lines.isEmpty());
        EXPECT_TRUE(w.lines.last().startsWith(c.said)) << w.lines.last().toStdString();
        EXPECT_FALSE(w.lines.last().contains(QStringLiteral("磁盘没有响应"))) << w.lines.last().toStdString();
    }
    FilePaneDiskJob::setStopGrace(FilePaneDiskJob::kStopGraceMs);
    // Nothing was renamed: the stop came before the first file.
    EXPECT_EQ(QDir(root + "/many").entryList(QDir::Files).filter(".md").size(), 0);
}

// A command stopped on a disk that answers (the work goes on in the system, busy, not stuck) is said as stopped,
// never as a disk that does not answer; once it ends the pane shows what it did.
TEST_F(FilePaneDiskWait, AStopOnADiskThatAnswersIsNoHungDisk)
{
    selectRow("b.txt");
    // A worker that is busy for a while before its work: switched in and out of the system all along.
    auto busy = std::make_shared<std::atomic<bool>>(true);
    FilePaneDiskJob::setBeforeWork([busy] {
        while (busy->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    w.lines.clear();
    diskwait::StopWhenShown stopper(w.window.get(), diskwait::lastOf(&w.lines), diskwait::StopBy::esc);
    renameInPlace(w.list, "c.txt");
    ASSERT_TRUE(diskwait::turnUntil([&] { return stopper.seen() && !w.lines.isEmpty(); }));
    FilePaneDiskJob::setBeforeWork({});
    ASSERT_FALSE(w.lines.isEmpty());
    EXPECT_TRUE(w.lines.last().contains(QStringLiteral("已中止"))) << w.lines.last().toStdString();
    EXPECT_FALSE(w.lines.last().contains(QStringLiteral("磁盘没有响应"))) << w.lines.last().toStdString();
    EXPECT_EQ(w.names(), QStringList({"a.txt", "b.txt"}));
    // The work ends: the file has its new name, and the list shows it without a click.
    busy->store(false);
    ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
    EXPECT_TRUE(QFile::exists(root + "/c.txt"));
    EXPECT_TRUE(diskwait::turnUntil([&] {
        return w.names() == QStringList({"a.txt", "c.txt"});
    })) << w.names().join(u',').toStdString();
}

// 200 clicks on folders whose reads hang make no more threads than the bound; a second click on a hung folder
// joins its reading; once the disk answers the list shows exactly the last folder's files.
TEST_F(FilePaneDiskWait, TwoHundredClicksOnHungFoldersKeepTheThreadsBounded)
{
    constexpr int kFolders = 200;
    for (int i = 0; i < kFolders; ++i)
        testsupport::writeFile(root + QStringLiteral("/d%1/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    w.pane->refreshFolderNode(w.tree->topLevelItem(0));
    foldertree::waitForFolderTree(*w.pane);
    ASSERT_TRUE(diskwait::turnUntil([] { return ListingThreads::running() == 0; }));
    const auto threads = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Threads:"))
                return line.mid(8).trimmed().toInt();
        return -1;
    };
    const int before = threads();
    foldertree::HeldReadings treeHeld;
    diskwait::DiskLatch lists;
    FileListLoader::setReadSeam([hold = lists.hold()](const QString &, int entry) {
        if (entry == 0)
            hold();
        return 0;
    });
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    const auto clickFolder = [&](int i) {
        QTreeWidgetItem *node = child(top, QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_NE(node, nullptr);
        clickOn(w.tree, node);
        QApplication::processEvents();
    };
    clickFolder(0);
    ASSERT_TRUE(diskwait::turnUntil([&] { return lists.held() == 1; }));
    const int afterOne = ListingThreads::running();
    // The same hung folder again: its readings are joined, no thread is added.
    clickFolder(1);
    clickFolder(0);
    ASSERT_TRUE(diskwait::turnUntil([&] { return ListingThreads::running() >= afterOne + 1; }));
    const int joinedAt = ListingThreads::running();
    clickFolder(0);
    QApplication::processEvents();
    EXPECT_EQ(ListingThreads::running(), joinedAt);
    for (int i = 2; i < kFolders; ++i)
        clickFolder(i);
    QApplication::processEvents();
    const int during = threads();
    std::printf("[ threads ] before %d, after %d clicks on hung folders %d (listing threads %d)\n", before, kFolders,
                during, ListingThreads::running());
    EXPECT_LE(ListingThreads::running(), ListingThreads::kMax);
    EXPECT_LE(during - before, ListingThreads::kMax + 2);
    // Clicked beyond the bound, the last folder's list says it waits.
    EXPECT_EQ(w.pane->fileListNote(), QStringLiteral("等待读取（其他目录的读取还没有结束）…"));
    FileListLoader::setReadSeam({});
    treeHeld.open();
    lists.open();
    ASSERT_TRUE(diskwait::turnUntil([&] { return !w.pane->fileListReading() && !w.pane->readingFolders(); }, 60000));
    EXPECT_EQ(w.names(), QStringList({QStringLiteral("f%1.txt").arg(kFolders - 1)}));
    EXPECT_EQ(diskWaitTag(w.tree->currentItem()), root + QStringLiteral("/d%1").arg(kFolders - 1));
}

// The file list follows the tree after each folder command; Right opens a folder not read yet; a list that fails
// part-way leaves its own failure in panel 1.
TEST_F(FilePaneDiskWait, TheListFollowsTheTreeAfterFolderCommands)
{
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    QTreeWidgetItem *sub = child(top, "sub");
    selectFolder(sub);
    ASSERT_EQ(w.names(), QStringList({"s.txt"}));
    // 本地插入目录: the new folder is selected, and the list shows its (no) files.
    InputBox::setNextAnswer("made");
    ASSERT_EQ(w.pane->insertLocalFolder(sub), FilePane::FolderMade::made);
    filelistwait::untilListed(*w.pane);
    EXPECT_EQ(diskWaitTag(w.tree->currentItem()), root + "/made");
    EXPECT_TRUE(w.names().isEmpty());
    // 本地目录改名 in place: the list shows the renamed folder's files under their new paths.
    selectFolder(sub);
    renameInPlace(w.tree, "sub2");
    ASSERT_TRUE(diskwait::turnUntil([&] { return diskWaitTag(sub) == root + "/sub2"; }));
    filelistwait::untilListed(*w.pane);
    ASSERT_EQ(w.names(), QStringList({"s.txt"}));
    EXPECT_EQ(diskWaitTag(row("s.txt")), root + "/sub2/s.txt");
    // 删除选定目录 (Delete in the tree): the folder above is selected and its files shown.
    MessageBox::setNextAnswer(MessageBox::vbYes);
    w.tree->setFocus();
    QTest::keyClick(w.tree, Qt::Key_Delete);
    filelistwait::untilListed(*w.pane);
    EXPECT_FALSE(QDir(root + "/sub2").exists());
    EXPECT_EQ(w.tree->currentItem(), top);
    EXPECT_EQ(w.names(), QStringList({"a.txt", "b.txt"}));
}

TEST_F(FilePaneDiskWait, RightOpensAFolderNotReadYet)
{
    QTreeWidgetItem *sub = child(w.tree->topLevelItem(0), "sub");
    w.tree->setCurrentItem(sub);
    ASSERT_EQ(sub->childCount(), 0);
    w.tree->setFocus();
    QTest::keyClick(w.tree, Qt::Key_Right);
    foldertree::waitForFolderTree(*w.pane);
    EXPECT_TRUE(sub->isExpanded());
    ASSERT_EQ(sub->childCount(), 1);
    EXPECT_EQ(sub->child(0)->text(0), "inner");
}

TEST_F(FilePaneDiskWait, AListFailedPartWaySaysItsOwnFailureLast)
{
    for (int i = 0; i < 5; ++i)
        testsupport::writeFile(root + QStringLiteral("/sub/f%1.txt").arg(i), "x");
    QTreeWidgetItem *sub = child(w.tree->topLevelItem(0), "sub");
    foldertree::HeldReadings treeHeld;
    // The tree's reading of the folder fails too, after the list's failure was said.
    platform::IoFaultScope treeFault({platform::IoFault::List, 1, EIO, true, root + "/sub"});
    FileListLoader::setReadSeam([](const QString &, int entry) { return entry == 3 ? EIO : 0; });
    clickOn(w.tree, sub);
    QApplication::processEvents();
    filelistwait::untilListed(*w.pane);
    ASSERT_FALSE(w.lines.isEmpty());
    EXPECT_TRUE(w.lines.last().startsWith("setlvw: ")) << w.lines.last().toStdString();
    treeHeld.open();
    foldertree::waitForFolderTree(*w.pane);
    EXPECT_TRUE(w.lines.last().startsWith("setlvw: ")) << w.lines.last().toStdString();
    EXPECT_TRUE(w.lines.last().contains(QStringLiteral("磁盘读写错误"))) << w.lines.last().toStdString();
}

// A command stopped by Esc whose work ends once the disk answers reads the list again, and the list keeps the
// user's place: the files selected stay selected, the current one current, the list scrolled where it was; a
// selected file that another program removed meanwhile drops out, the file the late work made comes in.
TEST_F(FilePaneDiskWait, ALateEndReadsTheListAgainInItsPlace)
{
    ASSERT_NO_FATAL_FAILURE(placeInManyFiles());
    const Place before = place();
    diskwait::DiskLatch disk;
    FilePaneDiskJob::setBeforeWork(disk.hold());
    {
        diskwait::StopWhenShown stopper(w.window.get(), diskwait::lastOf(&w.lines), diskwait::StopBy::esc);
        InputBox::setNextAnswer("new.txt");
        commands->newLocalFile();
        FilePaneDiskJob::setBeforeWork({});
        ASSERT_TRUE(stopper.seen());
    }
    EXPECT_FALSE(QFile::exists(root + "/many/new.txt"));
    ASSERT_TRUE(QFile::remove(root + "/many/" + before.selected.first()));
    disk.open();
    ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
    filelistwait::untilListed(*w.pane);
    ASSERT_TRUE(row("new.txt").isValid()) << w.names().join(u',').toStdString();
    EXPECT_FALSE(row(before.selected.first()).isValid());
    const Place after = place();
    EXPECT_EQ(after.selected, before.selected.mid(1));
    EXPECT_EQ(after.current, before.current);
    EXPECT_EQ(after.top, before.top);
}

// The pane's other readings again after a command keep the place the same way; a file renamed stays selected
// and current under its new name, files deleted drop out.
TEST_F(FilePaneDiskWait, ReadingsAgainAfterCommandsKeepTheListsPlace)
{
    struct Case
    {
        const char *name;
        std::function<void(FilePaneDiskWait &)> run;
        // What the place becomes, from the place before.
        std::function<void(FilePaneDiskWait::Place &)> expect;
    };
    const Case cases[] = {
        {"刷新, after another program added and removed files",
         [](FilePaneDiskWait &t) {
             testsupport::writeFile(t.root + "/many/added.txt", "x");
             ASSERT_TRUE(QFile::remove(t.root + "/many/f00.txt"));
             t.w.pane->refreshFileList();
         },
         [](FilePaneDiskWait::Place &) {}},
        {"新建文件",
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer("new.txt");
             t.commands->newLocalFile();
         },
         [](FilePaneDiskWait::Place &) {}},
        {"文件改名 of the current file",
         [](FilePaneDiskWait &t) {
             InputBox::setNextAnswer(t.place().current.replace(".txt", "b.txt"));
             t.commands->renameLocalFile();
         },
         [](FilePaneDiskWait::Place &p) {
             const qsizetype at = p.selected.indexOf(p.current);
             p.current.replace(".txt", "b.txt");
             p.selected[at] = p.current;
         }},
        {"Delete on the selected files",
         [](FilePaneDiskWait &t) {
             MessageBox::setNextAnswer(MessageBox::vbYes);
             t.w.list->setFocus();
             QTest::keyClick(t.w.list, Qt::Key_Delete);
         },
         [](FilePaneDiskWait::Place &p) {
             p.selected.clear();
             p.current.clear();
         }},
    };
    ASSERT_NO_FATAL_FAILURE(placeInManyFiles());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Place expected = place();
        c.expect(expected);
        c.run(*this);
        filelistwait::untilListed(*w.pane);
        const Place after = place();
        EXPECT_EQ(after.selected, expected.selected);
        EXPECT_EQ(after.current, expected.current);
        EXPECT_EQ(after.top, expected.top);
    }
    EXPECT_TRUE(row("added.txt").isValid());
    EXPECT_TRUE(row("new.txt").isValid());
    EXPECT_FALSE(row("f00.txt").isValid());
}

// The user clicks a row of the list while it is read again: that click is the selection, not the place before.
TEST_F(FilePaneDiskWait, AClickWhileTheListIsReadAgainWins)
{
    ASSERT_NO_FATAL_FAILURE(placeInManyFiles());
    const Place before = place();
    diskwait::DiskLatch rest;
    FileListLoader::setReadSeam([hold = rest.hold()](const QString &, int entry) {
        if (entry == 70)
            hold();
        return 0;
    });
    w.pane->refreshFileList();
    ASSERT_TRUE(diskwait::turnUntil([&] { return rest.held() == 1 && w.list->model()->rowCount() >= 10; }));
    FileListLoader::setReadSeam({});
    const QModelIndex first = w.list->model()->index(0, 0);
    const QString clicked = first.data().toString();
    ASSERT_FALSE(before.selected.contains(clicked));
    clickOn(w.list, first);
    rest.open();
    filelistwait::untilListed(*w.pane);
    const Place after = place();
    EXPECT_EQ(after.selected, QStringList({clicked}));
    EXPECT_EQ(after.current, clicked);
}
