// The renaming tabs of the file batch processor, driven through their buttons over real folders: new names
// are previewed first, a rename never moves, hides or replaces a file, and only the marked number changes.
#include "batchfixture.h"
#include "heldlocks.h"
#include "libraryholder.h"
#include "platform/db/Database.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cerrno>
#include <map>
#include <sys/stat.h>

using namespace batchfixture;
using namespace testsupport;

namespace {
struct RenameFileWindow
{
    QTemporaryDir dir;
    Form批量处理文件 w;
    StatusLog log{w};

    RenameFileWindow() { w.setPath(dir.path()); }
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    void write(const QString &name, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path(name)).path());
        writeFile(path(name), bytes);
    }
    void set(const char *box, const QString &text)
    {
        w.findChild<QLineEdit *>(QString::fromLatin1(box))->setText(text);
    }
    void tick(const char *box, bool on) { w.findChild<QCheckBox *>(QString::fromLatin1(box))->setChecked(on); }
    void click(const char *button) { w.findChild<QPushButton *>(QString::fromLatin1(button))->click(); }
    // Old name (relative) to new name (relative) of every row of the list.
    std::map<QString, QString> renames(int list) const
    {
        std::map<QString, QString> out;
        const int cut = static_cast<int>(dir.path().size()) + 1;
        for (const auto &r : w.rows(list))
            out[r.oldPath.mid(cut)] = r.newPath.mid(cut);
        return out;
    }
    int execute(int list, const char *button)
    {
        selectAll(w.lvws[static_cast<size_t>(list)]);
        click(button);
        return w.lvws[static_cast<size_t>(list)]->topLevelItemCount();
    }
};

} // namespace

TEST(RenameFiles, EveryTabSplitsANameOnceAtItsLastDot)
{
    RenameFileWindow f;
    for (const char *name : {"readme.txt", "draft.2.TXT", "Chapter.1.txt", "ch12.markdown", "readme"})
        f.write(u(name));

    f.set("Text2", QStringLiteral("*"));
    f.click("Command1");
    EXPECT_EQ(f.renames(1), (std::map<QString, QString>{{"readme.txt", "readme.htm"},
                                                        {"draft.2.TXT", "draft_2.htm"},
                                                        {"Chapter.1.txt", "Chapter_1.htm"},
                                                        {"ch12.markdown", "ch12.htm"},
                                                        {"readme", "readme.htm"}}));

    f.set("Text4", QStringLiteral("*"));
    f.click("Command3");
    EXPECT_EQ(f.renames(0), (std::map<QString, QString>{{"draft.2.TXT", "draft_0002.txt"},
                                                        {"Chapter.1.txt", "Chapter_0001.txt"},
                                                        {"ch12.markdown", "ch0012.markdown"}}));

    f.set("Text9", QStringLiteral("*"));
    f.click("Command4");
    EXPECT_EQ(f.renames(2),
              (std::map<QString, QString>{{"draft.2.TXT", "draft_2.txt"}, {"Chapter.1.txt", "Chapter_1.txt"}}));

    // The number rewrite applied: the files carry the previewed names and nothing else.
    EXPECT_EQ(f.execute(0, "Command21"), 0);
    EXPECT_EQ(f.w.statusText(), u("共更改 3 个文件."));
    QStringList names = QDir(f.dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{"Chapter_0001.txt", "ch0012.markdown", "draft_0002.txt", "readme", "readme.txt"}));
}

TEST(RenameFiles, NumberWidthBox)
{
    struct Case
    {
        const char *width;
        const char *newName; // "" : no row
        const char *status;  // a status text that must have been shown
    } cases[] = {
        {"0", "a0005.txt", "共收集到 1 个文件."},  {"7", "a0005.txt", "共收集到 1 个文件."},
        {"99", "a0005.txt", "共收集到 1 个文件."}, {"abc", "a0005.txt", "共收集到 1 个文件."},
        {"2", "a05.txt", "共收集到 1 个文件."},    {"-3", "", "出错："},
        {"40000", "", "更改数字名称: "},
    };
    for (const Case &c : cases) {
        RenameFileWindow f;
        f.write(QStringLiteral("a5.txt"));
        f.set("Text24", u(c.width));
        f.click("Command3");
        const auto r = f.renames(0);
        if (*c.newName)
            EXPECT_EQ(r, (std::map<QString, QString>{{"a5.txt", u(c.newName)}})) << c.width;
        else
            EXPECT_TRUE(r.empty()) << c.width;
        bool shown = false;
        for (const QString &t : f.log.texts)
            shown = shown || t.startsWith(u(c.status));
        EXPECT_TRUE(shown) << c.width << " " << f.log.texts.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST(RenameFiles, FirstOrLastNumber)
{
    RenameFileWindow f;
    f.write(QStringLiteral("a1b22.txt"));
    f.click("Command3");
    EXPECT_EQ(f.renames(0), (std::map<QString, QString>{{"a1b22.txt", "a1b0022.txt"}}));
    f.w.findChild<QRadioButton *>(QStringLiteral("Option1"))->setChecked(true);
    f.click("Command3");
    EXPECT_EQ(f.renames(0), (std::map<QString, QString>{{"a1b22.txt", "a0001b22.txt"}}));
}

TEST(RenameFiles, ANameThatWouldMoveOrHideAFileIsNotOffered)
{
    RenameFileWindow f;
    f.write(QStringLiteral("index.htm"));
    f.write(QStringLiteral("my index.htm"));
    f.set("Text9", QStringLiteral("htm"));
    f.set("Text6", QStringLiteral("a/b"));
    f.click("Command4");
    EXPECT_TRUE(f.renames(2).empty());
    f.set("Text6", QString());
    f.click("Command4");
    EXPECT_EQ(f.renames(2), (std::map<QString, QString>{{"my index.htm", "my .htm"}}));
    f.set("Text3", QStringLiteral("x/y"));
    f.set("Text2", QStringLiteral("htm"));
    f.click("Command1");
    EXPECT_TRUE(f.renames(1).empty());
}

TEST(RenameFiles, ARenameOntoAnExistingNameKeepsBothFiles)
{
    RenameFileWindow f;
    f.write(QStringLiteral("index.txt"), "first");
    f.write(QStringLiteral("0000.txt"), "second");
    f.click("Command4");
    ASSERT_EQ(f.renames(2), (std::map<QString, QString>{{"index.txt", "0000.txt"}}));
    EXPECT_EQ(f.execute(2, "Command23"), 1);
    EXPECT_EQ(f.w.statusText(), u("共更改 0 个文件."));
    EXPECT_EQ(readFile(f.path(QStringLiteral("index.txt"))), QByteArray("first"));
    EXPECT_EQ(readFile(f.path(QStringLiteral("0000.txt"))), QByteArray("second"));
}

TEST(RenameFiles, CutAtTheMarkerKeepsTheExtension)
{
    RenameFileWindow f;
    f.write(QStringLiteral("abc_def.TXT"));
    f.write(QStringLiteral("_x.txt"));
    f.click("Command12");
    EXPECT_EQ(f.renames(3), (std::map<QString, QString>{{"abc_def.TXT", "def.txt"}}));
    f.click("Command11");
    EXPECT_EQ(f.renames(3), (std::map<QString, QString>{{"abc_def.TXT", "abc.txt"}}));
    EXPECT_EQ(f.w.statusText(), u("共收集到 1 个文件."));
}

TEST(RenameFiles, NestedFoldersAreRenamedInOneRun)
{
    RenameFileWindow f;
    f.write(QStringLiteral("X/in/in/f.txt"), "kept");
    f.w.setPath(f.path(QStringLiteral("X")));
    f.set("Text14", QStringLiteral("in"));
    f.set("Text13", QStringLiteral("out"));
    f.click("Command10");
    EXPECT_EQ(f.renames(12), (std::map<QString, QString>{{"X/in", "X/out"}, {"X/in/in", "X/in/out"}}));
    EXPECT_EQ(f.execute(12, "Command33"), 0);
    EXPECT_EQ(f.w.statusText(), u("共更改 2 个目录。"));
    EXPECT_EQ(readFile(f.path(QStringLiteral("X/out/out/f.txt"))), QByteArray("kept"));
}

TEST(RenameFiles, ChineseNumeralsKeepEachFileItsExtension)
{
    RenameFileWindow f;
    for (const char *name : {"第三章.TXT", "第三章附2.txt", "第十二回 三章.txt", "第012章.txt", "第二章.md"})
        f.write(u(name));
    f.click("Command14");
    EXPECT_EQ(f.renames(9), (std::map<QString, QString>{{u("第三章.TXT"), u("第003章.txt")},
                                                        {u("第三章附2.txt"), u("第003章附2.txt")}}));
    f.set("Text21", QStringLiteral("*")); // every file keeps its own extension
    f.click("Command14");
    EXPECT_EQ(f.renames(9), (std::map<QString, QString>{{u("第三章.TXT"), u("第003章.txt")},
                                                        {u("第三章附2.txt"), u("第003章附2.txt")},
                                                        {u("第二章.md"), u("第002章.md")}}));
    EXPECT_EQ(f.w.statusText(), u("共收集到 3 个文件."));

    // A plain search carries no new names: executing it renames nothing.
    f.click("Command47");
    EXPECT_EQ(f.execute(9, "Command30"), 5);
    EXPECT_EQ(f.w.statusText(), u("共更改 0 个文件."));
    f.click("Command14");
    EXPECT_EQ(f.execute(9, "Command30"), 0);
    EXPECT_TRUE(QFile::exists(f.path(u("第002章.md"))));
    EXPECT_TRUE(QFile::exists(f.path(u("第十二回 三章.txt"))));
}

// The preview lists the files in the order the window's listings use, by name without letter case, whatever
// order the folder gives them in, and those of a sub-folder after the folder's own.
TEST(RenameFiles, TheNumeralPreviewListsTheFilesInNameOrder)
{
    RenameFileWindow f;
    for (const char *name : {"卷/c第三章.txt", "c第三章.txt", "B第二章.txt", "a第十章.txt", "a第一章.txt"})
        f.write(u(name));
    f.w.show();
    f.w.SSTab1->setCurrentIndex(10);
    QTest::mouseClick(f.w.findChild<QPushButton *>(QStringLiteral("Command14")), Qt::LeftButton);
    QStringList names;
    for (const auto &r : f.w.rows(9))
        names << r.oldPath.mid(f.dir.path().size() + 1);
    EXPECT_EQ(names, (QStringList{u("a第一章.txt"), u("a第十章.txt"), u("B第二章.txt"), u("c第三章.txt"),
                                  u("卷/c第三章.txt")}));
    EXPECT_EQ(column(f.w.lvws[9], 0), (QStringList{u("a第001章.txt"), u("a第010章.txt"), u("B第002章.txt"),
                                                   u("c第003章.txt"), u("c第003章.txt")}));
}

TEST(RenameFiles, APageIsDeletedOnlyOnceItsTextExists)
{
    RenameFileWindow f;
    f.write(QStringLiteral("p.htm"), "<html><body><p>Hello page</p></body></html>");
    f.write(QStringLiteral("empty.htm"), "<html><body></body></html>");
    f.tick("Check14", true);
    f.click("Command15");
    EXPECT_EQ(f.w.statusText(), u("共搜索到文件 2 个."));
    EXPECT_EQ(f.execute(10, "Command31"), 1);
    EXPECT_EQ(f.w.statusText(), u("共转换 1 个文件."));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("p.htm"))));
    EXPECT_TRUE(QFile::exists(f.path(QStringLiteral("p.txt"))));
    EXPECT_TRUE(QFile::exists(f.path(QStringLiteral("empty.htm"))));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("empty.txt"))));
}

TEST(RenameFiles, Screenshots)
{
    RenameFileWindow f;
    f.write(u("第三章.txt"));
    f.w.show();
    f.w.SSTab1->setCurrentIndex(10);
    f.click("Command14");
    saveScreenshot(&f.w, QStringLiteral("batch_files_numerals"));
    expectPageShows(f.w.SSTab1, 10, {u("第三章")});
    f.w.SSTab1->setCurrentIndex(1);
    saveScreenshot(&f.w, QStringLiteral("batch_files_numbers"));
    expectPageShows(f.w.SSTab1, 1, {});
    f.w.SSTab1->setCurrentIndex(11);
    saveScreenshot(&f.w, QStringLiteral("batch_files_htm"));
    expectPageShows(f.w.SSTab1, 11, {});
}

// A library this program has open in the folder (a library may have any name) is neither renamed away nor
// renamed over: the run stops with what the file is, and the library and the other file stay as they were.
TEST(RenameFiles, AnOpenLibraryIsNeitherRenamedNorRenamedOver)
{
    RenameFileWindow f;
    f.write(QStringLiteral("index.txt"), "first");
    const QString library = QDir(f.dir.path()).canonicalPath() + QStringLiteral("/0000.txt");
    dao::Database db = dao::Database::CreateDatabase(library, QString());
    db.Execute(QStringLiteral("CREATE TABLE t(x)"));
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(library).constData(), &before), 0);
    f.click("Command4");
    ASSERT_FALSE(f.renames(2).empty());
    ASSERT_EQ(f.renames(2).count(QStringLiteral("index.txt")), 1u);
    EXPECT_EQ(f.renames(2).at(QStringLiteral("index.txt")), QStringLiteral("0000.txt"));
    f.execute(2, "Command23");
    EXPECT_TRUE(f.w.statusText().contains(u("本程序打开着的书库"))) << f.w.statusText().toStdString();
    EXPECT_EQ(readFile(f.path(QStringLiteral("index.txt"))), QByteArray("first"));
    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(library).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
    db.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
}

// A folder that holds a library this program has open, at any depth, is not renamed: the run stops and says why.
TEST(RenameFiles, AFolderHoldingAnOpenLibraryKeepsItsName)
{
    RenameFileWindow f;
    f.write(QStringLiteral("X/in/kept.txt"), "kept");
    const QString deep = QDir(f.dir.path()).canonicalPath() + QStringLiteral("/X/in/下面");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString library = deep + QStringLiteral("/书库.mdb");
    dao::Database db = dao::Database::CreateDatabase(library, QString());
    db.Execute(QStringLiteral("CREATE TABLE t(x)"));
    f.w.setPath(f.path(QStringLiteral("X")));
    f.set("Text14", QStringLiteral("in"));
    f.set("Text13", QStringLiteral("out"));
    f.click("Command10");
    ASSERT_EQ(f.renames(12).count(QStringLiteral("X/in")), 1u);
    f.execute(12, "Command33");
    EXPECT_TRUE(f.w.statusText().contains(u("中有本程序打开着的书库"))) << f.w.statusText().toStdString();
    EXPECT_EQ(readFile(f.path(QStringLiteral("X/in/kept.txt"))), QByteArray("kept"));
    EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
    db.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
}

// A library another program has open while no lock shows it (the sqlite3 shell in rollback mode, idle between
// statements), or one of which that cannot be told (the disk does not answer the lock question), is not renamed:
// the run refuses it in the in-use door's words, counted and named in the closing text, the library stays as it
// was and its row in the list; the files before and after it are renamed, and the other program still reads its
// rows. The other processes' descriptors are looked at once for the run.
TEST(RenameFiles, AnotherProgramsOpenLibraryKeepsItsName)
{
    if (!LibraryHolder::available(LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    dao::HeldFiles::install();
    struct Case
    {
        const char *what;
        bool failLockQueries;
        const char *words;
    };
    for (const Case &c :
         {Case{"held idle in rollback mode", false, "正在使用, 不能覆盖.（是另一个程序打开着的书库：进程 "},
          Case{"the lock question fails", true, "无法确定是否有另一个程序打开着它（查询锁失败"}}) {
        SCOPED_TRACE(c.what);
        RenameFileWindow f;
        f.write(QStringLiteral("a.1.txt"), "a");
        f.write(QStringLiteral("c.1.txt"), "c");
        // The library stands between the two other files of the run.
        const QString library = f.path(QStringLiteral("b.1.txt"));
        ASSERT_TRUE(LibraryHolder::makeLibrary(library, false));
        const QByteArray bytes = readFile(library);
        LibraryHolder holder(library, LibraryHolder::Program::sqliteShell, LibraryHolder::Hold::idle);
        ASSERT_TRUE(holder.holding()) << holder.errors().toStdString();
        f.set("Text9", QStringLiteral("*"));
        f.click("Command4");
        ASSERT_EQ(f.renames(2),
                  (std::map<QString, QString>{{"a.1.txt", "a_1.txt"}, {"b.1.txt", "b_1.txt"}, {"c.1.txt", "c_1.txt"}}));
        dao::HeldFiles::failLockQueries(c.failLockQueries ? EINVAL : 0);
        const int looks = dao::OpenElsewhere::looks();
        // Its row alone stays in the list.
        EXPECT_EQ(f.execute(2, "Command23"), 1);
        dao::HeldFiles::failLockQueries(0);
        EXPECT_TRUE(f.w.statusText().contains(u(c.words))) << f.w.statusText().toStdString();
        EXPECT_TRUE(f.w.statusText().startsWith(u("共更改 2 个文件."))) << f.w.statusText().toStdString();
        EXPECT_TRUE(f.w.statusText().contains(u("1 个文件被拒绝，未处理：<") + library))
            << f.w.statusText().toStdString();
        if (!c.failLockQueries) {
            EXPECT_TRUE(f.w.statusText().contains(QString::number(holder.pid()))) << f.w.statusText().toStdString();
            EXPECT_EQ(dao::OpenElsewhere::looks() - looks, 1);
        }
        EXPECT_EQ(readFile(library), bytes);
        EXPECT_FALSE(QFileInfo::exists(f.path(QStringLiteral("b_1.txt"))));
        EXPECT_EQ(readFile(f.path(QStringLiteral("a_1.txt"))), QByteArray("a"));
        EXPECT_EQ(readFile(f.path(QStringLiteral("c_1.txt"))), QByteArray("c"));
        EXPECT_EQ(holder.ask(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
    }
}
