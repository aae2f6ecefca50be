// While the manager has a library open, nothing the user does beside it with the library's files (the .mdb, its
// -wal and -shm) takes the engine's locks away: each action of the table below is followed by a read of
// /proc/locks, which must still show the lock on byte 128 of the -shm (the index is in use) and the shared lock
// on the library. Where the user asks to delete, rename, open or import those very files, the window says why
// not in Chinese and the files stay as they were.
#include "managerfixture.h"
#include "support/filedialoglook.h"
#include "support/heldlocks.h"
#include "support/testsupport.h"

#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "common/gui/InputBox.h"
#include "manager/FilePane.h"
#include "manager/LibraryImport.h"
#include "platform/DesktopOpener.h"
#include "ui/cBrowseForFolder.h"
#include "ui/mListviewDefs.h"
#include "ui/modGDIPlusResize.h"

#include <QAction>
#include <QGroupBox>
#include <QTreeWidget>
#include <QUrl>

#include <cstdio>
#include <functional>

using namespace managerfixture;

namespace {
class LibraryFilesHeld : public ManagerTest
{
};

QString locksLine(const QString &library)
{
    return QStringLiteral("library: ") + testsupport::procLocksOn(library).join(QStringLiteral(" | ")) +
           QStringLiteral("; -shm: ") + testsupport::procLocksOn(library + QStringLiteral("-shm")).join(" | ");
}
} // namespace

TEST_F(LibraryFilesHeld, EveryActionBesideAnOpenLibraryKeepsItsLocksAndRefusesToTouchItsFiles)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const QString folder = QFileInfo(lib.path).absolutePath();
    const QString wal = lib.path + QStringLiteral("-wal");
    const QString shm = lib.path + QStringLiteral("-shm");
    testsupport::writeFile(folder + QStringLiteral("/笔记.txt"), "一些笔记");
    auto w = start(lib.path);
    ASSERT_EQ(w->currDB(), lib.path);
    ASSERT_TRUE(QFileInfo::exists(shm)) << "the library is not in log mode";
    ASSERT_EQ(testsupport::libraryLocksMissing(lib.path), QString());

    QList<QUrl> handedOver;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        handedOver << url;
        return true;
    });
    FilePane *pane = w->filePane();
    ASSERT_NE(pane, nullptr);
    const auto showFolder = [&] {
        pane->fillFolderTree(folder);
        w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
        pane->showSelectedFolder();
        w->showPane(w->frame1);
        QApplication::processEvents();
    };
    const auto selectFile = [&](const QString &file) {
        const QString name = QFileInfo(file).fileName();
        for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = w->ListView1->topLevelItem(i);
            if (row->text(0) == name) {
                w->ListView1->clearSelection();
                w->ListView1->setCurrentItem(row);
                EXPECT_TRUE(row->isSelected());
                return row;
            }
        }
        ADD_FAILURE() << "no row for " << name.toStdString();
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    const auto refusedInABox = [&](int boxesBefore) {
        EXPECT_EQ(MessageBox::shownCount(), boxesBefore + 1);
        EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("本程序打开着的书库")))
            << MessageBox::lastText().toStdString();
    };
    QStringList importLines;
    QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine,
                     [&](const QString &text) { importLines << text; });

    const struct
    {
        const char *action;
        std::function<void()> run;
    } actions[] = {
        {"the 书库 button's file dialog shown in the library's folder, closed with Esc",
         [&] {
             bool listed = false;
             testsupport::User user(
                 {testsupport::lookInFolderThenEscape(folder, QFileInfo(lib.path).fileName(), listed)});
             QTest::mouseClick(w->Command1, Qt::LeftButton);
             EXPECT_TRUE(listed) << "the dialog never listed the library's folder";
             EXPECT_EQ(user.unexpected(), 0);
             EXPECT_EQ(w->currDB(), lib.path);
         }},
        {"a folder chooser shown in the library's folder, closed with Esc",
         [&] {
             bool listed = false;
             testsupport::User user({testsupport::lookInFolderThenEscape(folder, QString(), listed)});
             cBrowseForFolder chooser(w.get());
             chooser.setInitialDir(folder);
             chooser.BrowseForFolder();
             EXPECT_TRUE(listed) << "the chooser never listed the library's folder";
         }},
        {"the file pane listing the library's folder with icons and types",
         [&] {
             showFolder();
             EXPECT_EQ(pane->typeText(shm), QStringLiteral("MDB-SHM 文件"));
             EXPECT_GE(w->ListView1->topLevelItemCount(), 4);
         }},
        {"the file pane's 删除选中的文件 on the -wal",
         [&] {
             showFolder();
             selectFile(wal);
             const int boxes = MessageBox::shownCount();
             MessageBox::setNextAnswer(MessageBox::vbOK);
             trigger(*w, QStringLiteral("menu_删除选中的文件"));
             refusedInABox(boxes);
             EXPECT_TRUE(QFileInfo::exists(wal));
         }},
        {"the file pane's 文件改名 of the library",
         [&] {
             showFolder();
             selectFile(lib.path);
             InputBox::setNextAnswer(QStringLiteral("改名.mdb"));
             trigger(*w, QStringLiteral("menu_文件改名"));
             EXPECT_TRUE(QFileInfo::exists(lib.path));
             EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/改名.mdb")));
             EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("本程序打开着的书库")))
                 << w->panelText(1).toStdString();
         }},
        {"the file pane's 删除选定目录 on the library's folder",
         [&] {
             showFolder();
             const int boxes = MessageBox::shownCount();
             MessageBox::setNextAnswer(MessageBox::vbOK);
             trigger(*w, QStringLiteral("menu_删除选定目录"));
             refusedInABox(boxes);
             EXPECT_TRUE(QFileInfo::exists(lib.path));
         }},
        {"a double click on the -shm in the file pane",
         [&] {
             showFolder();
             QTreeWidgetItem *row = selectFile(shm);
             ASSERT_NE(row, nullptr);
             QTest::mouseDClick(w->ListView1->viewport(), Qt::LeftButton, {},
                                w->ListView1->visualItemRect(row).center());
             QApplication::processEvents();
             EXPECT_TRUE(handedOver.isEmpty()) << "handed to the desktop";
             EXPECT_EQ(w->currDB(), lib.path);
         }},
        {"用操作系统打开 (menu 打开文件) on the -wal",
         [&] {
             showFolder();
             selectFile(wal);
             trigger(*w, QStringLiteral("menu_打开文件"));
             EXPECT_TRUE(handedOver.isEmpty()) << "handed to the desktop";
             EXPECT_TRUE(platform::DesktopOpener::lastFailure().contains(QStringLiteral("本程序打开着的书库")))
                 << platform::DesktopOpener::lastFailure().toStdString();
         }},
        {"作为总目录导入书库 of the folder that holds the library",
         [&] {
             showFolder();
             importLines.clear();
             trigger(*w, QStringLiteral("menu_作为总目录导入书库"));
             const QString line = importLines.isEmpty() ? QString() : importLines.last();
             EXPECT_TRUE(line.contains(QStringLiteral("是本程序打开着的书库的文件，不能导入"))) << line.toStdString();
             const qint32 top = w->cbooks()->findPidPath(1, QFileInfo(folder).fileName()).value();
             ASSERT_GT(top, 0);
             EXPECT_GT(w->cbooks()->findPidBT(top, QStringLiteral("笔记"), QString()).value(), 0);
             EXPECT_EQ(w->cbooks()->findPidBT(top, QStringLiteral("我的书库"), QString()).value(), 0);
         }},
        {"a picture decoded from the -shm and a copy of the library by the file helpers",
         [&] {
             EXPECT_TRUE(modGDIPlusResize::loadImageForArea(shm, 64, 64).isNull());
             EXPECT_FALSE(clsFilePath().copyFile(lib.path, folder + QStringLiteral("/副本.mdb"), false));
             EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/副本.mdb")));
         }},
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.action);
        const QString before = locksLine(lib.path);
        a.run();
        QApplication::processEvents();
        const QString after = locksLine(lib.path);
        std::printf("[locks] %s\n  before: %s\n  after:  %s\n", a.action, qPrintable(before), qPrintable(after));
        EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    }
    // The library was written meanwhile and is whole.
    const libverify::report verified = libverify::check(*w->cbooks());
    EXPECT_TRUE(verified.engineCheckOk);
    EXPECT_TRUE(verified.lines.isEmpty()) << verified.lines.join(QStringLiteral("\n")).toStdString();
    platform::DesktopOpener::setOpener({});
}
