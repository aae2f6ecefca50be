// While the manager has a library open, nothing the user does beside it with the library's files (the .mdb, its
// -wal and -shm) takes the engine's locks away: each action of the table below is followed by a read of
// /proc/locks, which must still show the lock on byte 128 of the -shm (the index is in use) and the shared lock
// on the library. Where the user asks to delete, rename, open or import those very files, the window says why
// not in Chinese and the files stay as they were.
#include "filelistrows.h"
#include "filelistwait.h"
#include "managerfixture.h"
#include "support/filedialoglook.h"
#include "support/filedialogmenu.h"
#include "support/heldlocks.h"
#include "support/shellholding.h"
#include "support/testsupport.h"

#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "common/gui/InputBox.h"
#include "manager/FileListView.h"
#include "manager/FilePane.h"
#include "manager/LibraryImport.h"
#include "manager/tools/Form书库对拷.h"
#include "manager/tools/Form处理相同内容.h"
#include "platform/DesktopOpener.h"
#include "ui/cBrowseForFolder.h"
#include "ui/mListviewDefs.h"
#include "ui/modGDIPlusResize.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace managerfixture;

namespace {
// A user's double click on a row of the file list: a click, the second press as the double click, its release;
// the event loop turns between the two clicks, as it does in the user's time between them.
void doubleClickRow(QAbstractItemView *list, const QModelIndex &row)
{
    const QRect r = list->visualRect(row);
    const QPoint at(r.left() + qMin(20, r.width() / 2), r.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}
} // namespace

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
        filelistwait::untilListed(*pane);
        w->showPane(w->frame1);
        QApplication::processEvents();
    };
    const auto selectFile = [&](const QString &file) {
        const QString name = QFileInfo(file).fileName();
        const QModelIndex row = filelistrows::rowOf(w->ListView1, name);
        if (!row.isValid()) {
            ADD_FAILURE() << "no row for " << name.toStdString();
            return row;
        }
        w->ListView1->clearSelection();
        w->ListView1->setCurrentIndex(row);
        EXPECT_TRUE(filelistrows::isSelected(w->ListView1, row.row()));
        return row;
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
             EXPECT_GE(filelistrows::count(w->ListView1), 4);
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
        {"the file pane's 转换utf8到ANSI on a link named .txt that leads to the -wal",
         [&] {
             const QString link = folder + QStringLiteral("/链接.txt");
             ASSERT_TRUE(QFile::link(wal, link));
             const qint64 walBefore = QFileInfo(wal).size();
             showFolder();
             selectFile(link);
             // The file menu's entry: the library menu has one of the same name.
             QAction *convert = w->pmenu3->findChild<QAction *>(QStringLiteral("menu_转换utf8到ANSI"));
             ASSERT_NE(convert, nullptr);
             convert->trigger();
             QApplication::processEvents();
             EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("本程序打开着的书库")))
                 << w->panelText(1).toStdString();
             EXPECT_TRUE(QFileInfo(link).isSymLink());
             EXPECT_EQ(QFileInfo(wal).size(), walBefore);
             QFile::remove(link);
         }},
        {"the file pane's 更改所有后缀 on the library's folder",
         [&] {
             showFolder();
             InputBox::setNextAnswer(QStringLiteral("md"));
             trigger(*w, QStringLiteral("menu_更改所有后缀"));
             EXPECT_TRUE(QFileInfo::exists(lib.path));
             EXPECT_TRUE(QFileInfo::exists(wal));
             EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/我的书库.md")));
             EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("本程序打开着的书库")))
                 << w->panelText(1).toStdString();
         }},
        {"a double click on the -shm in the file pane",
         [&] {
             showFolder();
             const QModelIndex row = selectFile(shm);
             ASSERT_TRUE(row.isValid());
             doubleClickRow(w->ListView1, row);
             EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("本程序打开着的书库")))
                 << w->panelText(1).toStdString();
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

namespace {
// In a file dialog: types `file` as the name and presses Return, as a user who knows the name.
testsupport::Step typeNameAndOpen(const QString &file)
{
    return [file](QDialog *d) {
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            d->reject();
            return;
        }
        edit->setText(file);
        QTest::keyClick(edit, Qt::Key_Return);
        // A typed name is looked at off the window thread: the dialog closes when the look answers.
        if (!QTest::qWaitFor([d] { return !d->isVisible(); }, 10000)) {
            ADD_FAILURE() << "the dialog did not take the typed name";
            d->reject();
        }
    };
}
} // namespace

// Every road that takes a chosen or typed file for a library, given the open library's index, log or journal:
// the refusal is said in Chinese where the user acted, the library stays open with every lock it had (read in
// /proc/locks after each), and nothing is made beside the file.
TEST_F(LibraryFilesHeld, EveryRoadToALibraryRefusesTheOpenLibrarysOwnFilesWhereTheUserActed)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const QString folder = QFileInfo(lib.path).absolutePath();
    auto w = start(lib.path);
    ASSERT_EQ(w->currDB(), lib.path);
    ASSERT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    // The engine has no journal of a library in log mode: one left beside it is held by its name.
    testsupport::writeFile(lib.path + QStringLiteral("-journal"), QByteArray(512, 'j'));
    QList<QUrl> handedOver;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        handedOver << url;
        return true;
    });
    FilePane *pane = w->filePane();
    ASSERT_NE(pane, nullptr);
    const auto selectInPane = [&](const QString &file) -> QModelIndex {
        pane->fillFolderTree(folder);
        w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
        pane->showSelectedFolder();
        filelistwait::untilListed(*pane);
        w->showPane(w->frame1);
        QApplication::processEvents();
        const QModelIndex row = filelistrows::rowOf(w->ListView1, QFileInfo(file).fileName());
        if (row.isValid()) {
            w->ListView1->clearSelection();
            w->ListView1->setCurrentIndex(row);
        }
        return row;
    };
    const auto saidInPanel1 = [&](const QString &file) {
        EXPECT_TRUE(w->panelText(1).contains(file) && w->panelText(1).contains(QStringLiteral("本程序打开着的书库")))
            << w->panelText(1).toStdString();
    };
    const auto saidInABox = [&](const QString &file, int boxesBefore) {
        EXPECT_EQ(MessageBox::shownCount(), boxesBefore + 1);
        EXPECT_TRUE(MessageBox::lastText().contains(file) &&
                    MessageBox::lastText().contains(QStringLiteral("本程序打开着的书库")))
            << MessageBox::lastText().toStdString();
    };

    const struct
    {
        const char *road;
        std::function<void(const QString &)> run;
    } roads[] = {
        {"Enter in the file pane",
         [&](const QString &file) {
             ASSERT_TRUE(selectInPane(file).isValid());
             QTest::keyClick(w->ListView1, Qt::Key_Return);
             QApplication::processEvents();
             saidInPanel1(file);
         }},
        {"a double click in the file pane",
         [&](const QString &file) {
             const QModelIndex row = selectInPane(file);
             ASSERT_TRUE(row.isValid());
             doubleClickRow(w->ListView1, row);
             saidInPanel1(file);
             EXPECT_EQ(w->currDB(), lib.path);
         }},
        {"the recent list",
         [&](const QString &file) {
             w->addHistory(file);
             w->rebuildHistoryMenu();
             QAction *entry = nullptr;
             for (QAction *a : w->menu_历史书库文件s)
                 if (a->text().contains(QFileInfo(file).fileName()))
                     entry = a;
             ASSERT_NE(entry, nullptr);
             const int boxes = MessageBox::shownCount();
             entry->trigger();
             saidInABox(file, boxes);
         }},
        {"the copy window's second library, chosen with its name typed",
         [&](const QString &file) {
             trigger(*w, QStringLiteral("menu_书库对拷"));
             QApplication::processEvents();
             auto *form = dynamic_cast<Form书库对拷 *>(w->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
             ASSERT_NE(form, nullptr);
             testsupport::User user({typeNameAndOpen(file)});
             QTest::mouseClick(form->Command2, Qt::LeftButton);
             EXPECT_EQ(user.played(), 1);
             EXPECT_TRUE(form->panelText(2).contains(QStringLiteral("本程序打开着的书库")))
                 << form->panelText(2).toStdString();
             form->close();
             QApplication::processEvents();
         }},
        {"the duplicate finder's library list, chosen with its name typed",
         [&](const QString &file) {
             trigger(*w, QStringLiteral("menu_处理相同内容"));
             Form处理相同内容 *finder = w->dupFinder();
             ASSERT_NE(finder, nullptr);
             const int listed = finder->List1->count();
             testsupport::User user({typeNameAndOpen(file)});
             QTest::mouseClick(finder->Command1, Qt::LeftButton);
             EXPECT_EQ(user.played(), 1);
             EXPECT_EQ(finder->List1->count(), listed);
             EXPECT_TRUE(finder->panelText(2).contains(QStringLiteral("本程序打开着的书库")))
                 << finder->panelText(2).toStdString();
             finder->close();
             QApplication::processEvents();
         }},
    };
    for (const char *suffix : {"-shm", "-wal", "-journal"}) {
        const QString file = lib.path + QString::fromLatin1(suffix);
        for (const auto &r : roads) {
            SCOPED_TRACE(std::string(r.road) + " on <library>" + suffix);
            const QString before = locksLine(lib.path);
            MessageBox::setNextAnswer(MessageBox::vbOK);
            r.run(file);
            QApplication::processEvents();
            std::printf("[locks] %s on %s\n  before: %s\n  after:  %s\n", r.road, suffix, qPrintable(before),
                        qPrintable(locksLine(lib.path)));
            EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
            EXPECT_EQ(w->currDB(), lib.path);
            EXPECT_TRUE(handedOver.isEmpty()) << "handed to the desktop";
            for (const char *beside : {"-wal", "-shm", "-journal"})
                EXPECT_FALSE(QFileInfo::exists(file + QString::fromLatin1(beside))) << beside;
        }
    }
    // The library was written meanwhile and is whole.
    w->cbooks()->insertPathBT(QStringLiteral("之后"), 1, 32);
    const libverify::report verified = libverify::check(*w->cbooks());
    EXPECT_TRUE(verified.engineCheckOk);
    EXPECT_TRUE(verified.lines.isEmpty()) << verified.lines.join(QStringLiteral("\n")).toStdString();
    platform::DesktopOpener::setOpener({});
}

// The command line naming the index of a library this process already has open (a second window of one process):
// the window says why it opens nothing, and the library keeps its locks.
TEST_F(LibraryFilesHeld, TheCommandLineNamingAnOpenLibrarysIndexIsRefusedWithTheReason)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    auto first = start(lib.path);
    ASSERT_EQ(first->currDB(), lib.path);
    const QString shm = lib.path + QStringLiteral("-shm");
    const int boxes = MessageBox::shownCount();
    const QString before = locksLine(lib.path);
    MessageBox::setNextAnswer(MessageBox::vbOK);
    auto second = start(shm);
    std::printf("[locks] the command line on -shm\n  before: %s\n  after:  %s\n", qPrintable(before),
                qPrintable(locksLine(lib.path)));
    EXPECT_TRUE(second->currDB().isEmpty()) << second->currDB().toStdString();
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    EXPECT_TRUE(MessageBox::lastText().contains(shm) &&
                MessageBox::lastText().contains(QStringLiteral("本程序打开着的书库")))
        << MessageBox::lastText().toStdString();
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
}

// The file dialog behind the 书库 button and the folder chooser, each over the open library's folder: a right click
// on the open library, its log and index, and on another program's open library and its files offers no 删除,
// 重命名 or 新建文件夹 of the dialog's own (each greyed), a click on the greyed 删除 and the keys Delete and F2 do
// nothing, and every file stays where and what it was.
TEST_F(LibraryFilesHeld, TheFileDialogsOfferNoDeleteRenameOrNewFolderOfTheirOwn)
{
    // In a folder of their own, so that the chooser shows it in the test's own folder above; its name is typed.
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("books"))));
    const Library lib = makeLibrary(dataPath(QStringLiteral("books/我的书库.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("books/别人的书库.mdb")));
    const QString folder = QFileInfo(lib.path).absolutePath();
    testsupport::ShellHolding shell(other.path);
    auto w = start(lib.path);
    ASSERT_EQ(w->currDB(), lib.path);
    ASSERT_TRUE(QFileInfo::exists(lib.path + QStringLiteral("-shm"))) << "the library is not in log mode";
    QStringList names = {QStringLiteral("我的书库.mdb"), QStringLiteral("我的书库.mdb-wal"),
                         QStringLiteral("我的书库.mdb-shm"), QStringLiteral("别人的书库.mdb")};
    if (shell.holding())
        names << QStringLiteral("别人的书库.mdb-wal") << QStringLiteral("别人的书库.mdb-shm");
    const auto inodes = [&] {
        QStringList out;
        for (const QString &name : names)
            out << name + QLatin1Char(' ') +
                       QString::number(testsupport::fileDialogInodeOf(folder + QLatin1Char('/') + name));
        return out;
    };
    const QStringList before = inodes();
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const auto checkSeen = [&](const std::vector<testsupport::FileDialogMenuSeen> &seen, const QStringList &expected) {
        ASSERT_EQ(int(seen.size()), expected.size());
        for (const testsupport::FileDialogMenuSeen &one : seen) {
            SCOPED_TRACE(one.name.toStdString());
            // A name the dialog's filter leaves out cannot be right-clicked; the first one is always shown.
            EXPECT_TRUE(one.listed || one.name != expected.first());
            if (!one.listed)
                continue;
            EXPECT_TRUE(one.menuShown);
            EXPECT_EQ(one.offered, QStringList()) << one.shown.join(QStringLiteral(", ")).toStdString();
            EXPECT_FALSE(one.editing) << "F2 opened the name for a rename";
            EXPECT_FALSE(one.newFolderEnabled);
            std::printf("[menu] %s: %s\n", qPrintable(one.name), qPrintable(one.shown.join(QStringLiteral(", "))));
        }
    };
    {
        std::vector<testsupport::FileDialogMenuSeen> seen;
        testsupport::User user({testsupport::rightClickEachThenEscape(folder, names, seen)});
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        EXPECT_EQ(user.unexpected(), 0) << "a question came up";
        EXPECT_TRUE(user.done());
        checkSeen(seen, names);
    }
    {
        // The chooser lists folders: the library's folder, right-clicked in the folder above it.
        std::vector<testsupport::FileDialogMenuSeen> seen;
        const QString above = QFileInfo(folder).absolutePath();
        testsupport::User user({testsupport::rightClickEachThenEscape(above, {QFileInfo(folder).fileName()}, seen)});
        cBrowseForFolder chooser(w.get());
        chooser.setInitialDir(above);
        chooser.BrowseForFolder();
        EXPECT_EQ(user.unexpected(), 0) << "a question came up";
        checkSeen(seen, {QFileInfo(folder).fileName()});
    }
    EXPECT_EQ(inodes(), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
    EXPECT_EQ(w->currDB(), lib.path);
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    const libverify::report verified = libverify::check(*w->cbooks());
    EXPECT_TRUE(verified.engineCheckOk);
}
