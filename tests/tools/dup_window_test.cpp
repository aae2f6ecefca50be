// The duplicate finder window driven as a user drives it: search, paired clicks after swaps and removals,
// the selection commands, stopping a delete, a damaged result file, and the save question on closing.
#include "dupfixture.h"

#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "diskwait.h"
#include "hangingmount.h"
#include "manager/tools/DupFiles.h"
#include "manager/tools/Form处理相同内容.h"
#include "modaluser.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "testsupport.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/mListviewDefs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <cstdio>

using namespace dupfixture;

namespace {
// Repeats seed until exactly n bytes, 500 by default; "a" gives 500 letters a. Items built from
// the same seed have equal text, which is what pairs them across the libraries.
QByteArray bookText(const char *seed, int n = 500)
{
    QByteArray b;
    while (b.size() < n)
        b += seed;
    b.truncate(n);
    return b;
}

// Fixture opening the duplicate window on two libraries; form is a QPointer, so it turns null once
// the window object is destroyed, which the closing tests check.
class DupWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three pairs: only the second has equal size and title; the third differs in format only.
        a = makeLibrary(dir.filePath(QStringLiteral("甲库.mdb")),
                        {{10, 2, QStringLiteral("春"), QStringLiteral("txt"), bookText("a")},
                         {11, 2, QStringLiteral("夏"), QStringLiteral("txt"), bookText("b")},
                         {12, 2, QStringLiteral("秋"), QStringLiteral("txt"), bookText("c")}});
        b = makeLibrary(dir.filePath(QStringLiteral("乙库.mdb")),
                        {{20, 2, QStringLiteral("春天"), QStringLiteral("txt"), bookText("a")},
                         {21, 2, QStringLiteral("夏"), QStringLiteral("txt"), bookText("b")},
                         {22, 2, QStringLiteral("秋天"), QStringLiteral("doc"), bookText("c")}});
        form = new Form处理相同内容;
        form->show();
        // The list order numbers the libraries, 甲库 as 1 and 乙库 as 2; lvw1 shows library 1's side
        // of each pair and lvw2 library 2's.
        form->List1->addItems({a, b});
    }
    void TearDown() override
    {
        // A test may already have closed the window; if not, No answers any save question the
        // close raises.
        if (form) {
            MessageBox::setNextAnswer(MessageBox::vbNo);
            form->close();
        }
        // Lets events left by the close run before the next test starts.
        QCoreApplication::processEvents();
    }
    // An ASSERT inside this helper leaves only the helper; the calling test goes on even when the
    // search did not give three pairs.
    void search()
    {
        QTest::mouseClick(form->Command3, Qt::LeftButton);
        // Three pairs by equal text: 10/20, 11/21 and 12/22.
        ASSERT_EQ(form->lvw2->topLevelItemCount(), 3);
    }
    QTreeWidgetItem *row(QTreeWidget *l, int i) { return l->topLevelItem(i); }
    // Keys are read from column 0's key role in row order, so the two rows of one pair can be
    // matched by key.
    static QStringList selectedKeys(QTreeWidget *l)
    {
        QStringList out;
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            if (l->topLevelItem(i)->isSelected())
                out << l->topLevelItem(i)->data(0, mListviewDefs::KeyRole).toString();
        return out;
    }
    // Clicks near the left edge at the row's vertical middle, in viewport coordinates, as the item
    // rect is given.
    void clickRow(QTreeWidget *l, int i)
    {
        // Apart enough from the last click not to make a double click of it.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QRect r = l->visualItemRect(row(l, i));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, r.center().y()));
    }
    // Menu commands are found by object name, so renaming an action breaks these tests.
    QAction *action(const QString &name) { return form->findChild<QAction *>(name); }

    QTemporaryDir dir;
    QString a, b;
    QPointer<Form处理相同内容> form;
};
} // namespace

TEST_F(DupWindowTest, SearchFillsPairedRowsAndAClickSelectsExactlyThePartner)
{
    search();
    // Panel 3 counts the pairs, panel 1 reports the finished preparation.
    EXPECT_EQ(form->panelText(3), QStringLiteral("共3条."));
    EXPECT_EQ(form->panelText(1), QStringLiteral("数据准备完成。"));
    for (int i = 0; i < 3; ++i) {
        // Row i of both lists belongs to the same pair, so both rows carry the same key.
        EXPECT_EQ(row(form->lvw1, i)->data(0, mListviewDefs::KeyRole),
                  row(form->lvw2, i)->data(0, mListviewDefs::KeyRole));
        EXPECT_EQ(row(form->lvw1, i)->text(4), QStringLiteral("1"));
        EXPECT_EQ(row(form->lvw2, i)->text(4), QStringLiteral("2"));
        // Column 8 numbers the pairs from 1 in search order.
        EXPECT_EQ(row(form->lvw2, i)->text(8), QString::number(i + 1));
    }
    // Swap the second pair, remove the first: keys stay with their pairs.
    form->lvw2->clearSelection();
    row(form->lvw2, 1)->setSelected(true);
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    // After the swap library 2's item stands on the left of pair 2, while column 8 keeps the
    // pair's number.
    EXPECT_EQ(row(form->lvw1, 1)->text(4), QStringLiteral("2")) << "swapped";
    EXPECT_EQ(row(form->lvw2, 1)->text(8), QStringLiteral("2")) << "the pair number stays";
    form->lvw2->clearSelection();
    row(form->lvw2, 0)->setSelected(true);
    // Command6 removes the selected pair 0 from both lists, leaving k2 and k3.
    QTest::mouseClick(form->Command6, Qt::LeftButton);
    ASSERT_EQ(form->lvw1->topLevelItemCount(), 2);
    EXPECT_EQ(form->panelText(3), QStringLiteral("共2条."));

    // Both duplicates are selected so the click below must narrow the other list to the partner
    // alone.
    for (int i = 0; i < 2; ++i)
        row(form->lvw2, i)->setSelected(true);
    clickRow(form->lvw1, 0);
    // Row 0 on the left now belongs to k2, since k1 was removed.
    EXPECT_EQ(selectedKeys(form->lvw2), QStringList{QStringLiteral("k2")});
    EXPECT_TRUE(form->panelText(2).startsWith(QStringLiteral("文学"))) << "the partner's category path";
    clickRow(form->lvw2, 1);
    // Row 1 on the right is k3's, so only k3 is selected on the left.
    EXPECT_EQ(selectedKeys(form->lvw1), QStringList{QStringLiteral("k3")});

    // Ctrl+A selects every row of that list only.
    form->lvw2->clearSelection();
    form->lvw1->setFocus();
    QTest::keyClick(form->lvw1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedKeys(form->lvw1).size(), 2);
    EXPECT_TRUE(selectedKeys(form->lvw2).isEmpty());
    testsupport::saveScreenshot(form, QStringLiteral("dup_finder_after_search"));
}

TEST_F(DupWindowTest, SelectionCommandsSelectExactlyTheQualifyingPairs)
{
    search();
    // Row 1 on the left is left unselected and every row on the right selected, so each command
    // must set both lists from scratch rather than add to them.
    for (int i = 0; i < 3; ++i) {
        row(form->lvw1, i)->setSelected(i != 1);
        row(form->lvw2, i)->setSelected(true);
    }
    // Pairs are in CRC order; find the one with equal titles ("夏").
    int summer = -1;
    for (int i = 0; i < 3; ++i)
        if (row(form->lvw2, i)->text(1) == QStringLiteral("夏"))
            summer = i;
    ASSERT_GE(summer, 0);
    // Only the 夏 pair has equal size and title, so exactly that row is selected on both sides.
    action(QStringLiteral("menu_选中大小与标题相同"))->trigger();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row(form->lvw1, i)->isSelected(), i == summer) << i;
        EXPECT_EQ(row(form->lvw2, i)->isSelected(), i == summer) << i;
    }
    EXPECT_EQ(form->panelText(1), QStringLiteral("选中大小与标题相同完成。"));
    action(QStringLiteral("menu_选中大小标题格式相同"))->trigger();
    // 夏 is txt on both sides, so the same single pair qualifies.
    EXPECT_EQ(selectedKeys(form->lvw2).size(), 1);
    EXPECT_EQ(form->panelText(1), QStringLiteral("选中大小标题格式相同完成。"));
    action(QStringLiteral("menu_选中大小相同"))->trigger();
    // All items are 500 bytes, so every pair qualifies.
    EXPECT_EQ(selectedKeys(form->lvw2).size(), 3);
    action(QStringLiteral("menu_选中大小与格式相同"))->trigger();
    // 秋 is txt against doc, so two of the three pairs remain.
    EXPECT_EQ(selectedKeys(form->lvw1).size(), 2);
    action(QStringLiteral("menu_选中全部"))->trigger();
    EXPECT_EQ(selectedKeys(form->lvw1).size(), 3);

    // "删除所选" afterwards deletes every duplicate; the originals stay.
    testsupport::chooseInCombo(form->Combo1, 0);
    // Choosing index 0 acts at once: all three duplicates go and the panels give the deleted and
    // remaining counts.
    EXPECT_EQ(form->lvw2->topLevelItemCount(), 0);
    EXPECT_EQ(form->panelText(2), QStringLiteral("共删除3条记录."));
    EXPECT_EQ(form->panelText(3), QStringLiteral("共剩余0条记录."));
}

TEST_F(DupWindowTest, StopDuringDeleteAllAndCommandsOffWhileItRuns)
{
    search();
    bool checked = false;
    // The delete turns the event loop while it runs, so this zero timer fires in the middle of it;
    // it checks that only the stop controls stay enabled, then presses stop.
    QTimer::singleShot(0, form, [&] {
        checked = true;
        EXPECT_TRUE(form->busy());
        EXPECT_FALSE(form->Command3->isEnabled());
        EXPECT_FALSE(action(QStringLiteral("menu_删除全部"))->isEnabled());
        EXPECT_TRUE(form->Command8->isEnabled());
        EXPECT_TRUE(form->menu_中止正在执行的操作->isEnabled());
        QTest::mouseClick(form->Command8, Qt::LeftButton);
    });
    action(QStringLiteral("menu_删除全部"))->trigger();
    // Shows the callback ran before the trigger returned.
    EXPECT_TRUE(checked);
    // One pair was deleted before the stop took hold; the other two remain.
    EXPECT_EQ(form->lvw2->topLevelItemCount(), 2) << "stopped after the pair in hand";
    EXPECT_EQ(form->panelText(2), QStringLiteral("共删除1条记录."));
    EXPECT_EQ(form->panelText(3), QStringLiteral("共剩余2条记录."));
    // Search is enabled again once the delete has returned.
    EXPECT_TRUE(form->Command3->isEnabled());
}

TEST_F(DupWindowTest, TheCategoryRuleRefusesWithoutARowAndOnTheRoot)
{
    search();
    form->lvw2->clearSelection();
    // The rule is found by its text and must sit at index 5 of the combo.
    const int parentRule = form->Combo1->findText(QStringLiteral("删除所选之父类"));
    ASSERT_EQ(parentRule, 5);
    // With no current row on the right there is no parent to take, so it fails without asking.
    testsupport::chooseInCombo(form->Combo1, parentRule);
    EXPECT_TRUE(form->panelText(1).startsWith(QStringLiteral("删除失败：")));
    EXPECT_EQ(form->lvw2->topLevelItemCount(), 3);
    // Category 2 holds every item of library 2: asked, answered No, nothing goes.
    form->lvw2->setCurrentItem(row(form->lvw2, 0));
    // Counting boxes shows that exactly one question was asked.
    const int before = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbNo);
    testsupport::chooseInCombo(form->Combo1, parentRule);
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("警告！"));
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("确实要删除<文学>吗？"));
    EXPECT_EQ(form->lvw2->topLevelItemCount(), 3);
}

TEST_F(DupWindowTest, ADamagedResultFileChangesNothingAndAGoodOneLoads)
{
    search();
    const QString good = dir.filePath(QStringLiteral("datacompare.bin"));
    CommonDialog::setNextFileName(good);
    // Command9 saves the result under the name set for the next file dialog; a successful save
    // clears the unsaved flag.
    QTest::mouseClick(form->Command9, Qt::LeftButton);
    EXPECT_EQ(form->panelText(1), QStringLiteral("正在保存缓存数据成功."));
    EXPECT_FALSE(form->resultsDirty());

    const QString bad = dir.filePath(QStringLiteral("bad.bin"));
    // The bad file is the good one cut to its first 40 bytes.
    testsupport::writeFile(bad, testsupport::readFile(good).left(40));
    // The extra list entry shows that a failed load leaves the library list untouched too.
    form->List1->addItem(QStringLiteral("/edited/after/the/search.mdb"));
    CommonDialog::setNextFileName(bad);
    QTest::mouseClick(form->Command10, Qt::LeftButton);
    EXPECT_EQ(form->panelText(1), QStringLiteral("读入缓存数据出错."));
    EXPECT_EQ(form->lvw2->topLevelItemCount(), 3);
    EXPECT_EQ(form->List1->count(), 3);
    // groupCount is still the search's, three.
    EXPECT_EQ(form->groupCount(), 3);

    // The saved file holds the libraries of the search, not the list as edited since.
    form->lvw2->clearSelection();
    // A pair is removed first so the load below can show it brings back every pair the file holds.
    row(form->lvw2, 0)->setSelected(true);
    QTest::mouseClick(form->Command6, Qt::LeftButton);
    CommonDialog::setNextFileName(good);
    QTest::mouseClick(form->Command10, Qt::LeftButton);
    EXPECT_EQ(form->panelText(1), QStringLiteral(" 载入缓存数据完成."));
    EXPECT_EQ(form->lvw2->topLevelItemCount(), 3) << "removed pairs come back";
    // The list is replaced by the two saved libraries; the entry added after the search is gone.
    ASSERT_EQ(form->List1->count(), 2);
    EXPECT_EQ(form->List1->item(1)->text(), b);
    // One library-specific delete command per loaded library, named by the library's file name
    // without its extension.
    EXPECT_EQ(form->findChildren<QAction *>(QStringLiteral("menu_删除指定库s")).size(), 2);
    EXPECT_EQ(form->findChildren<QAction *>(QStringLiteral("menu_删除指定库s")).at(1)->text(),
              QStringLiteral("删除<乙库>中大小与格式相同"));
}

TEST_F(DupWindowTest, ClosingAsksToSaveOnlyAnUnsavedResultWithGroups)
{
    // No search: nothing to ask.
    int before = MessageBox::shownCount();
    // Without a search there is no result, so closing asks nothing.
    form->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(MessageBox::shownCount(), before);

    // The window is opened afresh for the second half.
    form = new Form处理相同内容;
    form->show();
    form->List1->addItems({a, b});
    search();
    before = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbNo);
    form->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    // The question text is matched exactly, trailing space included.
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("要保存搜索结果(缓存数据)吗? "));
    // Answered No, the window closes and is destroyed.
    EXPECT_TRUE(form.isNull());
}

TEST_F(DupWindowTest, EnterInTheDuplicatesPreviewsBothSides)
{
    search();
    form->lvw2->clearSelection();
    form->lvw2->setCurrentItem(row(form->lvw2, 0));
    form->lvw2->setFocus();
    // Enter on the current duplicate row previews its text and its original's text.
    QTest::keyClick(form->lvw2, Qt::Key_Return);
    // Both texts are built from seed "a", and the left one is as long as bookText made it.
    EXPECT_TRUE(form->rt2->toPlainText().startsWith(form->rt1->toPlainText().left(4)));
    EXPECT_FALSE(form->rt1->toPlainText().isEmpty());
    EXPECT_EQ(form->rt1->toPlainText().size(), 500);
    EXPECT_TRUE(form->panelText(1).startsWith(QStringLiteral("文学"))) << form->panelText(1).toStdString();
    EXPECT_TRUE(form->panelText(2).startsWith(QStringLiteral("文学")));
    // The previewed pair's original is selected on the left, and only it.
    EXPECT_EQ(selectedKeys(form->lvw1), QStringList{row(form->lvw2, 0)->data(0, mListviewDefs::KeyRole).toString()});
    testsupport::saveScreenshot(form, QStringLiteral("dup_finder_previews"));
}

TEST_F(DupWindowTest, ClosingDuringADeleteStopsItFirst)
{
    search();
    // The close is asked from inside the running delete; the save question it raises is answered
    // No below.
    QTimer::singleShot(0, form, [&] { form->close(); });
    MessageBox::setNextAnswer(MessageBox::vbNo);
    action(QStringLiteral("menu_删除全部"))->trigger();
    // The close stops the delete as the stop command does, after the pair in hand.
    EXPECT_EQ(form->pairs().count(), 2) << "stopped after the pair in hand";
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The window is destroyed only once the delete's call had returned and the queued close was
    // processed.
    EXPECT_TRUE(form.isNull()) << "closed once the delete had returned";
}

TEST_F(DupWindowTest, ALibraryWhosePasswordIsRefusedIsLeftOutOfTheSearch)
{
    {
        ctreebook book;
        ASSERT_TRUE(book.openDB(b));
        // putPasswd takes the category id by reference; 1 is the root here.
        qint32 root = 1;
        ASSERT_TRUE(book.putPasswd(QStringLiteral("口令"), root));
    }
    // The scripted user rejects the one dialog it expects, the password request.
    testsupport::User user({[](QDialog *d) { d->reject(); }});
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    EXPECT_EQ(user.played(), 1) << "the library's password was asked";
    // With b left out no pair remains, so the duplicate list stays empty.
    EXPECT_EQ(form->lvw2->topLevelItemCount(), 0);
    EXPECT_EQ(form->panelText(2), QStringLiteral("口令不正确或操作取消!"));
}

TEST_F(DupWindowTest, ItemsOfAClosedCategoryShowNoTitleAndAreKeptForTheirRealReason)
{
    {
        ctreebook book;
        ASSERT_TRUE(book.openDB(a));
        // Category 3 gets two items in a whose texts match two new items of b in the open category
        // 2.
        libfixture::addCategory(book, 3, 1, QStringLiteral("保密"));
        libfixture::addItem(book, 13, 3, QStringLiteral("秘一"), QStringLiteral("txt"), bookText("d"));
        libfixture::addItem(book, 14, 3, QStringLiteral("秘二"), QStringLiteral("txt"), bookText("e"));
        qint32 secret = 3;
        // The category is protected after its items are in, so the search reads rows whose titles
        // it may not show.
        ASSERT_TRUE(book.putPasswd(QStringLiteral("口令"), secret));
        book.closeDB();
        ASSERT_TRUE(book.openDB(b));
        libfixture::addItem(book, 23, 2, QStringLiteral("秘一"), QStringLiteral("txt"), bookText("d"));
        libfixture::addItem(book, 24, 2, QStringLiteral("秘二"), QStringLiteral("txt"), bookText("e"));
        book.closeDB();
    }
    {
        testsupport::User user;
        QTest::mouseClick(form->Command3, Qt::LeftButton);
        // The search itself opens no password dialog.
        EXPECT_EQ(user.unexpected(), 0) << "a search asks for no category";
    }
    // Five pairs: the three from setup and the two new ones.
    ASSERT_EQ(form->lvw1->topLevelItemCount(), 5);
    const auto rowOf = [this](QTreeWidget *l, qint32 id) {
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            if (row(l, i)->text(0) == QString::number(id))
                return row(l, i);
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    const QString closed = QStringLiteral("（带口令）");
    for (qint32 id : {13, 14}) {
        ASSERT_NE(rowOf(form->lvw1, id), nullptr);
        // A closed row shows the marker in place of its title and leaves column 7 empty; once the
        // category is open, column 7 shows 3.
        EXPECT_EQ(rowOf(form->lvw1, id)->text(1), closed) << id;
        EXPECT_TRUE(rowOf(form->lvw1, id)->text(7).isEmpty()) << id;
    }
    // The partner in b is in an open category, so its title shows.
    EXPECT_EQ(rowOf(form->lvw2, 23)->text(1), QStringLiteral("秘一"));
    EXPECT_EQ(form->panelText(1), QStringLiteral("数据准备完成。其中2条在未打开的带口令类型中，未显示标题。"));
    testsupport::saveScreenshot(form, QStringLiteral("dup_finder_closed_rows"));
    // A click on the open partner does not name the closed item's category either.
    clickRow(form->lvw2, form->lvw2->indexOfTopLevelItem(rowOf(form->lvw2, 23)));
    // Panel 1 gives the closed partner's marker rather than its category path; panel 2 gives the
    // open item's path.
    EXPECT_EQ(form->panelText(1), closed);
    EXPECT_TRUE(form->panelText(2).startsWith(QStringLiteral("文学")));

    // Both closed pairs qualify with "夏": the category is asked for once, and refused it keeps both pairs.
    {
        testsupport::User user({[](QDialog *d) { d->reject(); }});
        // The password is asked once for the category, not once per closed pair.
        action(QStringLiteral("menu_删除大小与标题相同"))->trigger();
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(user.unexpected(), 0);
    }
    // Refused, the two closed pairs stay; only the 夏 pair's duplicate is deleted.
    EXPECT_EQ(form->panelText(1), QStringLiteral("删除完成。另有2对因口令不正确或操作取消，未删除。"));
    EXPECT_EQ(form->panelText(2), QStringLiteral("共删除1条记录."));
    // Five pairs less the one deleted.
    ASSERT_EQ(form->lvw1->topLevelItemCount(), 4);

    // A preview asks for the password; given, the rows of that category show their titles.
    {
        testsupport::User user({[](QDialog *d) {
            // The scripted user types the password into the dialog's line edit named Text1 and
            // presses Enter.
            auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
            ASSERT_NE(box, nullptr);
            box->setText(QStringLiteral("口令"));
            QTest::keyClick(box, Qt::Key_Return);
        }});
        form->lvw1->clearSelection();
        form->lvw1->setCurrentItem(rowOf(form->lvw1, 13));
        form->lvw1->setFocus();
        QTest::keyClick(form->lvw1, Qt::Key_Return);
        EXPECT_EQ(user.played(), 1);
    }
    // Opening the category for one row fills the titles of every row in it.
    EXPECT_EQ(rowOf(form->lvw1, 13)->text(1), QStringLiteral("秘一"));
    EXPECT_EQ(rowOf(form->lvw1, 14)->text(1), QStringLiteral("秘二"));
    EXPECT_EQ(rowOf(form->lvw1, 14)->text(7), QStringLiteral("3"));
}

// The saved file outlives the run: a protected category opened in this run (its password given for a preview)
// still keeps its titles out of it.
TEST_F(DupWindowTest, TheSavedResultKeepsTitlesOutOfACategoryOpenedInThisRun)
{
    {
        ctreebook book;
        ASSERT_TRUE(book.openDB(a));
        libfixture::addCategory(book, 3, 1, QStringLiteral("保密"));
        // 秘图 in protected category 3 and 别的书 in b share text "d", so they pair although their
        // titles differ.
        libfixture::addItem(book, 13, 3, QStringLiteral("秘图"), QStringLiteral("txt"), bookText("d"));
        qint32 secret = 3;
        ASSERT_TRUE(book.putPasswd(QStringLiteral("口令"), secret));
        book.closeDB();
        ASSERT_TRUE(book.openDB(b));
        libfixture::addItem(book, 23, 2, QStringLiteral("别的书"), QStringLiteral("txt"), bookText("d"));
        book.closeDB();
    }
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    const auto rowOf = [this](QTreeWidget *l, qint32 id) {
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            if (row(l, i)->text(0) == QString::number(id))
                return row(l, i);
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    ASSERT_NE(rowOf(form->lvw1, 13), nullptr);
    {
        testsupport::User user({[](QDialog *d) {
            auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
            ASSERT_NE(box, nullptr);
            box->setText(QStringLiteral("口令"));
            QTest::keyClick(box, Qt::Key_Return);
        }});
        form->lvw1->clearSelection();
        form->lvw1->setCurrentItem(rowOf(form->lvw1, 13));
        form->lvw1->setFocus();
        // Enter on row 13 asks the password; given, the title shows for this run.
        QTest::keyClick(form->lvw1, Qt::Key_Return);
        EXPECT_EQ(user.played(), 1);
    }
    ASSERT_EQ(rowOf(form->lvw1, 13)->text(1), QStringLiteral("秘图")) << "opened in this run";
    const QString saved = dir.filePath(QStringLiteral("datacompare.bin"));
    CommonDialog::setNextFileName(saved);
    QTest::mouseClick(form->Command9, Qt::LeftButton);
    EXPECT_EQ(form->panelText(1), QStringLiteral("正在保存缓存数据成功."));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file is searched for the title as it reads in the ANSI code page.
    EXPECT_FALSE(bytes.contains(platform::toAnsi(QStringLiteral("秘图"))));
    EXPECT_TRUE(bytes.contains(platform::toAnsi(QStringLiteral("别的书")))) << "an open category's title is kept";
}

// The saved result lies on the disk in the clear: it names no item of a password-protected category, and the
// titles come back from the library when it is loaded (the same-title rules compare them again).
TEST_F(DupWindowTest, TheSavedResultKeepsTitlesOfClosedCategoriesOutAndLoadsThemBack)
{
    {
        ctreebook book;
        ASSERT_TRUE(book.openDB(a));
        libfixture::addCategory(book, 3, 1, QStringLiteral("保密"));
        libfixture::addItem(book, 13, 3, QStringLiteral("秘密书名"), QStringLiteral("txt"), bookText("d"));
        qint32 secret = 3;
        ASSERT_TRUE(book.putPasswd(QStringLiteral("口令"), secret));
        book.closeDB();
        ASSERT_TRUE(book.openDB(b));
        // Both items carry the same title, so the same-title rule applies once the titles are
        // known.
        libfixture::addItem(book, 23, 2, QStringLiteral("秘密书名"), QStringLiteral("txt"), bookText("d"));
        book.closeDB();
    }
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    // Four pairs: the three from setup and 13/23.
    ASSERT_EQ(form->lvw1->topLevelItemCount(), 4);
    const QString saved = dir.filePath(QStringLiteral("datacompare.bin"));
    CommonDialog::setNextFileName(saved);
    QTest::mouseClick(form->Command9, Qt::LeftButton);
    EXPECT_EQ(form->panelText(1), QStringLiteral("正在保存缓存数据成功."));
    QStringList files;
    DupResult stored;
    // Reads the saved file back directly to look at each stored title.
    ASSERT_TRUE(DupFiles::readResult(saved, files, stored));
    QStringList titles;
    for (const DupItem &item : stored.items)
        titles << QStringLiteral("%1:%2").arg(item.id).arg(item.bt);
    // Item 13 is stored with an empty title.
    EXPECT_TRUE(titles.contains(QStringLiteral("13:"))) << titles.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("23:秘密书名"))) << "an open category's title is kept";
    // The file holds the title nowhere, in no code page.
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const int openTitles = 1; // item 23's
    // The title occurs once, as item 23's, so item 13's copy is nowhere in the file.
    EXPECT_EQ(bytes.count(platform::toAnsi(QStringLiteral("秘密书名"))), openTitles);

    CommonDialog::setNextFileName(saved);
    // Command10 loads the file; the titles come back from the libraries.
    QTest::mouseClick(form->Command10, Qt::LeftButton);
    EXPECT_EQ(form->panelText(1), QStringLiteral(" 载入缓存数据完成."));
    // Closed still: no title shown; the same-title rule sees the library's title again and keeps the pair.
    QTreeWidgetItem *closedRow = nullptr;
    for (int i = 0; i < form->lvw1->topLevelItemCount(); ++i)
        if (row(form->lvw1, i)->text(0) == QStringLiteral("13"))
            closedRow = row(form->lvw1, i);
    ASSERT_NE(closedRow, nullptr);
    EXPECT_EQ(closedRow->text(1), QStringLiteral("（带口令）"));
    form->lvw1->clearSelection();
    form->lvw2->clearSelection();
    // The rule compares the titles read from the libraries, equal here, so the closed row is
    // selected although its title is not shown.
    action(QStringLiteral("menu_选中大小标题格式相同"))->trigger();
    EXPECT_TRUE(closedRow->isSelected()) << "the titles read back from the library are equal";
}

// The library list and the result file saved on a failing disk, each write, sync and rename failing in turn: the
// status line says saved, not saved with the cause (the file is not there), or, for a file whole at its name whose
// folder could not be synced, that it may not stay, never that it was not saved.
TEST_F(DupWindowTest, AListOrAResultSavedOnAFailingDiskIsSaidSavedFailedOrInDoubt)
{
    search();
    const QString folder = dir.filePath(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each case gives a save button, its target file, its success and failure texts, and the name
    // the in-doubt text uses.
    const struct
    {
        const char *name;
        QString file;
        QPushButton *button;
        QString saved, failed, what;
    } cases[] = {
        {"the library list", folder + QStringLiteral("/mdblist.txt"), form->Command11,
         QStringLiteral("书库列表被保存到文件<%1>."), QStringLiteral("书库列表未能保存到文件<%1>: 磁盘读写错误"),
         QStringLiteral("书库列表<%1>")},
        {"the result", folder + QStringLiteral("/datacompare.bin"), form->Command9,
         QStringLiteral("正在保存缓存数据成功."), QStringLiteral("正在保存缓存数据失败: 磁盘读写错误"),
         QStringLiteral("缓存数据<%1>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto save = [&] {
            // The file is removed before each save, so a failed save shows as its absence.
            QFile::remove(c.file);
            CommonDialog::setNextFileName(c.file);
            QTest::mouseClick(c.button, Qt::LeftButton);
            return form->panelText(1);
        };
        QByteArray whole;
        // Fills the path into texts holding %1; the result's success text has none and stays as it
        // is.
        const auto named = [&c](const QString &text) {
            return text.contains(QStringLiteral("%1")) ? text.arg(c.file) : text;
        };
        const QString saved = named(c.saved);
        // The in-doubt text names what was saved and where.
        const QString inDoubt = QStringLiteral("磁盘读写错误，") + c.what.arg(c.file) +
                                QStringLiteral("是否已保存不能确定，请重新打开目录查看。");
        for (const platform::IoFault::Op op :
             {platform::IoFault::Write, platform::IoFault::Sync, platform::IoFault::Rename}) {
            SCOPED_TRACE(testing::Message() << "operation " << op);
            int seen = 0;
            {
                // This pass fails nothing: it counts how many operations of this kind the save
                // makes in the folder, and the save must succeed.
                platform::IoFaultScope counting({op, 0, 0, true, folder});
                EXPECT_EQ(save(), saved);
                seen = platform::IoFault::seen();
            }
            // The content of a good save, compared with what an in-doubt save leaves.
            whole = testsupport::readFile(c.file);
            ASSERT_FALSE(whole.isEmpty());
            ASSERT_GT(seen, 0);
            int saidInDoubt = 0;
            // Fails each of those operations in turn, from the first to the last counted.
            for (int nth = 1; nth <= seen; ++nth) {
                SCOPED_TRACE(nth);
                QString said;
                {
                    platform::IoFaultScope scope({op, nth, EIO, false, folder});
                    said = save();
                    ASSERT_TRUE(platform::IoFault::fired());
                }
                // In doubt, the file must be whole at its name; otherwise the text must be the
                // failure with its cause and the file absent.
                if (said == inDoubt) {
                    ++saidInDoubt;
                    EXPECT_EQ(testsupport::readFile(c.file), whole);
                } else {
                    EXPECT_EQ(said, named(c.failed));
                    EXPECT_FALSE(QFile::exists(c.file));
                }
            }
            // Only a failed sync may leave a save in doubt; a failed write or rename always gives
            // the clear failure.
            EXPECT_EQ(saidInDoubt > 0, op == platform::IoFault::Sync);
        }
    }
}

// The library list and the result saved into a folder whose disk stops answering once the name is chosen: the
// window turns and says its seconds with 中止, a stop (a click, Esc) ends the wait with the save in doubt, and the
// file that was there is whole once the mount has gone.
TEST_F(DupWindowTest, AListOrAResultSavedOntoAHungDiskWaitsVisiblyAndStops)
{
    search();
    const QString folder = dir.filePath(QStringLiteral("hung"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        const char *name;
        QString file;
        QPushButton *button;
        diskwait::StopBy by;
        QString what;
    } cases[] = {
        {"the library list", folder + QStringLiteral("/mdblist.txt"), form->Command11, diskwait::StopBy::click,
         QStringLiteral("书库列表<%1>")},
        {"the result", folder + QStringLiteral("/datacompare.bin"), form->Command9, diskwait::StopBy::esc,
         QStringLiteral("缓存数据<%1>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A file already sits at the name; afterwards it must be either this content or the whole
        // new one.
        testsupport::writeFile(c.file, "the user's own file");
        testsupport::HangingMount mount;
        // 0 until the hook runs, 1 once the hanging mount is in place, -1 when mounting was
        // refused.
        std::atomic<int> mounted{0}; // 1 mounted, -1 refused
        // The hook runs before the disk job's work, so the folder hangs only once the name is
        // chosen; only its first call mounts.
        FilePaneDiskJob::setBeforeWork([&mount, &mounted, folder] {
            if (mounted == 0)
                mounted = mount.mount(folder) ? 1 : -1;
        });
        CommonDialog::setNextFileName(c.file);
        // Measures the longest time the window's event loop went without turning.
        diskwait::StallMeter meter;
        // Waits for the wait text on panel 1, then stops it by a click or Esc, as the case says.
        diskwait::WhenWaitShows stopper(
            form.get(), [this] { return form->panelText(1); },
            [&c, this](QPushButton *stop) { diskwait::press(stop, c.by, form.get()); }, 1200);
        QTest::mouseClick(c.button, Qt::LeftButton);
        // Cleared so later disk jobs run without the hook.
        FilePaneDiskJob::setBeforeWork({});
        // Checked only after the click, because the mount is tried when the save starts its work.
        if (mounted < 0)
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        ASSERT_TRUE(stopper.seen());
        // The wait text names the file and opens the seconds count.
        EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在保存文件<") + c.file + QStringLiteral(">…（")))
            << stopper.said().toStdString();
        std::printf("[ stall ] %s saved on a hung mount: longest %lld ms\n", c.name,
                    static_cast<long long>(meter.longest()));
        // The window kept turning: no stall reached a second.
        EXPECT_LT(meter.longest(), 1000);
        const QString inDoubt = QStringLiteral("已中止，") + c.what.arg(c.file) +
                                QStringLiteral("是否已保存不能确定，请重新打开目录查看。");
        EXPECT_EQ(form->panelText(1), inDoubt);
        // Stopping ends the wait but leaves the window open.
        EXPECT_TRUE(form->isVisible());
        mount.release();
        // Releasing the mount lets the stuck job end; the test waits until no disk job runs.
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        // The stuck write either failed with the mount or ended once the disk answered: the old file or the whole
        // new one, as a save on a disk that answers writes it.
        const QByteArray now = testsupport::readFile(c.file);
        // A second save on the answering disk gives the whole new content to compare with.
        CommonDialog::setNextFileName(c.file);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(now == QByteArray("the user's own file") || now == testsupport::readFile(c.file));
    }
}
