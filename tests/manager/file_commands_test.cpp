// The folder and file commands of the file pane, on real files in a temporary folder, with the input boxes,
// message boxes and the desktop scripted.
#include "common/MessageBox.h"
#include "common/gui/InputBox.h"
#include "filelistrows.h"
#include "filelistwait.h"
#include "foldertreewait.h"
#include "manager/FileCommands.h"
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

#include <functional>
#include <memory>

namespace {
class FileCommandsTest : public ::testing::Test
{
protected:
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
        pane->showmsg = [this](const QString &text, int mode) { (mode == 99 ? boxes : lines) << text; };
        commands = std::make_unique<FileCommands>(*pane, nullptr);
        commands->showmsg = pane->showmsg;
        pane->fillFolderTree(root);
        foldertree::waitForFolderTree(*pane);
        tree.setCurrentItem(tree.topLevelItem(0));
        pane->refreshFileList();
        filelistwait::untilListed(*pane);
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override { platform::DesktopOpener::setOpener({}); }

    void selectRow(const QString &name)
    {
        filelistwait::untilListed(*pane);
        list.clearSelection();
        const QModelIndex row = filelistrows::rowOf(&list, name);
        if (row.isValid())
            list.setCurrentIndex(row);
    }
    QTreeWidgetItem *node(const QString &text)
    {
        QTreeWidgetItem *top = tree.topLevelItem(0);
        for (int i = 0; i < top->childCount(); ++i) {
            if (top->child(i)->text(0) == text)
                return top->child(i);
        }
        return nullptr;
    }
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
    EXPECT_TRUE(lines.last().contains("不能用"));
}

TEST_F(FileCommandsTest, ChangeAllExtensionsStopsAndReportsWhenANameIsTaken)
{
    testsupport::writeFile(root + "/a.md", "old md");
    InputBox::setNextAnswer("md");
    commands->changeAllExtensions();
    EXPECT_EQ(testsupport::readFile(root + "/a.md"), "old md");
    EXPECT_TRUE(QFile::exists(root + "/a.txt"));
    EXPECT_EQ(lines.last(), "文件<" + root + "/a.txt>改名失败!");
}

TEST_F(FileCommandsTest, TotalsMatchWhatFindCounts)
{
    testsupport::writeFile(root + "/sub/deeper/big.bin", QByteArray(5000, 'z'));
    testsupport::writeFile(root + "/sub/deeper/more/tiny", "t");
    testsupport::writeFile(root + "/empty/.keep", QByteArray());
    QProcess find;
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
    dirs.start("find", {root, "-mindepth", "1", "-type", "d"});
    ASSERT_TRUE(dirs.waitForFinished());
    const int folders = dirs.readAllStandardOutput().count('\n');
    ASSERT_EQ(files, 7);
    commands->showFolderTotals();
    EXPECT_EQ(lines.last(), FileCommands::totalsText(files, folders, static_cast<double>(bytes)));
    EXPECT_EQ(lines.last(), QString("7个文件, 4个子目录，总共%1K").arg((bytes + 1023) / 1024));
    EXPECT_EQ(FileCommands::totalsText(12, 3, 1500000), "12个文件, 3个子目录，总共1465K");
}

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
            platform::IoFaultScope scope({platform::IoFault::Sync, c.nth, EIO, true, root});
            c.run();
            EXPECT_TRUE(platform::IoFault::fired()) << "no folder was synced";
        }
        EXPECT_TRUE(c.done());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), c.said);
    }
}

// A read that fails is said with its cause, never shown as an empty folder, a total or a list; nothing is renamed,
// converted or handed to the desktop on it.
TEST_F(FileCommandsTest, AFailedReadIsNamed)
{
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
    for (const char *bad : {"../escape.txt", "sub/in.txt", ".."}) {
        InputBox::setNextAnswer(QString::fromLatin1(bad));
        commands->newLocalFile();
    }
    EXPECT_FALSE(QFile::exists(dir.path() + "/../escape.txt"));
    EXPECT_FALSE(QFile::exists(root + "/sub/in.txt"));
    InputBox::setNextAnswer("a.txt");
    commands->newLocalFile();
    EXPECT_EQ(testsupport::readFile(root + "/a.txt"), "a");
    EXPECT_EQ(InputBox::lastPrompt(), "请输入文件名");
    selectRow("a.txt");
    InputBox::setNextAnswer("新建文件.txt");
    commands->newLocalFile();
    EXPECT_TRUE(QFile::exists(root + "/新建文件.txt"));
    filelistwait::untilListed(*pane);
    EXPECT_EQ(list.model()->rowCount(), 4);
}

TEST_F(FileCommandsTest, RenameFileUsesItsOwnFolderAndChecksTheOutcome)
{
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
    EXPECT_EQ(lines.last(), "文件<" + root + "/a.txt>改名失败!");
}

TEST_F(FileCommandsTest, ConversionsWriteAnsiAndRefuseWhatWouldLoseCharacters)
{
    const QString text = QStringLiteral("汉字 text €\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool fromUtf8;
        bool converts;
    };
    const Case cases[] = {
        {"u16.txt", utf16, false, true},
        {"U8.TXT", text.toUtf8(), true, true},
        {"bom8.txt", "\xEF\xBB\xBF" + text.toUtf8(), true, true},
        {"bad8.txt", QByteArray("ab\xC3(cd"), true, false},
        {"odd16.txt", utf16 + "x", false, false},
        {"lone16.txt", QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6), false, false},
        {"u8.log", text.toUtf8(), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root + "/" + c.name;
        testsupport::writeFile(path, c.bytes);
        pane->refreshFileList();
        selectRow(c.name);
        c.fromUtf8 ? commands->convertFileUtf8ToAnsi() : commands->convertFileUnicodeToAnsi();
        if (c.converts) {
            EXPECT_EQ(testsupport::readFile(path), platform::toAnsi(text));
            EXPECT_EQ(lines.last(), "文件<" + path + ">成功转换.");
        } else {
            EXPECT_EQ(testsupport::readFile(path), c.bytes);
            EXPECT_TRUE(lines.last().startsWith("文件<" + path + ">转换失败！"));
        }
    }
}

TEST_F(FileCommandsTest, AFailedWriteKeepsTheFile)
{
    // The converted text is longer than the file-size limit: the write fails part way.
    const QByteArray original = QString(300, QChar(0x6C49)).toUtf8();
    const QString path = root + "/big.txt";
    testsupport::writeFile(path, original);
    pane->refreshFileList();
    selectRow("big.txt");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    commands->convertFileUtf8ToAnsi();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(testsupport::readFile(path), original);
    EXPECT_TRUE(lines.last().startsWith("文件<" + path + ">转换失败！(")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith(", 文件未改动)")) << lines.last().toStdString();
    EXPECT_EQ(filesIn(root).filter("big").size(), 1);
}

TEST_F(FileCommandsTest, OpeningAsksFirstForLaunchers)
{
    testsupport::writeFile(root + "/run.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    pane->refreshFileList();
    selectRow("run.desktop");
    const int before = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbNo);
    commands->openSelectedFile();
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_TRUE(opened.isEmpty());
    selectRow("a.txt");
    commands->openSelectedFile();
    EXPECT_EQ(opened, QStringList({root + "/a.txt"}));
}

TEST_F(FileCommandsTest, ListsOfNamesOpenAsText)
{
    commands->showFileNameList();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(testsupport::readFile(opened.last()), "a.txt\r\nb\r\nx.y.txt\r\n\r\n");
    EXPECT_EQ(lines.last(), "共 3 个文件。");
    testsupport::writeFile(root + "/second/x", "x");
    pane->refreshFolderNode(tree.topLevelItem(0));
    foldertree::waitForFolderTree(*pane);
    commands->showSubfolderList();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(testsupport::readFile(opened.last()), "second\r\nsub\r\n\r\n");
}
