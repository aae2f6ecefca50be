// The title tabs of both batch windows over a real library and real folders: titles proposed from each row's
// own text, edited and numbered in the table, and applied only to selected rows that changed; a file title
// never moves its file out of its folder.
#include "batchfixture.h"

#include "common/gui/InputBox.h"
#include "platform/codepage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <optional>

using namespace batchfixture;
using namespace testsupport;

namespace {
// Builds a fresh library in a temporary folder with a category and a subcategory under it, binds
// the batch window to it and makes the category its source, so each test starts from an empty
// title tab.
struct LibraryTitles
{
    // Declared first so it is destroyed last: the window and the library are gone before the
    // folder holding lib.mdb is removed.
    QTemporaryDir dir;
    // Declared before the window, which keeps only a pointer to it through setCbook, so the
    // library outlives the window.
    ctreebook book;
    Form批量修改书库 w;
    // Both ids are filled by the constructor; sub lies under root, so its documents are found only
    // when subcategories are included.
    qint32 root = 0;
    qint32 sub = 0;

    // The library file is created, then opened, before any category is inserted; addSource(root)
    // must succeed, or every search finds nothing.
    LibraryTitles()
    {
        const QString path = dir.path() + QStringLiteral("/lib.mdb");
        EXPECT_TRUE(book.createBookMDB(path));
        EXPECT_TRUE(book.openDB(path));
        root = book.insertPathBT(u("诗"), 1, 0);
        sub = book.insertPathBT(u("子类"), root, 0);
        w.setCbook(&book);
        EXPECT_TRUE(w.addSource(root));
    }
    // A parent of 0 means the fixture's root category; the returned id is what BTByID reads back
    // later.
    qint32 text(const QString &title, const QString &content, qint32 parent = 0)
    {
        return book.insertText(parent ? parent : root, title, content, 0);
    }
    QTreeWidget *list() { return w.lvws[13]; }
    // Index 0 adds numbers in front, 1 adds them after and 2 removes them, as the caption test
    // below shows; a real left click is used because a key press on these buttons does nothing.
    void clickNumbers(int i) { QTest::mouseClick(w.Command41[static_cast<size_t>(i)], Qt::LeftButton); }
};
} // namespace

TEST(TitlesLibrary, ProposalsComeFromEachDocumentsTextAndOnlyChangedSelectedRowsAreRenamed)
{
    // Six records: four plain documents in the root, one in the subcategory and one htm page
    // stored as binary.
    LibraryTitles f;
    const qint32 a = f.text(u("a"), u("\u3000\r\n春晓\r\n春眠不觉晓"));
    const qint32 b = f.text(u("b"), u("静夜思"));
    const qint32 same = f.text(u("登高"), u("登高\r\n风急天高猿啸哀"));
    const qint32 empty = f.text(u("空"), u(" \r\n\u3000"));
    const qint32 deep = f.text(u("c"), u("子类的诗"), f.sub);
    QByteArray html = "<html><body>page</body></html>";
    const qint32 page =
        f.book.insertOrUpdateBin(f.root, u("页"), html, static_cast<qint32>(html.size()), QStringLiteral("htm"), 32);

    // Neither subcategories nor the default type "txt" reach the subcategory's document or the
    // page, so only four rows are listed.
    f.w.Command38->click();
    EXPECT_EQ(f.w.statusText(), u("共搜索到 4 个标题。"));
    EXPECT_EQ(column(f.list(), 0), (QStringList{u("a"), u("b"), u("登高"), u("空")}));
    // Column 1 holds the title as found; until a method is picked, column 0 starts as a copy of
    // it.
    EXPECT_EQ(column(f.list(), 1), column(f.list(), 0));
    EXPECT_EQ(f.list()->headerItem()->text(0), u("新标题"));
    EXPECT_EQ(f.list()->headerItem()->text(1), u("原标题"));
    // Including subcategories and widening the type to "*" brings in the subcategory's document
    // and the page, giving six rows.
    f.w.Check10->setChecked(true);
    f.w.Text31->setText(QStringLiteral("*"));
    f.w.Command38->click();
    ASSERT_EQ(f.list()->topLevelItemCount(), 6);

    // The first line is taken after blank lines: a's text begins with an ideographic space and a
    // line break, so its proposal is 春晓.
    pick(f.w.Combo1[1], u("第一行"));
    // The page and the document of blanks have no text line: their proposals are empty.
    EXPECT_EQ(column(f.list(), 0),
              (QStringList{u("春晓"), u("静夜思"), u("登高"), QString(), QString(), u("子类的诗")}));
    EXPECT_TRUE(f.w.Combo1[1]->isEnabled());

    // Every row selected: the page and the empty document keep their titles, 登高 is unchanged.
    selectAll(f.list());
    // With six rows selected, the three that differ from their title (a, b and the subcategory's
    // document) are renamed; 登高 matches already, and the two empty proposals are left out, giving
    // 3 and 3.
    f.w.Command39->click();
    EXPECT_EQ(f.w.statusText(), u("共改名 3 个标题，3 个未改名。"));
    EXPECT_EQ(f.book.BTByID(a), u("春晓"));
    EXPECT_EQ(f.book.BTByID(b), u("静夜思"));
    EXPECT_EQ(f.book.BTByID(same), u("登高"));
    EXPECT_EQ(f.book.BTByID(empty), u("空"));
    EXPECT_EQ(f.book.BTByID(deep), u("子类的诗"));
    EXPECT_EQ(f.book.BTByID(page), u("页"));
    // The table keeps the old titles beside the new ones.
    EXPECT_EQ(f.list()->topLevelItem(0)->text(1), u("a"));
}

TEST(TitlesLibrary, LongTitlesAreCutAndDeletedDocumentsAreNotCountedAsRenamed)
{
    LibraryTitles f;
    // A text of 100 identical characters, well over the default limit of 60.
    const qint32 longOne = f.text(u("长"), QString(100, QChar(0x4E00)));
    const qint32 gone = f.text(u("将删"), u("新名"));
    f.text(u("不选"), u("别名"));
    f.w.Command38->click();
    // A limit of 0 leaves the proposal uncut in the table, as the next check shows with all 100
    // characters.
    f.w.Text34->setText(QStringLiteral("0"));
    pick(f.w.Combo1[1], u("第一行"));
    EXPECT_EQ(f.list()->topLevelItem(0)->text(0).size(), 100);
    // The record is deleted after the search, so its row names a document that no longer exists.
    ASSERT_TRUE(f.book.deleteNRRecWithBT(gone));
    // Rows 0 and 1 are the long one and the deleted one; the third row stays unselected.
    selectRows(f.list(), {0, 1});
    f.w.Command39->click();
    // Only the long document is renamed; the deleted one and the unselected row make up the 2 not
    // renamed, so the counts add up to the three rows.
    EXPECT_EQ(f.w.statusText(), u("共改名 1 个标题，2 个未改名。"));
    // Applying cuts the stored title to 70 characters even though the table showed all 100.
    EXPECT_EQ(f.book.BTByID(longOne), QString(70, QChar(0x4E00)));
}

TEST(TitlesLibrary, MarkerMethodsAskForTheMarkerAndLimitsOutOfRangeChangeNothing)
{
    LibraryTitles f;
    f.text(u("x"), u("标题：春晓\r\n作者：孟浩然"));
    f.text(u("y"), u("无标记的一段很长的文字"));
    f.w.Command38->click();
    // The answer is queued before the pick, because picking a marker method opens the input box at
    // once.
    InputBox::setNextAnswer(u("："));
    pick(f.w.Combo1[1], u("某字符串之后"));
    EXPECT_EQ(InputBox::lastPrompt(), u("请输入限定字符串。"));
    // x gives the text after the marker on its first line; y has no marker and keeps its whole
    // first line, which is under the limit of 60.
    EXPECT_EQ(column(f.list(), 0), (QStringList{u("春晓"), u("无标记的一段很长的文字")}));
    // Cancelled: nothing changes.
    InputBox::setNextAnswer(QString());
    pick(f.w.Combo1[1], u("某字符串之前"));
    EXPECT_EQ(column(f.list(), 0), (QStringList{u("春晓"), u("无标记的一段很长的文字")}));
    // Traced: x's text before 作者 starts with 标题：春晓, cut to the limit of 2 gives 标题; y has no
    // marker and its first line cut to 2 gives 无标.
    InputBox::setNextAnswer(u("作者"));
    f.w.Text34->setText(QStringLiteral("2"));
    pick(f.w.Combo1[1], u("某字符串之前"));
    EXPECT_EQ(column(f.list(), 0), (QStringList{u("标题"), u("无标")}));

    // Both limits fall outside the accepted range, so picking another method leaves the last
    // proposals in place and the box usable.
    for (const char *limit : {"-1", "40000"}) {
        f.w.Text34->setText(QString::fromLatin1(limit));
        pick(f.w.Combo1[1], u("第二行"));
        EXPECT_EQ(column(f.list(), 0), (QStringList{u("标题"), u("无标")})) << limit;
        EXPECT_TRUE(f.w.Combo1[1]->isEnabled());
    }
}

TEST(TitlesLibrary, OrderNumbersFollowTheMarkWhichSearchesAndProposalsReset)
{
    LibraryTitles f;
    // Twelve documents, so numbers run from 01 to 12; the third is titled 春晓 to make its number
    // easy to read.
    for (int i = 1; i <= 12; ++i)
        f.text(i == 3 ? u("春晓") : QStringLiteral("t%1").arg(i), QStringLiteral("line %1").arg(i));
    f.w.Command38->click();
    // A key press on the button does nothing; a left click numbers.
    f.w.Command41[0]->setFocus();
    QTest::keyClick(f.w.Command41[0], Qt::Key_Space);
    EXPECT_EQ(f.list()->topLevelItem(2)->text(0), u("春晓"));
    QTest::mouseClick(f.w.Command41[0], Qt::RightButton);
    EXPECT_EQ(f.list()->topLevelItem(2)->text(0), u("春晓"));
    f.clickNumbers(0);
    // With twelve rows the third row gets 03 and an underscore in front of its title.
    EXPECT_EQ(f.list()->topLevelItem(2)->text(0), u("03_春晓"));
    f.clickNumbers(1);
    // Numbers are already present, so adding them at the back is refused and the titles stay as
    // they are.
    EXPECT_EQ(f.w.statusText(), u("顺序串已经存在。"));
    f.clickNumbers(2);
    EXPECT_EQ(f.list()->topLevelItem(2)->text(0), u("春晓"));
    // A second remove finds no numbers to cut and says so.
    f.clickNumbers(2);
    EXPECT_EQ(f.w.statusText(), u("目前无添加顺序。"));

    // Numbers added, then a new search: its titles have none, and removing cuts nothing.
    f.clickNumbers(1);
    EXPECT_EQ(f.list()->topLevelItem(2)->text(0), u("春晓_03"));
    // A new search rebuilds the table, and the mark that numbers were added is cleared with it.
    f.w.Command38->click();
    f.clickNumbers(2);
    EXPECT_EQ(f.w.statusText(), u("目前无添加顺序。"));
    EXPECT_EQ(f.list()->topLevelItem(2)->text(0), u("春晓"));
    // The same after a proposal.
    f.clickNumbers(0);
    pick(f.w.Combo1[1], u("第一行"));
    f.clickNumbers(2);
    EXPECT_EQ(f.w.statusText(), u("目前无添加顺序。"));
    EXPECT_EQ(f.list()->topLevelItem(0)->text(0), u("line 1"));
}

TEST(TitlesLibrary, ReplacingWorksOnEveryRowAndAClickFillsTheFindBox)
{
    LibraryTitles f;
    f.text(u("第一回 甲"), u("甲"));
    f.text(u("第二回 乙"), u("乙"));
    f.w.Command38->click();
    // The find and replace boxes start with these placeholder texts.
    EXPECT_EQ(f.w.Text32->text(), u("原串"));
    EXPECT_EQ(f.w.Text33->text(), u("新串"));
    // An empty find string still reports completion, but no title changes.
    f.w.Text32->setText(QString());
    f.w.Command40->click();
    EXPECT_EQ(f.w.statusText(), u("替换完成。"));
    EXPECT_EQ(column(f.list(), 0), (QStringList{u("第一回 甲"), u("第二回 乙")}));
    // The replacement runs on every row whether or not it is selected.
    f.w.Text32->setText(u("回 "));
    f.w.Text33->setText(u("回_"));
    f.w.Command40->click();
    EXPECT_EQ(column(f.list(), 0), (QStringList{u("第一回_甲"), u("第二回_乙")}));

    // The window is shown on the title tab so that the rows have a place on screen for
    // visualItemRect and the click.
    f.w.resize(820, 560);
    f.w.show();
    f.w.SSTab1->setCurrentIndex(14);
    QTreeWidget *list = f.list();
    // Clicking row 1 copies its current, already replaced, title into the find box.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    EXPECT_EQ(f.w.Text32->text(), u("第二回_乙"));
    saveScreenshot(&f.w, QStringLiteral("batch_library_title_tab"));
}

namespace {
// The file window pointed at an empty temporary folder; there is no library here.
struct FileTitles
{
    QTemporaryDir dir;
    Form批量处理文件 w;

    FileTitles() { w.setPath(dir.path()); }
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // Each file holds its text as platform::toAnsi encodes it.
    void write(const QString &name, const QString &text) { writeFile(path(name), platform::toAnsi(text)); }
    // Only files, sorted by name, so the folder made in the first test is never listed.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    QTreeWidget *list() { return w.lvws[13]; }
};
} // namespace

TEST(TitlesFiles, TitlesThatWouldLeaveTheFolderOrAreBlankAreNotApplied)
{
    FileTitles f;
    QDir(f.dir.path()).mkdir(QStringLiteral("x"));
    // 1.txt and 2.txt propose titles holding path separators: applied, 1.txt would leave the
    // folder for a sibling named x and 2.txt would need a subfolder a.
    f.write(u("1.txt"), u("../x\r\n"));
    f.write(u("2.txt"), u("a/b\r\n"));
    f.write(u("3.txt"), u("春晓\r\n"));
    f.write(u("4.txt"), u("   \r\n"));
    f.write(u("5.txt"), u("\t\r\n"));
    f.w.Command38->click();
    EXPECT_EQ(f.w.statusText(), u("共搜索到 5 个文件。"));
    // The file window adds a third column with the file's name.
    EXPECT_EQ(f.list()->headerItem()->text(2), u("文件名"));
    pick(f.w.Combo1[1], u("第一行"));
    // A line of spaces gives an empty proposal, while a tab is kept in the table as it is.
    EXPECT_EQ(column(f.list(), 0), (QStringList{u("../x"), u("a/b"), u("春晓"), QString(), u("\t")}));
    selectAll(f.list());
    f.w.Command39->click();
    // Only 3.txt is renamed; the two path titles, the empty one and the tab are refused.
    EXPECT_EQ(f.w.statusText(), u("共改名 1 个文件，4 个未改名。"));
    EXPECT_EQ(f.files(), (QStringList{u("1.txt"), u("2.txt"), u("4.txt"), u("5.txt"), u("春晓.txt")}));
    // Nothing was moved into the folder x.
    EXPECT_TRUE(QDir(f.path(u("x"))).isEmpty());
}

TEST(TitlesFiles, TheSuffixDecidesTheExtensionAndASecondApplyRenamesNothing)
{
    FileTitles f;
    f.write(u("a.TXT"), u("甲"));
    f.write(u("x.y.txt"), u("乙"));
    f.w.Command38->click();
    // Column 1 is the name without its extension; the dot left inside x.y becomes an underscore.
    EXPECT_EQ(column(f.list(), 1), (QStringList{u("a"), u("x_y")}));
    selectAll(f.list());
    // Titles left as listed rename nothing.
    f.w.Command39->click();
    EXPECT_EQ(f.w.statusText(), u("共改名 0 个文件，2 个未改名。"));
    EXPECT_EQ(f.files(), (QStringList{u("a.TXT"), u("x.y.txt")}));
    pick(f.w.Combo1[1], u("第一行"));
    selectAll(f.list());
    f.w.Command39->click();
    EXPECT_EQ(f.w.statusText(), u("共改名 2 个文件，0 个未改名。"));
    // The extension follows the suffix box "txt", so a.TXT becomes 甲.txt.
    EXPECT_EQ(f.files(), (QStringList{u("乙.txt"), u("甲.txt")}));
    // The rows still name the old paths.
    f.w.Command39->click();
    EXPECT_EQ(f.w.statusText(), u("共改名 0 个文件，2 个未改名。"));

    // Every file, each keeping its own extension; the two whose title stays are left alone.
    f.write(u("b.Md"), u("丙"));
    f.w.Text31->setText(QString());
    f.w.Command38->click();
    ASSERT_EQ(f.list()->topLevelItemCount(), 3);
    pick(f.w.Combo1[1], u("第一行"));
    selectAll(f.list());
    f.w.Command39->click();
    // Only b.Md changes, and it keeps its own extension Md.
    EXPECT_EQ(f.w.statusText(), u("共改名 1 个文件，2 个未改名。"));
    EXPECT_EQ(f.files(), (QStringList{u("丙.Md"), u("乙.txt"), u("甲.txt")}));

    f.w.resize(820, 560);
    f.w.show();
    f.w.SSTab1->setCurrentIndex(14);
    saveScreenshot(&f.w, QStringLiteral("batch_file_title_tab"));
}

TEST(TitlesFiles, ExtensionsOfAnyLengthStayWithTheirFiles)
{
    FileTitles f;
    f.write(u("notes.markdown"), u("笔记"));
    f.write(u("page.xhtml"), u("网页"));
    f.write(u("pic.jpeg"), u("图片"));
    f.w.Text31->setText(QString());
    QTest::mouseClick(f.w.Command38, Qt::LeftButton);
    // Extensions longer than three characters are cut off as a whole.
    EXPECT_EQ(column(f.list(), 1), (QStringList{u("notes"), u("page"), u("pic")}));
    selectAll(f.list());
    QTest::mouseClick(f.w.Command39, Qt::LeftButton);
    EXPECT_EQ(f.w.statusText(), u("共改名 0 个文件，3 个未改名。"));
    EXPECT_EQ(f.files(), (QStringList{u("notes.markdown"), u("page.xhtml"), u("pic.jpeg")}));

    pick(f.w.Combo1[1], u("第一行"));
    selectAll(f.list());
    QTest::mouseClick(f.w.Command39, Qt::LeftButton);
    EXPECT_EQ(f.w.statusText(), u("共改名 3 个文件，0 个未改名。"));
    EXPECT_EQ(f.files(), (QStringList{u("图片.jpeg"), u("笔记.markdown"), u("网页.xhtml")}));

    // A typed suffix finds only its files, and a new title keeps that extension.
    f.w.Text31->setText(u("markdown"));
    QTest::mouseClick(f.w.Command38, Qt::LeftButton);
    ASSERT_EQ(column(f.list(), 1), QStringList{u("笔记")});
    selectAll(f.list());
    QTest::mouseClick(f.w.Command39, Qt::LeftButton);
    EXPECT_EQ(f.w.statusText(), u("共改名 0 个文件，1 个未改名。"));
    // Editing the cell directly stands for typing a new title into the table.
    f.list()->topLevelItem(0)->setText(0, u("读书笔记"));
    selectAll(f.list());
    QTest::mouseClick(f.w.Command39, Qt::LeftButton);
    EXPECT_EQ(f.w.statusText(), u("共改名 1 个文件，0 个未改名。"));
    // The new title keeps the markdown extension of the only file found.
    EXPECT_EQ(f.files(), (QStringList{u("图片.jpeg"), u("网页.xhtml"), u("读书笔记.markdown")}));
}

TEST(MergeAndTitleTabs, ControlsCarryTheirCaptionsInBothWindows)
{
    Form批量修改书库 lib;
    Form批量处理文件 files;
    // One row of expected texts for a control on tab 13 or 14 of both windows.
    struct Caption
    {
        const char *name;
        const char *library; // nullptr: not in that window
        const char *file;
    };
    const Caption captions[] = {
        {"Label32", "限定类型：", "限定后缀："},
        {"Text29", "txt", "txt"},
        {"Command34", "搜索文档", "搜索文件"},
        {"Label34", "排序：", "排序："},
        {"Label33", "合并后文档名：", "合并后文件名："},
        {"Text30", "", ""},
        {"Command37", nullptr, "..."},
        {"Check15", "标题作标签", "标题作标签"},
        {"Check9", "删除原主题", nullptr},
        {"Command35", "内容合并", "实施文件合并"},
        {"Label35", "限定类型：", "限定后缀："},
        {"Text31", "txt", "txt"},
        {"Check10", "包括子书类", nullptr},
        {"Command38", "搜索文档", "搜索文件"},
        {"Label36", "提取方式：", "提取方式："},
        {"Label37", "限长:", "限长:"},
        {"Text34", "60", "60"},
        {"Command40", "表中替换标题-〉", "表中替换标题-〉"},
        {"Text32", "原串", "原串"},
        {"Text33", "新串", "新串"},
        {"Command41_0", "前加顺序", "前加顺序"},
        {"Command41_1", "后加顺序", "后加顺序"},
        {"Command41_2", "移去顺序", "移去顺序"},
        {"Command39", "实施更改标题", "执行提取标题"},
    };
    // Looked for on the two tabs only: the processor's archive tab has a Check9 and a Check10 of its own.
    const auto textOf = [](BatchFrame *w, const char *name) -> std::optional<QString> {
        // Object names are matched exactly, so Command41_0 finds the first of the three numbering
        // buttons.
        const QString n = QString::fromLatin1(name);
        const QList<QWidget *> found =
            w->SSTab1->widget(13)->findChildren<QWidget *>(n) + w->SSTab1->widget(14)->findChildren<QWidget *>(n);
        // A control missing from the two tabs, or found more than once, counts as not there.
        if (found.size() != 1)
            return std::nullopt;
        // Buttons, line edits and labels are read by their own text(); any other widget counts as
        // not there.
        if (auto *b = qobject_cast<QAbstractButton *>(found[0]))
            return b->text();
        if (auto *e = qobject_cast<QLineEdit *>(found[0]))
            return e->text();
        if (auto *l = qobject_cast<QLabel *>(found[0]))
            return l->text();
        return std::nullopt;
    };
    // A nullptr caption becomes an empty optional, so a control absent from a window matches what
    // textOf reports.
    const auto expected = [](const char *text) { return text ? std::optional<QString>(u(text)) : std::nullopt; };
    for (const Caption &c : captions) {
        EXPECT_EQ(textOf(&lib, c.name), expected(c.library)) << "library " << c.name;
        EXPECT_EQ(textOf(&files, c.name), expected(c.file)) << "files " << c.name;
    }
    // Check boxes start as shown, Check15 checked and the other two clear.
    EXPECT_FALSE(lib.Check10->isChecked());
    EXPECT_TRUE(lib.Check15->isChecked());
    EXPECT_FALSE(lib.Check9->isChecked());
    EXPECT_EQ(lib.Command38->toolTip(), u("按限定类型搜索文档"));
    EXPECT_EQ(lib.Command40->toolTip(), u("按右边指定替换表中标题"));
    EXPECT_EQ(lib.Command39->toolTip(), u("在书库中更改选定文档标题"));
    EXPECT_EQ(files.Command34->toolTip(), u("搜索指定后缀文件"));
    EXPECT_EQ(files.Command38->toolTip(), u("搜索指定后缀文件"));
}
