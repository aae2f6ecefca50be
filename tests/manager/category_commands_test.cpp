// Shaping the category tree from the library tree's menu: insert, rename, delete, refresh.
#include "managerfixture.h"

#include "common/gui/InputBox.h"
#include "manager/CategoryCommands.h"
#include "manager/tools/LibrarySteps.h"
#include "platform/iofault.h"
#include "store/ctreebook.h"
#include "testsupport.h"

#include <QAction>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <vector>

using namespace managerfixture;

namespace {
class CategoryCommandsTest : public ManagerTest
{
protected:
    // getSubID fills ids and returns the child count n, with the children placed after ids[0], so
    // the copy is ids[1..n]. For example, a count of 2 with ids {x, 7, 9} gives {7, 9}.
    static std::vector<qint32> children(ctreebook &b, qint32 pid)
    {
        std::vector<qint32> ids;
        const qint32 n = b.getSubID(pid, ids).value();
        return std::vector<qint32>(ids.begin() + 1, ids.begin() + 1 + n);
    }
};

TEST_F(CategoryCommandsTest, InsertingATopCategoryTwiceMakesOneRecordAndProposesTheLastName)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));

    // The answer is queued before the command, so it is what InputBox returns when the command
    // asks.
    InputBox::setNextAnswer(QStringLiteral("历史"));
    trigger(*w, QStringLiteral("menu_插入总类"));
    EXPECT_EQ(InputBox::lastPrompt(), QStringLiteral("请输入总类名称: "));
    EXPECT_EQ(InputBox::lastDefault(), QStringLiteral("文学")) << "the first proposal is the current node's title";
    // findPidPath looks a title up among record 1's children; a result above 0 is the record's id,
    // and 0 means there is none.
    const qint32 id = w->cbooks()->findPidPath(1, QStringLiteral("历史")).value();
    ASSERT_GT(id, 0);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, id)) << "the new node becomes current";
    EXPECT_EQ(node(*w, id)->parent(), node(*w, 1));
    const qint32 before = w->cbooks()->treeRecCount();

    // A second insert of the same title must reuse its record rather than add another one.
    InputBox::setNextAnswer(QStringLiteral("历史"));
    trigger(*w, QStringLiteral("menu_插入总类"));
    EXPECT_EQ(InputBox::lastDefault(), QStringLiteral("历史"));
    EXPECT_EQ(w->cbooks()->treeRecCount(), before) << "an existing title is used again";

    // Cancelling creates nothing.
    InputBox::setNextAnswer(QString());
    trigger(*w, QStringLiteral("menu_插入总类"));
    EXPECT_EQ(w->cbooks()->treeRecCount(), before);
}

TEST_F(CategoryCommandsTest, ASubCategoryGoesUnderTheCurrentCategoryOrAnItemsCategory)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    InputBox::setNextAnswer(QStringLiteral("散文"));
    trigger(*w, QStringLiteral("menu_插入子类"));
    const qint32 prose = w->cbooks()->findPidPath(lib.literature, QStringLiteral("散文")).value();
    ASSERT_GT(prose, 0);
    EXPECT_EQ(w->cbooks()->attrByid(prose), 16);
    EXPECT_EQ(node(*w, prose)->parent(), node(*w, lib.literature));

    click(*w, node(*w, lib.novels));
    // With the novel, an item, current, the sub-category goes into the item's category lib.novels.
    // Finding nothing under lib.novel shows that nothing was placed below the item.
    click(*w, node(*w, lib.novel));
    InputBox::setNextAnswer(QStringLiteral("古典"));
    trigger(*w, QStringLiteral("menu_插入子类"));
    EXPECT_EQ(w->cbooks()->findPidPath(lib.novel, QStringLiteral("古典")).value(), 0) << "items stay leaves";
    EXPECT_GT(w->cbooks()->findPidPath(lib.novels, QStringLiteral("古典")).value(), 0);
}

TEST_F(CategoryCommandsTest, RenamingTheRootRenamesTheLibraryRecord)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    // The old title is read from the node before the rename, so it can be compared with the
    // proposal and with the status text.
    const QString old = node(*w, 1)->text(0);
    InputBox::setNextAnswer(QStringLiteral("我的藏书"));
    trigger(*w, QStringLiteral("menu_改名"));
    EXPECT_EQ(InputBox::lastDefault(), old);
    EXPECT_EQ(w->cbooks()->BTByID(1), QStringLiteral("我的藏书"));
    EXPECT_EQ(node(*w, 1)->text(0), QStringLiteral("我的藏书"));
    // This status ends with '.', not '。'.
    EXPECT_EQ(w->panelText(1), QStringLiteral("当前标题<") + old + QStringLiteral(">改为<我的藏书>."));
}

TEST_F(CategoryCommandsTest, DeletingACategoryAsksThenRemovesItsSubtreeAndSelectsTheNextNode)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    // Clicking novels opens it under literature, and the last click makes literature current
    // again, the node the delete acts on.
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.literature));

    MessageBox::setNextAnswer(MessageBox::vbNo);
    trigger(*w, QStringLiteral("menu_删除"));
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("确实要删除<文学>吗？"));
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("警告！"));
    // Answered no: the status says nothing was deleted, not that the deleting goes on.
    EXPECT_EQ(w->panelText(1), QStringLiteral("已取消删除<文学>。"));
    EXPECT_EQ(w->cbooks()->BTByID(lib.novel), QStringLiteral("红楼梦"));

    MessageBox::setNextAnswer(MessageBox::vbYes);
    // The Delete key on the tree starts the same command, and processEvents lets it run before the
    // checks.
    QTest::keyClick(w->tvw1, Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_EQ(w->panelText(1), QStringLiteral("<文学>删除成功！"));
    // pidByID is 0 for every id of the subtree, including poems and the poem, though their nodes
    // were never opened.
    for (qint32 id : {lib.literature, lib.novels, lib.novel, lib.poems, lib.poem})
        EXPECT_EQ(w->cbooks()->pidByID(id), 0) << id;
    EXPECT_EQ(node(*w, lib.literature), nullptr);
    EXPECT_EQ(node(*w, lib.novels), nullptr);
    // The node that came after the removed subtree is the current one now.
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, 1)->child(0));
    EXPECT_NE(w->tvw1->currentItem(), nullptr);
}

TEST_F(CategoryCommandsTest, DeletingTheRootEmptiesTheLibraryAndKeepsRecordOne)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString title = w->cbooks()->BTByID(1);
    // The protected category below goes too: its password is asked first, and a refusal deletes nothing.
    {
        // A cancelled password prompt is the only dialog expected here, and played() shows that it
        // was met.
        User user({cancelPrompt()});
        trigger(*w, QStringLiteral("menu_删除"));
        EXPECT_EQ(user.played(), 1);
    }
    // The diary sits below the protected category; its title still being there shows that the
    // refusal stopped the whole delete.
    EXPECT_EQ(w->cbooks()->BTByID(lib.diary), QStringLiteral("日记"));
    User user({typePassword(kSecretPassword)});
    MessageBox::setNextAnswer(MessageBox::vbYes);
    trigger(*w, QStringLiteral("menu_删除"));
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("确实要删除<") + title + QStringLiteral(">吗？"));
    // Record 1 survives alone: one record, still a path with parent 0 and its old title, so the
    // library can be opened again.
    EXPECT_EQ(w->cbooks()->treeRecCount(), 1);
    EXPECT_TRUE(w->cbooks()->isPath(1));
    EXPECT_EQ(w->cbooks()->pidByID(1), 0);
    EXPECT_EQ(w->cbooks()->BTByID(1), title);
    ASSERT_NE(node(*w, 1), nullptr);
    EXPECT_EQ(node(*w, 1)->childCount(), 0);

    // The library opens again and takes new records.
    EXPECT_TRUE(w->openLibrary(lib.path));
    InputBox::setNextAnswer(QStringLiteral("新类"));
    trigger(*w, QStringLiteral("menu_插入总类"));
    EXPECT_GT(w->cbooks()->findPidPath(1, QStringLiteral("新类")).value(), 0);
}

TEST_F(CategoryCommandsTest, RefreshShowsChildrenInLibraryOrderAndAsksForAProtectedCategory)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    // Another writer adds a record; refresh shows it.
    const qint32 drama = w->cbooks()->insertPathBT(QStringLiteral("戏剧"), lib.literature, 0);
    trigger(*w, QStringLiteral("menu_刷新当前书类"));
    QTreeWidgetItem *lit = node(*w, lib.literature);
    // Literature held novels and poems before, so three children with drama at index 2 shows the
    // new record appended in library order.
    ASSERT_EQ(lit->childCount(), 3);
    EXPECT_EQ(lit->child(2), node(*w, drama));

    // A protected category selected with the right button is not listed without its password.
    w->tvw1->setCurrentItem(node(*w, lib.secret));
    {
        User user({cancelPrompt()});
        trigger(*w, QStringLiteral("menu_刷新当前书类"));
        EXPECT_EQ(user.played(), 1);
    }
    // When the password is refused, the category lists nothing, so the diary has no node.
    EXPECT_EQ(node(*w, lib.diary), nullptr);
    {
        User user({typePassword(kSecretPassword)});
        trigger(*w, QStringLiteral("menu_刷新当前书类"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_NE(node(*w, lib.diary), nullptr);
}

TEST_F(CategoryCommandsTest, DeletingAProtectedCategoryNotOpenedAsksForItsPassword)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    w->tvw1->setCurrentItem(node(*w, lib.secret));
    const int boxes = MessageBox::shownCount();
    {
        User user({cancelPrompt()});
        trigger(*w, QStringLiteral("menu_删除"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(MessageBox::shownCount(), boxes) << "refused before the confirmation";
    EXPECT_EQ(w->cbooks()->BTByID(lib.diary), QStringLiteral("日记"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("<保密资料>受密码保护，没有删除。"));
}
} // namespace

// On a disk that is full, each tree edit says why it failed, and the library keeps what it held.
TEST_F(CategoryCommandsTest, TreeEditsOnAFullDiskSayTheReason)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    // Each edit holds the answer its question needs, the command, and the exact status expected.
    // The rename's status ends in '.', while the others end in '。'.
    struct treeEdit
    {
        const char *name;
        std::function<void()> answer; // what the user answers to the edit's question
        const char *action;
        QString status;
    };
    const treeEdit edits[] = {
        {"delete", [] { MessageBox::setNextAnswer(MessageBox::vbYes); }, "menu_删除",
         QStringLiteral("<文学>删除失败: 磁盘空间不足。")},
        {"rename", [] { InputBox::setNextAnswer(QStringLiteral("外国文学")); }, "menu_改名",
         QStringLiteral("当前标题<文学>改名失败: 磁盘空间不足.")},
        {"new sub-category", [] { InputBox::setNextAnswer(QStringLiteral("散文")); }, "menu_插入子类",
         QStringLiteral("新建书类<散文>失败: 磁盘空间不足。")},
    };
    // The count is taken once: no failed edit may add or remove a record, so the same count holds
    // after every pass.
    const qint32 records = w->cbooks()->treeRecCount();
    for (const treeEdit &e : edits) {
        SCOPED_TRACE(e.name);
        // Literature is clicked on each pass so every edit starts from the same current node,
        // whatever the previous failure left selected.
        click(*w, node(*w, lib.literature));
        e.answer();
        {
            // Only the first write to the library file fails, with ENOSPC. The scope ends before
            // the checks, so reading the library back runs unfaulted.
            platform::IoFaultScope scope({platform::IoFault::Write, 1, ENOSPC, true, lib.path});
            trigger(*w, QString::fromUtf8(e.action));
            EXPECT_TRUE(platform::IoFault::fired());
        }
        EXPECT_EQ(w->panelText(1), e.status);
        EXPECT_EQ(w->cbooks()->treeRecCount(), records);
        EXPECT_EQ(w->cbooks()->BTByID(lib.literature), QStringLiteral("文学"));
        ASSERT_NE(node(*w, lib.literature), nullptr) << "the tree still shows what the library holds";
        EXPECT_EQ(node(*w, lib.literature)->text(0), QStringLiteral("文学"));
    }
    // A non-empty path means the screenshot of the window after the last failure was written.
    EXPECT_FALSE(testsupport::saveScreenshot(w.get(), QStringLiteral("manager_tree_edit_disk_full")).isEmpty());
}

TEST(DeletingBelowTheRoot, IsNoSuccessWhenTheChildrenCannotBeListed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lib.mdb"));
    ctreebook book;
    ASSERT_TRUE(book.createBookMDB(path));
    ASSERT_TRUE(book.openDB(path));
    // The shelf with one item below it gives the delete a child that has a child of its own.
    const qint32 shelf = book.insertPathBT(QStringLiteral("书架"), 1, 0);
    ASSERT_GT(book.insertText(shelf, QStringLiteral("一本书"), QStringLiteral("内容"), 0), 0);
    {
        // Another program's write makes the next read go to the disk.
        ctreebook other;
        ASSERT_TRUE(other.openDB(path));
        ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
        other.closeDB();
    }
    {
        // Only the listing's read fails: the rest of the step would go through.
        platform::IoFaultScope scope({platform::IoFault::Read, 1, EIO, false, dir.path()});
        // A step whose listing failed must not report itself complete.
        EXPECT_FALSE(LibrarySteps::deleteBelowRoot(book).complete());
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(book.findPidPath(1, QStringLiteral("书架")).value(), shelf) << "nothing was deleted";
    // Run again without the fault, the same step finishes and leaves record 1 alone.
    EXPECT_TRUE(LibrarySteps::deleteBelowRoot(book).complete());
    EXPECT_EQ(book.treeRecCount(), 1);
    book.closeDB();
}
