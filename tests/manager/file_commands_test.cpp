// The folder and file commands of the file pane, on real files in a temporary folder, with the input boxes,
// message boxes and the desktop scripted.
#include "common/MessageBox.h"
#include "common/gui/InputBox.h"
#include "filelistrows.h"
#include "filelistwait.h"
#include "foldertreewait.h"
#include "manager/FileCommands.h"
#include "manager/FileListLoader.h"
#include "manager/FileListView.h"
#include "manager/FilePane.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {
// Each test starts from a temporary folder holding a.txt, b, x.y.txt and sub/keep.txt, with the
// folder tree filled and the file list read. Messages are kept for checking instead of being
// shown, and desktop openings are recorded instead of made.
class FileCommandsTest : public ::testing::Test
{
protected:
    // The order matters. The tree must be filled and waited for before its top item can be made
    // current. The list must be read before selectRow can find rows. The app path points at a
    // second temporary folder, kept apart from the files under test.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(app.isValid());
        platform::setAppPath(app.path() + "/");
        root = dir.path();
        testsupport::writeFile(root + "/a.txt", "a");
        testsupport::writeFile(root + "/b", "b");
        testsupport::writeFile(root + "/x.y.txt", "xy");
        testsupport::writeFile(root + "/sub/keep.txt", "keep");
        pane = std::make_unique<FilePane>(&drive, &tree, &list);
        // Mode 99 goes to boxes and every other mode to lines, so most checks look at
        // lines.last().
        pane->showmsg = [this](const QString &text, int mode) { (mode == 99 ? boxes : lines) << text; };
        commands = std::make_unique<FileCommands>(*pane, nullptr);
        // The commands share the pane's handler, so the pane's messages and the commands' messages
        // land in the same two lists.
        commands->showmsg = pane->showmsg;
        pane->fillFolderTree(root);
        foldertree::waitForFolderTree(*pane);
        tree.setCurrentItem(tree.topLevelItem(0));
        pane->refreshFileList();
        filelistwait::untilListed(*pane);
        // Records the local path and reports success, so nothing reaches the desktop; opened stays
        // empty unless a command hands a file over.
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    // The opener is reset to an empty function so that no later test calls this lambda, which
    // captures a fixture that no longer exists.
    void TearDown() override { platform::DesktopOpener::setOpener({}); }

    // Waits for the list to be read first, since a list still being read may lack the row. A name
    // that is not listed leaves the selection cleared and the current row as it was.
    void selectRow(const QString &name)
    {
        filelistwait::untilListed(*pane);
        list.clearSelection();
        const QModelIndex row = filelistrows::rowOf(&list, name);
        if (row.isValid())
            list.setCurrentIndex(row);
    }
    // Looks only at the direct children of the first top-level item, matching column 0 exactly; it
    // returns nullptr when none matches, which is how a deleted or renamed folder is checked.
    QTreeWidgetItem *node(const QString &text)
    {
        QTreeWidgetItem *top = tree.topLevelItem(0);
        for (int i = 0; i < top->childCount(); ++i) {
            if (top->child(i)->text(0) == text)
                return top->child(i);
        }
        return nullptr;
    }
    // Files only, hidden ones included, sorted by name. Folders such as sub never appear, so a
    // comparison covers exactly the folder's own files.
    QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir dir;
    QTemporaryDir app;
    QString root;
    QComboBox drive;
    QTreeWidget tree;
    FileListView list;
    std::unique_ptr<FilePane> pane;
    std::unique_ptr<FileCommands> commands;
    QStringList lines;
    QStringList boxes;
    QStringList opened;
};
} // namespace

// Per the table, a leading dot is dropped and so is everything up to the first dot: "x.md" gives
// "md" and "a.b.c" gives "b.c". An answer ending in a dot, or containing a slash, is refused.
TEST(FileCommandsExtension, TypedAnswerIsNormalisedOnce)
{
    const struct
    {
        const char *answer;
        const char *ext; // nullptr: refused
    } cases[] = {{"md", "md"},   {".md", "md"},    {"x.md", "md"},  {"a.b.c", "b.c"},
                 {".", nullptr}, {"md.", nullptr}, {"a/b", nullptr}};
    for (const auto &c : cases) {
        const std::optional<QString> ext = FileCommands::normaliseExtension(QString::fromLatin1(c.answer));
        if (c.ext) {
            ASSERT_TRUE(ext.has_value()) << c.answer;
            EXPECT_EQ(*ext, QString::fromLatin1(c.ext)) << c.answer;
        } else {
            EXPECT_FALSE(ext.has_value()) << c.answer;
        }
    }
}

// The second pass runs on the already renamed folder. ".md" normalises to "md", so the names must
// come out the same. Dots inside a stem turn into underscores (x.y.txt becomes x_y.md), a file
// with no extension gains one, and sub/keep.txt is never touched.
TEST_F(FileCommandsTest, ChangeAllExtensionsRenamesEveryFileOfTheFolderOnly)
{
    for (const char *answer : {"md", ".md"}) {
        SCOPED_TRACE(answer);
        InputBox::setNextAnswer(QString::fromLatin1(answer));
        commands->changeAllExtensions();
        EXPECT_EQ(filesIn(root), QStringList({"a.md", "b.md", "x_y.md"}));
        EXPECT_EQ(filesIn(root + "/sub"), QStringList({"keep.txt"}));
    }
    // An answer of several dots gives every file the same extension.
    InputBox::setNextAnswer("old.new.txt");
    commands->changeAllExtensions();
    EXPECT_EQ(filesIn(root), QStringList({"a.new.txt", "b.new.txt", "x_y.new.txt"}));
    // "." leaves no extension: refused, nothing renamed.
    InputBox::setNextAnswer(".");
    commands->changeAllExtensions();
    EXPECT_EQ(filesIn(root), QStringList({"a.new.txt", "b.new.txt", "x_y.new.txt"}));
    // Only part of the refusal is checked, so the rest of its wording may change.
    EXPECT_TRUE(lines.last().contains("不能用"));
}

// a.txt is the first file by name, and its new name a.md is taken. The old a.md keeps its content,
// a.txt stays where it is, and the message names a.txt's full path.
TEST_F(FileCommandsTest, ChangeAllExtensionsStopsAndReportsWhenANameIsTaken)
{
    testsupport::writeFile(root + "/a.md", "old md");
    InputBox::setNextAnswer("md");
    commands->changeAllExtensions();
    EXPECT_EQ(testsupport::readFile(root + "/a.md"), "old md");
    EXPECT_TRUE(QFile::exists(root + "/a.txt"));
    EXPECT_EQ(lines.last(), "文件<" + root + "/a.txt>改名失败: 文件已存在");
}

TEST_F(FileCommandsTest, TotalsMatchWhatFindCounts)
{
    // The extra files reach three levels down. The zero-byte .keep still counts as a file and
    // makes "empty" a folder.
    testsupport::writeFile(root + "/sub/deeper/big.bin", QByteArray(5000, 'z'));
    testsupport::writeFile(root + "/sub/deeper/more/tiny", "t");
    testsupport::writeFile(root + "/empty/.keep", QByteArray());
    QProcess find;
    // GNU find's -printf prints one size per file. Summed: 1+1+2+4+5000+1+0 = 5009 bytes over 7
    // files.
    find.start("find", {root, "-type", "f", "-printf", "%s\\n"});
    ASSERT_TRUE(find.waitForFinished());
    qint64 bytes = 0;
    int files = 0;
    for (const QByteArray &line : find.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) {
            bytes += line.toLongLong();
            ++files;
        }
    }
    QProcess dirs;
    // -mindepth 1 leaves root itself out, giving the 4 folders sub, sub/deeper, sub/deeper/more
    // and empty.
    dirs.start("find", {root, "-mindepth", "1", "-type", "d"});
    ASSERT_TRUE(dirs.waitForFinished());
    const int folders = dirs.readAllStandardOutput().count('\n');
    ASSERT_EQ(files, 7);
    commands->showFolderTotals();
    EXPECT_EQ(lines.last(), FileCommands::totalsText(files, folders, static_cast<double>(bytes)));
    // Kilobytes are rounded up: (5009+1023)/1024 = 5. Likewise 1500000 bytes is 1464.8K, shown as
    // 1465K.
    EXPECT_EQ(lines.last(), QString("7个文件, 4个子目录，总共%1K").arg((bytes + 1023) / 1024));
    EXPECT_EQ(FileCommands::totalsText(12, 3, 1500000), "12个文件, 3个子目录，总共1465K");
}

// Answering No leaves the folder and says nothing at all. Answering Yes removes it both from disk
// and from the tree.
TEST_F(FileCommandsTest, DeletingAFolderAsksAndReports)
{
    QTreeWidgetItem *sub = node("sub");
    tree.setCurrentItem(sub);
    lines.clear();
    MessageBox::setNextAnswer(MessageBox::vbNo);
    commands->deleteLocalFolder();
    EXPECT_EQ(MessageBox::lastText(), "确实要删除目录<" + root + "/sub>吗？");
    EXPECT_EQ(MessageBox::lastCaption(), "警告！");
    EXPECT_TRUE(QDir(root + "/sub").exists());
    EXPECT_TRUE(lines.isEmpty());
    MessageBox::setNextAnswer(MessageBox::vbYes);
    commands->deleteLocalFolder();
    EXPECT_FALSE(QDir(root + "/sub").exists());
    EXPECT_EQ(node("sub"), nullptr);
    EXPECT_EQ(lines.last(), "目录<" + root + "/sub>成功删除.");
}

// All three files are selected as whole rows. The one question names them in list order, joined by
// ", ". After Yes the reread list has no rows, because sub is a folder and is not listed.
TEST_F(FileCommandsTest, DeletingFilesAsksOnceNamingThemAll)
{
    list.clearSelection();
    for (const char *name : {"a.txt", "b", "x.y.txt"})
        list.selectionModel()->select(filelistrows::rowOf(&list, QString::fromUtf8(name)),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    MessageBox::setNextAnswer(MessageBox::vbNo);
    commands->deleteSelectedFiles();
    EXPECT_EQ(MessageBox::lastText(), "确实要删除文件<a.txt, b, x.y.txt>吗？");
    EXPECT_EQ(filesIn(root).size(), 3);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    commands->deleteSelectedFiles();
    EXPECT_TRUE(filesIn(root).isEmpty());
    filelistwait::untilListed(*pane);
    EXPECT_EQ(list.model()->rowCount(), 0);
}

// The pane's deletes and renames are done only once the folder holding the changed name is synced: a power cut
// would otherwise bring the old name back. A sync the disk fails is said, never a success; the change itself
// is made and shown.
// A change that was made but whose folder could not be synced is said as one that may not stand, in the one
// wording of writes in doubt, never as failed.
TEST_F(FileCommandsTest, DeletesAndRenamesSayWhenTheirFolderCannotBeSynced)
{
    // The shared ending of every in-doubt message; each case below prefixes its own part.
    const QString inDoubt = QStringLiteral("是否已写入磁盘不能确定，请重新打开目录查看。");
    const QString utf8 = root + "/u.txt";
    struct Case
    {
        const char *name;
        std::function<void()> run;
        QString said;
        std::function<bool()> done;
        int nth = 1; // the sync that fails: a conversion syncs its file first, then its folder
    };
    // The cases run in order on one folder and depend on each other. After a.txt is deleted and b
    // is renamed to c, the extension change renames 2 files, giving c.md and x_y.md. "delete
    // folder" removes the sub2 made by "rename folder".
    const Case cases[] = {
        {"delete files",
         [&] {
             selectRow("a.txt");
             MessageBox::setNextAnswer(MessageBox::vbYes);
             commands->deleteSelectedFiles();
         },
         "磁盘读写错误，文件<a.txt>的删除" + inDoubt, [&] { return !QFile::exists(root + "/a.txt"); }},
        {"rename file",
         [&] {
             selectRow("b");
             InputBox::setNextAnswer("c");
             commands->renameLocalFile();
         },
         "磁盘读写错误，文件<" + root + "/b>改名为<c>" + inDoubt, [&] { return QFile::exists(root + "/c"); }},
        {"rename folder",
         [&] {
             tree.setCurrentItem(node("sub"));
             InputBox::setNextAnswer("sub2");
             commands->renameLocalFolder();
         },
         "磁盘读写错误，目录<" + root + "/sub>改名为<sub2>" + inDoubt, [&] { return QDir(root + "/sub2").exists(); }},
        {"delete folder",
         [&] {
             tree.setCurrentItem(node("sub2"));
             MessageBox::setNextAnswer(MessageBox::vbYes);
             commands->deleteLocalFolder();
         },
         "磁盘读写错误，目录<" + root + "/sub2>的删除" + inDoubt, [&] { return !QDir(root + "/sub2").exists(); }},
        {"change all extensions",
         [&] {
             tree.setCurrentItem(tree.topLevelItem(0));
             InputBox::setNextAnswer("md");
             commands->changeAllExtensions();
         },
         "磁盘读写错误，目录<" + root + "/>中 2 个文件的新后缀" + inDoubt,
         [&] {
             return filesIn(root) == QStringList({"c.md", "x_y.md"});
         }},
        {"convert utf8",
         [&] {
             testsupport::writeFile(utf8, QStringLiteral("汉字").toUtf8());
             pane->refreshFileList();
             selectRow("u.txt");
             commands->convertFileUtf8ToAnsi();
         },
         "磁盘读写错误，文件<" + utf8 + ">的转换结果" + inDoubt,
         [&] { return testsupport::readFile(utf8) == platform::toAnsi(QStringLiteral("汉字")); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        {
            // While the scope lives, the planned sync fails with EIO. fired() is checked inside
            // the block, so a command that never synced cannot pass.
            platform::IoFaultScope scope({platform::IoFault::Sync, c.nth, EIO, true, root});
            c.run();
            EXPECT_TRUE(platform::IoFault::fired()) << "no folder was synced";
        }
        // Checked after the scope has ended: the change itself stands even though its sync failed.
        EXPECT_TRUE(c.done());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), c.said);
    }
}

// A read that fails is said with its cause, never shown as an empty folder, a total or a list; nothing is renamed,
// converted or handed to the desktop on it.
TEST_F(FileCommandsTest, AFailedReadIsNamed)
{
    // u.txt holds UTF-8 text for the conversion case. The refresh lists it so that selectRow can
    // find it.
    testsupport::writeFile(root + "/sub/deeper/d.txt", "d");
    testsupport::writeFile(root + "/u.txt", QStringLiteral("汉字").toUtf8());
    pane->refreshFileList();
    struct Case
    {
        const char *name;
        platform::IoFault::Plan plan;
        std::function<void()> run;
        QString said;
    };
    // Each message is checked only by its start. The totals message goes on with what was counted
    // before the failing folder.
    const Case cases[] = {
        {"查看选定目录总计, a folder below",
         {platform::IoFault::List, 1, EIO, false, root + "/sub"},
         [&] {
             tree.setCurrentItem(tree.topLevelItem(0));
             commands->showFolderTotals();
         },
         "统计不全，无法读取<" + root + "/sub>: 磁盘读写错误；已数到: "},
        {"列表当前子目录",
         {platform::IoFault::List, 1, EIO, false, root},
         [&] {
             tree.setCurrentItem(tree.topLevelItem(0));
             commands->showSubfolderList();
         },
         "列表目录<" + root + "/>失败: 磁盘读写错误"},
        {"更改所有后缀",
         {platform::IoFault::List, 1, EIO, false, root},
         [&] {
             tree.setCurrentItem(tree.topLevelItem(0));
             InputBox::setNextAnswer("md");
             commands->changeAllExtensions();
         },
         "读取目录<" + root + "/>失败: 磁盘读写错误"},
        {"转换utf8到ANSI",
         {platform::IoFault::Read, 1, EIO, true, root + "/u.txt"},
         [&] {
             selectRow("u.txt");
             commands->convertFileUtf8ToAnsi();
         },
         "文件<" + root + "/u.txt>转换失败！(读取失败: 磁盘读写错误, 文件未改动)"},
    };
    // Every case must leave the folder's files as they are now and u.txt's bytes unchanged, and
    // must open nothing.
    const QStringList before = filesIn(root);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        {
            platform::IoFaultScope scope(c.plan);
            c.run();
            EXPECT_TRUE(platform::IoFault::fired());
        }
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(c.said)) << lines.last().toStdString();
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(filesIn(root), before);
        EXPECT_EQ(testsupport::readFile(root + "/u.txt"), QStringLiteral("汉字").toUtf8());
    }
}

// A file that vanished after the list was read is said to be gone; nothing is handed over.
TEST_F(FileCommandsTest, OpeningAFileThatIsGoneSaysSo)
{
    // The row is selected while the file still exists. It is then removed, so the list shows a
    // name the disk no longer has.
    selectRow("a.txt");
    ASSERT_TRUE(QFile::remove(root + "/a.txt"));
    commands->openSelectedFile();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "文件<" + root + "/a.txt>已不存在。");
}

TEST_F(FileCommandsTest, NewFileNamesOneEntryAndKeepsAnExistingFile)
{
    selectRow("a.txt");
    // A separator or ".." refused: nothing is made above the temporary folder or inside sub.
    for (const char *bad : {"../escape.txt", "sub/in.txt", ".."}) {
        InputBox::setNextAnswer(QString::fromLatin1(bad));
        commands->newLocalFile();
    }
    EXPECT_FALSE(QFile::exists(dir.path() + "/../escape.txt"));
    EXPECT_FALSE(QFile::exists(root + "/sub/in.txt"));
    // A name that is already taken does not overwrite the file: a.txt keeps "a".
    InputBox::setNextAnswer("a.txt");
    commands->newLocalFile();
    EXPECT_EQ(testsupport::readFile(root + "/a.txt"), "a");
    EXPECT_EQ(InputBox::lastPrompt(), "请输入文件名");
    selectRow("a.txt");
    InputBox::setNextAnswer("新建文件.txt");
    commands->newLocalFile();
    EXPECT_TRUE(QFile::exists(root + "/新建文件.txt"));
    filelistwait::untilListed(*pane);
    // Three fixture files plus the new one, read back by the list.
    EXPECT_EQ(list.model()->rowCount(), 4);
}

TEST_F(FileCommandsTest, RenameFileUsesItsOwnFolderAndChecksTheOutcome)
{
    // The list is reread for sub so that it shows keep.txt.
    tree.setCurrentItem(node("sub"));
    pane->refreshFileList();
    selectRow("keep.txt");
    // The tree moves on (Backspace highlights the parent) while the list still shows "sub".
    tree.setCurrentItem(tree.topLevelItem(0));
    InputBox::setNextAnswer("kept.txt");
    commands->renameLocalFile();
    EXPECT_TRUE(QFile::exists(root + "/sub/kept.txt"));
    EXPECT_FALSE(QFile::exists(root + "/kept.txt"));
    // A taken name: nothing moves and the user is told.
    pane->refreshFileList();
    selectRow("a.txt");
    InputBox::setNextAnswer("b");
    commands->renameLocalFile();
    EXPECT_EQ(testsupport::readFile(root + "/b"), "b");
    EXPECT_EQ(testsupport::readFile(root + "/a.txt"), "a");
    EXPECT_EQ(lines.last(), "文件<" + root + "/a.txt>改名失败: 文件已存在");
}

// A change the disk refused names the disk's cause; a file 更改所有后缀 could not look at is named with its cause
// and counted, and keeps its name. Nothing else changes.
TEST_F(FileCommandsTest, AFailedChangeNamesItsCause)
{
    // The cases run in order on one folder, and each one must leave the files listed in files and
    // leave sub in place.
    struct Case
    {
        const char *name;
        platform::IoFault::Plan plan;
        std::function<void()> run;
        QString said;
        QStringList files; // the folder's files afterwards
    };
    const Case cases[] = {
        {"删除",
         {platform::IoFault::Unlink, 1, EIO, true, root + "/a.txt"},
         [&] {
             selectRow("a.txt");
             MessageBox::setNextAnswer(MessageBox::vbYes);
             commands->deleteSelectedFiles();
         },
         "文件<a.txt>删除失败: 磁盘读写错误",
         {"a.txt", "b", "x.y.txt"}},
        {"文件改名",
         {platform::IoFault::Rename, 1, ENOSPC, true, root},
         [&] {
             selectRow("b");
             InputBox::setNextAnswer("c");
             commands->renameLocalFile();
         },
         "文件<" + root + "/b>改名失败: 磁盘空间不足",
         {"a.txt", "b", "x.y.txt"}},
        {"本地目录改名",
         {platform::IoFault::Rename, 1, EIO, true, root},
         [&] {
             tree.setCurrentItem(node("sub"));
             InputBox::setNextAnswer("sub2");
             commands->renameLocalFolder();
         },
         "目录<" + root + "/sub>改名失败: 磁盘读写错误",
         {"a.txt", "b", "x.y.txt"}},
        {"更改所有后缀, one file not looked at",
         {platform::IoFault::Look, 1, EIO, true, root + "/b"},
         [&] {
             tree.setCurrentItem(tree.topLevelItem(0));
             InputBox::setNextAnswer("md");
             commands->changeAllExtensions();
         },
         "已改名 2 个文件，1 项无法查看，未改名: <" + root + "/b>: 磁盘读写错误",
         {"a.md", "b", "x_y.md"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        {
            platform::IoFaultScope scope(c.plan);
            c.run();
            EXPECT_TRUE(platform::IoFault::fired());
        }
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), c.said);
        EXPECT_EQ(filesIn(root), c.files);
        EXPECT_TRUE(QDir(root + "/sub").exists());
    }
}

// Many files deleted whose folder could not be synced are counted in the in-doubt line.
TEST_F(FileCommandsTest, FilesDeletedInDoubtAreCounted)
{
    // 300 long names plus the fixture's 3 files gives the 303 selected.
    for (int i = 0; i < 300; ++i)
        testsupport::writeFile(root + QStringLiteral("/第%1个很长的文件名字.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    pane->refreshFileList();
    filelistwait::untilListed(*pane);
    list.selectAll();
    const int selected = static_cast<int>(pane->selectedFiles().size());
    ASSERT_EQ(selected, 303);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    {
        platform::IoFaultScope scope({platform::IoFault::Sync, 1, EIO, true, root});
        commands->deleteSelectedFiles();
    }
    ASSERT_FALSE(lines.isEmpty());
    // With 303 files the message is checked only by its start and by its count of all 303, not by
    // every name in it.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("磁盘读写错误，文件<"))) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral(">等 303 个文件的删除是否已写入磁盘不能确定")))
        << lines.last().toStdString();
    // Two are named whole, and counted.
    lines.clear();
    // The earlier deletes went through despite the failed sync, so the folder now holds just these
    // two. Both are named in full, followed by their count.
    testsupport::writeFile(root + "/p.txt", "p");
    testsupport::writeFile(root + "/q.txt", "q");
    pane->refreshFileList();
    filelistwait::untilListed(*pane);
    list.selectAll();
    MessageBox::setNextAnswer(MessageBox::vbYes);
    {
        platform::IoFaultScope scope({platform::IoFault::Sync, 1, EIO, true, root});
        commands->deleteSelectedFiles();
    }
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(),
              QStringLiteral("磁盘读写错误，文件<p.txt, q.txt>（共 2 个文件）的删除是否已写入磁盘不能确定，"
                             "请重新打开目录查看。"));
}

// 本地插入目录: a folder made whose name could not be synced is said in the one wording of writes in doubt.
TEST_F(FileCommandsTest, AFolderMadeInDoubtIsSaidInTheSharedWords)
{
    tree.setCurrentItem(node("sub"));
    InputBox::setNextAnswer("新目录");
    {
        platform::IoFaultScope scope({platform::IoFault::Sync, 1, EIO, true, root});
        // Called with sub's node, yet the new folder is expected in root, beside sub.
        pane->insertLocalFolder(node("sub"));
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_TRUE(QDir(root + "/新目录").exists());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "磁盘读写错误，目录<" + root + "/新目录>是否已建立不能确定，请重新打开目录查看。");
}

// 文件列表 while the list is still being read writes nothing from part of it, and says why.
TEST_F(FileCommandsTest, AFileListStillBeingReadIsNotWritten)
{
    // The folder is made after the tree was filled, so the root node is refreshed before "many"
    // can be found.
    for (int i = 0; i < 24; ++i)
        testsupport::writeFile(root + QStringLiteral("/many/f%1.txt").arg(i), "x");
    pane->refreshFolderNode(tree.topLevelItem(0));
    foldertree::waitForFolderTree(*pane);
    // The disk holds the reading at its 20th name until the command has been given.
    auto held = std::make_shared<std::atomic<bool>>(true);
    FileListLoader::setReadSeam([held](const QString &, int entry) {
        while (entry == 20 && held->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    tree.setCurrentItem(node("many"));
    pane->refreshFileList();
    // The read must still be in progress, or the refusal below would not be exercised.
    ASSERT_TRUE(pane->fileListReading());
    lines.clear();
    commands->showFileNameList();
    // The read is released and the seam removed only after the command has answered. Once the list
    // is fully read, the same command hands exactly one item to the desktop and counts all 24
    // files.
    held->store(false);
    FileListLoader::setReadSeam({});
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "目录<" + root + "/many>的文件还没有读完，请读完后再列出文件列表。");
    filelistwait::untilListed(*pane);
    commands->showFileNameList();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("共 24 个文件。"));
}
