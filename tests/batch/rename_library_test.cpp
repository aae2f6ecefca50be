// The renaming tabs of the library batch editor over a real library file: previews show titles as the
// library stores them, executes change only what was previewed and selected.
#include "batchfixture.h"

#include "common/clsFilePath.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace batchfixture;
using namespace testsupport;

namespace {
// Test fixture that builds a fresh library file in a temporary directory, holding a root category
// with one subcategory below it, and hands it to the batch form with the root as the only source.
// Helpers add text or binary documents under the root, fill line edits and click buttons by object
// name, and run an execute button over a whole list. A test previews with one button, reads the
// rows or the status line, executes with another, and then checks the stored format or title by
// document id. Members are built in the order they are declared, so the directory exists before
// the library, and the form exists before the status log that is given it.
struct RenameLibraryWindow
{
    QTemporaryDir dir;
    ctreebook book;
    Form批量修改书库 w;
    StatusLog log{w};
    // Category ids returned by insertPathBT. The constructor fills them, and the helpers and tests
    // use them as parents.
    qint32 root = 0;
    qint32 sub = 0;

    RenameLibraryWindow()
    {
        const QString path = dir.path() + QStringLiteral("/lib.zlb");
        EXPECT_TRUE(book.createBookMDB(path));
        EXPECT_TRUE(book.openDB(path));
        root = book.insertPathBT(QStringLiteral("书"), 1, 0);
        sub = book.insertPathBT(QStringLiteral("子书类"), root, 0);
        w.setCbook(&book);
        // Only the root is added as the source. The subcategory is reached only through it, which
        // lets tests tell what lies directly in the source from what lies below it.
        EXPECT_TRUE(w.addSource(root));
    }
    qint32 text(const QString &title, qint32 parent = 0)
    {
        // A parent of 0 stands for the root, so documents go directly into the source unless a
        // test names another category.
        return book.insertText(parent ? parent : root, title, QStringLiteral("内容"), 0);
    }
    qint32 bin(const QString &title, const char *gs, QByteArray bytes)
    {
        // The size is passed as a qint32 taken from the byte array itself, so it always matches
        // the bytes stored.
        return book.insertOrUpdateBin(root, title, bytes, static_cast<qint32>(bytes.size()), u(gs), 32);
    }
    // Lookup is by object name, so the name must match an existing child of the form.
    void set(const char *box, const QString &t) { w.findChild<QLineEdit *>(QString::fromLatin1(box))->setText(t); }
    void click(const char *button) { w.findChild<QPushButton *>(QString::fromLatin1(button))->click(); }
    QTreeWidget *list(int i) { return w.lvws[static_cast<size_t>(i)]; }
    // Executes act only on selected rows, so every row is selected first. The count returned is
    // the rows still listed afterwards. Rows that were applied leave the list, so 0 means every
    // row was stored, and any other number is the rows that were refused.
    int execute(int l, const char *button)
    {
        selectAll(list(l));
        click(button);
        return list(l)->topLevelItemCount();
    }
};
} // namespace

TEST(RenameLibrary, TypeChangeStoresTheFormatInLowerCaseAndKeepsTheTitle)
{
    RenameLibraryWindow f;
    const qint32 notes = f.text(QStringLiteral("notes"));
    // The type is entered as ".HTM". The preview keeps the case the user typed, in both the new
    // name column and the format column. The stored format is lowercased.
    f.set("Text3", QStringLiteral(".HTM"));
    f.click("Command1");
    ASSERT_EQ(f.list(1)->topLevelItemCount(), 1);
    EXPECT_EQ(f.list(1)->topLevelItem(0)->text(0), QStringLiteral("notes.HTM"));
    EXPECT_EQ(f.list(1)->topLevelItem(0)->text(3), QStringLiteral("HTM"));
    EXPECT_EQ(f.list(1)->headerItem()->text(3), u("新格式"));
    EXPECT_EQ(f.execute(1, "Command22"), 0);
    EXPECT_EQ(f.w.statusText(), u("共更改 1 个文档."));
    EXPECT_EQ(f.book.gsByid(notes), QStringLiteral("htm"));
    EXPECT_EQ(f.book.BTByID(notes), QStringLiteral("notes"));
}

// A format longer than the library's format field is refused row by row: the run goes on, counts what it
// changed, and the refused rows stay listed with their documents as they were. Only a failure of the library
// or the disk stops a run.
TEST(RenameLibrary, AFormatTooLongIsRefusedPerRowAndDoesNotStopTheRun)
{
    RenameLibraryWindow f;
    const qint32 a = f.text(QStringLiteral("甲"));
    const qint32 b = f.text(QStringLiteral("乙"));
    f.set("Text3", QStringLiteral("htmlxyz"));
    f.click("Command1");
    ASSERT_EQ(f.list(1)->topLevelItemCount(), 2);
    // Both rows are refused, so both stay listed and the count of changes is 0.
    EXPECT_EQ(f.execute(1, "Command22"), 2);
    EXPECT_EQ(f.w.statusText(), u("共更改 0 个文档."));
    EXPECT_EQ(f.book.gsByid(a), QStringLiteral("txt"));
    EXPECT_EQ(f.book.gsByid(b), QStringLiteral("txt"));
    // The library still takes writes: a type that fits is stored at once.
    f.set("Text3", QStringLiteral("htm"));
    f.click("Command1");
    EXPECT_EQ(f.execute(1, "Command22"), 0);
    EXPECT_EQ(f.w.statusText(), u("共更改 2 个文档."));
    EXPECT_EQ(f.book.gsByid(a), QStringLiteral("htm"));
}

TEST(RenameLibrary, NewTitlesAreShownAndStoredAtTheTitleWidth)
{
    RenameLibraryWindow f;
    // The title is 65 characters: 60 'x' followed by "index".
    const QString longTitle = QString(60, QLatin1Char('x')) + QStringLiteral("index");
    const qint32 id = f.text(longTitle);
    // A change that lies beyond the width leaves the stored title as it is: not offered.
    const QString edge = QString(69, QLatin1Char('y')) + QStringLiteral("a");
    f.text(edge);
    f.set("Text7", QStringLiteral("index"));
    f.set("Text6", QString(20, QLatin1Char('z')));
    f.click("Command4");
    ASSERT_EQ(f.list(2)->topLevelItemCount(), 1);
    // Replacing "index" gives 60 'x' plus 20 'z', which is 80 characters. Cut to 70, that leaves
    // 60 'x' plus 10 'z'.
    const QString expected = (QString(60, QLatin1Char('x')) + QString(20, QLatin1Char('z'))).left(70);
    EXPECT_EQ(f.list(2)->topLevelItem(0)->text(0), expected);
    f.set("Text7", QStringLiteral("a"));
    f.set("Text6", QStringLiteral("ab"));
    f.click("Command4");
    EXPECT_EQ(f.list(2)->topLevelItemCount(), 0);

    // The preview is run again because the second preview replaced the list with an empty one.
    f.set("Text7", QStringLiteral("index"));
    f.set("Text6", QString(20, QLatin1Char('z')));
    f.click("Command4");
    EXPECT_EQ(f.execute(2, "Command23"), 0);
    EXPECT_EQ(f.book.BTByID(id), expected);
}

TEST(RenameLibrary, NumbersCutsAndCategories)
{
    RenameLibraryWindow f;
    const qint32 a = f.text(QStringLiteral("第12章"));
    f.text(QStringLiteral("序言"));
    const qint32 c = f.text(QStringLiteral("abc_def_ghi"));
    f.click("Command3");
    // Only "第12章" holds digits, so the padding preview lists one row, padded to four digits.
    EXPECT_EQ(column(f.list(0), 0), QStringList{u("第0012章")});
    f.click("Command12");
    // With the default marker, only the third title contains "_". The front cut drops "abc_" and
    // the back cut keeps "abc". Each cut replaces the list.
    EXPECT_EQ(column(f.list(3), 0), QStringList{QStringLiteral("def_ghi")});
    f.click("Command11");
    EXPECT_EQ(column(f.list(3), 0), QStringList{QStringLiteral("abc")});
    EXPECT_EQ(f.execute(3, "Command24"), 0);
    EXPECT_EQ(f.book.BTByID(c), QStringLiteral("abc"));
    // The padding preview in list 0 was never executed, so this title keeps its stored form.
    EXPECT_EQ(f.book.BTByID(a), u("第12章"));

    // A category is added under the subcategory, so only the category preview sees it, and the
    // status counts one category.
    f.book.insertPathBT(QStringLiteral("index甲"), f.sub, 0);
    f.click("Command10");
    EXPECT_EQ(column(f.list(12), 0), QStringList{u("0000甲")});
    EXPECT_EQ(f.w.statusText(), u("共搜索到 1 个书类。"));
}

TEST(RenameLibrary, OnlyTheMarkedChineseNumberIsRewritten)
{
    RenameLibraryWindow f;
    struct Case
    {
        const char *title, *newTitle; // "" : not listed
    } cases[] = {
        {"第三章", "第003章"},
        {"第三章附2", "第003章附2"},
        {"第 12 章", "第 012 章"},
        {"第012章", ""},
        {"第十二回 三章", ""},
        {"序言", ""},
        {"第二十一章 统一", "第021章 统一"},
    };
    std::map<qint32, const Case *> byId;
    for (const Case &c : cases)
        byId[f.text(u(c.title))] = &c;
    f.click("Command14");
    std::map<QString, QString> got;
    for (const auto &r : f.w.rows(9))
        got[r.title] = r.newTitle;
    for (const Case &c : cases) {
        if (*c.newTitle)
            EXPECT_EQ(got[u(c.title)], u(c.newTitle)) << c.title;
        else
            EXPECT_EQ(got.count(u(c.title)), 0u) << c.title;
    }
    EXPECT_EQ(f.execute(9, "Command30"), 0);
    for (const auto &[id, c] : byId)
        EXPECT_EQ(f.book.BTByID(id), u(*c->newTitle ? c->newTitle : c->title)) << c->title;

    f.set("Text22", u("卷第"));
    f.text(u("卷第三章"));
    f.click("Command14");
    ASSERT_EQ(f.w.rows(9).size(), 1u);
    EXPECT_EQ(f.w.rows(9)[0].newTitle, u("卷第003章"));
}

TEST(RenameLibrary, BatchRenameNumbersTheListAndRenamesTheSelection)
{
    RenameLibraryWindow f;
    const qint32 d1 = f.text(QStringLiteral("one"));
    const qint32 d2 = f.text(QStringLiteral("two"));
    const qint32 d3 = f.text(QStringLiteral("three"));
    // Placed in the subcategory, this document is not listed by the title search below, which
    // finds three titles rather than four.
    f.text(QStringLiteral("below"), f.sub);
    f.click("Command6");
    EXPECT_EQ(f.w.statusText(), u("共搜索到 3 个标题。"));
    EXPECT_EQ(column(f.list(7), 1), (QStringList{"one", "two", "three"}));
    f.click("Command20");
    // With the boxes as they start, the names number the list from 1 at four digits with the
    // prefix "a".
    EXPECT_EQ(column(f.list(7), 0), (QStringList{"a0001", "a0002", "a0003"}));

    struct Case
    {
        const char *prefix, *width, *suffix, *first;
    } cases[] = {{"a", "0", "", "a1"}, {"Ch ", "4", " end", "Ch 0001 end"}, {"a", "abc", "", "a1"}};
    for (const Case &c : cases) {
        f.set("Text18", u(c.prefix));
        f.set("Text28", u(c.width));
        f.set("Text36", u(c.suffix));
        f.click("Command20");
        EXPECT_EQ(f.list(7)->topLevelItem(0)->text(0), u(c.first)) << c.width;
    }

    f.set("Text18", QStringLiteral("a"));
    f.set("Text28", QStringLiteral("4"));
    f.set("Text36", QString());
    f.click("Command20");
    // Rows 1 and 2 are selected. Row 2's new name is emptied, so only row 1 is stored, as "a0002".
    // Row 0 is unselected and keeps its title. This run leaves every row listed.
    f.list(7)->topLevelItem(2)->setText(0, QString()); // emptied by hand: not stored
    selectRows(f.list(7), {1, 2});
    f.click("Command9");
    EXPECT_EQ(f.w.statusText(), u("共改名 1 个标题，2 个未改名。"));
    EXPECT_EQ(f.book.BTByID(d1), QStringLiteral("one"));
    EXPECT_EQ(f.book.BTByID(d2), QStringLiteral("a0002"));
    EXPECT_EQ(f.book.BTByID(d3), QStringLiteral("three"));
    EXPECT_EQ(f.list(7)->topLevelItemCount(), 3);
}

TEST(RenameLibrary, BatchRenameWidthTwoOverManyRows)
{
    RenameLibraryWindow f;
    for (int i = 0; i < 120; ++i)
        f.text(QStringLiteral("t%1").arg(i));
    f.click("Command6");
    f.set("Text28", QStringLiteral("2"));
    f.click("Command20");
    const QStringList names = column(f.list(7), 0);
    ASSERT_EQ(names.size(), 120);
    EXPECT_EQ(names.first(), QStringLiteral("a01"));
    // Width 2 is a minimum: row 99 is numbered 100 and keeps all three digits rather than being
    // cut to two.
    EXPECT_EQ(names.at(98), QStringLiteral("a99"));
    EXPECT_EQ(names.at(99), QStringLiteral("a100"));
    EXPECT_EQ(names.last(), QStringLiteral("a120"));
}

TEST(RenameLibrary, HtmToTxtListsByFilterAndConvertsPagesOnly)
{
    RenameLibraryWindow f;
    const qint32 page = f.bin(QStringLiteral("page"), "html", "<html><body><p>Hello page</p></body></html>");
    const qint32 pic = f.bin(QStringLiteral("pic"), "png", pngBytes());
    f.click("Command15");
    // With the filter box empty, nothing is listed.
    EXPECT_EQ(f.w.rows(10).size(), 0u);
    // The filter accepts the extension itself, "*", or the numeric type class that clsFilePath
    // gives for html. Each of these must list the page.
    const QString pageClass = QString::number(clsFilePath().getGsType(QStringLiteral("html")));
    for (const QString &filter : {QStringLiteral("html"), QStringLiteral("*"), pageClass}) {
        f.set("Text27", filter);
        f.click("Command15");
        bool listed = false;
        for (const auto &r : f.w.rows(10))
            listed = listed || r.id == page;
        EXPECT_TRUE(listed) << filter.toStdString();
    }
    f.set("Text27", QStringLiteral("*"));
    f.click("Command15");
    EXPECT_EQ(f.w.statusText(), u("共搜索到文档 2 个."));
    // With "*", both documents are listed, but only the page is converted. The picture's row
    // stays, so one row remains and it keeps its format.
    EXPECT_EQ(f.execute(10, "Command31"), 1);
    EXPECT_EQ(f.w.statusText(), u("共更改 1 个文档."));
    EXPECT_EQ(f.book.gsByid(page), QStringLiteral("txt"));
    EXPECT_EQ(f.book.BTByID(page), QStringLiteral("page"));
    EXPECT_EQ(f.book.gsByid(pic), QStringLiteral("png"));
}

TEST(RenameLibrary, Screenshots)
{
    RenameLibraryWindow f;
    f.text(QStringLiteral("one"));
    f.text(QStringLiteral("two"));
    f.w.show();
    f.w.SSTab1->setCurrentIndex(8);
    f.click("Command6");
    f.click("Command20");
    saveScreenshot(&f.w, QStringLiteral("batch_library_batchrename"));
    expectPageShows(f.w.SSTab1, 8, {QStringLiteral("one"), QStringLiteral("two")});
    f.w.SSTab1->setCurrentIndex(3);
    saveScreenshot(&f.w, QStringLiteral("batch_library_namereplace"));
    expectPageShows(f.w.SSTab1, 3, {});
}

// A rename preview walks below the source as the searches do: a category whose password was not given in this
// run is left out, and the status says how many were.
TEST(RenameLibrary, PreviewsLeaveOutAClosedCategoryAndSaySo)
{
    RenameLibraryWindow f;
    f.text(QStringLiteral("公开index"));
    qint32 closed = f.book.insertPathBT(QStringLiteral("保密"), f.root, 0);
    f.text(QStringLiteral("保密index"), closed);
    // The password is set on the nested category but not given in this run, so the first preview
    // must skip it and add the note to the status.
    ASSERT_TRUE(f.book.putPasswd(QStringLiteral("secret"), closed));
    f.w.findChild<QCheckBox *>(QStringLiteral("Check4"))->setChecked(true);
    f.set("Text7", QStringLiteral("index"));
    f.set("Text6", QStringLiteral("目录"));
    const QString note = u("（另有1个带口令的类型未打开，其内容未列入）");
    f.click("Command4");
    EXPECT_EQ(column(f.list(2), 0), QStringList{u("公开目录")});
    EXPECT_EQ(f.w.statusText(), u("共搜索到文档 1 个.") + note);
    // Given in this run, the category is walked like any other, and nothing is said.
    f.book.setPasswdCheckOK(closed);
    f.click("Command4");
    EXPECT_EQ(column(f.list(2), 0), (QStringList{u("公开目录"), u("保密目录")}));
    EXPECT_EQ(f.w.statusText(), u("共搜索到文档 2 个."));
}
