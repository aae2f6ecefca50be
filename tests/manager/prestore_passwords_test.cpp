// The pre-store library (a destination category that collects copies from other libraries) and the three
// password commands of the main window.
#include "managerfixture.h"
#include "support/qtprint.h"

#include "platform/iofault.h"
#include "support/testsupport.h"
#include "ui/Form更改口令.h"

#include <QDir>
#include <QTest>

using namespace managerfixture;

namespace {
// Every refused store ends with this box text; the tests compare MessageBox::lastText() with it,
// both when no destination was ever set and when the destination has gone away since it was set.
const QString kNotReady = QStringLiteral("预存库还没设置好！请先设好预存库才能预存新内容。");

// makeSource fills threeBooks, so a test must call it before clicking or storing threeBooks; a
// second call overwrites it, and only the last source library made is remembered.
class PreStoreTest : public ManagerTest
{
protected:
    // A library with a category 三本 of three texts under the root (ids in threeBooks, its items in items).
    Library makeSource(const QString &name)
    {
        // makeSource returns a Library, so gtest's ASSERT macros, which only work in functions
        // returning void, cannot be used here; a failed open is reported by EXPECT_TRUE and the
        // helper goes on.
        Library lib = makeLibrary(dataPath(name));
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        threeBooks = b.insertPathBT(QStringLiteral("三本"), 1, 0);
        // The three texts are inserted in this order, and childTitles sorts by id, so the tests
        // expect exactly 甲, 乙, 丙.
        for (const char *title : {"甲", "乙", "丙"})
            b.insertText(threeBooks, QString::fromUtf8(title), QStringLiteral("正文"), 0);
        b.closeDB();
        return lib;
    }
    // The titles directly under id in the file.
    static QStringList childTitles(const QString &path, qint32 id)
    {
        // childTitles opens its own ctreebook on the file, apart from any connection the window
        // holds, so it reads what was actually written to disk.
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        QStringList titles;
        // ORDER BY id lists children in insertion order, so a copy stored later appears after
        // titles that were already there.
        dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral("SELECT bt FROM tree WHERE pid=? ORDER BY id"), {id});
        for (; !s.Eof(); s.MoveNext())
            titles << s.value(0).toString();
        b.closeDB();
        return titles;
    }
    // Opens the library, clicks the nodes of path down from the root and makes the last one the destination.
    void setDestination(FormZelvaneManager &w, const QString &path, std::initializer_list<qint32> nodes)
    {
        // A failed ASSERT inside this void helper only leaves the helper, not the test; the caller
        // goes on with whatever was opened.
        ASSERT_TRUE(w.openLibrary(path));
        // The ids are clicked in the given order, so the last one is the current item when the
        // menu command runs and becomes the destination.
        for (qint32 id : nodes)
            click(w, node(w, id));
        trigger(w, QStringLiteral("menu_将当前库设为预存库"));
    }
    // Stays 0 until makeSource runs.
    qint32 threeBooks = 0;
};
} // namespace

TEST_F(PreStoreTest, StoringBeforeADestinationShowsTheBoxAndCopiesNothing)
{
    const Library lib = makeSource(QStringLiteral("藏书.mdb"));
    auto w = start(lib.path);
    click(*w, node(*w, threeBooks));
    // The box count is taken first, so exactly one more box is expected for this command.
    const int before = MessageBox::shownCount();
    // The answer is set before the command so the box returns at once instead of waiting for a
    // user.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    trigger(*w, QStringLiteral("menu_当前选项存到预存库"));
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_EQ(MessageBox::lastText(), kNotReady);
    // The direct call shows the box again, so it needs an answer of its own.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->storeToPrestore(threeBooks));
    // Only the source library is open and no destination exists, so a second 三本 under the root
    // would mean something was copied.
    EXPECT_EQ(childTitles(lib.path, 1).count(QStringLiteral("三本")), 1);
}

TEST_F(PreStoreTest, ACategoryGoesWithItsItemsIntoTheDestinationOfTheLastLibrarySet)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("第一预存库.mdb")));
    const Library second = makeLibrary(dataPath(QStringLiteral("第二预存库.mdb")));
    const Library lib = makeSource(QStringLiteral("藏书.mdb"));
    auto w = start(first.path);
    // Two libraries are set as destinations one after the other; only the second one is expected
    // to receive anything.
    setDestination(*w, first.path, {first.literature, first.poems});
    EXPECT_EQ(w->panelText(1), QStringLiteral("当前书库已被设为预存库。现可以转到其他库往预存库存于内容了。"));
    setDestination(*w, second.path, {second.literature, second.poems});
    // The destination outlives the opening of other libraries.
    ASSERT_TRUE(w->openLibrary(lib.path));
    click(*w, node(*w, threeBooks));
    // Ctrl+Z in the tree stores the current item, here 三本 with its three texts.
    QTest::keyClick(w->tvw1, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    // Four records are the category itself plus its three texts: 1 + 3 = 4.
    EXPECT_EQ(w->panelText(1), QStringLiteral("共 4 条记录从 三本 移动到 诗词"));

    // The copy lands after 静夜思, which the destination category already held, because childTitles
    // orders by id.
    EXPECT_EQ(childTitles(second.path, second.poems), (QStringList{QStringLiteral("静夜思"), QStringLiteral("三本")}));
    ctreebook check;
    ASSERT_TRUE(check.openDB(second.path));
    const qint32 copied = check.findPidPath(second.poems, QStringLiteral("三本")).value();
    check.closeDB();
    EXPECT_EQ(childTitles(second.path, copied),
              (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    // The first destination was replaced before the store, so its poems category holds only what
    // it had.
    EXPECT_EQ(childTitles(first.path, first.poems), QStringList{QStringLiteral("静夜思")});
    // The open library keeps what was copied.
    EXPECT_EQ(childTitles(lib.path, threeBooks),
              (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    // Storing does not switch the window to the destination; the source stays the open library.
    EXPECT_EQ(w->currDB(), lib.path);
}

// A pre-store library whose disk is full: the store says it failed and why, and counts what arrived.
TEST_F(PreStoreTest, AStoreOntoAFullDiskSaysItFailedAndStoresNothing)
{
    // The folder is created first so that the fault below can be limited to it and the destination
    // file can be made inside it.
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("满"))));
    const Library dest = makeLibrary(dataPath(QStringLiteral("满/预存库.mdb")));
    const Library lib = makeSource(QStringLiteral("藏书.mdb"));
    auto w = start(dest.path);
    setDestination(*w, dest.path, {dest.literature, dest.poems});
    ASSERT_TRUE(w->openLibrary(lib.path));
    click(*w, node(*w, threeBooks));
    {
        // The fault scope ends at the closing brace, so the reads of the destination further down
        // are not affected by it.
        platform::IoFaultScope full({platform::IoFault::Write, 1, ENOSPC, true, dataPath(QStringLiteral("满"))});
        EXPECT_FALSE(w->storeToPrestore(threeBooks));
        // fired() shows the fault was actually hit, so the failure comes from the full disk and
        // not from some other cause.
        EXPECT_TRUE(platform::IoFault::fired());
    }
    // The panel gives the reason and a count of 0 records.
    EXPECT_EQ(w->panelText(1), QStringLiteral("预存失败: 磁盘空间不足。共 0 条记录存入 诗词"));
    // The destination category still holds only what it had before the store.
    EXPECT_EQ(childTitles(dest.path, dest.poems), QStringList{QStringLiteral("静夜思")});
}

TEST_F(PreStoreTest, AnItemAsDestinationStoresIntoItsCategory)
{
    const Library dest = makeLibrary(dataPath(QStringLiteral("预存库.mdb")));
    const Library lib = makeSource(QStringLiteral("藏书.mdb"));
    auto w = start(dest.path);
    // dest.poem is an item, not a category, so the target recorded is its parent category,
    // dest.poems.
    setDestination(*w, dest.path, {dest.literature, dest.poems, dest.poem});
    EXPECT_EQ(w->preStoreTargetId(), dest.poems);
    ASSERT_TRUE(w->openLibrary(lib.path));
    click(*w, node(*w, lib.readme));
    // Z with Shift in the text pane stores too.
    doubleClick(*w, node(*w, lib.readme));
    QTest::keyClick(w->rt1, Qt::Key_Z, Qt::ShiftModifier);
    QApplication::processEvents();
    // A single item counts as 1 record.
    EXPECT_EQ(w->panelText(1), QStringLiteral("共 1 条记录从 说明 移动到 诗词"));
    // Nothing goes under the item itself; the copy goes into its category instead.
    EXPECT_EQ(childTitles(dest.path, dest.poem), QStringList());
    EXPECT_EQ(childTitles(dest.path, dest.poems), (QStringList{QStringLiteral("静夜思"), QStringLiteral("说明")}));
}

TEST_F(PreStoreTest, ADestinationDeletedSinceStoresNothingAndIsCheckedAgainNextTime)
{
    const Library dest = makeLibrary(dataPath(QStringLiteral("预存库.mdb")));
    const Library lib = makeSource(QStringLiteral("藏书.mdb"));
    auto w = start(dest.path);
    setDestination(*w, dest.path, {dest.literature, dest.poems});
    ASSERT_TRUE(w->openLibrary(lib.path));
    click(*w, node(*w, threeBooks));
    // The first store succeeds, so the destination was valid when it was set; the deletion below
    // happens afterwards, through a connection of its own.
    ASSERT_TRUE(w->storeToPrestore(threeBooks));
    {
        ctreebook other;
        ASSERT_TRUE(other.openDB(dest.path));
        ASSERT_TRUE(other.deletePath(dest.poems));
        other.closeDB();
    }
    const int before = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    // The destination is checked again at each store, so the deleted category now gets the same
    // refusal as never having set one.
    EXPECT_FALSE(w->storeToPrestore(threeBooks));
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_EQ(MessageBox::lastText(), kNotReady);
    // A file that is no library any more is refused as well, and nothing is written into it.
    ASSERT_TRUE(QFile::remove(dest.path));
    testsupport::writeFile(dest.path, "no library");
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->storeToPrestore(threeBooks));
    EXPECT_EQ(MessageBox::lastText(), kNotReady);
    // The file keeps exactly the bytes written into it, so the refused store wrote nothing.
    EXPECT_EQ(testsupport::readFile(dest.path), QByteArray("no library"));
}

namespace {
class PasswordCommandsTest : public ManagerTest
{
};
} // namespace

TEST_F(PasswordCommandsTest, EachCommandSaysWhyItDidNothing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    // what and command label each case in the trace; open says whether a library is loaded at
    // start; select runs before the command when given; answers are the scripted dialog steps;
    // message is the panel text expected.
    struct Case
    {
        const char *what;
        bool open;
        std::function<void(FormZelvaneManager &)> select;
        const char *command;
        std::deque<Step> answers;
        QString message;
    };
    const std::vector<Case> cases = {
        {"no library", false, {}, "menu_更改书库口令", {}, QStringLiteral("书库还没有装入!")},
        {"no library", false, {}, "menu_更改选定类型口令", {}, QStringLiteral("书库还没有装入或没有选定书类!")},
        {"an item",
         true,
         [&](FormZelvaneManager &w) { click(w, node(w, lib.readme)); },
         "menu_更改选定类型口令",
         {},
         QStringLiteral("非书类无口令!")},
        {"no library password",
         true,
         {},
         "menu_清除所有子类口令",
         {},
         QStringLiteral("本书库无口令，请先设置书库口令，无书库口令不能更改子类口令！")},
        {"cancelled", true, {}, "menu_更改书库口令", {cancelPrompt()}, QStringLiteral("口令更改取消或被取消!")},
        {"cancelled",
         true,
         [&](FormZelvaneManager &w) { click(w, node(w, lib.literature)); },
         "menu_更改选定类型口令",
         {cancelPrompt()},
         QStringLiteral("口令更改取消或被取消!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.command);
        // An empty path starts the window with no library, which the assertion on the tree's empty
        // top level confirms.
        auto w = start(c.open ? lib.path : QString());
        if (!c.open) {
            ASSERT_EQ(w->tvw1->topLevelItemCount(), 0);
        }
        if (c.select)
            c.select(*w);
        // user.done() is true once every scripted step has been used; unexpected() counts dialogs
        // for which no step was left.
        User user(c.answers);
        trigger(*w, QString::fromUtf8(c.command));
        EXPECT_EQ(w->panelText(1), c.message);
        EXPECT_TRUE(user.done());
        EXPECT_EQ(user.unexpected(), 0);
    }
    // Nothing was protected or unprotected on the way.
    ctreebook check;
    ASSERT_TRUE(check.openDB(lib.path));
    qint32 root = 1;
    EXPECT_EQ(check.getPasswd(root, true), QStringLiteral("ok"));
    qint32 literature = lib.literature;
    EXPECT_EQ(check.getPasswd(literature, true), QStringLiteral("ok"));
    qint32 secret = lib.secret;
    EXPECT_NE(check.getPasswd(secret, true), QStringLiteral("ok"));
    check.closeDB();
}

TEST_F(PasswordCommandsTest, ClearingAllOnALibraryOpenedWithItsPasswordAsksNothingMore)
{
    // The library is made with a library password, so the start prompt takes the one scripted
    // step.
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")), true);
    User user({typePassword(kLibraryPassword)});
    auto w = start(lib.path);
    ASSERT_TRUE(user.done());
    // No further dialog is scripted, and unexpected() staying 0 shows that clearing asked nothing.
    trigger(*w, QStringLiteral("menu_清除所有子类口令"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("子类口令已全部被清除。"));
    EXPECT_EQ(user.unexpected(), 0);

    // Neither the library nor its protected category asks any more, in this window or a new one.
    auto again = start(lib.path);
    ASSERT_GT(again->tvw1->topLevelItemCount(), 0);
    click(*again, node(*again, lib.secret));
    // The diary node is found after clicking secret, with no unexpected dialog, so the category
    // opened without asking.
    ASSERT_NE(node(*again, lib.diary), nullptr);
    EXPECT_EQ(user.unexpected(), 0);
}

TEST_F(PasswordCommandsTest, AnEmptyNewLibraryPasswordRemovesIt)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")), true);
    User user({typePassword(kLibraryPassword)});
    auto w = start(lib.path);
    // The step types the old password into Text1, leaves both Text2 and Text3 empty and clicks
    // Command1, so the new password is empty.
    user.add([](QDialog *d) {
        auto *dialog = dynamic_cast<Form更改口令 *>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->Text1->setText(kLibraryPassword);
        dialog->Text2->clear();
        dialog->Text3->clear();
        dialog->Command1->click();
    });
    trigger(*w, QStringLiteral("menu_更改书库口令"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令更改成功!"));
    EXPECT_TRUE(user.done());
    ctreebook check;
    ASSERT_TRUE(check.openDB(lib.path));
    qint32 root = 1;
    // The root now reads "ok", as an unprotected root does in the test above.
    EXPECT_EQ(check.getPasswd(root, true), QStringLiteral("ok"));
    check.closeDB();
}
