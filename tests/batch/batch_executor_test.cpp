// The executor of both batch windows: every operation code, the order of a run, its abort, and the renames
// and text rewrites that must never lose a file or a character.
#include "batchfixture.h"

#include "platform/codepage.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <functional>

using namespace batchfixture;

namespace {
// One row to put into a library list. The member pointer picks which id of the fixture's Library
// the row names, so a case can name an item before makeLibrary has produced the real ids.
struct LibRow
{
    // Resolved in the loop as lib.*(r.id), after makeLibrary has built the library for that case.
    qint32 Library::*id;
    const char *newTitle;
    const char *target; // "#pictures": the id of 图片 in decimal
    // Format column of the row. Only the code-10 case sets it ("md"); every other case passes an
    // empty QString.
    const char *gs;
};

// A table-driven case for Form批量修改书库::doBatchOp. It gives the list to fill, the operation code,
// the rows to add, the count the run must return, the rows that must remain, and a check of the
// database afterwards.
struct LibCase
{
    const char *name;
    // Index into w.lvws. The same number picks the list filled by fillRowList, the widget
    // selected, and the widget handed to doBatchOp.
    int list;
    int code;
    std::vector<LibRow> rows;
    // Expected return of doBatchOp, the number of rows acted on. It is 0 exactly in the cases
    // where every selected row must be refused.
    int done;
    int left; // items left in the list
    // Called with the book and library after the run, so each case asserts only what its own code
    // changes.
    std::function<void(ctreebook &, const Library &)> check;
};

// Converts a UTF-8 literal from the table. An empty literal gives an empty QString, which the
// cases use for no new title, no target and no format.
QString text(const char *s)
{
    return QString::fromUtf8(s);
}
} // namespace

// Each library operation code runs against a freshly built library. Rows refused for lack of a
// title, target or format must stay in the list and leave the book as it was.
TEST(BatchExecutor, LibraryCodes)
{
    const std::vector<LibCase> cases = {
        {"1 deletes",
         5,
         1,
         {{&Library::preface, "", "", ""}, {&Library::lake, "", "", ""}},
         2,
         0,
         [](ctreebook &b, const Library &l) {
             // Code 1 deletes only the listed rows. The note was never added, so its title must
             // survive.
             EXPECT_TRUE(b.BTByID(l.preface).isEmpty());
             EXPECT_TRUE(b.BTByID(l.lake).isEmpty());
             EXPECT_EQ(b.BTByID(l.note), QStringLiteral("说明"));
         }},
        {"2 renames",
         0,
         2,
         {{&Library::preface, "前言", "", ""}},
         1,
         0,
         [](ctreebook &b, const Library &l) { EXPECT_EQ(b.BTByID(l.preface), QStringLiteral("前言")); }},
        {"2 without a new title keeps the name",
         3,
         2,
         {{&Library::preface, "", "", ""}},
         0,
         1,
         [](ctreebook &b, const Library &l) { EXPECT_EQ(b.BTByID(l.preface), QStringLiteral("序言")); }},
        {"3 makes a web page a text",
         10,
         3,
         {{&Library::cover, "", "", ""}},
         1,
         0,
         [](ctreebook &b, const Library &l) {
             // Code 3 switches the format to txt, and the page's visible words must still be in
             // the text.
             EXPECT_EQ(b.gsByid(l.cover), QStringLiteral("txt"));
             EXPECT_TRUE(b.getTextNR(l.cover).contains(QStringLiteral("Cover page")));
         }},
        {"4 applies the loaded rules and keeps the rows",
         11,
         4,
         {{&Library::novel, "", "", ""}},
         1,
         1,
         [](ctreebook &b, const Library &l) { EXPECT_EQ(b.getTextNR(l.novel), QStringLiteral("ZSY梦幻识通灵")); }},
        {"5 moves into a sub-category, made once",
         8,
         5,
         {{&Library::note, "", "文字", ""}, {&Library::lake, "", "文字", ""}},
         2,
         0,
         [](ctreebook &b, const Library &l) {
             // Both rows name the same sub-category 文字. The note's new parent must carry that
             // title and sit under the pictures category, and the lake must land in the same one,
             // so the sub-category is not made twice.
             const qint32 sub = b.pidByID(l.note);
             EXPECT_EQ(b.BTByID(sub), QStringLiteral("文字"));
             EXPECT_EQ(b.pidByID(sub), l.pictures);
             EXPECT_EQ(b.pidByID(l.lake), sub);
         }},
        {"5 without a target stays",
         8,
         5,
         {{&Library::note, "", "", ""}},
         0,
         1,
         [](ctreebook &b, const Library &l) { EXPECT_EQ(b.pidByID(l.note), l.pictures); }},
        {"6 moves under the target id",
         4,
         6,
         {{&Library::novel, "", "#pictures", ""}},
         1,
         0,
         [](ctreebook &b, const Library &l) { EXPECT_EQ(b.pidByID(l.novel), l.pictures); }},
        {"6 with a target of 0 stays",
         4,
         6,
         {{&Library::novel, "", "0", ""}},
         0,
         1,
         [](ctreebook &b, const Library &l) { EXPECT_EQ(b.pidByID(l.novel), l.novels); }},
        {"7 removes blank rows and keeps the rows",
         11,
         7,
         {{&Library::preface, "", "", ""}},
         1,
         1,
         [](ctreebook &b, const Library &l) {
             // The expected text has the two lines with nothing between them. The row stays in the
             // list (left is 1) so the list can be run again.
             EXPECT_EQ(b.getTextNR(l.preface), QStringLiteral("第一行\r\n第二行\r\n"));
         }},
        {"8 does nothing",
         14,
         8,
         {{&Library::preface, "", "", ""}},
         0,
         1,
         [](ctreebook &b, const Library &l) { EXPECT_EQ(b.BTByID(l.preface), QStringLiteral("序言")); }},
        {"9 renames a category",
         12,
         9,
         {{&Library::novels, "长篇", "", ""}},
         1,
         0,
         [](ctreebook &b, const Library &l) { EXPECT_EQ(b.BTByID(l.novels), QStringLiteral("长篇")); }},
        {"10 changes the format only",
         1,
         10,
         {{&Library::preface, "", "", "md"}},
         1,
         0,
         [](ctreebook &b, const Library &l) {
             // Code 10 changes only the format; the title must not move with it.
             EXPECT_EQ(b.gsByid(l.preface), QStringLiteral("md"));
             EXPECT_EQ(b.BTByID(l.preface), QStringLiteral("序言"));
         }},
    };
    // Each case gets its own temporary directory, library and window, so no case sees another's
    // changes.
    for (const LibCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const Library lib = makeLibrary(dir.filePath(QStringLiteral("lib.mdb")));
        ctreebook book;
        ASSERT_TRUE(book.openDB(lib.path));
        // Rule text for code 4: the part before \#/ is replaced by the part after it. The code-4
        // case expects 甄士隐 in the novel's text to come out as ZSY.
        book.setSrcRep(QStringLiteral("甄士隐\\#/ZSY"));
        Form批量修改书库 w;
        w.setCbook(&book);
        for (const LibRow &r : c.rows) {
            // The table cannot hold the pictures id, which only exists after makeLibrary, so the
            // marker is swapped for that id in decimal here.
            QString target = text(r.target);
            if (target == QStringLiteral("#pictures"))
                target = QString::number(lib.pictures);
            w.addRow(c.list, lib.*(r.id), text(r.newTitle), target, text(r.gs));
        }
        // Filled after every addRow, so selectAll on the next line reaches every row of the case.
        w.fillRowList(c.list, 2);
        selectAll(w.lvws[static_cast<size_t>(c.list)]);
        // Rows that are done leave the list, except for codes 4 and 7, whose cases expect the row
        // to stay. The remaining count is checked against left.
        EXPECT_EQ(w.doBatchOp(w.lvws[static_cast<size_t>(c.list)], c.code), c.done);
        EXPECT_EQ(w.lvws[static_cast<size_t>(c.list)]->topLevelItemCount(), c.left);
        if (c.done == 0) {
            // Every row was selected: a refused row is not a missing selection.
            EXPECT_NE(w.statusText(), QStringLiteral("请先选中要处理的文档."));
        }
        // The case's own check runs last, against the book the run changed.
        c.check(book, lib);
    }
}

namespace {
// The file counterpart of LibCase, checked against the files on disk rather than a database.
struct FileCase
{
    const char *name;
    int list;
    int code;
    // old, new, sub-folder: relative to the case's folder ("" stays "")
    std::vector<std::array<const char *, 3>> rows;
    const char *target; // target folder of codes 3 and 8, relative; "" none
    // Passed to doBatchOp. Only the code-3 case with a target folder sets it, and that case
    // expects the page to be gone afterwards.
    bool delSrc;
    int done;
    // Rows expected to remain in the list after the run.
    int left;
    // expected files afterwards (relative path → content; nullptr: must not exist)
    std::vector<std::pair<const char *, const char *>> files;
};
} // namespace

// Each file operation code runs in its own folder. Refused renames and moves must leave both the
// source and any existing file with their old content.
TEST(BatchExecutor, FileCodes)
{
    const std::vector<FileCase> cases = {
        {"1 deletes", 5, 1, {{"a.txt", "", ""}}, "", false, 1, 0, {{"a.txt", nullptr}, {"b.txt", "bee"}}},
        {"2 renames", 0, 2, {{"a.txt", "c.txt", ""}}, "", false, 1, 0, {{"a.txt", nullptr}, {"c.txt", "aaa"}}},
        {"2 without a new name", 0, 2, {{"a.txt", "", ""}}, "", false, 0, 1, {{"a.txt", "aaa"}}},
        {"2 onto an existing name keeps both",
         2,
         2,
         {{"a.txt", "b.txt", ""}},
         "",
         false,
         0,
         1,
         {{"a.txt", "aaa"}, {"b.txt", "bee"}}},
        {"2 out of the folder is refused",
         3,
         2,
         {{"a.txt", "sub/a.txt", ""}},
         "",
         false,
         0,
         1,
         {{"a.txt", "aaa"}, {"sub/a.txt", nullptr}}},
        {"2 onto a dot-dot name is refused", 9, 2, {{"a.txt", "..", ""}}, "", false, 0, 1, {{"a.txt", "aaa"}}},
        {"3 writes the text beside the page",
         10,
         3,
         {{"p.htm", "", ""}},
         "",
         false,
         1,
         0,
         {{"p.txt", "Hello page\r\n"}, {"p.htm", "<html><body>Hello page</body></html>"}}},
        {"3 into a target folder, deleting the page",
         10,
         3,
         {{"p.htm", "", ""}},
         "out",
         true,
         1,
         0,
         {{"out/p.txt", "Hello page\r\n"}, {"p.htm", nullptr}}},
        {"4 applies the rules and keeps the rows", 11, 4, {{"a.txt", "", ""}}, "", false, 1, 1, {{"a.txt", "bbb\r\n"}}},
        {"4 on an empty file writes nothing", 11, 4, {{"empty.txt", "", ""}}, "", false, 0, 1, {{"empty.txt", ""}}},
        {"5 moves into the sub-folder",
         8,
         5,
         {{"a.txt", "new/a.txt", "new"}},
         "",
         false,
         1,
         0,
         {{"a.txt", nullptr}, {"new/a.txt", "aaa"}}},
        {"5 without a sub-folder stays", 8, 5, {{"a.txt", "new/a.txt", ""}}, "", false, 0, 1, {{"a.txt", "aaa"}}},
        {"6 moves to the target path",
         4,
         6,
         {{"sub/s.txt", "dest/s.txt", ""}},
         "",
         false,
         1,
         0,
         {{"sub/s.txt", nullptr}, {"dest/s.txt", "sss"}}},
        {"7 removes blank lines", 11, 7, {{"blank.txt", "", ""}}, "", false, 1, 1, {{"blank.txt", "x\r\ny\r\n\r\n"}}},
        {"8 does nothing without the converter", 14, 8, {{"a.txt", "", ""}}, "", false, 0, 1, {{"a.txt", "aaa"}}},
        {"9 renames a folder",
         12,
         9,
         {{"sub", "renamed", ""}},
         "",
         false,
         1,
         0,
         {{"sub/s.txt", nullptr}, {"renamed/s.txt", "sss"}}},
        {"9 out of the folder is refused", 12, 9, {{"sub", "dest/sub", ""}}, "", false, 0, 1, {{"sub/s.txt", "sss"}}},
        {"10 does nothing", 1, 10, {{"a.txt", "c.txt", ""}}, "", false, 0, 1, {{"a.txt", "aaa"}}},
    };
    // Every case starts from the same six files, so the expected contents in files can name them
    // directly.
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString root = dir.path();
        // Maps a relative path to one under the case folder. An empty path stays an empty QString,
        // so "no new name" and "no target" reach the window as empty.
        const auto at = [&](const char *rel) {
            return QString::fromUtf8(rel).isEmpty() ? QString() : root + "/" + rel;
        };
        testsupport::writeFile(at("a.txt"), "aaa");
        testsupport::writeFile(at("b.txt"), "bee");
        testsupport::writeFile(at("empty.txt"), "");
        // A line of spaces and a line holding one other character both count as blank here. Code 7
        // is expected to leave x\r\ny\r\n\r\n.
        testsupport::writeFile(at("blank.txt"), "x\r\n\r\n    \r\n\xE3\x80\x80\r\ny\r\n");
        testsupport::writeFile(at("p.htm"), "<html><body>Hello page</body></html>");
        testsupport::writeFile(at("sub/s.txt"), "sss");
        Form批量处理文件 w;
        // Rule for code 4: a becomes b. So a.txt's "aaa" is expected as "bbb\r\n", and empty.txt,
        // which has nothing to replace, is not counted.
        w.strOP().setSrcRep(QStringLiteral("a\\#/b"));
        // Old and new paths are made absolute under the case folder. The sub-folder column is
        // passed as given, relative.
        for (const auto &r : c.rows)
            w.addRow(c.list, at(r[0]), r[1][0] == '.' ? root + "/" + r[1] : at(r[1]), QString::fromUtf8(r[2]));
        w.fillRowList(c.list, 3);
        selectAll(w.lvws[static_cast<size_t>(c.list)]);
        // The target folder is absolute, or empty when the case names none.
        EXPECT_EQ(w.doBatchOp(w.lvws[static_cast<size_t>(c.list)], c.code, c.delSrc, at(c.target)), c.done);
        EXPECT_EQ(w.lvws[static_cast<size_t>(c.list)]->topLevelItemCount(), c.left);
        if (c.done == 0) {
            // Every row was selected: a refused row is not a missing selection.
            EXPECT_NE(w.statusText(), QStringLiteral("请先选中要处理的文件."));
        }
        // A null content means the path must not exist. Otherwise the file must exist and hold
        // exactly those bytes.
        for (const auto &[rel, content] : c.files) {
            if (!content) {
                EXPECT_FALSE(QFile::exists(at(rel))) << rel;
                continue;
            }
            ASSERT_TRUE(QFile::exists(at(rel))) << rel;
            EXPECT_EQ(testsupport::readFile(at(rel)), QByteArray(content)) << rel;
        }
    }
}

// The chm converter is a static hook on the class. It is set before the window is built and reset
// to empty afterwards, so later tests run with no converter.
TEST(BatchExecutor, ChmConversionGoesThroughItsConverter)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath(QStringLiteral("book.chm")), "ITSF");
    QStringList calls;
    // Records the chm path and folder it is handed and reports success. The assertion below shows
    // code 8 passes the target folder through unchanged.
    Form批量处理文件::setChmConverter([&](const QString &chm, const QString &folder, BatchStepWorker::Parts &) {
        calls << chm + QLatin1Char('>') + folder;
        batch::ChmResult done;
        done.ok = true;
        return done;
    });
    Form批量处理文件 w;
    w.addRow(14, dir.filePath(QStringLiteral("book.chm")), QString(), QString());
    w.fillRowList(14, 1);
    selectAll(w.lvws[14]);
    // One row handed to the converter counts as one done.
    EXPECT_EQ(w.doBatchOp(w.lvws[14], 8, false, dir.filePath(QStringLiteral("out"))), 1);
    Form批量处理文件::setChmConverter({});
    EXPECT_EQ(calls, QStringList{dir.filePath(QStringLiteral("book.chm")) + QLatin1Char('>') +
                                 dir.filePath(QStringLiteral("out"))});
}

// A conversion whose pages stand but whose names may not stay stops the run in the words of a write in doubt.
TEST(BatchExecutor, AConversionInDoubtStopsTheRunAndSaysItInDoubt)
{
    // The window is driven through its buttons here instead of doBatchOp, so the status the user
    // sees is the one checked.
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath(QStringLiteral("book.chm")), "ITSF");
    // The converter's own error text, which must reach the status unchanged.
    const QString words =
        QStringLiteral("没有完成: 磁盘读写错误，已保存 3 个文件，最后一批 2 个文件是否已保存不能确定，"
                       "请重新打开结果目录查看。");
    Form批量处理文件::setChmConverter([&](const QString &, const QString &, BatchStepWorker::Parts &) {
        batch::ChmResult done;
        // A disk failure with 3 files saved and 2 in doubt. The run must stop with the converter's
        // words instead of counting the row as done.
        done.diskFailed = true;
        done.files = 3;
        done.unsure = 2;
        done.error = words;
        return done;
    });
    Form批量处理文件 w;
    w.setPath(dir.path());
    // The tab holding list 14 is made current and the window shown before the clicks.
    w.SSTab1->setCurrentWidget(w.lvws[14]->parentWidget());
    w.show();
    QTest::mouseClick(w.Command51, Qt::LeftButton);
    // Clicking Command51 must fill list 14 from the path; the single chm file gives one row.
    ASSERT_EQ(w.lvws[14]->topLevelItemCount(), 1);
    selectAll(w.lvws[14]);
    // Target folder for the conversion, read by the run that Command52 starts.
    w.Text36->setText(dir.filePath(QStringLiteral("out")));
    QTest::mouseClick(w.Command52, Qt::LeftButton);
    Form批量处理文件::setChmConverter({});
    const QString said = w.statusText();
    // The status must be the prefix, the chm path, ": ", and then the converter's words with
    // nothing changed.
    EXPECT_TRUE(said.startsWith(QStringLiteral("出错中止: ") + dir.filePath(QStringLiteral("book.chm")) +
                                QStringLiteral(": ") + words))
        << said.toStdString();
    // The words already end in 。, so any full stop added after them would show as a doubled one.
    EXPECT_FALSE(said.contains(QStringLiteral("。。"))) << said.toStdString();
    // The row in doubt stays listed, neither counted as done nor dropped.
    EXPECT_EQ(w.lvws[14]->topLevelItemCount(), 1) << "the row stays, neither done nor given up";
}

// Five library items go into list 6 in the order preface, cover, novel, note, otherNovel. Row
// indexes in the tests below count from that order.
class LibraryRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib = makeLibrary(dir.filePath(QStringLiteral("lib.mdb")));
        ASSERT_TRUE(book.openDB(lib.path));
        w.setCbook(&book);
        for (qint32 id : {lib.preface, lib.cover, lib.novel, lib.note, lib.otherNovel})
            w.addRow(6, id, QString(), QString(), QString());
        w.fillRowList(6, 1);
    }
    QTemporaryDir dir;
    Library lib;
    ctreebook book;
    Form批量修改书库 w;
};

// With nothing selected, code 1 must stop with one status line and touch neither the list nor the
// book.
TEST_F(LibraryRun, NothingSelectedChangesNothing)
{
    StatusLog log(w);
    EXPECT_EQ(w.doBatchOp(w.lvws[6], 1), 0);
    EXPECT_EQ(log.texts, QStringList{QStringLiteral("请先选中要处理的文档.")});
    EXPECT_EQ(w.lvws[6]->topLevelItemCount(), 5);
    EXPECT_EQ(book.BTByID(lib.preface), QStringLiteral("序言"));

    // An empty list: no such status.
    StatusLog quiet(w);
    EXPECT_EQ(w.doBatchOp(w.lvws[7], 1), 0);
    EXPECT_TRUE(quiet.texts.isEmpty());
}

// Rows 0, 1 and 4 are preface, cover and otherNovel. The working statuses must come from the
// bottom row upward, leaving novel and note in the list.
TEST_F(LibraryRun, SelectedRowsAreDoneBottomFirst)
{
    StatusLog log(w);
    selectRows(w.lvws[6], {0, 1, 4});
    EXPECT_EQ(w.doBatchOp(w.lvws[6], 1), 3);
    EXPECT_EQ(log.working(), (QStringList{QStringLiteral("正在处理<水浒> ..."), QStringLiteral("正在处理<封面> ..."),
                                          QStringLiteral("正在处理<序言> ...")}));
    EXPECT_EQ(column(w.lvws[6], 0), (QStringList{QStringLiteral("红楼梦"), QStringLiteral("说明")}));
}

// Clicking Command49 at the second working status still lets that row finish. The count is 2, the
// bottom two items are deleted, and the three rows above stay selected.
TEST_F(LibraryRun, AbortAfterTheSecondRowCountsTwo)
{
    selectAll(w.lvws[6]);
    int seen = 0;
    QObject::connect(&w, &BatchFrame::statusShown, &w, [&](const QString &t) {
        if (t.startsWith(QStringLiteral("正在处理<")) && ++seen == 2)
            w.Command49->click();
    });
    EXPECT_EQ(w.doBatchOp(w.lvws[6], 1), 2);
    EXPECT_EQ(w.lvws[6]->topLevelItemCount(), 3);
    EXPECT_EQ(w.lvws[6]->selectedItems().size(), 3);
    EXPECT_TRUE(book.BTByID(lib.otherNovel).isEmpty());
    EXPECT_TRUE(book.BTByID(lib.note).isEmpty());
    EXPECT_EQ(book.BTByID(lib.novel), QStringLiteral("红楼梦"));
    // The next run starts with the flag cleared.
    EXPECT_EQ(w.doBatchOp(w.lvws[6], 1), 3);
}

// Code 4 keeps its row, so the rule a→aa can run again on the first run's output. "a" first
// becomes "aa" with a line end, then "aaaa" with a second line end.
TEST(BatchExecutor, TheTextListKeepsItsRowsSoRulesApplyTwice)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath(QStringLiteral("t.txt")), "a");
    Form批量处理文件 w;
    w.strOP().setSrcRep(QStringLiteral("a\\#/aa"));
    w.addRow(11, dir.filePath(QStringLiteral("t.txt")), QString(), QString());
    w.fillRowList(11, 1);
    selectAll(w.lvws[11]);
    EXPECT_EQ(w.doBatchOp(w.lvws[11], 4), 1);
    EXPECT_EQ(w.doBatchOp(w.lvws[11], 4), 1);
    EXPECT_EQ(w.lvws[11]->topLevelItemCount(), 1);
    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("t.txt"))), QByteArray("aaaa\r\n\r\n"));
}

TEST(BatchExecutor, PagesOfOneTitleKeepEachTheirText)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    testsupport::writeFile(root + "/a.htm", "<p>first page</p>");
    testsupport::writeFile(root + "/a.html", "<p>second page</p>");
    testsupport::writeFile(root + "/one/c.htm", "<p>page one</p>");
    testsupport::writeFile(root + "/two/c.htm", "<p>page two</p>");
    testsupport::writeFile(root + "/out/c.txt", "there before the run");
    Form批量处理文件 w;
    for (const char *f : {"/a.htm", "/a.html", "/one/c.htm", "/two/c.htm"})
        w.addRow(10, root + f, QString(), QString());
    w.fillRowList(10, 1);
    selectAll(w.lvws[10]);
    // delSrc is true, so the two top-level pages are expected deleted after conversion.
    EXPECT_EQ(w.doBatchOp(w.lvws[10], 3, true, root + "/out/"), 4);
    QStringList texts;
    // Only the number and contents of the files are checked, not their names, so the names chosen
    // for clashing pages are free.
    for (const QString &name : QDir(root + "/out").entryList(QDir::Files, QDir::Name))
        texts << QString::fromUtf8(testsupport::readFile(root + "/out/" + name)).trimmed();
    texts.sort();
    // The text there before the run is replaced; each page of this run keeps its own.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("first page"), QStringLiteral("page one"), QStringLiteral("page two"),
                                  QStringLiteral("second page")}));
    EXPECT_FALSE(QFile::exists(root + "/a.htm"));
    EXPECT_FALSE(QFile::exists(root + "/a.html"));
}

namespace {
// The file's bytes as iconv reads them in the code page the programs write.
QString throughIconv(const QString &file)
{
    // Reads the file with the external iconv from GB18030 to UTF-8. GB18030 covers all of Unicode,
    // so a character that survives the round trip was written rather than replaced.
    QProcess p;
    p.start(QStringLiteral("iconv"),
            {QStringLiteral("-f"), QStringLiteral("GB18030"), QStringLiteral("-t"), QStringLiteral("UTF-8"), file});
    // A missing iconv or a decoding error fails here, with iconv's own error text.
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST(BatchExecutor, BlankLineRemovalKeepsEveryCharacterOfUnicodeTexts)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("第一行 é ü 😀\r\n\r\n   \r\n第二行 ß Ω\r\n");
    const QString expected = QStringLiteral("第一行 é ü 😀\r\n第二行 ß Ω\r\n\r\n");
    // A BOM followed by the QString's UTF-16 code units as they sit in memory.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    testsupport::writeFile(dir.filePath(QStringLiteral("u16.txt")), utf16);
    testsupport::writeFile(dir.filePath(QStringLiteral("u8.txt")), text.toUtf8());
    QByteArray broken("\xFF\xFE", 2);
    broken.append("a\0\x3D\xD8\r\0\n\0\r\0\n\0b\0", 14); // a lone high surrogate
    testsupport::writeFile(dir.filePath(QStringLiteral("broken16.txt")), broken);

    Form批量处理文件 w;
    for (const char *f : {"u16.txt", "u8.txt", "broken16.txt"})
        w.addRow(11, dir.filePath(QString::fromUtf8(f)), QString(), QString());
    w.fillRowList(11, 1);
    selectAll(w.lvws[11]);
    // Code 7 counts only the two well-formed files. The broken file must keep every byte rather
    // than be rewritten with a replacement character.
    EXPECT_EQ(w.doBatchOp(w.lvws[11], 7), 2);
    EXPECT_EQ(throughIconv(dir.filePath(QStringLiteral("u16.txt"))), expected);
    EXPECT_EQ(throughIconv(dir.filePath(QStringLiteral("u8.txt"))), expected);
    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("broken16.txt"))), broken);

    // The rules leave the broken file alone as well.
    w.strOP().setSrcRep(QStringLiteral("b\\#/c"));
    // The rule b→c would match the broken file's b, yet that file must still be left byte for
    // byte; only two rows count.
    EXPECT_EQ(w.doBatchOp(w.lvws[11], 4), 2);
    EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("broken16.txt"))), broken);
}

TEST(BatchExecutor, AnAnsiTextKeepsTheBytesTheCodePageCannotRead)
{
    QTemporaryDir dir;
    // A byte sequence the code page cannot read sits in the second line, between lines the
    // blank-line removal must keep.
    const QByteArray bytes("line\r\n\x81\x20tail\r\n\r\n   \r\nend\r\n");
    testsupport::writeFile(dir.filePath(QStringLiteral("odd.txt")), bytes);
    Form批量处理文件 w;
    w.addRow(11, dir.filePath(QStringLiteral("odd.txt")), QString(), QString());
    w.fillRowList(11, 1);
    selectAll(w.lvws[11]);
    EXPECT_EQ(w.doBatchOp(w.lvws[11], 7), 1);
    const QByteArray after = testsupport::readFile(dir.filePath(QStringLiteral("odd.txt")));
    // The unreadable bytes must come back exactly as they were, and the last line must survive.
    // The test does not pin down how many blank lines remain.
    EXPECT_TRUE(after.startsWith("line\r\n\x81\x20tail")) << after.toStdString();
    EXPECT_TRUE(after.contains("end\r\n")) << after.toStdString();
}
