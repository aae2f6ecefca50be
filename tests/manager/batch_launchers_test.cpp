// The main window's commands that open the batch windows and the replacement-list editor, and the library
// batch editor beside a main window that opens another library.
#include "managerfixture.h"

#include "common/Settings.h"
#include "manager/BatchLaunchers.h"
#include "manager/FilePane.h"
#include "manager/batch/FormReplace.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/Form批量处理文件.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "testsupport.h"
#include "ui/ModPublicMain.h"

#include <QComboBox>
#include <QPlainTextEdit>

using namespace managerfixture;

namespace {
// Adds nothing to ManagerTest; the cases below run under their own suite name with its start,
// node, click and trigger helpers.
class BatchLaunchersTest : public ManagerTest
{
};
} // namespace

TEST_F(BatchLaunchersTest, TheEditorOpensOnTheSelectedNodeAndEmptiesWhenAnotherLibraryOpens)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("另一个.mdb")));
    auto w = start(lib.path);
    // Clicking down from literature through novels to the novel leaves an item current, and that
    // is the node the command reads to choose where the editor starts.
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.novel));
    ASSERT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));
    trigger(*w, QStringLiteral("menu_批量修改书库内容"));
    Form批量修改书库 *editor = BatchLaunchers::of(w.get())->libraryEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->cbook(), w->cbooks());
    // The current node is an item, so the editor starts on the category holding it: the box shows
    // 小说 and the source id is lib.novels, not lib.novel.
    EXPECT_EQ(editor->text1->currentText(), QStringLiteral("小说"));
    EXPECT_EQ(editor->getSourceLxid(), lib.novels);
    // List 6 is filled from that category with one row, and the row is then selected, so the
    // checks after the library switch have old rows and a selection to lose.
    editor->searchRows(6, editor->getSourceLxid(), QString(), true, false);
    ASSERT_EQ(editor->lvws[6]->topLevelItemCount(), 1);
    editor->lvws[6]->selectAll();
    editor->SSTab1->setCurrentIndex(7);
    testsupport::saveScreenshot(editor, QStringLiteral("batch_editor_from_main_window"));

    // The main window opens another library in the same object: the editor forgets what it held.
    ASSERT_TRUE(w->openLibrary(other.path));
    EXPECT_EQ(editor->lvws[6]->topLevelItemCount(), 0);
    EXPECT_EQ(editor->text1->count(), 0);
    // A batch op over list 6 now returns 0 although rows were selected before the switch; the
    // separate read of other.novel below shows that the new library's record is untouched.
    EXPECT_EQ(editor->doBatchOp(editor->lvws[6], 1), 0);
    EXPECT_EQ(editor->getSourceLxid(), 0);
    // A separate ctreebook opens the file directly, so this check does not rely on the window's or
    // the editor's open book.
    ctreebook check;
    ASSERT_TRUE(check.openDB(other.path));
    EXPECT_EQ(check.BTByID(other.novel), QStringLiteral("红楼梦"));
    check.closeDB();

    // Choosing the command again hands the same window the new library's node.
    click(*w, node(*w, other.pictures));
    trigger(*w, QStringLiteral("menu_批量修改书库内容"));
    // The launcher keeps one editor per main window: the second trigger returns the same pointer
    // and only moves its source to the newly selected other.pictures.
    EXPECT_EQ(BatchLaunchers::of(w.get())->libraryEditor(), editor);
    EXPECT_EQ(editor->getSourceLxid(), other.pictures);
}

TEST_F(BatchLaunchersTest, RenamesInTheEditorShowInTheMainWindowsOpenCategory)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.poems));
    click(*w, node(*w, lib.poem));
    ASSERT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));
    trigger(*w, QStringLiteral("menu_批量修改书库内容"));
    Form批量修改书库 *editor = BatchLaunchers::of(w.get())->libraryEditor();
    ASSERT_NE(editor, nullptr);
    editor->SSTab1->setCurrentIndex(14);
    // On tab 14, Command38 fills list 13; with the poem current it must hold exactly one row,
    // which is renamed by editing its column 0.
    QTest::mouseClick(editor->Command38, Qt::LeftButton);
    QTreeWidget *list = editor->lvws[13];
    ASSERT_EQ(list->topLevelItemCount(), 1);
    list->topLevelItem(0)->setText(0, QStringLiteral("静夜思（李白）"));
    list->selectAll();
    // Command39 renames every selected row, and the status counts the titles renamed and left
    // unchanged, here 1 and 0.
    QTest::mouseClick(editor->Command39, Qt::LeftButton);
    ASSERT_EQ(editor->statusText(), QStringLiteral("共改名 1 个标题，0 个未改名。"));

    // The main window shows the new title without being refreshed by hand, its selection where it was.
    ASSERT_NE(node(*w, lib.poem), nullptr);
    EXPECT_EQ(node(*w, lib.poem)->text(0), QStringLiteral("静夜思（李白）"));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));
    EXPECT_TRUE(node(*w, lib.poems)->isExpanded());
    editor->close();
}

TEST_F(BatchLaunchersTest, TheFileProcessorOpensOnTheSelectedFolder)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString root = dataPath(QStringLiteral("文件"));
    testsupport::writeFile(root + QStringLiteral("/甲.txt"), "a");
    // The folder tree is filled from root, whose node is top-level item 0; making it current is
    // what the command reads as the source folder.
    w->filePane()->fillFolderTree(root);
    w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
    trigger(*w, QStringLiteral("menu_批量处理文件2"));
    Form批量处理文件 *processor = BatchLaunchers::of(w.get())->fileProcessor();
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(processor->isVisible());
    EXPECT_EQ(processor->sourceFolder(), root);
    EXPECT_EQ(processor->searchRows(5, processor->sourceFolder(), QString(), true, false), 1);
    processor->close();
    // The folder history is kept in the settings.
    const Settings &ini = Settings::program();
    QString current = ini.value(QStringLiteral("批量处理文件目录表"), QStringLiteral("当前"));
    // The stored folder may end in slashes, so they are chopped to keep the comparison with root
    // from depending on them.
    while (current.endsWith(QLatin1Char('/')))
        current.chop(1);
    EXPECT_EQ(current, root);
    EXPECT_EQ(ini.value(QStringLiteral("批量处理文件目录表"), QStringLiteral("条数")), QStringLiteral("1"));
}

TEST_F(BatchLaunchersTest, TheReplaceListIsRewrittenOnlyForANonEmptyResult)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    testsupport::writeFile(appFile(QStringLiteral("txtrep.txt")), "old\\#/new\r\n");
    auto w = start(lib.path);
    ASSERT_EQ(w->replaceListText().trimmed(), QStringLiteral("old\\#/new"));
    User user;
    user.add([](QDialog *d) {
        auto *f = qobject_cast<FormReplace *>(d);
        ASSERT_NE(f, nullptr);
        // 取消本次更改 leaves no result, so the file must keep its exact old bytes and the list in use
        // must keep its old text.
        f->menu_取消本次更改->trigger();
    });
    trigger(*w, QStringLiteral("menu_编辑替换串组"));
    EXPECT_EQ(testsupport::readFile(appFile(QStringLiteral("txtrep.txt"))), QByteArray("old\\#/new\r\n"));
    EXPECT_EQ(w->replaceListText().trimmed(), QStringLiteral("old\\#/new"));

    user.add([](QDialog *d) {
        auto *f = qobject_cast<FormReplace *>(d);
        ASSERT_NE(f, nullptr);
        f->Text1->setPlainText(QStringLiteral("甲\\#/乙\nold\\#/new"));
        // The answer is queued before 返回 triggers, so any message box the save shows takes yes.
        MessageBox::setNextAnswer(MessageBox::vbYes);
        f->menu_返回->trigger();
    });
    trigger(*w, QStringLiteral("menu_编辑替换串组"));
    EXPECT_EQ(user.played(), 2);
    // Text1 held a bare newline. The list in use joins its lines with CRLF, and the file adds a
    // final CRLF and is written in the ANSI code page, which is why it is read back through
    // fromAnsi.
    EXPECT_EQ(w->replaceListText(), QStringLiteral("甲\\#/乙\r\nold\\#/new"));
    EXPECT_EQ(platform::fromAnsi(testsupport::readFile(appFile(QStringLiteral("txtrep.txt")))),
              QStringLiteral("甲\\#/乙\r\nold\\#/new\r\n"));
    EXPECT_EQ(user.unexpected(), 0);
}

// The replacement list's file on a failing disk, each sync failing in turn: the list typed is the one in use, and
// its file is said not saved (with the cause, the old file as it was) or, standing whole at its name whose folder
// could not be synced, in doubt.
TEST_F(BatchLaunchersTest, AReplaceListFileWhoseSaveFailsOrIsInDoubtIsSaid)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString file = appFile(QStringLiteral("txtrep.txt"));
    testsupport::writeFile(file, "old\\#/new\r\n");
    auto w = start(lib.path);
    const QString inDoubt =
        QStringLiteral("磁盘读写错误，替换列表<") + file + QStringLiteral(">是否已保存不能确定，请重新打开目录查看。");
    int saidInDoubt = 0;
    // There are two passes: the first fails the first sync under the file's folder and the second
    // fails the second sync. Which sync belongs to the file and which to the folder is not
    // assumed; only one pass may end in doubt.
    for (int nth = 1; nth <= 2; ++nth) {
        SCOPED_TRACE(nth);
        // The file is reset on each pass so that the not-saved branch can demand the exact old
        // bytes.
        testsupport::writeFile(file, "old\\#/new\r\n");
        const QString typed = QStringLiteral("甲%1\\#/乙").arg(nth);
        User user;
        user.add([&typed](QDialog *d) {
            auto *f = qobject_cast<FormReplace *>(d);
            ASSERT_NE(f, nullptr);
            f->Text1->setPlainText(typed);
            MessageBox::setNextAnswer(MessageBox::vbYes);
            f->menu_返回->trigger();
        });
        {
            // The fault is limited to paths under the file's folder and ends with the scope, so
            // reading the file back below runs unfaulted.
            platform::IoFaultScope scope({platform::IoFault::Sync, nth, EIO, false, file.left(file.lastIndexOf('/'))});
            trigger(*w, QStringLiteral("menu_编辑替换串组"));
            ASSERT_TRUE(platform::IoFault::fired());
        }
        EXPECT_EQ(user.played(), 1);
        // Whatever the disk did, the typed list is the one in use; only the status and the file's
        // bytes differ between the two branches.
        EXPECT_EQ(w->replaceListText(), typed);
        const QString said = w->panelText(1);
        if (said == inDoubt) {
            ++saidInDoubt;
            EXPECT_EQ(platform::fromAnsi(testsupport::readFile(file)), typed + QStringLiteral("\r\n"));
        } else {
            EXPECT_EQ(said, QStringLiteral("替换列表未能保存到 <") + file + QStringLiteral(">: 磁盘读写错误"));
            EXPECT_EQ(testsupport::readFile(file), QByteArray("old\\#/new\r\n"));
        }
    }
    EXPECT_EQ(saidInDoubt, 1) << "the file's sync fails it, its folder's leaves it in doubt";
}
