// The two-library copy window opened by the main window's 书库对拷 on libraries in a temporary folder: the
// pane status texts, copies, moves, deletes and merges of the menu 操作, the drops, and how pane 1 and the
// main window keep their own libraries.
#include "managerfixture.h"

#include "common/InputBox.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/tools/Form书库对拷.h"
#include "testsupport.h"
#include "ui/LibraryNodeMime.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

using namespace managerfixture;
using testsupport::saveScreenshot;
using testsupport::writeFile;

namespace {
QTreeWidgetItem *nodeIn(QTreeWidget *tree, qint32 id)
{
    return LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(id));
}

// Every record id below pid, depth first.
void collectIds(ctreebook &b, qint32 pid, std::vector<qint32> &out)
{
    std::vector<qint32> ids;
    const qint32 n = b.getSubID(pid, ids);
    for (qint32 i = 1; i <= n && i < qint32(ids.size()); ++i) {
        out.push_back(ids[size_t(i)]);
        collectIds(b, ids[size_t(i)], out);
    }
}

QStringList childTitles(const QString &path, qint32 pid)
{
    ctreebook b;
    EXPECT_TRUE(b.openDB(path));
    std::vector<qint32> ids;
    const qint32 n = b.getSubID(pid, ids);
    QStringList out;
    for (qint32 i = 1; i <= n && i < qint32(ids.size()); ++i)
        out << b.BTByID(ids[size_t(i)]);
    b.closeDB();
    return out;
}

qint32 recordCount(const QString &path)
{
    ctreebook b;
    EXPECT_TRUE(b.openDB(path));
    std::vector<qint32> ids;
    collectIds(b, 1, ids);
    b.closeDB();
    return qint32(ids.size());
}

qint32 parentOf(const QString &path, qint32 id)
{
    ctreebook b;
    EXPECT_TRUE(b.openDB(path));
    const qint32 pid = b.pidByID(id);
    b.closeDB();
    return pid;
}
} // namespace

class CopyWindowTest : public ManagerTest
{
protected:
    void TearDown() override
    {
        if (form) {
            form->close();
            QApplication::processEvents();
        }
        main.reset();
        ManagerTest::TearDown();
    }

    // The main window on the library, and the copy window opened by its command.
    Form书库对拷 *open(const QString &library)
    {
        main = start(library);
        trigger(*main, QStringLiteral("menu_书库对拷"));
        form = dynamic_cast<Form书库对拷 *>(main->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
        EXPECT_NE(form.data(), nullptr);
        return form;
    }

    // Shows the record in the tree (its categories opened) and presses its node, as a mouse press does.
    void press(QTreeWidget *tree, qint32 id)
    {
        ctreebook *book = form->bookOf(tree);
        ASSERT_NE(book, nullptr);
        book->gotoSelectedID(*LibraryTreeSink::of(tree), id);
        QTreeWidgetItem *node = nodeIn(tree, id);
        ASSERT_NE(node, nullptr) << id;
        tree->scrollToItem(node);
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        ASSERT_EQ(form->currTvw(), tree);
        ASSERT_EQ(tree->currentItem(), node);
    }

    void run(const char *command)
    {
        QAction *a = form->pmenu->findChild<QAction *>(QString::fromUtf8(command));
        ASSERT_NE(a, nullptr) << command;
        a->trigger();
        QApplication::processEvents();
    }

    std::unique_ptr<FormZelvaneManager> main;
    QPointer<Form书库对拷> form;
};

TEST_F(CopyWindowTest, OpensOnTheMainLibraryAndShowsCategoryAndItemTexts)
{
    // 小说 right under the root: three items of 5,000 bytes; 第一章 of 12,288 bytes in the second library.
    const QString a = dataPath(QStringLiteral("甲.mdb"));
    const QString b = dataPath(QStringLiteral("乙.mdb"));
    qint32 novelsA = 0, novelsB = 0, chapter = 0;
    {
        ctreebook k;
        ASSERT_TRUE(k.createBookMDB(a));
        ASSERT_TRUE(k.openDB(a));
        novelsA = k.insertPathBT(QStringLiteral("小说"), 1, 0);
        k.insertText(novelsA, QStringLiteral("甲"), QString(2000, QChar('a')), 0);
        k.insertText(novelsA, QStringLiteral("乙"), QString(2000, QChar('b')), 0);
        k.insertText(novelsA, QStringLiteral("丙"), QString(1000, QChar('c')), 0);
        k.closeDB();
        ASSERT_TRUE(k.createBookMDB(b));
        ASSERT_TRUE(k.openDB(b));
        novelsB = k.insertPathBT(QStringLiteral("小说"), 1, 0);
        chapter = k.insertText(novelsB, QStringLiteral("第一章"), QString(12288, QChar('x')), 0);
        k.closeDB();
    }
    open(a);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zelvane书库--书库对拷"));
    EXPECT_EQ(form->paneFile(1), a);
    EXPECT_EQ(form->pane1Book().get(), main->cbooks());

    // The first click on the category loads its children and sums its items.
    QTreeWidgetItem *node = nodeIn(form->tvw1, novelsA);
    ASSERT_NE(node, nullptr);
    form->tvw1->setCurrentItem(node);
    EXPECT_TRUE(form->tvwClick(form->tvw1, 1));
    EXPECT_EQ(form->panelText(1), QStringLiteral("小说/3个(5K)"));
    // A second click shows nothing.
    EXPECT_TRUE(form->tvwClick(form->tvw1, 1));
    EXPECT_EQ(form->panelText(1), QString());

    // Not a library: pane 2 stays as it was; then the second library, and its item's text.
    writeFile(dataPath(QStringLiteral("假.mdb")), "not a library");
    EXPECT_FALSE(form->loadLibraryIntoPane(dataPath(QStringLiteral("假.mdb")), 2));
    EXPECT_EQ(form->panelText(2), QStringLiteral("文件 ") + dataPath(QStringLiteral("假.mdb")) +
                                      QStringLiteral("不是一个书库！，不能载入 "));
    EXPECT_EQ(form->tvw2->topLevelItemCount(), 0);
    ASSERT_TRUE(form->loadLibraryIntoPane(b, 2));
    press(form->tvw2, chapter);
    EXPECT_EQ(form->panelText(2), QStringLiteral("小说/第一章(txt/12K)"));

    // Choosing the command again: the same window.
    trigger(*main, QStringLiteral("menu_书库对拷"));
    EXPECT_EQ(main->findChildren<QMainWindow *>(QStringLiteral("Form书库对拷")).size(), 1);
    form->resize(900, 500);
    QApplication::processEvents();
    const QString shot = saveScreenshot(form, QStringLiteral("copy_window"));
    EXPECT_FALSE(shot.isEmpty());
}

TEST_F(CopyWindowTest, CopiesAndMergesAddBesideWhatTheTargetHolds)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    std::vector<qint32> before;
    {
        ctreebook k;
        ASSERT_TRUE(k.openDB(b.path));
        collectIds(k, 1, before);
    }
    const qint32 highest = *std::max_element(before.begin(), before.end());

    // 文学 of pane 1 onto the root of pane 2, which holds a 文学 already.
    press(form->tvw1, a.literature);
    press(form->tvw2, 1);
    run("menu复制选定对象");
    EXPECT_EQ(childTitles(b.path, 1).count(QStringLiteral("文学")), 2);
    EXPECT_EQ(form->panelText(2), QStringLiteral("共 5 条记录从 文学 移动到 ") + form->pane2Book()->BTByID(1));
    std::vector<qint32> after;
    {
        ctreebook k;
        ASSERT_TRUE(k.openDB(b.path));
        collectIds(k, 1, after);
    }
    ASSERT_EQ(after.size(), before.size() + 5);
    for (qint32 id : after) {
        if (std::find(before.begin(), before.end(), id) == before.end()) {
            EXPECT_GT(id, highest);
        }
    }

    // Merged twice, the target holds two more copies of each top record of the source.
    const QStringList top = childTitles(a.path, 1);
    const qint32 count = recordCount(b.path);
    press(form->tvw1, a.literature);
    run("menu_合并到对方书库");
    run("menu_合并到对方书库");
    EXPECT_EQ(recordCount(b.path), count + 2 * recordCount(a.path));
    EXPECT_EQ(childTitles(b.path, 1).count(QStringLiteral("图片")), 3);
    EXPECT_EQ(childTitles(a.path, 1), top);
}

TEST_F(CopyWindowTest, OneFileInBothPanesCopiesNothingIntoItselfAndDeletesNothing)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(a.path, 2));
    const qint32 count = recordCount(a.path);

    // 文学 (pane 2) into its own 小说 (pane 1): nothing written, then a move that deletes nothing.
    press(form->tvw2, a.literature);
    press(form->tvw1, a.novels);
    run("menu复制选定对象");
    EXPECT_EQ(recordCount(a.path), count);
    press(form->tvw2, a.literature);
    press(form->tvw1, a.novels);
    const int asked = MessageBox::shownCount();
    run("menu_移动选定对象");
    EXPECT_EQ(MessageBox::shownCount(), asked);
    EXPECT_EQ(recordCount(a.path), count);
    EXPECT_EQ(parentOf(a.path, a.literature), 1);

    run("menu_合并到对方书库");
    EXPECT_EQ(form->panelText(1), QStringLiteral("不能复制到书库自身: ") + a.path);
    EXPECT_EQ(recordCount(a.path), count);
}

TEST_F(CopyWindowTest, MoveDeletesTheSourceOnlyAfterYes)
{
    struct Case
    {
        int answer;
        bool sourceStays;
    };
    for (const Case &c : {Case{MessageBox::vbNo, true}, Case{MessageBox::vbYes, false}}) {
        const Library a = makeLibrary(dataPath(QStringLiteral("甲%1.mdb").arg(c.answer)));
        const Library b = makeLibrary(dataPath(QStringLiteral("乙%1.mdb").arg(c.answer)));
        open(a.path);
        ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
        press(form->tvw1, a.poems);
        press(form->tvw2, b.novel); // an item: the copy goes into its category
        MessageBox::setNextAnswer(c.answer);
        run("menu_移动选定对象");
        EXPECT_EQ(childTitles(b.path, b.novels).count(QStringLiteral("诗词")), 1) << c.answer;
        EXPECT_EQ(childTitles(b.path, b.novel).size(), 0);
        EXPECT_EQ(childTitles(a.path, a.literature).contains(QStringLiteral("诗词")), c.sourceStays) << c.answer;
        form->close();
        QApplication::processEvents();
        main.reset();
    }
}

TEST_F(CopyWindowTest, CategoryUnderAnItemGoesIntoTheItemsCategory)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    open(a.path);
    press(form->tvw1, a.novel);
    InputBox::setNextAnswer(QStringLiteral("新类"));
    run("menu_创建书类");
    EXPECT_TRUE(childTitles(a.path, a.novels).contains(QStringLiteral("新类")));
    EXPECT_TRUE(childTitles(a.path, a.novel).isEmpty());
}

TEST_F(CopyWindowTest, PaneOneNeverReopensTheMainWindowsLibrary)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    const Library locked = makeLibrary(dataPath(QStringLiteral("锁.mdb")), true);
    open(a.path);

    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 1));
    EXPECT_EQ(form->paneFile(1), b.path);
    EXPECT_TRUE(main->cbooks()->openOK());
    EXPECT_EQ(main->cbooks()->myDBName(), a.path);

    User user({cancelPrompt()});
    EXPECT_FALSE(form->loadLibraryIntoPane(locked.path, 1));
    EXPECT_EQ(form->panelText(1), QStringLiteral("口令不正确或操作取消!"));
    EXPECT_EQ(form->tvw1->topLevelItemCount(), 0);
    EXPECT_TRUE(main->cbooks()->openOK());
    EXPECT_EQ(main->cbooks()->myDBName(), a.path);

    // Back on the main window's file: its object again. Then the main window opens another library.
    ASSERT_TRUE(form->loadLibraryIntoPane(a.path, 1));
    EXPECT_EQ(form->pane1Book().get(), main->cbooks());
    ASSERT_TRUE(main->openLibrary(b.path));
    QApplication::processEvents();
    EXPECT_EQ(form->paneFile(1), b.path);
    ASSERT_EQ(form->tvw1->topLevelItemCount(), 1);
    EXPECT_EQ(form->tvw1->topLevelItem(0)->text(0), main->cbooks()->BTByID(1));
}

TEST_F(CopyWindowTest, DeletingTheRootKeepsRecordOne)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    const QString title = form->pane2Book()->BTByID(1);
    press(form->tvw2, 1);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    User user({typePassword(kSecretPassword)}); // the protected category below the root is asked first
    run("menu_删除选定对象");
    EXPECT_EQ(recordCount(b.path), 0);
    ctreebook k;
    ASSERT_TRUE(k.openDB(b.path));
    EXPECT_EQ(k.BTByID(1), title);
    EXPECT_EQ(form->tvw2->topLevelItemCount(), 1);
    EXPECT_EQ(form->tvw2->topLevelItem(0)->childCount(), 0);
}

TEST_F(CopyWindowTest, DropsInsideATreeMoveOnlyWhereTheyMay)
{
    struct Case
    {
        const char *what;
        qint32 Library::*dragged;
        qint32 Library::*target;
        qint32 Library::*newParent; // null: refused, the parent stays
    };
    const Case cases[] = {
        {"onto a sibling category", &Library::poems, &Library::novels, nullptr},
        {"onto a sibling item", &Library::pictures, &Library::readme, nullptr},
        {"onto itself", &Library::literature, &Library::literature, nullptr},
        {"onto a descendant", &Library::literature, &Library::novel, nullptr},
        {"onto an item in a sibling category", &Library::novels, &Library::poem, &Library::poems},
        {"onto its own parent", &Library::novels, &Library::literature, &Library::literature},
    };
    int n = 0;
    for (const Case &c : cases) {
        const Library a = makeLibrary(dataPath(QStringLiteral("甲%1.mdb").arg(++n)));
        open(a.path);
        const qint32 dragged = a.*c.dragged;
        const qint32 oldParent = parentOf(a.path, dragged);
        press(form->tvw1, a.*c.target);
        form->setDragTvw(form->tvw1);
        std::unique_ptr<QMimeData> data(LibraryNodeMime::make(a.path, dragged));
        const Qt::DropAction action = form->dropOnTree(form->tvw1, data.get(), nodeIn(form->tvw1, a.*c.target));
        form->setDragTvw(nullptr);
        if (c.newParent) {
            EXPECT_EQ(action, Qt::CopyAction) << c.what;
            EXPECT_EQ(parentOf(a.path, dragged), a.*c.newParent) << c.what;
        } else {
            EXPECT_EQ(action, Qt::IgnoreAction) << c.what;
            EXPECT_EQ(form->panelText(1), QStringLiteral("不能移动到自己或自己的子类！")) << c.what;
            EXPECT_EQ(parentOf(a.path, dragged), oldParent) << c.what;
        }
        form->close();
        QApplication::processEvents();
        main.reset();
    }
}

TEST_F(CopyWindowTest, DropsBetweenTreesCopyAndOutsideTextNamesNoRecord)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));

    // 静夜思 of pane 1 dropped on the item 红楼梦 of pane 2: into 小说.
    press(form->tvw2, b.novel);
    form->setDragTvw(form->tvw1);
    std::unique_ptr<QMimeData> node(LibraryNodeMime::make(a.path, a.poem));
    EXPECT_EQ(form->dropOnTree(form->tvw2, node.get(), nodeIn(form->tvw2, b.novel)), Qt::CopyAction);
    form->setDragTvw(nullptr);
    EXPECT_EQ(childTitles(b.path, b.novels), (QStringList{QStringLiteral("红楼梦"), QStringLiteral("静夜思")}));
    EXPECT_EQ(form->panelText(2), QStringLiteral("共 1 条记录从 静夜思 移动到 小说"));
    EXPECT_TRUE(childTitles(a.path, a.poems).contains(QStringLiteral("静夜思")));

    // After the drag has ended, neither a text naming a node nor our node type moves anything.
    const qint32 count = recordCount(a.path);
    press(form->tvw1, a.pictures);
    QMimeData text;
    text.setText(QStringLiteral("%1id").arg(a.novels));
    form->dropOnTree(form->tvw1, &text, nodeIn(form->tvw1, a.pictures));
    form->dropOnTree(form->tvw1, node.get(), nodeIn(form->tvw1, a.pictures));
    EXPECT_EQ(parentOf(a.path, a.novels), a.literature);
    EXPECT_EQ(parentOf(a.path, a.poem), a.poems);
    EXPECT_EQ(recordCount(a.path), count);
}

TEST_F(CopyWindowTest, DroppedFoldersAndFilesAreImportedInListOrder)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    QDir data(dataPath(QString()));
    for (const char *folder : {"目录一", "目录二"}) {
        data.mkpath(QString::fromUtf8(folder));
        writeFile(data.filePath(QString::fromUtf8(folder) + QStringLiteral("/内容.txt")), "inside");
    }
    for (const char *file : {"一.txt", "二.txt", "三.txt"})
        writeFile(data.filePath(QString::fromUtf8(file)), QByteArray(file));
    open(a.path);
    press(form->tvw1, a.pictures);
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(data.filePath(QStringLiteral("目录一"))),
                  QUrl::fromLocalFile(data.filePath(QStringLiteral("一.txt"))),
                  QUrl::fromLocalFile(data.filePath(QStringLiteral("目录二"))),
                  QUrl::fromLocalFile(data.filePath(QStringLiteral("二.txt"))),
                  QUrl::fromLocalFile(data.filePath(QStringLiteral("三.txt")))});
    EXPECT_EQ(form->dropOnTree(form->tvw1, &drop, nodeIn(form->tvw1, a.picture)), Qt::CopyAction);
    EXPECT_EQ(form->panelText(1), QStringLiteral("共 3 个文件装入成功."));
    // Into the item's category: the folders first, as the list reached them, then the files.
    EXPECT_EQ(
        childTitles(a.path, a.pictures),
        (QStringList{QStringLiteral("西湖"), QStringLiteral("长城"), QStringLiteral("目录一"), QStringLiteral("目录二"),
                     QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
}

TEST_F(CopyWindowTest, ClosingGivesMessagesBackAndLeavesTheEditorOnAClosedLibrary)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    EXPECT_EQ(main->cbooks()->ihwnd(), static_cast<qintptr>(form->winId()));
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    press(form->tvw2, b.novels);
    run("menu_批量修改书库内容");
    QPointer<Form批量修改书库> editor = form->batchEditor();
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor->cbook(), form->pane2Book().get());
    form->close();
    QApplication::processEvents();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(main->cbooks()->ihwnd(), static_cast<qintptr>(main->winId()));
    ASSERT_FALSE(editor.isNull());
    ASSERT_NE(editor->cbook(), nullptr);
    EXPECT_FALSE(editor->cbook()->openOK());
    editor->close();
    delete editor.data();
}

TEST_F(CopyWindowTest, AProtectedTargetRefusedTakesNothing)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    const qint32 count = recordCount(b.path);
    QTreeWidgetItem *secret = nodeIn(form->tvw2, b.secret);
    ASSERT_NE(secret, nullptr);
    form->setDragTvw(form->tvw1);
    std::unique_ptr<QMimeData> node(LibraryNodeMime::make(a.path, a.poem));
    User user({cancelPrompt()});
    EXPECT_EQ(form->dropOnTree(form->tvw2, node.get(), secret), Qt::IgnoreAction);
    form->setDragTvw(nullptr);
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(recordCount(b.path), count);
    EXPECT_TRUE(childTitles(b.path, b.secret).contains(QStringLiteral("日记")));
}

TEST_F(CopyWindowTest, NeitherWindowClosesWhileACopyRuns)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    press(form->tvw1, a.literature);
    press(form->tvw2, 1);
    // Both closes arrive while the copy lets messages run.
    bool mainClosedDuring = false;
    QTimer::singleShot(0, main.get(), [this, &mainClosedDuring] {
        EXPECT_TRUE(form->busy());
        form->close();
        main->close();
        mainClosedDuring = !main->isVisible();
    });
    run("menu复制选定对象");
    EXPECT_FALSE(mainClosedDuring);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(childTitles(b.path, 1).count(QStringLiteral("文学")), 2);
    // The window's own close was kept for the end of the copy.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(main->cbooks()->openOK());
}
