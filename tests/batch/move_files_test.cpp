// The moving and deleting tabs of the file batch processor over real folders: gathering the files of small
// folders into a target, deleting by suffix or by name, filing files into sub-folders.
#include "batchfixture.h"

#include "libraryholder.h"
#include "platform/db/HeldFiles.h"
#include "platform/iofault.h"
#include "ui/cBrowseForFolder.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>
#include <set>

using namespace batchfixture;
using namespace testsupport;

namespace {
struct MoveFileWindow
{
    QTemporaryDir dir;
    Form批量处理文件 w;
    StatusLog log{w};

    MoveFileWindow() { w.setPath(dir.path()); }
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    QString rel(const QString &p) const { return p.mid(dir.path().size() + 1); }
    void write(const QString &name, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path(name)).path());
        writeFile(path(name), bytes);
    }
    bool exists(const QString &name) const { return QFileInfo::exists(path(name)); }
    QLineEdit *edit(const char *name) { return w.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    void set(const char *box, const QString &text) { edit(box)->setText(text); }
    void tick(const char *box, bool on) { w.findChild<QCheckBox *>(QString::fromLatin1(box))->setChecked(on); }
    void click(const char *button)
    {
        QTest::mouseClick(w.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    QTreeWidget *list(int i) { return w.lvws[static_cast<size_t>(i)]; }
    // Old path to new path (both relative) of every row of the list.
    std::map<QString, QString> plan(int l) const
    {
        std::map<QString, QString> out;
        for (const auto &r : w.rows(l))
            out[rel(r.oldPath)] = r.newPath.isEmpty() ? QString() : rel(r.newPath);
        return out;
    }
    std::vector<QString> oldPaths(int l) const
    {
        std::vector<QString> out;
        for (const auto &r : w.rows(l))
            out.push_back(rel(r.oldPath));
        return out;
    }
    // Every file below the folder with its bytes, by relative path.
    std::map<QString, QByteArray> files() const
    {
        std::map<QString, QByteArray> out;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            out[rel(p)] = readFile(p);
        }
        return out;
    }
};
} // namespace

TEST(MoveFiles, AnEmptyTargetPlansIntoTheSourceAndNoTwoFilesShareANewPath)
{
    MoveFileWindow f;
    f.write("a.txt");
    f.write("one/a.txt", "one-a");
    f.write("one/b.txt", "one-b");
    f.write("two/a.txt", "two-a");
    f.write("two/a01.txt", "taken");
    f.write("two/pic.png");
    f.write("three/c1.txt");
    f.write("three/c2.txt");
    f.write("three/c3.txt");
    f.write("three/deeper/d.TXT", "deep");

    f.set("Text12", QStringLiteral("2"));
    f.click("Command5");
    EXPECT_EQ(f.edit("Text10")->text(), f.dir.path());
    // a.txt lies in the target already; three holds 3 files of the type, above the limit of 2.
    EXPECT_EQ(f.plan(4), (std::map<QString, QString>{{"one/a.txt", "a01.txt"},
                                                     {"one/b.txt", "b.txt"},
                                                     {"two/a.txt", "a02.txt"},
                                                     {"two/a01.txt", "a0101.txt"},
                                                     {"three/deeper/d.TXT", "d.TXT"}}));
    EXPECT_EQ(f.w.statusText(), u("共搜索到文件 5 个."));
    EXPECT_EQ(f.list(4)->topLevelItem(0)->text(0), QStringLiteral("a01.txt"));

    selectAll(f.list(4));
    f.click("Command25");
    EXPECT_EQ(f.w.statusText(), u("移动完成！共移动 5 个文件."));
    EXPECT_EQ(f.list(4)->topLevelItemCount(), 0);
    EXPECT_EQ(readFile(f.path("a01.txt")), "one-a");
    EXPECT_EQ(readFile(f.path("a02.txt")), "two-a");
    EXPECT_EQ(readFile(f.path("a0101.txt")), "taken");
    EXPECT_EQ(readFile(f.path("d.TXT")), "deep");
    EXPECT_EQ(readFile(f.path("a.txt")), "x");
    // Folders left empty go; two keeps its picture, three keeps its files.
    EXPECT_FALSE(f.exists("one"));
    EXPECT_FALSE(f.exists("three/deeper"));
    EXPECT_TRUE(f.exists("two/pic.png"));
    EXPECT_TRUE(f.exists("three/c1.txt"));
}

// A library another program has open while no lock shows it (the sqlite3 shell in rollback mode, idle) is not
// moved out of its folder: the run refuses it in the in-use door's words, naming who holds it, and leaves it where
// it was; the files before it are moved, and the other program still reads its rows.
TEST(MoveFiles, AnotherProgramsOpenLibraryStaysWhereItIs)
{
    if (!LibraryHolder::available(LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    dao::HeldFiles::install();
    MoveFileWindow f;
    f.write("one/b.txt", "one-b");
    f.write("two/c.txt", "two-c");
    ASSERT_TRUE(QDir().mkpath(f.path("a")));
    // The list runs from its last row up: the library, first in it, is the run's last file.
    const QString library = f.path("a/lib.txt");
    ASSERT_TRUE(LibraryHolder::makeLibrary(library, false));
    const QByteArray bytes = readFile(library);
    LibraryHolder holder(library, LibraryHolder::Program::sqliteShell, LibraryHolder::Hold::idle);
    ASSERT_TRUE(holder.holding()) << holder.errors().toStdString();
    f.click("Command5");
    ASSERT_EQ(f.plan(4),
              (std::map<QString, QString>{{"a/lib.txt", "lib.txt"}, {"one/b.txt", "b.txt"}, {"two/c.txt", "c.txt"}}));
    selectAll(f.list(4));
    f.click("Command25");
    EXPECT_TRUE(f.w.statusText().contains(u("a/lib.txt> 正在使用, 不能覆盖.（是另一个程序打开着的书库：进程 ") +
                                          QString::number(holder.pid())))
        << f.w.statusText().toStdString();
    EXPECT_EQ(readFile(library), bytes);
    EXPECT_FALSE(f.exists("lib.txt"));
    EXPECT_EQ(readFile(f.path("b.txt")), "one-b");
    EXPECT_EQ(readFile(f.path("c.txt")), "two-c");
    EXPECT_EQ(holder.ask(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
}

TEST(MoveFiles, TheLimitTheTypeAndTheSubFolderSwitch)
{
    MoveFileWindow f;
    for (int i = 1; i <= 3; ++i)
        f.write(QStringLiteral("src/x%1.txt").arg(i));
    for (int i = 1; i <= 4; ++i)
        f.write(QStringLiteral("src/big/y%1.txt").arg(i));
    f.write("src/big/small/z.md");
    QDir().mkpath(f.path("out"));
    f.w.setPath(f.path("src"));
    f.set("Text10", f.path("out/"));

    struct Case
    {
        const char *limit;
        const char *type;
        bool descend;
        size_t rows;
    };
    const Case cases[] = {
        {"0", "txt", true, 3},   // 0 stands for 3: src's three, not big's four
        {"abc", "txt", true, 3}, // so does text that is no number
        {"4", ".TXT", true, 7},  // the type is the part after the dot, in any case
        {"4", "", true, 8},      // an empty type takes every file
        {"4", "txt", false, 3},  // 包括子目录 unticked: the source folder alone
        {"2", "txt", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.limit) + " " + c.type);
        f.set("Text12", u(c.limit));
        f.set("Text11", u(c.type));
        f.tick("Check5", c.descend);
        f.click("Command5");
        EXPECT_EQ(f.w.rows(4).size(), c.rows);
    }

    // A target that does not exist is refused.
    f.set("Text10", f.path("missing"));
    f.click("Command5");
    EXPECT_EQ(f.w.statusText(), u("请选择正确的目标目录。"));
}

TEST(MoveFiles, TheTargetFolderIsChosenInTheFolderDialog)
{
    MoveFileWindow f;
    QDir().mkpath(f.path("out"));
    cBrowseForFolder::setNextFolder(f.path("out"));
    f.click("Command2");
    EXPECT_EQ(f.edit("Text10")->text(), f.path("out"));
    EXPECT_EQ(f.w.lastFolder, f.path("out"));
    // Cancelled: the target stays.
    cBrowseForFolder::setNextFolder(std::nullopt);
    f.click("Command2");
    EXPECT_EQ(f.edit("Text10")->text(), f.path("out"));
}

TEST(MoveFiles, EmptyFoldersGoOnlyWhereTheRunMovedFilesFrom)
{
    MoveFileWindow f;
    f.write("src/p/a.txt");
    f.write("src/q/b.txt");
    f.write("src/r/deep/c.txt");
    QDir().mkpath(f.path("src/untouched"));
    QDir().mkpath(f.path("out"));
    f.w.setPath(f.path("src"));
    f.set("Text10", f.path("out"));
    f.click("Command5");
    ASSERT_EQ(f.oldPaths(4), (std::vector<QString>{"src/p/a.txt", "src/q/b.txt", "src/r/deep/c.txt"}));

    // A search on another tab in between changes nothing of what the move examines.
    f.set("Text15", QStringLiteral("txt"));
    f.click("Command8");
    ASSERT_EQ(f.w.rows(5).size(), 3u);

    selectRows(f.list(4), {0, 2});
    f.click("Command25");
    EXPECT_EQ(f.w.statusText(), u("移动完成！共移动 2 个文件."));
    EXPECT_FALSE(f.exists("src/p"));
    EXPECT_FALSE(f.exists("src/r/deep"));
    // The parent left empty in turn stays, as does the folder no file was moved from.
    EXPECT_TRUE(f.exists("src/r"));
    EXPECT_TRUE(f.exists("src/untouched"));
    EXPECT_TRUE(f.exists("src/q/b.txt"));

    // Unticked, the folders stay.
    f.tick("Check6", false);
    selectAll(f.list(4));
    f.click("Command25");
    EXPECT_TRUE(f.exists("out/b.txt"));
    EXPECT_TRUE(f.exists("src/q"));
}

// Each folder sync of a move run fails in turn, the one that keeps the emptied folders' removal included: the
// window then says why, and never that the move was done.
TEST(MoveFiles, AFolderSyncThatFailsIsSaidNeverDone)
{
    const auto prepare = [](MoveFileWindow &f) {
        f.write("src/p/a.txt");
        f.write("src/q/b.txt");
        QDir().mkpath(f.path("out"));
        f.w.setPath(f.path("src"));
        f.set("Text10", f.path("out"));
        f.click("Command5");
        selectAll(f.list(4));
    };
    int syncs = 0;
    {
        MoveFileWindow f;
        prepare(f);
        platform::IoFaultScope count({platform::IoFault::Sync, 0, 0, true, f.dir.path()});
        f.click("Command25");
        syncs = platform::IoFault::seen();
        ASSERT_EQ(f.w.statusText(), u("移动完成！共移动 2 个文件."));
        ASSERT_FALSE(f.exists("src/p"));
    }
    ASSERT_GT(syncs, 0);
    for (int k = 1; k <= syncs; ++k) {
        SCOPED_TRACE(k);
        MoveFileWindow f;
        prepare(f);
        {
            platform::IoFaultScope scope({platform::IoFault::Sync, k, EIO, false, f.dir.path()});
            f.click("Command25");
            ASSERT_TRUE(platform::IoFault::fired());
        }
        const QString shown = f.w.statusText();
        EXPECT_TRUE(shown.startsWith(u("出错中止: "))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(u("磁盘读写错误"))) << shown.toStdString();
        // The last sync is the one of the folder the emptied folders were removed from.
        if (k == syncs) {
            EXPECT_EQ(shown,
                      u("出错中止: 磁盘读写错误，空目录是否已删除不能确定，请重新打开目录查看。共移动 2 个文件."))
                << shown.toStdString();
        }
    }
}

TEST(DeleteFiles, ADeletionRemovesExactlyTheSelectedFilesAndNothingElse)
{
    MoveFileWindow f;
    f.write("a.htm", "<p>a</p>");
    f.write("b.HTM", "<p>b</p>");
    f.write("sub/c.htm", "<p>c</p>");
    f.write("sub/keep.txt", "keep");
    f.write("sub/ro.htm", "<p>ro</p>");
    QFile(f.path("sub/ro.htm")).setPermissions(QFileDevice::ReadOwner);

    f.click("Command8");
    EXPECT_EQ(f.oldPaths(5), (std::vector<QString>{"a.htm", "b.HTM", "sub/c.htm", "sub/ro.htm"}));
    EXPECT_EQ(f.w.statusText(), u("共搜索到文件 4 个."));
    f.list(5)->clearSelection();
    f.click("Command26");
    EXPECT_EQ(f.w.statusText(), u("共删除 0 个文件。"));

    auto before = f.files();
    selectRows(f.list(5), {1, 3});
    f.click("Command26");
    EXPECT_EQ(f.w.statusText(), u("共删除 2 个文件。"));
    before.erase("b.HTM");
    before.erase("sub/ro.htm");
    EXPECT_EQ(f.files(), before);

    f.tick("Check8", false);
    f.click("Command8");
    EXPECT_EQ(f.oldPaths(5), (std::vector<QString>{"a.htm"}));
}

TEST(DeleteFiles, TheSameNameIsLookedForInEveryFolderAndNeverOutsideThem)
{
    MoveFileWindow f;
    f.write("src/说明.htm");
    f.write("src/x/说明.htm");
    f.write("src/x/y/说明.HTM");
    f.write("src/x/y/z/说明.htm");
    f.write("secret.txt", "s");
    f.write("src/.hidden/说明.htm");
    f.w.setPath(f.path("src"));

    f.click("Command16");
    EXPECT_EQ(f.oldPaths(6), (std::vector<QString>{u("src/说明.htm"), u("src/x/说明.htm"), u("src/x/y/z/说明.htm")}));
    EXPECT_EQ(f.w.statusText(), u("共搜索到文件 3 个."));

    for (const char *name : {"../secret.txt", "..", "x/说明.htm", ""}) {
        SCOPED_TRACE(name);
        f.set("Text16", u(name));
        f.click("Command16");
        EXPECT_TRUE(f.w.rows(6).empty());
    }

    f.set("Text16", u("说明.htm"));
    f.click("Command16");
    selectRows(f.list(6), {1});
    f.click("Command27");
    EXPECT_EQ(f.w.statusText(), u("共删除 1 个文件。"));
    EXPECT_FALSE(f.exists(u("src/x/说明.htm")));
    EXPECT_TRUE(f.exists(u("src/说明.htm")));
    EXPECT_TRUE(f.exists("secret.txt"));
}

TEST(SubFolders, FileTitlesGiveSubFolderNames)
{
    MoveFileWindow f;
    struct Case
    {
        const char *file;
        const char *folder; // nullptr: skipped; "": listed and never moved
    };
    const Case cases[] = {
        {"第3章12.txt", "第3章"}, {"Abc07.txt", "abc"}, {"abc.txt", "abc"}, {"Index2.txt", nullptr}, {"123.txt", ""},
    };
    for (const Case &c : cases)
        f.write(u(c.file), QByteArray(c.file));
    f.write("abc/old.txt", "old");
    f.write("pic7.png");

    f.click("Command48");
    EXPECT_EQ(f.list(8)->topLevelItemCount(), 5);
    EXPECT_EQ(f.w.statusText(), u("共搜索到 5 个文件。"));
    f.click("Command13");
    EXPECT_EQ(f.w.statusText(), u("共搜索到 5 个文件."));
    EXPECT_EQ(f.list(8)->headerItem()->text(2), u("新子目录"));
    std::map<QString, QString> planned;
    for (const auto &r : f.w.rows(8))
        planned[f.rel(r.oldPath)] = r.subFolder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.folder)
            EXPECT_EQ(planned.count(u(c.file)), 0u);
        else
            EXPECT_EQ(planned.at(u(c.file)), u(c.folder));
    }

    selectAll(f.list(8));
    f.click("Command29");
    EXPECT_EQ(f.w.statusText(), u("共更改 3 个文件."));
    EXPECT_EQ(readFile(f.path(u("第3章/第3章12.txt"))), QByteArray("第3章12.txt"));
    EXPECT_EQ(readFile(f.path("abc/Abc07.txt")), "Abc07.txt");
    EXPECT_EQ(readFile(f.path("abc/abc.txt")), "abc.txt");
    EXPECT_EQ(readFile(f.path("abc/old.txt")), "old");
    EXPECT_TRUE(f.exists("123.txt"));
    EXPECT_TRUE(f.exists("Index2.txt"));
    EXPECT_EQ(column(f.list(8), 2), QStringList{QString()});
}

TEST(MoveFiles, TheTabsAsTheyLook)
{
    MoveFileWindow f;
    f.write("one/a.txt");
    f.write("two/a.txt");
    f.w.show();
    f.w.SSTab1->setCurrentIndex(4);
    f.click("Command5");
    saveScreenshot(&f.w, QStringLiteral("batch_files_move_tab"));
    expectPageShows(f.w.SSTab1, 4, {QStringLiteral("one/a.txt"), QStringLiteral("two/a.txt")});
    f.w.SSTab1->setCurrentIndex(9);
    saveScreenshot(&f.w, QStringLiteral("batch_files_subfolder_tab"));
    expectPageShows(f.w.SSTab1, 9, {});
}
