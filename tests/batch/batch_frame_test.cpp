// The frame both batch windows share: type filters, the collectors' order, the source box, each list's own
// rows, the run's guard against searches, in-place editing and the windows' looks.
#include "batchfixture.h"

#include "common/MessageBox.h"
#include "ui/ModPublicMain.h"
#include "ui/Modtree3_dialogs.h"

#include "modaluser.h"
#include "seamreset.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace batchfixture;

// Each pair is traced through normalizeTypeFilter. "*.TXT" loses everything up to and including
// its first dot and is lowercased to "txt". "a.b.C" likewise keeps only what follows the first
// dot, giving "b.c". Blank or empty input becomes the wildcard "*". Surrounding spaces are
// trimmed, so " htm " gives "htm". A bare digit such as "2" passes through unchanged.
TEST(BatchFrame, NormalizeTypeFilter)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {{"*.TXT", "txt"}, {".Doc", "doc"},  {"", "*"},    {" htm ", "htm"},
                 {"TXT", "txt"},   {"a.b.C", "b.c"}, {"   ", "*"}, {"2", "2"}};
    for (const auto &c : cases)
        EXPECT_EQ(BatchFrame::normalizeTypeFilter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(BatchFrame, WindowsHaveSixteenTabsWithTheirCaptionsListsAndSelectAll)
{
    Form批量修改书库 lib;
    Form批量处理文件 files;
    // Both counts are asserted before the tabText and widget lookups by index below, so a window
    // with fewer tabs stops here instead of reading past the end.
    ASSERT_EQ(lib.SSTab1->count(), 16);
    ASSERT_EQ(files.SSTab1->count(), 16);
    EXPECT_EQ(lib.SSTab1->tabText(0), QStringLiteral("更改类型"));
    EXPECT_EQ(files.SSTab1->tabText(0), QStringLiteral("更改后缀"));
    EXPECT_EQ(lib.SSTab1->tabText(15), QStringLiteral("删除起始空行"));
    EXPECT_EQ(files.SSTab1->tabText(15), QStringLiteral("chm转htm"));
    EXPECT_EQ(lib.SSTab1->tabText(13), QStringLiteral("内容合并"));
    EXPECT_EQ(lib.Label1->text(), QStringLiteral("源书类(公用)："));
    EXPECT_EQ(files.Label1->text(), QStringLiteral("源目录(公用)："));
    EXPECT_EQ(lib.Command49->text(), QStringLiteral("中止"));
    // The same select-all button carries a tooltip in the library window only; the file window's
    // is empty.
    EXPECT_EQ(lib.Command36[14]->toolTip(), QStringLiteral("选中全部（用于更改类型）"));
    EXPECT_TRUE(files.Command36[14]->toolTip().isEmpty());
    // Tab 0 shows lvws(1) and its select-all is Command36(14); tab 12 shows lvws(11) with Command36(1).
    EXPECT_TRUE(lib.SSTab1->widget(0)->isAncestorOf(lib.lvws[1]));
    EXPECT_TRUE(lib.SSTab1->widget(0)->isAncestorOf(lib.Command36[14]));
    EXPECT_TRUE(lib.SSTab1->widget(12)->isAncestorOf(lib.lvws[11]));
    EXPECT_TRUE(lib.SSTab1->widget(13)->isAncestorOf(lib.List1_0));
    // The first combo offers three choices in the library window and five in the file window, so
    // the two windows fill it differently.
    EXPECT_EQ(lib.Combo1[0]->count(), 3);
    EXPECT_EQ(files.Combo1[0]->count(), 5);
    EXPECT_EQ(lib.Combo1[1]->currentText(), QStringLiteral("第一行"));
}

// Order matters in SetUp: the library file is built in the temporary folder, opened by the
// ctreebook and only then handed to the window. Members are destroyed in reverse order, so the
// window goes before the book it points at, and the folder goes last.
class LibraryFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        lib = makeLibrary(dir.filePath(QStringLiteral("lib.mdb")));
        ASSERT_TRUE(book.openDB(lib.path));
        w.setCbook(&book);
    }
    // Reads the window's row data for a list, not the tree widget, so it shows collection order
    // even when nothing has been drawn.
    QStringList titles(int list) const
    {
        QStringList out;
        for (const auto &r : w.rows(list))
            out << r.title;
        return out;
    }
    QTemporaryDir dir;
    Library lib;
    ctreebook book;
    Form批量修改书库 w;
};

TEST_F(LibraryFrame, CollectorsGoDepthFirstOwnItemsFirstAndLeaveOutProtectedCategories)
{
    // The collectors are called here without the command their buttons run them in: their pumps are outside one.
    testsupport::allowPumpsOutsideCommand();
    // From category 1 with "*" and true, all six documents come back, each category's own
    // documents before those of its subcategories; the protected category's document is absent.
    EXPECT_EQ(w.collectDocuments(5, 1, QStringLiteral("*"), true), 6);
    EXPECT_EQ(titles(5), (QStringList{QStringLiteral("序言"), QStringLiteral("封面"), QStringLiteral("红楼梦"),
                                      QStringLiteral("说明"), QStringLiteral("西湖"), QStringLiteral("水浒")}));
    w.clearRows(5);
    EXPECT_EQ(w.collectDocuments(5, 1, QStringLiteral("2"), true), 1); // file-type class 2: pictures
    EXPECT_EQ(titles(5), QStringList{QStringLiteral("西湖")});
    w.clearRows(5);
    // ".TXT" is normalized to "txt", and with false only the literature category itself is
    // searched, giving just 序言.
    EXPECT_EQ(w.collectDocuments(5, lib.literature, QStringLiteral(".TXT"), false), 1);
    EXPECT_EQ(titles(5), QStringList{QStringLiteral("序言")});
    // Four categories are counted, and 小说 appears twice because two categories share that name
    // under different parents.
    EXPECT_EQ(w.collectCategories(12, 1, true), 4);
    EXPECT_EQ(titles(12), (QStringList{QStringLiteral("文学"), QStringLiteral("小说"), QStringLiteral("图片"),
                                       QStringLiteral("小说")}));

    // Once its password is given in this run, the protected category is searched like any other.
    book.setPasswdCheckOK(lib.secret);
    w.clearRows(5);
    EXPECT_EQ(w.collectDocuments(5, lib.literature, QString(), true), 4);
    EXPECT_TRUE(titles(5).contains(QStringLiteral("日记")));
}

TEST_F(LibraryFrame, ASearchSaysHowManyProtectedCategoriesItLeftOut)
{
    // The search reports the protected category it skipped inside the status text. Once the
    // password is accepted, the count rises from 3 to 4 and the note is no longer shown.
    EXPECT_EQ(w.searchRows(5, lib.literature, QString(), true, true), 3);
    EXPECT_EQ(w.statusText(), QStringLiteral("共搜索到 3 个文档。（另有1个带口令的类型未打开，其内容未列入）"));
    EXPECT_FALSE(titles(5).contains(QStringLiteral("日记")));
    book.setPasswdCheckOK(lib.secret);
    EXPECT_EQ(w.searchRows(5, lib.literature, QString(), true, true), 4);
    EXPECT_EQ(w.statusText(), QStringLiteral("共搜索到 4 个文档。"));
}

TEST_F(LibraryFrame, SearchFillsOnlyItsListAndCountsInTheStatus)
{
    // Passing a document id resolves to its category, so the source box shows 文学 and getSourceLxid
    // answers the literature id.
    w.setBooklxid(lib.preface); // a document: its category becomes the source
    EXPECT_EQ(w.text1->currentText(), QStringLiteral("文学"));
    EXPECT_EQ(w.getSourceLxid(), lib.literature);
    // With false only the category's direct documents are listed (2 here), and only list 5 is
    // filled; list 6 stays empty.
    EXPECT_EQ(w.searchRows(5, w.getSourceLxid(), QString(), true, false), 2);
    EXPECT_EQ(w.statusText(), QStringLiteral("共搜索到 2 个文档。"));
    EXPECT_EQ(column(w.lvws[5], 0), (QStringList{QStringLiteral("序言"), QStringLiteral("封面")}));
    EXPECT_EQ(w.lvws[5]->headerItem()->text(0), QStringLiteral("原名称"));
    EXPECT_EQ(w.lvws[5]->topLevelItem(1)->text(2), QStringLiteral("htm"));
    EXPECT_EQ(w.lvws[6]->topLevelItemCount(), 0);

    // An id with no record leaves the source at 0 and puts a message in the status instead.
    w.setBooklxid(987654); // no such record
    EXPECT_EQ(w.getSourceLxid(), 0);
    EXPECT_EQ(w.statusText(), QStringLiteral("获取源书类不正确，请选择正确的要处理书类！"));
}

TEST_F(LibraryFrame, AnotherTabsSearchAndPreviewLeaveAListActingOnItsOwnRecords)
{
    // Tab "删除同类型文档" lists the pictures' category; then "文档名替换" previews renames of 文学's texts and
    // "删除同名文档" searches again. Deleting from the first list deletes exactly what it shows.
    w.searchRows(5, lib.pictures, QString(), true, false);
    ASSERT_EQ(column(w.lvws[5], 0), (QStringList{QStringLiteral("说明"), QStringLiteral("西湖")}));
    // Builds a preview by hand: rows are added for list 2, its columns are set up and it is
    // filled. This is the same path a rename preview takes, so list 2 ends up holding its own
    // records while lists 5 and 6 hold others.
    w.clearRows(2);
    w.addRow(2, lib.preface, QStringLiteral("前言"), QString(), QString());
    w.addRow(2, lib.cover, QStringLiteral("封页"), QString(), QString());
    w.setupListColumns(2, 2);
    w.fillRowList(2, 2);
    w.searchRows(6, lib.novels, QString(), true, false);

    selectAll(w.lvws[5]);
    // Operation 1 on list 5 deletes only its two pictures; the documents of 文学 listed elsewhere
    // keep their titles.
    EXPECT_EQ(w.doBatchOp(w.lvws[5], 1), 2);
    // After the run the status still holds the processing line for 说明, not a closing summary.
    EXPECT_EQ(w.statusText(), QStringLiteral("正在处理<说明> ..."));
    EXPECT_TRUE(book.BTByID(lib.note).isEmpty());
    EXPECT_TRUE(book.BTByID(lib.lake).isEmpty());
    EXPECT_EQ(book.BTByID(lib.preface), QStringLiteral("序言"));
    EXPECT_EQ(book.BTByID(lib.novel), QStringLiteral("红楼梦"));

    // The preview's list still renames what it proposed.
    selectAll(w.lvws[2]);
    // Operation 2 renames from the titles list 2 proposed, even though other lists were searched
    // since.
    EXPECT_EQ(w.doBatchOp(w.lvws[2], 2), 2);
    EXPECT_EQ(book.BTByID(lib.preface), QStringLiteral("前言"));
    EXPECT_EQ(book.BTByID(lib.cover), QStringLiteral("封页"));
}

TEST_F(LibraryFrame, NamesakeCategoriesResolveToTheOneChosen)
{
    // Choosing two namesake categories one after the other makes the box show each by its parent
    // path. The last choice is the current one.
    w.setBooklxid(lib.novels);
    w.setBooklxid(lib.otherNovels);
    ASSERT_EQ(w.text1->count(), 2);
    EXPECT_EQ(w.text1->itemText(0), QStringLiteral("文学/小说"));
    EXPECT_EQ(w.text1->itemText(1), QStringLiteral("图片/小说"));
    EXPECT_EQ(w.getSourceLxid(), lib.otherNovels);
    w.searchRows(8, w.getSourceLxid(), QString(), true, false);
    EXPECT_EQ(column(w.lvws[8], 0), QStringList{QStringLiteral("水浒")});
    w.text1->setCurrentIndex(0);
    EXPECT_EQ(w.getSourceLxid(), lib.novels);
    // Choosing one again keeps one entry.
    w.setBooklxid(lib.novels);
    EXPECT_EQ(w.text1->count(), 2);
}

TEST_F(LibraryFrame, AProtectedSourceAsksItsPasswordWhenItBecomesTheSource)
{
    // User plays one queued handler per dialog that opens. played() counts those dialogs, and
    // unexpected() counts dialogs that had no handler waiting.
    testsupport::User user;
    user.add([](QDialog *d) { d->reject(); });
    // Rejecting the password dialog leaves the protected category out of the box, so the source
    // stays 0.
    w.setBooklxid(lib.diary);
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(w.text1->count(), 0);
    EXPECT_EQ(w.getSourceLxid(), 0);

    user.add([](QDialog *d) {
        auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
        ASSERT_NE(box, nullptr);
        box->setText(kSecretPassword);
        QTest::keyClick(box, Qt::Key_Return);
    });
    w.setBooklxid(lib.secret);
    EXPECT_EQ(user.played(), 2);
    EXPECT_EQ(w.getSourceLxid(), lib.secret);
    EXPECT_EQ(user.unexpected(), 0);
}

TEST_F(LibraryFrame, OpeningAnotherLibraryInTheObjectEmptiesTheWindowAndStopsARun)
{
    QTemporaryDir other;
    const Library second = makeLibrary(other.filePath(QStringLiteral("second.mdb")));
    w.setBooklxid(lib.literature);
    w.searchRows(5, w.getSourceLxid(), QString(), true, true);
    ASSERT_EQ(w.lvws[5]->topLevelItemCount(), 3);
    selectAll(w.lvws[5]);

    // The library changes under the run as its first row is announced.
    StatusLog log(w);
    bool switched = false;
    QObject::connect(&w, &BatchFrame::statusShown, &w, [&](const QString &t) {
        if (!switched && t.startsWith(QStringLiteral("正在处理<"))) {
            switched = true;
            ASSERT_TRUE(book.openDB(second.path));
        }
    });
    // The run returns 0 and empties both the list and its rows. log.working() holds one entry,
    // because only the first row was ever announced.
    EXPECT_EQ(w.doBatchOp(w.lvws[5], 1), 0);
    EXPECT_EQ(w.lvws[5]->topLevelItemCount(), 0);
    EXPECT_TRUE(w.rows(5).empty());
    EXPECT_EQ(w.text1->count(), 0);
    EXPECT_EQ(log.working().size(), 1);
    // Nothing of the second library was touched: the ids of the first are the same numbers there.
    ctreebook check;
    ASSERT_TRUE(check.openDB(second.path));
    EXPECT_EQ(check.BTByID(second.novel), QStringLiteral("红楼梦"));
    EXPECT_EQ(check.BTByID(second.preface), QStringLiteral("序言"));
    EXPECT_EQ(check.BTByID(second.cover), QStringLiteral("封面"));
    // Closing the library empties the window as well.
    w.setBooklxid(lib.literature);
    EXPECT_EQ(w.text1->count(), 1);
    // Closing the database empties the source box as well and says so in the status.
    book.closeDB();
    EXPECT_EQ(w.text1->count(), 0);
    EXPECT_TRUE(w.statusText().contains(QStringLiteral("书库已关闭或更换")));
}

TEST_F(LibraryFrame, ARunDisablesTheTabsActionButtonsAndRefusesSearches)
{
    // A tab's execute button, as the tab issues add them.
    auto *execute = new QPushButton(QStringLiteral("删除选定文档"), w.SSTab1->widget(6));
    w.SSTab1->widget(6)->layout()->addWidget(execute);
    w.searchRows(5, lib.literature, QString(), true, false);
    selectAll(w.lvws[5]);
    int checks = 0;
    QObject::connect(&w, &BatchFrame::statusShown, &w, [&](const QString &t) {
        // checks goes up once per processing line, so it reaches 2 for the two rows. The checks
        // themselves run only on the first line, while the run is under way.
        if (!t.startsWith(QStringLiteral("正在处理<")) || checks++ > 0)
            return;
        EXPECT_FALSE(execute->isEnabled());
        EXPECT_TRUE(w.Command49->isEnabled());
        EXPECT_TRUE(w.Command36[8]->isEnabled());
        // A nested search and a nested run both return 0 during a run, and list 5 keeps its two
        // rows.
        EXPECT_EQ(w.searchRows(5, lib.pictures, QString(), true, false), 0);
        EXPECT_EQ(w.doBatchOp(w.lvws[5], 1), 0);
        EXPECT_EQ(w.rows(5).size(), 2u);
    });
    EXPECT_EQ(w.doBatchOp(w.lvws[5], 1), 2);
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(execute->isEnabled());
}

TEST_F(LibraryFrame, OnlyTheRenameAndTitleListsEditTheirFirstColumn)
{
    // Every list is given one row and filled. Only lists 7 and 13 may edit their first column, and
    // both the item flag and the view's edit triggers must agree on that.
    for (int i = 0; i < BatchFrame::listCount; ++i) {
        w.clearRows(i);
        w.addRow(i, lib.preface, QStringLiteral("新"), QString(), QString());
        w.fillRowList(i, 2);
        const bool editable = w.lvws[static_cast<size_t>(i)]->topLevelItem(0)->flags() & Qt::ItemIsEditable;
        EXPECT_EQ(editable, i == 7 || i == 13) << i;
        EXPECT_EQ(w.lvws[static_cast<size_t>(i)]->editTriggers() != QAbstractItemView::NoEditTriggers,
                  i == 7 || i == 13)
            << i;
    }
}

TEST_F(LibraryFrame, AbortDuringAFillKeepsTheRowsShownSoFar)
{
    // The collectors are called here without the command their buttons run them in: their pumps are outside one.
    testsupport::allowPumpsOutsideCommand();
    w.collectDocuments(5, 1, QString(), true);
    ASSERT_EQ(w.rows(5).size(), 6u);
    // 中止 is pressed as the first row appears.
    bool pressed = false;
    // The click is queued with a zero timer on the first inserted row. fillRowList pumps events,
    // so the click lands mid-fill rather than after it.
    QObject::connect(w.lvws[5]->model(), &QAbstractItemModel::rowsInserted, &w, [&] {
        if (!pressed) {
            pressed = true;
            QTimer::singleShot(0, w.Command49, &QPushButton::click);
        }
    });
    w.fillRowList(5, 1);
    // The widget stops at the one row shown, but the window's rows stay at six, so aborting loses
    // no data.
    EXPECT_EQ(w.lvws[5]->topLevelItemCount(), 1);
    EXPECT_EQ(w.rows(5).size(), 6u);
    // The next fill starts with the flag cleared.
    w.fillRowList(5, 1);
    EXPECT_EQ(w.lvws[5]->topLevelItemCount(), 6);
}

TEST_F(LibraryFrame, CtrlASelectsEveryRowOfTheList)
{
    // The window is shown and tab 6 chosen so that list 5 is visible and can take keyboard focus
    // for the key clicks.
    w.searchRows(5, 1, QString(), true, true);
    w.show();
    w.SSTab1->setCurrentIndex(6);
    w.lvws[5]->setFocus();
    QTest::keyClick(w.lvws[5], Qt::Key_A);
    // A plain A selects at most the one row it may jump to; only Ctrl+A, or the tab's select-all
    // button, selects all six.
    EXPECT_TRUE(w.lvws[5]->selectedItems().size() <= 1);
    QTest::keyClick(w.lvws[5], Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.lvws[5]->selectedItems().size(), 6);
    w.lvws[5]->clearSelection();
    w.Command36[8]->click();
    EXPECT_EQ(w.lvws[5]->selectedItems().size(), 6);
}

TEST_F(LibraryFrame, ClickCopiesTheTitleIntoTheSampleBox)
{
    w.searchRows(3, lib.literature, QString(), true, false);
    w.show();
    w.SSTab1->setCurrentIndex(2);
    QTreeWidget *list = w.lvws[3];
    // visualItemRect needs the list laid out on screen, which is why the window is shown before
    // the click on the second row.
    const QRect r = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(w.Text35[2]->text(), QStringLiteral("封面"));
    testsupport::saveScreenshot(&w, QStringLiteral("batch_library_editor"));
}

class FileFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QStringLiteral("/src");
        // Of these nine files, seven are ordinary. .hidden.txt and .dot/w.txt lie under dot names,
        // and linked.txt is reachable only through the link folder made below.
        for (const char *f : {"b.txt", "a.TXT", "c.htm", ".hidden.txt", "sub1/x.txt", "sub1/deep/y.txt", "sub2/z.txt",
                              "sub2/p.png", ".dot/w.txt"})
            testsupport::writeFile(root + QLatin1Char('/') + QString::fromUtf8(f), "text");
        QDir().mkpath(dir.path() + QStringLiteral("/elsewhere"));
        testsupport::writeFile(dir.path() + QStringLiteral("/elsewhere/linked.txt"), "text");
        QFile::link(dir.path() + QStringLiteral("/elsewhere"), root + QStringLiteral("/link"));
    }
    QStringList relative(int list) const
    {
        QStringList out;
        for (const auto &r : w.rows(list))
            out << r.oldPath.mid(root.size() + 1);
        return out;
    }
    QTemporaryDir dir;
    QString root;
    Form批量处理文件 w;
};

TEST_F(FileFrame, CollectorsGoDepthFirstAndLeaveOutDotNamesAndLinkedFolders)
{
    // The collectors are called here without the command their buttons run them in: their pumps are outside one.
    testsupport::allowPumpsOutsideCommand();
    // The order shows each folder's own files, sorted by name, before its subfolders, and sub1's
    // own x.txt before sub1/deep.
    EXPECT_EQ(w.collectFiles(5, root, QStringLiteral("*"), true), 7);
    EXPECT_EQ(relative(5), (QStringList{QStringLiteral("a.TXT"), QStringLiteral("b.txt"), QStringLiteral("c.htm"),
                                        QStringLiteral("sub1/x.txt"), QStringLiteral("sub1/deep/y.txt"),
                                        QStringLiteral("sub2/p.png"), QStringLiteral("sub2/z.txt")}));
    w.clearRows(5);
    // A trailing slash on the root still yields paths relative to the root. The "*.txt" filter
    // also matches a.TXT, and false keeps the search to the top folder.
    EXPECT_EQ(w.collectFiles(5, root + QLatin1Char('/'), QStringLiteral("*.txt"), false), 2);
    EXPECT_EQ(relative(5), (QStringList{QStringLiteral("a.TXT"), QStringLiteral("b.txt")}));
    // Folders under dot names and the linked folder are left out, which leaves three.
    EXPECT_EQ(w.collectFolders(12, root, true), 3);
    EXPECT_EQ(relative(12), (QStringList{QStringLiteral("sub1"), QStringLiteral("sub1/deep"), QStringLiteral("sub2")}));
}

TEST_F(FileFrame, SourceTextNamesAFolderOnlyFromTheRoot)
{
    w.setPath(root + QLatin1Char('/'));
    EXPECT_EQ(w.sourceFolder(), root);
    // Text that does not start from the root names no folder, so sourceFolder answers empty.
    w.text1->setEditText(QStringLiteral("  relative/folder "));
    EXPECT_EQ(w.sourceFolder(), QString());
    w.setPath(root);
    w.setPath(root);
    // root is found only at the last index, so setting the same path twice kept a single entry.
    EXPECT_EQ(w.text1->findText(root), w.text1->count() - 1);
}

TEST_F(FileFrame, SearchShowsShortenedPathsInTheMainWindowsFont)
{
    w.resize(500, 400);
    w.show();
    w.SSTab1->setCurrentIndex(6);
    EXPECT_EQ(w.searchRows(5, root, QString(), true, true), 7);
    EXPECT_EQ(w.statusText(), QStringLiteral("共搜索到 7 个文件。"));
    const QString shown = w.lvws[5]->topLevelItem(0)->text(0);
    EXPECT_FALSE(shown.isEmpty());
    // At 500 pixels wide the first path is either shown whole, ending in its file name, or
    // shortened with an ellipsis.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("a.TXT")) || shown.contains(QStringLiteral("…"))) << shown.toStdString();
    testsupport::saveScreenshot(&w, QStringLiteral("batch_file_processor"));
}

TEST(CompactPath, ShortensInTheMiddleToFitTheWidth)
{
    const QString path = QStringLiteral("/home/user/书库/很长的目录名字/另一个很长的目录/最后的文件.txt");
    // The width argument is fifteen times the pixel width checked below. For example, 2000 allows
    // at most 133 pixels, while 30000 is wide enough to keep the path whole.
    const QString wide = Modtree3::compactPath(path, 30000);
    EXPECT_EQ(wide, path);
    const QString narrow = Modtree3::compactPath(path, 2000);
    EXPECT_TRUE(narrow.contains(QStringLiteral("…")));
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("/")));
    EXPECT_TRUE(narrow.endsWith(QStringLiteral(".txt")));
    EXPECT_LE(QFontMetrics(QApplication::font()).horizontalAdvance(narrow), 2000 / 15);
    // A width of zero gives an empty string rather than an ellipsis alone.
    EXPECT_EQ(Modtree3::compactPath(path, 0), QString());
}
