// The moving and deleting tabs of the library batch editor over a real library file: gathering the documents
// of small categories into a target, deleting by type or by name, filing documents into sub-categories.
#include "batchfixture.h"
#include "modaluser.h"

#include "display/Form书库列表.h"
#include "ui/Modtree3_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>

using namespace batchfixture;
using namespace testsupport;

namespace {
// The picker answers this id, as if the user had chosen it there.
struct PickerChooses
{
    // The hook answers the given id whatever category the picker would start at and whatever
    // library it is shown for, so a click on the target button picks that id with no dialog; the
    // hook lasts only as long as this object.
    explicit PickerChooses(qint32 id)
    {
        Modtree3::setPickCategoryHook([id](int32_t, ctreebook *) { return id; });
    }
    // An empty hook is put back on destruction, so clicks after this object's scope no longer get
    // the fixed answer.
    ~PickerChooses() { Modtree3::setPickCategoryHook({}); }
};

// Members are built in declaration order and destroyed in reverse: the temporary folder exists
// before the library file is created in it, and the window, which is handed a pointer to book,
// goes before book and before the folder is removed.
struct MoveLibraryWindow
{
    QTemporaryDir dir;
    ctreebook book;
    Form批量修改书库 w;
    StatusLog log{w};
    // Id of the category 源, created under category 1 by the constructor; each test adds its
    // documents below it and names it as the search source.
    qint32 src = 0;

    MoveLibraryWindow()
    {
        const QString path = dir.path() + QStringLiteral("/lib.mdb");
        // EXPECT, not ASSERT: a failure to create or open the library is recorded while
        // construction still goes on.
        EXPECT_TRUE(book.createBookMDB(path));
        EXPECT_TRUE(book.openDB(path));
        src = book.insertPathBT(QStringLiteral("源"), 1, 0);
        w.setCbook(&book);
    }
    // Returns the new category's id; parent 1 puts it directly under the root.
    qint32 cat(const QString &title, qint32 parent) { return book.insertPathBT(title, parent, 0); }
    qint32 text(const QString &title, qint32 parent, const QString &content = QStringLiteral("内容"))
    {
        return book.insertText(parent, title, content, 0);
    }
    // The stored size is taken from bytes itself, cast to qint32, so it always matches the
    // content.
    qint32 bin(const QString &title, qint32 parent, const char *gs, QByteArray bytes)
    {
        return book.insertOrUpdateBin(parent, title, bytes, static_cast<qint32>(bytes.size()), u(gs), 32);
    }
    QLineEdit *edit(const char *name) { return w.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    void set(const char *box, const QString &t) { edit(box)->setText(t); }
    void tick(const char *box, bool on) { w.findChild<QCheckBox *>(QString::fromLatin1(box))->setChecked(on); }
    void click(const char *button)
    {
        QTest::mouseClick(w.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    // lvws is indexed by the list number the tests use, such as 4 for the move list, 5 for
    // deletion by type, 6 for deletion by name and 8 for sub-categories.
    QTreeWidget *list(int i) { return w.lvws[static_cast<size_t>(i)]; }
    // The hook is installed only around the click on Command2, so the window sees id as the user's
    // pick; anything the window asks after the pick, such as a password, still shows as a dialog.
    void chooseTarget(qint32 id)
    {
        PickerChooses picker(id);
        click("Command2");
    }
    // Ids in the order the list rows hold them, which the tests compare against exact vectors.
    std::vector<qint32> rowIds(int l) const
    {
        std::vector<qint32> out;
        for (const auto &r : w.rows(l))
            out.push_back(r.id);
        return out;
    }
    // Title, parent and stored bytes of every record but the root.
    std::map<qint32, std::tuple<QString, qint32, QByteArray>> snapshot()
    {
        // A map keyed by id makes two snapshots equal only when no record was added, removed,
        // renamed, moved or changed in content.
        std::map<qint32, std::tuple<QString, qint32, QByteArray>> out;
        std::vector<qint32> ids;
        const qint32 n = book.getAllNRSubID(1, ids, QString()).value();
        // The loop reads ids from index 1 through n inclusive, so ids[0] is never taken.
        for (qint32 i = 1; i <= n; ++i) {
            const qint32 id = ids[static_cast<size_t>(i)];
            QByteArray bytes;
            book.getNR(id, bytes);
            out[id] = {book.BTByID(id), book.pidByID(id), bytes};
        }
        return out;
    }
};
} // namespace

// Worked count with type txt: 源 holds s1, big four, small three, other o1 and o2 plus a png; under
// a limit of 3 big is left out, giving s1, c1 to c3, o1 and o2, six rows.
TEST(MoveLibrary, OnlyCategoriesWithinTheLimitGiveRowsAndTheLimitDefaultsToThree)
{
    MoveLibraryWindow f;
    // 源 { s1 } / big { b1..b4 } / big/small { c1..c3 } / other { o1, o2, pic.png }
    const qint32 s1 = f.text(QStringLiteral("s1"), f.src);
    const qint32 big = f.cat(QStringLiteral("big"), f.src);
    for (int i = 1; i <= 4; ++i)
        f.text(QStringLiteral("b%1").arg(i), big);
    const qint32 small = f.cat(QStringLiteral("small"), big);
    std::vector<qint32> smallIds;
    for (int i = 1; i <= 3; ++i)
        smallIds.push_back(f.text(QStringLiteral("c%1").arg(i), small));
    const qint32 other = f.cat(QStringLiteral("other"), f.src);
    const qint32 o1 = f.text(QStringLiteral("o1"), other);
    const qint32 o2 = f.text(QStringLiteral("o2"), other);
    f.bin(QStringLiteral("pic"), other, "png", pngBytes());
    const qint32 target = f.cat(QStringLiteral("目标"), 1);
    const qint32 inner = f.cat(QStringLiteral("里"), target);
    ASSERT_TRUE(f.w.addSource(f.src));
    f.chooseTarget(inner);
    EXPECT_EQ(f.edit("Text10")->text(), u("目标/里"));

    const std::vector<qint32> withinThree{s1, smallIds[0], smallIds[1], smallIds[2], o1, o2};
    // Zero, text that is no number and the number padded with spaces all give the same six rows as
    // 3.
    for (const char *limit : {"3", "0", "abc", " 3 "}) {
        SCOPED_TRACE(limit);
        f.set("Text12", u(limit));
        f.click("Command5");
        EXPECT_EQ(f.rowIds(4), withinThree);
        EXPECT_EQ(f.w.statusText(), u("共搜索到文档 6 个."));
    }
    // The first row shows the target path joined to the document title, its format in column 2,
    // and the row keeps the target category's id as decimal text.
    EXPECT_EQ(f.list(4)->topLevelItem(0)->text(0), u("目标/里/s1"));
    EXPECT_EQ(f.list(4)->topLevelItem(0)->text(2), QStringLiteral("txt"));
    EXPECT_EQ(f.w.rows(4)[0].target, QString::number(inner));

    // A limit of 4 takes the big category in; an empty type takes every format (the picture too).
    f.set("Text12", QStringLiteral("4"));
    f.set("Text11", QString());
    f.click("Command5");
    // 1 from 源, 4 from big, 3 from small and 3 from other, the png included now that the type is
    // empty: 11.
    EXPECT_EQ(f.w.rows(4).size(), 1u + 4u + 3u + 3u);
    EXPECT_EQ(f.w.statusText(), u("共搜索到文档 11 个."));

    // Without 包括子书类 only the source's own documents.
    f.set("Text11", QStringLiteral("txt"));
    // With Check5 unticked the search stays in 源 itself, where s1 is the only document.
    f.tick("Check5", false);
    f.click("Command5");
    EXPECT_EQ(f.rowIds(4), std::vector<qint32>{s1});
}

// Each refusal leaves the status text saying so, and a refused search lists no rows.
TEST(MoveLibrary, TheTargetMustBeAChosenCategoryBelowTheRoot)
{
    MoveLibraryWindow f;
    f.text(QStringLiteral("s1"), f.src);
    ASSERT_TRUE(f.w.addSource(f.src));
    // Nothing chosen yet.
    f.click("Command5");
    EXPECT_EQ(f.w.statusText(), u("请选择正确的目标书类。"));
    // The root has no path to show.
    f.chooseTarget(1);
    EXPECT_EQ(f.edit("Text10")->text(), QString());
    f.click("Command5");
    EXPECT_EQ(f.w.statusText(), u("请选择正确的目标书类。"));
    EXPECT_EQ(f.list(4)->topLevelItemCount(), 0);
    // A document chosen stands for its category; nothing chosen at all clears the target.
    const qint32 dest = f.cat(QStringLiteral("dest"), 1);
    const qint32 inDest = f.text(QStringLiteral("x"), dest);
    // A document's id picks the category holding it, so the target shows dest.
    f.chooseTarget(inDest);
    EXPECT_EQ(f.edit("Text10")->text(), QStringLiteral("dest"));
    // Id 0 names no category: the status says so and the target is cleared, so the next search is
    // refused.
    f.chooseTarget(0);
    EXPECT_EQ(f.w.statusText(), u("书类不存在。"));
    f.click("Command5");
    EXPECT_EQ(f.w.statusText(), u("请选择正确的目标书类。"));
    // Without a source the search stops, and says why.
    f.chooseTarget(dest);
    // The source box now names no category, so the search stops before looking for documents.
    f.w.text1->setEditText(QStringLiteral("no such"));
    f.click("Command5");
    EXPECT_EQ(f.w.statusText(), u("移动文档出错: 获取源书类不正确，请选择正确的要处理书类！"));
}

TEST(MoveLibrary, ThePickerStartsAtTheLastTargetAndAProtectedTargetAsksItsPassword)
{
    MoveLibraryWindow f;
    const qint32 locked = f.cat(QStringLiteral("保密"), 1);
    f.text(QStringLiteral("s1"), f.src);
    qint32 id = locked;
    // Protects the category with a password; the library is then closed and reopened before the
    // window uses it.
    ASSERT_TRUE(f.book.putPasswd(kSecretPassword, id));
    const QString path = f.dir.path() + QStringLiteral("/lib.mdb");
    f.book.closeDB();
    ASSERT_TRUE(f.book.openDB(path));
    ASSERT_TRUE(f.w.addSource(f.src));

    // The real picker, closed at once, answers where it started: the source the first time.
    Form书库列表::installPickCategoryHook([] { return nullptr; });
    {
        User user;
        // The picker dialog is closed unanswered; the target then shows 源, the category the picker
        // started at on its first use.
        user.add([](QDialog *d) { d->close(); });
        f.click("Command2");
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(f.edit("Text10")->text(), u("源"));
    Modtree3::setPickCategoryHook({});

    User user;
    // Rejecting the password dialog keeps the earlier target 源 and reports a wrong password or a
    // cancel.
    user.add([](QDialog *d) { d->reject(); });
    f.chooseTarget(locked);
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(f.w.statusText(), u("口令不正确或操作取消!"));
    EXPECT_EQ(f.edit("Text10")->text(), u("源"));

    // Typing the password into the dialog's Text1 box and pressing Return accepts it, so the
    // protected category becomes the target.
    user.add([](QDialog *d) {
        auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
        ASSERT_NE(box, nullptr);
        box->setText(kSecretPassword);
        QTest::keyClick(box, Qt::Key_Return);
    });
    f.chooseTarget(locked);
    EXPECT_EQ(user.played(), 2);
    EXPECT_EQ(f.edit("Text10")->text(), u("保密"));
    EXPECT_EQ(user.unexpected(), 0);

    // The next time the picker starts at the category last chosen, in this window's library.
    qint32 startedAt = 0;
    ctreebook *shown = nullptr;
    // The hook records where the picker started and for which library, and returns the start, so
    // the target does not change.
    Modtree3::setPickCategoryHook([&](int32_t start, ctreebook *library) {
        startedAt = start;
        shown = library;
        return start;
    });
    f.click("Command2");
    Modtree3::setPickCategoryHook({});
    // The start is the protected category chosen last, and the library is the one this window was
    // given.
    EXPECT_EQ(startedAt, locked);
    EXPECT_EQ(shown, &f.book);
}

// Only a holds a document; after a1 moves, a, hollow and its empty child deeper are removed, while
// locked, whose password was never given, stays and so keeps 源 too.
TEST(MoveLibrary, MovingEmptiesOnlyTheSearchedSourceAndNeverTheRoot)
{
    MoveLibraryWindow f;
    // 源 { a { a1 }, hollow { deeper {} }, locked (protected) {} } ; elsewhere { empty {} }
    const qint32 a = f.cat(QStringLiteral("a"), f.src);
    const qint32 a1 = f.text(QStringLiteral("a1"), a);
    const qint32 hollow = f.cat(QStringLiteral("hollow"), f.src);
    const qint32 deeper = f.cat(QStringLiteral("deeper"), hollow);
    const qint32 locked = f.cat(QStringLiteral("locked"), f.src);
    qint32 id = locked;
    ASSERT_TRUE(f.book.putPasswd(kSecretPassword, id));
    const qint32 elsewhere = f.cat(QStringLiteral("elsewhere"), 1);
    const qint32 empty = f.cat(QStringLiteral("empty"), elsewhere);
    f.text(QStringLiteral("keep"), elsewhere);
    const qint32 dest = f.cat(QStringLiteral("dest"), 1);
    const QString path = f.dir.path() + QStringLiteral("/lib.mdb");
    f.book.closeDB();
    ASSERT_TRUE(f.book.openDB(path));
    ASSERT_TRUE(f.w.addSource(f.src));
    f.chooseTarget(dest);
    f.click("Command5");
    // a1 is the only document below the source, so the search gives one row.
    ASSERT_EQ(f.w.rows(4).size(), 1u);

    // Another source chosen after the search does not change what the move empties.
    ASSERT_TRUE(f.w.addSource(elsewhere));
    selectAll(f.list(4));
    f.click("Command25");
    EXPECT_EQ(f.w.statusText(), u("移动完成！共移动 1 个文档."));
    EXPECT_EQ(f.book.pidByID(a1), dest);
    for (qint32 gone : {a, hollow, deeper})
        EXPECT_TRUE(f.book.BTByID(gone).isEmpty()) << gone;
    // The protected category whose password was not given stays, and so does the source holding it.
    EXPECT_EQ(f.book.BTByID(locked), QStringLiteral("locked"));
    EXPECT_EQ(f.book.BTByID(f.src), u("源"));
    EXPECT_EQ(f.book.BTByID(empty), QStringLiteral("empty"));

    // The root as source: emptied of empty categories, never removed itself.
    ASSERT_TRUE(f.w.addSource(1));
    f.click("Command5");
    f.click("Command25");
    EXPECT_EQ(f.book.BTByID(empty), QString());
    EXPECT_TRUE(f.book.isPath(1));
    EXPECT_EQ(f.book.BTByID(locked), QStringLiteral("locked"));

    // Unticked 删除空目录 removes nothing.
    const qint32 bare = f.cat(QStringLiteral("bare"), dest);
    f.tick("Check6", false);
    f.click("Command5");
    f.click("Command25");
    EXPECT_EQ(f.book.BTByID(bare), QStringLiteral("bare"));
}

TEST(DeleteLibrary, ADeletionRemovesExactlyTheSelectedRowsAndNothingElse)
{
    MoveLibraryWindow f;
    const qint32 p1 = f.bin(QStringLiteral("p1"), f.src, "htm", "<p>1</p>");
    const qint32 p2 = f.bin(QStringLiteral("p2"), f.src, "HTM", "<p>2</p>");
    const qint32 sub = f.cat(QStringLiteral("sub"), f.src);
    const qint32 p3 = f.bin(QStringLiteral("p3"), sub, "htm", "<p>3</p>");
    f.text(QStringLiteral("t"), f.src);
    f.bin(QStringLiteral("pic"), sub, "png", pngBytes());
    ASSERT_TRUE(f.w.addSource(f.src));

    // The format match ignores letter case, so htm and HTM both count; the text document and the
    // png do not.
    f.click("Command8");
    EXPECT_EQ(f.rowIds(5), (std::vector<qint32>{p1, p2, p3}));
    EXPECT_EQ(f.w.statusText(), u("共搜索到文档 3 个."));
    // Nothing selected: nothing deleted, and the count says 0.
    f.list(5)->clearSelection();
    f.click("Command26");
    EXPECT_EQ(f.w.statusText(), u("共删除 0 个文档。"));
    EXPECT_EQ(f.list(5)->topLevelItemCount(), 3);

    auto before = f.snapshot();
    // Rows 0 and 2 hold p1 and p3; p2 must be the only row left and the only change in the library
    // is the loss of those two records.
    selectRows(f.list(5), {0, 2});
    f.click("Command26");
    EXPECT_EQ(f.w.statusText(), u("共删除 2 个文档。"));
    EXPECT_EQ(column(f.list(5), 0), QStringList{QStringLiteral("p2")});
    before.erase(p1);
    before.erase(p3);
    EXPECT_EQ(f.snapshot(), before);

    // Without 包括子书类 only the source's own.
    f.tick("Check8", false);
    f.set("Text15", QStringLiteral(".png"));
    f.click("Command8");
    EXPECT_TRUE(f.w.rows(5).empty());
}

TEST(DeleteLibrary, TheSameNameIsFoundOncePerCategoryAndWithoutADotInAnyFormat)
{
    MoveLibraryWindow f;
    const qint32 n1 = f.bin(u("说明"), f.src, "htm", "<p>a</p>");
    f.bin(u("说明"), f.src, "htm", "<p>b</p>");
    const qint32 sub = f.cat(QStringLiteral("sub"), f.src);
    const qint32 asText = f.text(u("说明"), sub);
    const qint32 deep = f.cat(QStringLiteral("deep"), sub);
    const qint32 n3 = f.bin(u("说明"), deep, "htm", "<p>c</p>");
    f.text(u("说明书"), deep);
    ASSERT_TRUE(f.w.addSource(f.src));

    // Two documents named 说明 share 源 and only the first is listed, one per category; the text
    // document in sub is not listed; 说明书 never matches.
    f.click("Command16");
    EXPECT_EQ(f.rowIds(6), (std::vector<qint32>{n1, n3}));
    EXPECT_EQ(f.w.statusText(), u("共搜索到文档 2 个."));

    // Spaces are trimmed, and a name without a dot matches in any format, so the text document in
    // sub is found as well.
    f.set("Text16", u(" 说明 "));
    f.click("Command16");
    EXPECT_EQ(f.rowIds(6), (std::vector<qint32>{n1, asText, n3}));

    selectRows(f.list(6), {1});
    f.click("Command27");
    EXPECT_EQ(f.w.statusText(), u("共删除 1 个文档。"));
    EXPECT_TRUE(f.book.BTByID(asText).isEmpty());
    EXPECT_EQ(f.book.BTByID(n1), u("说明"));
}

TEST(SubCategories, TitlesGiveSubCategoryNamesAndAnExistingOneIsReused)
{
    MoveLibraryWindow f;
    struct Case
    {
        const char *title;
        const char *name; // nullptr: skipped
    };
    // Worked cases: 第3章12 gives 第3章, Abc07 and abc give abc in lower case, Index2 is skipped, and
    // 123, digits only, gives an empty name and is never moved.
    const Case cases[] = {
        {"第3章12", "第3章"}, {"Abc07", "abc"}, {"abc", "abc"}, {"Index2", nullptr}, {"123", ""},
    };
    std::map<QString, qint32> ids;
    for (const Case &c : cases)
        ids[u(c.title)] = f.text(u(c.title), f.src);
    // An abc category already exists under 源, so both abc rows must go into it rather than into a
    // new one.
    const qint32 existing = f.cat(QStringLiteral("abc"), f.src);
    f.bin(QStringLiteral("pic7"), f.src, "png", pngBytes());
    ASSERT_TRUE(f.w.addSource(f.src));

    // Command48 lists the five text documents, the png not among them; Command13 then plans the
    // new sub-category of each.
    f.click("Command48");
    EXPECT_EQ(f.list(8)->topLevelItemCount(), 5);
    f.click("Command13");
    EXPECT_EQ(f.w.statusText(), u("共搜索到 5 个文档."));
    EXPECT_EQ(f.list(8)->headerItem()->text(2), u("新子书类"));
    std::map<QString, QString> planned;
    for (const auto &r : f.w.rows(8))
        planned[r.title] = r.target;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        if (!c.name)
            EXPECT_EQ(planned.count(u(c.title)), 0u);
        else
            EXPECT_EQ(planned.at(u(c.title)), u(c.name));
    }

    selectAll(f.list(8));
    f.click("Command29");
    // Three documents move: two into the existing abc and one into a new 第3章 created under 源.
    EXPECT_EQ(f.w.statusText(), u("共更改 3 个文档."));
    EXPECT_EQ(f.book.pidByID(ids[u("Abc07")]), existing);
    EXPECT_EQ(f.book.pidByID(ids[u("abc")]), existing);
    const qint32 chapter = f.book.pidByID(ids[u("第3章12")]);
    EXPECT_EQ(f.book.BTByID(chapter), u("第3章"));
    EXPECT_EQ(f.book.pidByID(chapter), f.src);
    EXPECT_EQ(f.book.pidByID(ids[u("123")]), f.src);
    EXPECT_EQ(f.book.pidByID(ids[u("Index2")]), f.src);
    // The digits-only row stays in the list, not moved.
    EXPECT_EQ(column(f.list(8), 1), QStringList{QStringLiteral("123")});
}

TEST(MoveLibrary, TheTabsAsTheyLook)
{
    MoveLibraryWindow f;
    f.text(QStringLiteral("第1章"), f.src);
    f.text(QStringLiteral("第2章"), f.src);
    const qint32 dest = f.cat(QStringLiteral("dest"), 1);
    ASSERT_TRUE(f.w.addSource(f.src));
    f.w.show();
    f.w.SSTab1->setCurrentIndex(4);
    f.chooseTarget(dest);
    f.click("Command5");
    saveScreenshot(&f.w, QStringLiteral("batch_library_move_tab"));
    f.w.SSTab1->setCurrentIndex(9);
    f.click("Command13");
    // A row is selected before the screenshot so the shot shows a selection.
    f.list(8)->topLevelItem(0)->setSelected(true);
    saveScreenshot(&f.w, QStringLiteral("batch_library_subcategory_tab"));
    f.w.SSTab1->setCurrentIndex(7);
    saveScreenshot(&f.w, QStringLiteral("batch_library_same_name_tab"));
}

TEST(MoveLibrary, EachSearchCountsOnlyTheProtectedCategoriesItLeftOut)
{
    // Searched twice, a protected sub-category is one category left out each time, not one more every time.
    struct Case
    {
        const char *search;
        bool needsTarget;
    };
    // Each search button runs in a fresh window; only the move search needs a target chosen first.
    for (const Case c : {Case{"Command16", false}, Case{"Command5", true}}) {
        SCOPED_TRACE(c.search);
        MoveLibraryWindow f;
        f.bin(u("说明"), f.src, "htm", "<p>a</p>");
        qint32 locked = f.cat(u("保密"), f.src);
        f.bin(u("说明"), locked, "htm", "<p>b</p>");
        ASSERT_TRUE(f.book.putPasswd(kSecretPassword, locked));
        const qint32 target = f.cat(u("目标"), 1);
        ASSERT_TRUE(f.w.addSource(f.src));
        if (c.needsTarget)
            f.chooseTarget(target);
        f.set("Text11", QStringLiteral("htm"));

        // The protected sub-category is named once in the note after the first search and still
        // once after the second, so the count restarts with each search.
        const QString note = u("（另有1个带口令的类型未打开，其内容未列入）");
        f.click(c.search);
        EXPECT_EQ(f.w.statusText().toStdString(), (u("共搜索到文档 1 个.") + note).toStdString());
        f.click(c.search);
        EXPECT_EQ(f.w.statusText().toStdString(), (u("共搜索到文档 1 个.") + note).toStdString());
    }
}
