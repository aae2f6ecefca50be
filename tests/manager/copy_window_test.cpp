// The two-library copy window opened by the main window's 书库对拷 on libraries in a temporary folder: the
// pane status texts, copies, moves, deletes and merges of the menu 操作, the drops, and how pane 1 and the
// main window keep their own libraries.
#include "managerfixture.h"

#include "common/clsFilePath.h"
#include "common/gui/CommonDialog.h"
#include "common/gui/InputBox.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/tools/Form书库对拷.h"
#include "manager/tools/Form处理相同内容.h"
#include "platform/iofault.h"
#include "platform/pump.h"
#include "support/modaluser.h"
#include "testsupport.h"
#include "ui/DragExec.h"
#include "ui/LibraryNodeMime.h"
#include "ui/LongCommand.h"

#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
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
    const qint32 n = b.getSubID(pid, ids).value();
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
    const qint32 n = b.getSubID(pid, ids).value();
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

// Drags the data over the node and drops it there, as the platform delivers a drag; the action it had.
Qt::DropAction deliverDrop(QTreeWidget *tree, QTreeWidgetItem *target, const QMimeData *data)
{
    EXPECT_NE(target, nullptr);
    if (!target)
        return Qt::IgnoreAction;
    tree->scrollToItem(target);
    return testsupport::deliverDrop(tree->viewport(), tree->visualItemRect(target).center(), data);
}

// Takes the platform's drag loop for the life of the object.
struct DragRunner
{
    explicit DragRunner(DragExec::Runner runner) { DragExec::setRunner(std::move(runner)); }
    ~DragRunner() { DragExec::setRunner({}); }
};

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
        // Only a move whose source went is called moved; a kept source means the records are in both.
        const QString shown = form->panelText(2);
        if (c.sourceStays) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("移动没有完成, <诗词>现在两个书库中都有: 共 ")) &&
                        shown.endsWith(QStringLiteral(" 条记录已复制, 原处没有删除。")))
                << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("共 ")) &&
                        shown.contains(QStringLiteral(" 条记录从 诗词 移动到 ")))
                << shown.toStdString();
        }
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

// The main window opens another library and, before the event loop comes round, a command (a wait for another
// program, say) begins: pane 1's refill, which reads the library, waits for its end instead of running in its pump.
TEST_F(CopyWindowTest, PaneOnesRefillAfterTheMainWindowsOpenWaitsForACommandThatBeginsFirst)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_EQ(form->tvw1->topLevelItemCount(), 1);
    const QString shownBefore = form->tvw1->topLevelItem(0)->text(0);
    ASSERT_TRUE(main->openLibrary(b.path));
    const QString rootOfB = main->cbooks()->BTByID(1);
    ASSERT_NE(rootOfB, shownBefore) << "the two libraries' trees cannot be told apart";
    QString duringCommand;
    {
        LongCommand command(main.get());
        for (int i = 0; i < 3; ++i)
            platform::pumpMessages();
        duringCommand = form->tvw1->topLevelItemCount() > 0 ? form->tvw1->topLevelItem(0)->text(0) : QString();
    }
    EXPECT_EQ(duringCommand, shownBefore) << "pane 1 read the library inside the command";
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(form->paneFile(1), b.path);
    ASSERT_EQ(form->tvw1->topLevelItemCount(), 1);
    EXPECT_EQ(form->tvw1->topLevelItem(0)->text(0), rootOfB);
}

TEST_F(CopyWindowTest, DeletingTheRootKeepsRecordOne)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    const QString title = form->pane2Book()->BTByID(1);
    const qint32 count = recordCount(b.path);
    press(form->tvw2, 1);
    // The protected category below the root is asked first; a refusal deletes nothing.
    {
        User user({cancelPrompt()});
        run("menu_删除选定对象");
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(recordCount(b.path), count);
    // Whichever way it ends without deleting, the status says so instead of still saying it is deleting.
    EXPECT_EQ(form->panelText(2), QStringLiteral("<") + title + QStringLiteral(">受密码保护，没有删除。"));
    {
        MessageBox::setNextAnswer(MessageBox::vbNo);
        User user({typePassword(kSecretPassword)});
        run("menu_删除选定对象");
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(recordCount(b.path), count);
    EXPECT_EQ(form->panelText(2), QStringLiteral("已取消删除<") + title + QStringLiteral(">。"));
    MessageBox::setNextAnswer(MessageBox::vbYes);
    run("menu_删除选定对象");
    EXPECT_EQ(recordCount(b.path), 0);
    EXPECT_EQ(form->panelText(2), QStringLiteral("<") + title + QStringLiteral(">删除成功！"));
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
    EXPECT_EQ(childTitles(b.path, 1).count(QStringLiteral("文学")), 2);
    // Both closes were kept for the end of the copy, and are done then.
    EXPECT_TRUE(QTest::qWaitFor([this] { return form.isNull() && !main->isVisible(); }, 5000));
}

TEST_F(CopyWindowTest, HistoryListsAndBrowseButtonsOpenOnlyLibraries)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    const Library c = makeLibrary(dataPath(QStringLiteral("丙.mdb")));
    const QString fake = dataPath(QStringLiteral("假.mdb"));
    writeFile(fake, "not a library");
    open(a.path);
    // First use: pane 2 stays empty, and nothing is said.
    EXPECT_EQ(form->Combo2->count(), 0);
    EXPECT_EQ(form->tvw2->topLevelItemCount(), 0);
    EXPECT_EQ(form->panelText(2), QString());

    // The browse button opens a library chosen and keeps it in the list; anything else leaves the pane.
    for (const QString &file : {b.path, c.path}) {
        CommonDialog::setNextFileName(file);
        QTest::mouseClick(form->Command2, Qt::LeftButton);
        EXPECT_EQ(form->paneFile(2), file);
    }
    EXPECT_EQ(CommonDialog::lastFileRequest().title, QStringLiteral("请选择书库数据库文件"));
    CommonDialog::setNextFileName(fake);
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    EXPECT_EQ(form->panelText(2), fake + QStringLiteral(" 不是书库文件。"));
    CommonDialog::setNextFileName(QString());
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    EXPECT_EQ(form->paneFile(2), c.path);
    EXPECT_EQ(form->Combo2->count(), 2);

    // A name typed into the list loads nothing; an entry chosen from it does.
    form->Combo2->setEditText(a.path);
    QTest::keyClick(form->Combo2, Qt::Key_Return);
    EXPECT_EQ(form->paneFile(2), c.path);
    form->Combo2->setCurrentIndex(form->Combo2->findText(c.path));
    const bool bAbove = form->Combo2->findText(b.path) < form->Combo2->currentIndex();
    QTest::keyClick(form->Combo2, bAbove ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(form->paneFile(2), b.path);

    // Pane 1: another file opens on the window's own object; the main window's file from the list gives the
    // main window's object back.
    CommonDialog::setNextFileName(c.path);
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    EXPECT_EQ(form->paneFile(1), c.path);
    EXPECT_NE(form->pane1Book().get(), main->cbooks());
    EXPECT_EQ(main->cbooks()->myDBName(), a.path);
    const int mainEntry = form->Combo1->findText(a.path);
    ASSERT_GE(mainEntry, 0);
    form->Combo1->setCurrentIndex(form->Combo1->findText(c.path));
    QTest::keyClick(form->Combo1, mainEntry < form->Combo1->currentIndex() ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(form->pane1Book().get(), main->cbooks());

    // The lists outlive the window: opened again, pane 2 comes back on the entry last chosen.
    form->close();
    QApplication::processEvents();
    trigger(*main, QStringLiteral("menu_书库对拷"));
    form = dynamic_cast<Form书库对拷 *>(main->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Combo2->count(), 2);
    EXPECT_EQ(form->paneFile(2), b.path);
}

TEST_F(CopyWindowTest, NewLibraryIsMadeAndOpenedInThePressedPaneOnly)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    for (QTreeWidget *tree : {form->tvw1, form->tvw2}) {
        const int pane = form->paneOf(tree);
        const QString file = dataPath(QStringLiteral("新%1.mdb").arg(pane));
        press(tree, 1);
        CommonDialog::setNextFileName(file);
        run("menu_建立新书库");
        EXPECT_EQ(CommonDialog::lastFileRequest().title, QStringLiteral("请输入书库数据库文件名"));
        EXPECT_TRUE(clsFilePath().isZELVFile(file)) << pane;
        EXPECT_EQ(form->paneFile(pane), file);
        EXPECT_GE(form->comboOf(tree)->findText(file), 0) << pane;
        // The main window keeps its own library whichever pane got the new one.
        EXPECT_TRUE(main->cbooks()->openOK());
        EXPECT_EQ(main->cbooks()->myDBName(), a.path);
    }

    // An existing file whose overwrite is refused: nothing made, the pane keeps its library.
    const qint32 count = recordCount(b.path);
    press(form->tvw2, 1);
    CommonDialog::setNextFileName(b.path);
    MessageBox::setNextAnswer(MessageBox::vbNo);
    run("menu_建立新书库");
    EXPECT_EQ(form->panelText(2), QStringLiteral("书库<") + b.path + QStringLiteral(">建立失败!"));
    EXPECT_EQ(form->paneFile(2), dataPath(QStringLiteral("新2.mdb")));
    EXPECT_EQ(recordCount(b.path), count);
}

TEST_F(CopyWindowTest, BothLibrariesMergeIntoANewFileInPaneOrder)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    {
        ctreebook k;
        ASSERT_TRUE(k.openDB(b.path));
        k.insertPathBT(QStringLiteral("乙类"), 1, 0);
    }
    open(a.path);
    const auto merged = [this](const QString &file, qint32 n) {
        return QStringLiteral("共 ") + QString::number(n) + QStringLiteral(" 条记录合并到新书库 ") + file;
    };

    // Pane 2 without a library takes part as an empty one.
    const QString one = dataPath(QStringLiteral("单库.mdb"));
    press(form->tvw1, 1);
    CommonDialog::setNextFileName(one);
    run("menu_两库合并到新书库");
    EXPECT_EQ(form->panelText(1), merged(one, recordCount(a.path)));
    EXPECT_EQ(childTitles(one, 1), childTitles(a.path, 1));

    // Both: pane 1's top records first, then pane 2's; neither pane shows the new file.
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    const QString both = dataPath(QStringLiteral("两库.mdb"));
    CommonDialog::setNextFileName(both);
    run("menu_两库合并到新书库");
    EXPECT_EQ(form->panelText(1), merged(both, recordCount(a.path) + recordCount(b.path)));
    EXPECT_EQ(childTitles(both, 1), childTitles(a.path, 1) + childTitles(b.path, 1));
    EXPECT_EQ(recordCount(both), recordCount(a.path) + recordCount(b.path));
    EXPECT_EQ(form->paneFile(1), a.path);
    EXPECT_EQ(form->paneFile(2), b.path);
    EXPECT_GE(form->Combo2->findText(both), 0);

    // Refused: an existing file kept on No, and a file a pane shows (said by the save dialog before any question,
    // which then asks again, cancelled here). Nothing is made or merged.
    struct Case
    {
        QString file;
        bool asked;
    };
    for (const Case &c : {Case{one, true}, Case{b.path, false}}) {
        const qint32 count = recordCount(c.file);
        const int shown = MessageBox::shownCount();
        CommonDialog::setNextFileName(c.file);
        if (c.asked) {
            MessageBox::setNextAnswer(MessageBox::vbNo);
        } else {
            CommonDialog::setNextFileName(QString());
            MessageBox::setNextAnswer(MessageBox::vbOK);
        }
        run("menu_两库合并到新书库");
        if (c.asked)
            EXPECT_EQ(form->panelText(1), QStringLiteral("书库<") + c.file + QStringLiteral(">建立失败!"));
        else
            EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("本程序打开着的书库")))
                << MessageBox::lastText().toStdString();
        EXPECT_EQ(MessageBox::shownCount(), shown + 1) << c.file.toStdString();
        EXPECT_EQ(CommonDialog::dropNextAnswers(), 0);
        EXPECT_EQ(recordCount(c.file), count) << c.file.toStdString();
    }
}

TEST_F(CopyWindowTest, RenameReportsOldAndNewTitles)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    open(a.path);
    const QString longName(80, QChar(u'长'));
    const QString cut = longName.left(main->cbooks()->btSize());
    struct Case
    {
        qint32 Library::*record;
        QString answer;
        QString title; // what the record holds afterwards
        QString panel;
    };
    const Case cases[] = {
        {&Library::novels, QStringLiteral("长篇小说"), QStringLiteral("长篇小说"),
         QStringLiteral("当前标题<小说>改为<长篇小说>.")},
        {&Library::novel, QStringLiteral("石头记"), QStringLiteral("石头记"),
         QStringLiteral("当前标题<红楼梦>改为<石头记>.")},
        {&Library::poems, longName, cut, QStringLiteral("当前标题<诗词>改为<") + cut + QStringLiteral(">.")},
        {&Library::pictures, QString(), QStringLiteral("图片"), QString()},
    };
    for (const Case &c : cases) {
        const qint32 id = a.*c.record;
        press(form->tvw1, id);
        InputBox::setNextAnswer(c.answer);
        run("menu_书类改名");
        EXPECT_EQ(InputBox::lastPrompt(), QStringLiteral("请输入总类名称: "));
        EXPECT_EQ(form->panelText(1), c.panel) << c.answer.toStdString();
        EXPECT_EQ(main->cbooks()->BTByID(id), c.title);
        EXPECT_EQ(nodeIn(form->tvw1, id)->text(0), c.title);
    }

    // A protected category not opened in this run keeps its title when its password is refused.
    form->pressNode(form->tvw1, nodeIn(form->tvw1, a.secret));
    User user({cancelPrompt()});
    InputBox::setNextAnswer(QStringLiteral("公开资料"));
    run("menu_书类改名");
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(main->cbooks()->BTByID(a.secret), QStringLiteral("保密资料"));
}

TEST_F(CopyWindowTest, UpAndDownMoveTheSelectionAlongTheParents)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    open(a.path);
    struct Case
    {
        const char *command;
        qint32 Library::*from;
        qint32 Library::*to;
        bool expanded;
    };
    const Case cases[] = {
        {"menu_去上级目录", &Library::novel, &Library::novels, false},
        {"menu_去下级目录", &Library::novel, &Library::poems, true}, // the node after 小说 at its level
        {"menu_去下级目录", &Library::poem, &Library::poems, true},  // 诗词 is the last: itself
        {"menu_去上级目录", &Library::poems, &Library::literature, false},
    };
    for (const Case &c : cases) {
        press(form->tvw1, a.*c.from);
        run(c.command);
        QTreeWidgetItem *node = nodeIn(form->tvw1, a.*c.to);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(form->tvw1->currentItem(), node) << c.command << " " << node->text(0).toStdString();
        EXPECT_EQ(node->isExpanded(), c.expanded) << c.command;
    }
    // 诗词 was first loaded by 去下级目录: its click text shows.
    const Library fresh = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    ASSERT_TRUE(form->loadLibraryIntoPane(fresh.path, 2));
    press(form->tvw2, fresh.novel);
    run("menu_去下级目录");
    EXPECT_TRUE(form->panelText(2).startsWith(QStringLiteral("文学/诗词/1个("))) << form->panelText(2).toStdString();
    // The top node has no parent: the selection stays.
    press(form->tvw1, 1);
    run("menu_去上级目录");
    EXPECT_EQ(form->tvw1->currentItem(), nodeIn(form->tvw1, 1));
}

TEST_F(CopyWindowTest, DuplicateFinderOpensOnThePressedPanesLibrary)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    // Pane 2 pressed while it holds no library.
    QTest::mousePress(form->tvw2->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(form->tvw2->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(form->currTvw(), form->tvw2);
    run("menu_处理多余内容");
    EXPECT_EQ(form->panelText(1), QStringLiteral("请点击当前书库所在列表。"));
    EXPECT_EQ(form->dupFinder(), nullptr);

    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    press(form->tvw2, b.novels);
    run("menu_处理多余内容");
    ASSERT_NE(form->dupFinder(), nullptr);
    EXPECT_TRUE(form->dupFinder()->isVisible());
    EXPECT_EQ(form->dupFinder()->cbookName(), b.path);
    press(form->tvw1, a.novels);
    run("menu_处理多余内容");
    EXPECT_EQ(form->dupFinder()->cbookName(), a.path);
    EXPECT_EQ(main->findChildren<QMainWindow *>(QStringLiteral("Form处理相同内容")).size(), 1);
    form->dupFinder()->close();
}

TEST_F(CopyWindowTest, TheProgramHasOneDuplicateFinderWhicheverWindowOpensIt)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    const auto finders = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->objectName() == QStringLiteral("Form处理相同内容") && w->isVisible() ? 1 : 0;
        return n;
    };
    open(a.path);
    trigger(*main, QStringLiteral("menu_处理相同内容"));
    QPointer<Form处理相同内容> first = main->dupFinder();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->cbookName(), a.path);
    ASSERT_EQ(first->List1->count(), 1);

    // The copy window's command on pane 2's library brings the same window forward on that library.
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    press(form->tvw2, b.novels);
    run("menu_处理多余内容");
    EXPECT_EQ(form->dupFinder(), first.data());
    EXPECT_EQ(main->dupFinder(), first.data());
    EXPECT_EQ(finders(), 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->cbookName(), b.path);
    EXPECT_EQ(first->List1->count(), 1);

    // Closed, the next command makes a new one.
    MessageBox::setNextAnswer(MessageBox::vbNo);
    first->close();
    QApplication::processEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(main->dupFinder(), nullptr);
    press(form->tvw1, a.novels);
    run("menu_处理多余内容");
    ASSERT_NE(form->dupFinder(), nullptr);
    EXPECT_EQ(form->dupFinder()->cbookName(), a.path);
    EXPECT_EQ(finders(), 1);
    form->dupFinder()->close();
}

TEST_F(CopyWindowTest, ActivationReturnsPaneOneToTheMainSelectionOnlyOnItsFile)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    main = start(a.path);
    main->cbooks()->gotoSelectedID(*LibraryTreeSink::of(main->tvw1), a.novel);
    main->tvw1->setCurrentItem(node(*main, a.novel));
    trigger(*main, QStringLiteral("menu_书库对拷"));
    form = dynamic_cast<Form书库对拷 *>(main->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->selectedID(), a.novel);
    ASSERT_NE(form->tvw1->currentItem(), nullptr);
    EXPECT_EQ(form->tvw1->currentItem(), nodeIn(form->tvw1, a.novel))
        << form->tvw1->currentItem()->text(0).toStdString();

    // The user works in another program's window, then comes back.
    QWidget elsewhere;
    elsewhere.show();
    const auto comeBack = [this, &elsewhere] {
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
        // The platform's activation reaches the widget last: once the widget is the active window, it has heard.
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->isActiveWindow(); }));
    };
    // The main window's selection did not change meanwhile: pane 1 keeps the user's record.
    press(form->tvw1, a.pictures);
    comeBack();
    EXPECT_EQ(form->tvw1->currentItem(), nodeIn(form->tvw1, a.pictures));

    // The user picks another record in the main window, then comes back: pane 1 follows it.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    click(*main, node(*main, a.readme));
    ASSERT_EQ(main->tvw1->currentItem(), node(*main, a.readme));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->selectedID() == a.readme; }));
    EXPECT_EQ(form->tvw1->currentItem(), nodeIn(form->tvw1, a.readme));

    // Another file in pane 1: the id belongs to the main window's file, so activation leaves pane 1 alone.
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 1));
    press(form->tvw1, b.pictures);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    click(*main, node(*main, a.pictures));
    comeBack();
    EXPECT_EQ(form->paneFile(1), b.path);
    EXPECT_EQ(form->tvw1->currentItem(), nodeIn(form->tvw1, b.pictures));
}

TEST_F(CopyWindowTest, ItsOwnPasswordPromptLeavesPaneOneOnTheClickedCategory)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    const qint32 before = recordCount(b.path);
    // The main window on its root record.
    main = start(a.path);
    click(*main, node(*main, 1));
    trigger(*main, QStringLiteral("menu_书库对拷"));
    form = dynamic_cast<Form书库对拷 *>(main->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
    ASSERT_TRUE(form);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));

    // A click on the protected category asks for its password in a dialog of its own; when it has closed the
    // user is back in the copy window, which is activated again.
    QTreeWidgetItem *secret = nodeIn(form->tvw1, a.secret);
    ASSERT_NE(secret, nullptr);
    {
        User user({typePassword(kSecretPassword)});
        QTest::mouseClick(form->tvw1->viewport(), Qt::LeftButton, {}, form->tvw1->visualItemRect(secret).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return user.done(); }));
        EXPECT_EQ(user.unexpected(), 0);
    }
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->isActiveWindow(); }));
    EXPECT_EQ(form->tvw1->currentItem(), nodeIn(form->tvw1, a.secret));

    // Copying into pane 2 takes that category and its item, not the whole library.
    press(form->tvw2, b.pictures);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    EXPECT_EQ(form->tvw1->currentItem(), nodeIn(form->tvw1, a.secret));
    run("menu复制选定对象");
    EXPECT_EQ(recordCount(b.path), before + 2);
    EXPECT_TRUE(childTitles(b.path, b.pictures).contains(QStringLiteral("保密资料")));

    // A move asks about the category, not about the library.
    MessageBox::setNextAnswer(MessageBox::vbNo);
    press(form->tvw2, b.pictures);
    run("menu_移动选定对象");
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("确实要删除<保密资料>吗？"));
    EXPECT_EQ(recordCount(a.path), before);
    EXPECT_EQ(recordCount(b.path), before + 4);
}

TEST_F(CopyWindowTest, AMouseDragCopiesToTheOtherTreeMovesInsideOneAndEndsWithTheDrag)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    struct Seen
    {
        QTreeWidget *source = nullptr;
        QString file;
        int32_t id = 0;
        QString text;
    } seen;
    QTreeWidget *dropTree = nullptr;
    QTreeWidgetItem *dropNode = nullptr;
    DragRunner runner([&](QDrag &drag) {
        seen.source = form->dragTvw();
        LibraryNodeMime::read(drag.mimeData(), seen.file, seen.id);
        seen.text = drag.mimeData()->text();
        return deliverDrop(dropTree, dropNode, drag.mimeData());
    });
    // Presses the node and moves the mouse past the drag distance with the button held, as a person drags.
    const auto drag = [&](QTreeWidget *from, qint32 id, QTreeWidget *to, qint32 target) {
        press(to, target);
        press(from, id);
        dropTree = to;
        dropNode = nodeIn(to, target);
        const QPoint at = from->visualItemRect(nodeIn(from, id)).center();
        QTest::mousePress(from->viewport(), Qt::LeftButton, {}, at);
        const QPoint away = at + QPoint(QApplication::startDragDistance() + 4, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(away), from->viewport()->mapToGlobal(QPointF(away)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(from->viewport(), &move);
        QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, away);
        QApplication::processEvents();
    };

    // 静夜思 of pane 1 onto the item 红楼梦 of pane 2: a copy into 小说; the source stays.
    drag(form->tvw1, a.poem, form->tvw2, b.novel);
    EXPECT_EQ(seen.source, form->tvw1);
    EXPECT_EQ(seen.file, a.path);
    EXPECT_EQ(seen.id, a.poem);
    EXPECT_EQ(seen.text, ctreebook::recordKey(a.poem));
    EXPECT_EQ(form->dragTvw(), nullptr);
    EXPECT_EQ(childTitles(b.path, b.novels), (QStringList{QStringLiteral("红楼梦"), QStringLiteral("静夜思")}));
    EXPECT_TRUE(childTitles(a.path, a.poems).contains(QStringLiteral("静夜思")));

    // 小说 of pane 2 onto 诗词's item 静夜思 in the same tree: a move into 诗词.
    drag(form->tvw2, b.novels, form->tvw2, b.poem);
    EXPECT_EQ(seen.source, form->tvw2);
    EXPECT_EQ(parentOf(b.path, b.novels), b.poems);
    EXPECT_EQ(form->panelText(2), QStringLiteral("小说 移动到 诗词"));

    // With the drag over, a text naming a record, dropped from outside, is no move.
    QMimeData text;
    text.setText(ctreebook::recordKey(a.novels));
    deliverDrop(form->tvw1, nodeIn(form->tvw1, a.pictures), &text);
    EXPECT_EQ(parentOf(a.path, a.novels), a.literature);
}

TEST_F(CopyWindowTest, DroppedImportsTakeTheMainWindowsImportSteps)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const QString longName(80, QChar(u'长'));
    QDir data(dataPath(QString()));
    ASSERT_TRUE(data.mkpath(longName));
    writeFile(data.filePath(longName + QStringLiteral("/文.txt")), "text");
    writeFile(data.filePath(QStringLiteral("散.txt")), "loose");
    open(a.path);

    // A folder name longer than a title: its category is found under the cut title and selected.
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(data.filePath(longName))});
    EXPECT_EQ(deliverDrop(form->tvw1, nodeIn(form->tvw1, 1), &folder), Qt::CopyAction);
    EXPECT_EQ(form->panelText(1), QStringLiteral("共装入 1 个文件."));
    const qint32 category = main->cbooks()->findPidBT(1, longName.left(main->cbooks()->btSize()), QString()).value();
    ASSERT_GT(category, 0);
    EXPECT_EQ(form->tvw1->currentItem(), nodeIn(form->tvw1, category));

    // A protected target whose password is refused takes nothing.
    User user({cancelPrompt()});
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(data.filePath(QStringLiteral("散.txt")))});
    form->dropOnTree(form->tvw1, &file, nodeIn(form->tvw1, a.secret));
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(form->panelText(1), QStringLiteral("口令不正确或操作取消!"));
    EXPECT_EQ(childTitles(a.path, a.secret), QStringList{QStringLiteral("日记")});
}

// An item whose path cannot be read says so in its pane's panel, not an empty path with its facts.
TEST_F(CopyWindowTest, AnItemWhosePathCannotBeReadSaysSo)
{
    const QString a = dataPath(QStringLiteral("甲.mdb"));
    qint32 chapter = 0;
    {
        ctreebook k;
        ASSERT_TRUE(k.createBookMDB(a));
        ASSERT_TRUE(k.openDB(a));
        const qint32 novels = k.insertPathBT(QStringLiteral("小说"), 1, 0);
        chapter = k.insertText(novels, QStringLiteral("第一章"), QString(2048, QChar('x')), 0);
        k.closeDB();
    }
    open(a);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->loadLibraryIntoPane(a, 2));
    // Shown once, so that the press below only reads what the item shows.
    press(form->tvw2, chapter);
    ASSERT_EQ(form->panelText(2), QStringLiteral("小说/第一章(txt/2K)"));
    {
        // Another program's write makes the next read go to the disk.
        ctreebook other;
        ASSERT_TRUE(other.openDB(a));
        ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
        other.closeDB();
    }
    {
        platform::IoFaultScope scope({platform::IoFault::Read, 1, EIO, true, m_data.path()});
        form->tvw2->setCurrentItem(nodeIn(form->tvw2, chapter));
        EXPECT_TRUE(form->tvwClick(form->tvw2, 2));
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(form->panelText(2), QStringLiteral("获取数据错误: 磁盘读写错误"));
}

// Whatever read fails when a category is first opened, its line never shows a total it could not read as 0K:
// either the true total, or why it could not be read.
TEST_F(CopyWindowTest, ACategoryWhoseTotalCannotBeReadNeverShowsItAsZero)
{
    const QString a = dataPath(QStringLiteral("甲.mdb"));
    qint32 novels = 0;
    {
        ctreebook k;
        ASSERT_TRUE(k.createBookMDB(a));
        ASSERT_TRUE(k.openDB(a));
        novels = k.insertPathBT(QStringLiteral("小说"), 1, 0);
        ASSERT_GT(k.insertText(novels, QStringLiteral("第一章"), QString(2048, QChar('x')), 0), 0);
        ASSERT_GT(k.insertText(novels, QStringLiteral("第二章"), QString(4096, QChar('y')), 0), 0);
        k.closeDB();
    }
    open(a);
    ASSERT_TRUE(form);
    const auto openFresh = [&](const platform::IoFault::Plan &plan) {
        EXPECT_TRUE(form->loadLibraryIntoPane(a, 2));
        {
            // Another program forgets the stored total, so that it is worked out again, and its write makes
            // the next reads go to the disk.
            ctreebook other;
            EXPECT_TRUE(other.openDB(a));
            EXPECT_TRUE(other.changeSize(novels, 0));
            EXPECT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
            other.closeDB();
        }
        form->showStatus(QString(), 2);
        QTreeWidgetItem *node = nodeIn(form->tvw2, novels);
        EXPECT_NE(node, nullptr);
        if (!node)
            return 0;
        EXPECT_EQ(node->childCount(), 0) << "the category is opened by the press";
        // A read that fails before the total (the look at the category's lock) is told in a box: closed.
        testsupport::User boxes;
        platform::IoFaultScope scope(plan);
        const QPoint at = form->tvw2->visualItemRect(node).center();
        QTest::mousePress(form->tvw2->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(form->tvw2->viewport(), Qt::LeftButton, {}, at);
        return platform::IoFault::seen();
    };
    const QString whole = QStringLiteral("小说/2个(6K)");
    const int reads = openFresh({platform::IoFault::Read, 0, EIO, false, m_data.path()});
    ASSERT_EQ(form->panelText(2), whole);
    ASSERT_GT(reads, 0);
    int told = 0;
    for (int k = 1; k <= reads; ++k) {
        openFresh({platform::IoFault::Read, k, EIO, false, m_data.path()});
        const QString said = form->panelText(2);
        EXPECT_FALSE(said.contains(QStringLiteral("(0K)"))) << k << ": " << said.toStdString();
        if (said.startsWith(QStringLiteral("获取数据错误")))
            ++told;
    }
    EXPECT_GT(told, 0) << "no failed read reached the total";
}

// The arrow before a category not opened yet opens it in either tree as a click on its name does: its children
// below it at once; a protected category asks first, and refused it stays closed and empty.
TEST_F(CopyWindowTest, TheArrowOfACategoryOpensItWithItsChildrenInBothTrees)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    qint32 series = 0;
    {
        ctreebook k;
        ASSERT_TRUE(k.openDB(b.path));
        series = k.insertPathBT(QStringLiteral("丛书"), 1, 0);
        for (int i = 1; i <= 12; ++i)
            ASSERT_GT(k.insertPathBT(QStringLiteral("第%1辑").arg(i), series, 0), 0);
        k.closeDB();
    }
    open(a.path);
    ASSERT_TRUE(form);
    form->resize(900, 500);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    QApplication::processEvents();
    const auto arrow = [](QTreeWidget *tree, QTreeWidgetItem *item) {
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        const QRect r = tree->visualItemRect(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() - tree->indentation() / 2, r.center().y()));
        QApplication::processEvents();
    };
    struct Case
    {
        QTreeWidget *tree;
        int pane;
        qint32 category;
        int children;
        QString said;
    };
    for (const Case &c : {Case{form->tvw2, 2, series, 12, QStringLiteral("丛书/12个(")},
                          Case{form->tvw1, 1, a.literature, 2, QStringLiteral("文学/2个(")}}) {
        SCOPED_TRACE(c.pane);
        QTreeWidgetItem *node = nodeIn(c.tree, c.category);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->childCount(), 0);
        arrow(c.tree, node);
        node = nodeIn(c.tree, c.category);
        EXPECT_EQ(node->childCount(), c.children);
        EXPECT_TRUE(node->isExpanded());
        EXPECT_TRUE(form->panelText(c.pane).startsWith(c.said)) << form->panelText(c.pane).toStdString();
        if (c.pane == 2)
            saveScreenshot(form, QStringLiteral("copy_window_arrow_opened"));
    }

    User user({cancelPrompt()});
    arrow(form->tvw2, nodeIn(form->tvw2, b.secret));
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(nodeIn(form->tvw2, b.secret)->childCount(), 0);
    EXPECT_FALSE(nodeIn(form->tvw2, b.secret)->isExpanded());
    EXPECT_EQ(form->panelText(2), QStringLiteral("口令不正确或操作取消!"));
}

// A line longer than its panel is cut inside the path it names, within the panel, so the next panel's line
// stands apart; the whole line is the panel's tip. Made wider, the panel shows it whole again.
TEST_F(CopyWindowTest, ALongStatusLineIsCutInsideItsPanel)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    open(a.path);
    ASSERT_TRUE(form);
    form->resize(760, 480);
    QApplication::processEvents();
    const QString path =
        QStringLiteral("/home/读者/书库/") + QString(12, QChar(u'长')) + QStringLiteral("/第一百二十回.txt");
    const QString line = QStringLiteral("正在装入文件<") + path + QStringLiteral(">......");
    form->showStatus(line, 1);
    form->showStatus(QStringLiteral("共 5 条记录从 文学 移动到 小说"), 2);
    QLabel *first = form->panels[1];
    const QFontMetrics metrics(first->font());
    ASSERT_GT(metrics.horizontalAdvance(line), first->width());
    EXPECT_LE(metrics.horizontalAdvance(first->text()), first->contentsRect().width());
    EXPECT_TRUE(first->text().startsWith(QStringLiteral("正在装入文件</home/"))) << first->text().toStdString();
    EXPECT_TRUE(first->text().endsWith(QStringLiteral("第一百二十回.txt>......"))) << first->text().toStdString();
    EXPECT_EQ(first->toolTip(), line);
    EXPECT_EQ(form->panelText(1), line);
    EXPECT_LE(first->geometry().right(), form->panels[2]->geometry().left());
    saveScreenshot(form, QStringLiteral("copy_window_long_status"));

    form->resize(1400, 480);
    QApplication::processEvents();
    EXPECT_EQ(first->text(), line);
    EXPECT_EQ(first->toolTip(), QString());
}

// A category still closed, chosen for a command of the copy window (selected as a click on it selects it, its
// password then refused): each command asks for it again, and a wrong password or 取消 says
// "口令不正确或操作取消!" in the pane's status panel and changes nothing.
TEST_F(CopyWindowTest, ACommandOnAClosedCategorySaysTheRefusal)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    open(a.path);
    ASSERT_TRUE(form->loadLibraryIntoPane(b.path, 2));
    const struct
    {
        const char *command;
        QTreeWidget *Form书库对拷::*tree; // the pane the command works in, its closed category selected
        const char *typed;                // the answer of the command's input box
    } roads[] = {
        {"menu_创建书类", &Form书库对拷::tvw2, "新类"},
        {"menu_书类改名", &Form书库对拷::tvw2, "新名"},
        {"menu复制选定对象", &Form书库对拷::tvw1, nullptr},
    };
    for (const auto &road : roads) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(road.command) + (cancel ? ", 取消" : ", a wrong password"));
            const qint32 countA = recordCount(a.path), countB = recordCount(b.path);
            // The copy takes pane 2's closed category into pane 1's 文学.
            if (road.tree == &Form书库对拷::tvw1)
                press(form->tvw1, a.literature);
            QTreeWidget *tree = form->tvw2;
            {
                User refusedBefore({cancelPrompt()});
                press(tree, b.secret);
            }
            if (road.tree == &Form书库对拷::tvw1)
                press(form->tvw1, a.literature);
            form->showStatus(QStringLiteral("先前的话"), 1);
            form->showStatus(QStringLiteral("先前的话"), 2);
            if (road.typed)
                InputBox::setNextAnswer(QString::fromUtf8(road.typed));
            User user({cancel ? cancelPrompt() : typePassword(QStringLiteral("wrong-password"))});
            run(road.command);
            EXPECT_EQ(user.played(), 1);
            EXPECT_EQ(user.unexpected(), 0);
            const int pane = road.tree == &Form书库对拷::tvw1 ? 1 : 2;
            EXPECT_EQ(form->panelText(pane), QStringLiteral("口令不正确或操作取消!"));
            EXPECT_EQ(recordCount(a.path), countA);
            EXPECT_EQ(recordCount(b.path), countB);
            EXPECT_EQ(childTitles(b.path, 1).contains(QStringLiteral("新名")), false);
        }
    }
}
