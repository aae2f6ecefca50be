// A long command of the main window holds the program while it pumps messages: what the user does meanwhile
// (another library picked in the history box, the open button, the menus, the tree, the same command again, a
// drop, the close boxes) reaches nothing, the command ends on the library it started on, every other library
// file stays as it was, and a close asked meanwhile is done once the command has ended.
#include "foldertreewait.h"
#include "managerfixture.h"

#include "common/gui/CommonDialog.h"
#include "manager/BatchLaunchers.h"
#include "manager/FilePane.h"
#include "manager/LibraryImport.h"
#include "manager/ModUIMain.h"
#include "manager/batch/BatchFrame.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/Form批量处理文件.h"
#include "manager/tools/Form书库对拷.h"
#include "manager/tools/Form处理相同内容.h"
#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "store/storehooks.h"
#include "support/pumpprobe.h"
#include "support/testsupport.h"
#include "ui/InputHold.h"
#include "ui/LibraryNodeMime.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QUrl>

#include <csignal>

#include <signal.h>
#include <unistd.h>

using namespace managerfixture;

namespace {
// Records below pid (depth first), read by an object of the test's own.
qint32 commandHoldRecordsBelow(ctreebook &b, qint32 pid)
{
    std::vector<qint32> ids;
    const qint32 n = b.getSubID(pid, ids).value();
    qint32 total = 0;
    for (qint32 i = 1; i <= n && i < qint32(ids.size()); ++i)
        total += 1 + commandHoldRecordsBelow(b, ids[size_t(i)]);
    return total;
}

qint32 commandHoldRecordCount(const QString &path, qint32 pid = 1)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path)) << path.toStdString();
    return commandHoldRecordsBelow(b, pid);
}

// The category named title right below pid.
qint32 commandHoldFind(const QString &path, qint32 pid, const QString &title)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path)) << path.toStdString();
    return b.findPidPath(pid, title).value();
}

// The titles of the items right below pid.
QStringList commandHoldChildTitles(const QString &path, qint32 pid)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path)) << path.toStdString();
    std::vector<qint32> ids;
    const qint32 n = b.getSubID(pid, ids).value();
    QStringList out;
    for (qint32 i = 1; i <= n && i < qint32(ids.size()); ++i)
        out << b.BTByID(ids[size_t(i)]);
    return out;
}

// The first number after `lead` in the text; -1 when there is none.
int commandHoldNumberAfter(const QString &text, const QString &lead)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(lead) + QStringLiteral("\\s*(\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The arrow of a combo box, where a click opens its list.
QPoint commandHoldComboArrow(QComboBox *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    return arrow.isValid() ? arrow.center() : combo->rect().center();
}

// A click on the combo box's arrow and the arrow keys on it: its list stays shut, its choice stays.
void commandHoldTryCombo(QComboBox *combo)
{
    ASSERT_NE(combo, nullptr);
    const int before = combo->currentIndex();
    QTest::mouseClick(combo, Qt::LeftButton, {}, commandHoldComboArrow(combo));
    EXPECT_FALSE(combo->view()->isVisible()) << "the list of " << combo->objectName().toStdString() << " opened";
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(combo->currentIndex(), before) << combo->objectName().toStdString();
}

// A click on each title of the window's menu bar: no menu opens, but the one that holds the command's stop
// item (stopMenu), which Escape shuts again.
void commandHoldTryMenuBar(QMainWindow *window, QMenu *stopMenu = nullptr)
{
    QMenuBar *bar = window->menuBar();
    for (QAction *a : bar->actions()) {
        if (!a->isVisible())
            continue;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
        if (stopMenu && a->menu() == stopMenu) {
            EXPECT_EQ(QApplication::activePopupWidget(), stopMenu) << "the menu of the stop item did not open";
            QTest::keyClick(stopMenu, Qt::Key_Escape);
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu " << a->text().toStdString() << " opened";
    }
}

// A click on the node of the tree: the current node stays.
void commandHoldTryNode(QTreeWidget *tree, QTreeWidgetItem *other)
{
    ASSERT_NE(other, nullptr);
    QTreeWidgetItem *before = tree->currentItem();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(other).center());
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(other).center());
    EXPECT_EQ(tree->currentItem(), before) << tree->objectName().toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a right-button menu opened";
}

// Calls onClose when a close reaches the window itself (not one held while a command runs).
class CommandHoldCloseWatch : public QObject
{
public:
    CommandHoldCloseWatch(QWidget *window, std::function<void()> onClose) : m_onClose(std::move(onClose))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close && m_onClose)
            m_onClose();
        return false;
    }

private:
    std::function<void()> m_onClose;
};

class LongCommandHold : public ManagerTest
{
protected:
    void TearDown() override
    {
        storehooks::setPumpInterval(100);
        w.reset();
        EXPECT_EQ(MessageBox::dropNextAnswers(), 0) << "a queued answer was never asked for";
        EXPECT_EQ(CommonDialog::dropNextAnswers(), 0) << "a queued answer was never asked for";
        ManagerTest::TearDown();
    }

    // Libraries a (open) and b (in the history box) in a folder of their own, a filled by `fill` first, and the
    // main window on them.
    void begin(const QString &tag, const std::function<void(ctreebook &)> &fill = {})
    {
        w.reset();
        own = nullptr;
        again = {};
        intruded = false;
        ASSERT_TRUE(QDir().mkpath(dataPath(tag)));
        a = makeLibrary(dataPath(tag + QStringLiteral("/甲.mdb")));
        b = makeLibrary(dataPath(tag + QStringLiteral("/乙.mdb")));
        if (fill) {
            ctreebook lib;
            ASSERT_TRUE(lib.openDB(a.path));
            fill(lib);
            lib.closeDB();
        }
        dropped = makeFolder(tag + QStringLiteral("/不应导入"), 2);
        w = start(b.path);
        // The file pane's folders are read before any command: an answer that comes in during a command's pump
        // takes that pump's turn from the probe's timer, which would then count the pumps one late.
        foldertree::waitForFolderTree(*w->filePane());
        w->openLibrary(a.path);
        ASSERT_EQ(w->currDB(), a.path);
        ASSERT_GE(w->Combo1->findText(QFileInfo(b.path).fileName()), 0);
        otherBefore = testsupport::fileDigest(b.path);
        QApplication::processEvents();
        user = std::make_unique<testsupport::User>();
    }

    // Everything a user may do while the command pumps, as real events; none of it may reach a window.
    void intrude()
    {
        ASSERT_TRUE(InputHold::active()) << "the command pumps under a hold";
        FormZelvaneManager &win = *w;
        {
            SCOPED_TRACE("another library picked in the history box Combo1");
            commandHoldTryCombo(win.Combo1);
            EXPECT_EQ(win.currDB(), a.path);
        }
        {
            SCOPED_TRACE("打开书库, the file dialog ready to answer the other library");
            CommonDialog::setNextFileName(b.path);
            QTest::mouseClick(win.Command1, Qt::LeftButton);
            EXPECT_EQ(CommonDialog::dropNextAnswers(), 1) << "the file dialog was asked";
            EXPECT_EQ(win.currDB(), a.path);
        }
        {
            SCOPED_TRACE("the menus (打开书库文件, the history, 退出)");
            commandHoldTryMenuBar(&win);
        }
        {
            SCOPED_TRACE("a click on another node of the tree");
            QTreeWidgetItem *other =
                node(win, win.tvw1->currentItem() == node(win, a.pictures) ? a.secret : a.pictures);
            commandHoldTryNode(win.tvw1, other);
        }
        if (again) {
            SCOPED_TRACE("the same command started again");
            again();
        }
        {
            SCOPED_TRACE("a folder dropped on the tree: a second import");
            auto *data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(dropped)});
            testsupport::deliverDrop(win.tvw1->viewport(), win.tvw1->viewport()->rect().center(), data);
            delete data;
        }
        // The close boxes last: held until the command has ended, when the windows close.
        if (own) {
            SCOPED_TRACE("the close box of the command's own window");
            EXPECT_FALSE(own->close());
            EXPECT_TRUE(own->isVisible());
        }
        {
            SCOPED_TRACE("the close box of the main window");
            EXPECT_FALSE(win.close());
            EXPECT_TRUE(win.isVisible());
        }
        EXPECT_EQ(win.currDB(), a.path);
        intruded = true;
    }

    // After the command: the windows close, the other library is as it was, nothing of the drop arrived.
    void expectHeldThrough()
    {
        EXPECT_TRUE(intruded) << "the command ended before its pump was reached";
        EXPECT_EQ(user->unexpected(), 0) << "a dialog came up";
        if (own) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !own || !own->isVisible(); }, 5000))
                << "the close of the command's window asked meanwhile";
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return !w->isVisible(); }, 5000)) << "the close asked meanwhile";
        w.reset();
        EXPECT_EQ(testsupport::fileDigest(b.path), otherBefore) << "the other library file changed";
        ctreebook r;
        ASSERT_TRUE(r.openDBReadOnly(a.path));
        EXPECT_EQ(
            r.myDB()
                .OpenRecordset(QStringLiteral("SELECT count(*) FROM tree WHERE bt = ?"), {QStringLiteral("不应导入")})
                .value(0)
                .toLongLong(),
            0)
            << "the dropped folder was imported";
        expectSound(a.path);
    }

    // Runs the command with the intrusions sent from inside its `at`-th pump.
    void runHeld(int at, const std::function<void()> &command)
    {
        testsupport::PumpProbe probe(at, [this] { intrude(); });
        command();
        EXPECT_TRUE(probe.fired()) << "the command pumped " << probe.pumpsSeen() << " times";
    }

    QString makeFolder(const QString &name, int files, const QString &text = QStringLiteral("apple"))
    {
        const QString folder = dataPath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < files; ++i)
            testsupport::writeFile(folder + QStringLiteral("/书%1.txt").arg(i, 3, 10, QLatin1Char('0')),
                                   (text.contains(QStringLiteral("%1")) ? text.arg(i) : text).toUtf8());
        return folder;
    }

    // Twenty texts 书00 … 书19 in 文学/小说 of a, beside 红楼梦.
    void addBooks(ctreebook &lib)
    {
        for (int i = 0; i < 20; ++i)
            ASSERT_GT(lib.insertText(a.novels, QStringLiteral("书%1").arg(i, 2, 10, QLatin1Char('0')),
                                     QStringLiteral("第%1本").arg(i), 0),
                      0);
    }

    // The library batch window on 文学/小说 of a, as its menu entry opens it.
    Form批量修改书库 *openLibraryEditor()
    {
        for (qint32 id : {a.literature, a.novels}) {
            click(*w, node(*w, id));
            QApplication::processEvents();
        }
        trigger(*w, QStringLiteral("menu_批量修改书库内容"));
        return BatchLaunchers::of(w.get())->libraryEditor();
    }

    // The title tab of the batch window listing its 21 rows, each given the new title 新<old title>, all chosen.
    static void listForNewTitles(BatchFrame *frame)
    {
        frame->SSTab1->setCurrentIndex(14);
        QTest::mouseClick(frame->Command38, Qt::LeftButton);
        QApplication::processEvents();
        QTreeWidget *list = frame->lvws[13];
        ASSERT_EQ(list->topLevelItemCount(), 21);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setText(0, QStringLiteral("新") + list->topLevelItem(i)->text(1));
        list->selectAll();
    }

    Library a, b;
    std::unique_ptr<FormZelvaneManager> w;
    QByteArray otherBefore;
    QString dropped;
    bool intruded = false;
    // Answers no dialog: one that comes up is closed and counted.
    std::unique_ptr<testsupport::User> user;
    // The command's own window, which the user also tries to close.
    QPointer<QWidget> own;
    // Real events that would start the command again.
    std::function<void()> again;
};

TEST_F(LongCommandHold, AFolderImportHoldsEverythingElseAndStoresEveryFileInItsOwnLibrary)
{
    begin(QStringLiteral("import"));
    const QString folder = makeFolder(QStringLiteral("唐诗"), 40);
    again = [this] {
        // 导入选定目录到当前书类 is in the menu 目录操作; the menus are tried above, and a drop is below.
        commandHoldTryMenuBar(w.get());
    };
    int lines = 0;
    QObject::connect(w->cbooks(), &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
        if (text.startsWith(QStringLiteral("正在导入文件")) && ++lines == 10)
            intrude();
    });
    click(*w, node(*w, a.literature));
    QApplication::processEvents();
    QString said;
    QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine,
                     [&said](const QString &text) { said = text; });
    // The main window's close (the last intrusion) stops the import after its next commit, if one comes before
    // its end: then the files committed are those its line counts.
    const bool whole =
        LibraryImport::of(w.get())->importFolderTree(ctreebook::recordKey(a.literature), folder, false, false);
    {
        ctreebook r;
        ASSERT_TRUE(r.openDBReadOnly(a.path));
        const qint32 cat = r.findPidPath(a.literature, QStringLiteral("唐诗")).value();
        ASSERT_GT(cat, 0);
        std::vector<qint32> ids;
        const qint32 stored = r.getSubID(cat, ids).value();
        if (whole)
            EXPECT_EQ(stored, 40) << "every file is in the library the import started on";
        else if (stored == 0)
            // Stopped while the sources were still being looked at: nothing was written.
            EXPECT_TRUE(said.contains(QStringLiteral("导入已中止")) &&
                        said.contains(QStringLiteral("没有导入任何文件")))
                << said.toStdString();
        else
            EXPECT_TRUE(said.contains(QStringLiteral("导入已中止")) &&
                        said.contains(QStringLiteral(" %1 个文件").arg(stored)))
                << said.toStdString();
    }
    expectHeldThrough();
}

TEST_F(LongCommandHold, AContentSearchHoldsEverythingElseAndListsOnlyItsOwnLibrary)
{
    begin(QStringLiteral("content"), [this](ctreebook &lib) {
        for (int i = 0; i < 30; ++i)
            ASSERT_GT(lib.insertText(a.novels, QStringLiteral("苹果%1").arg(i), QStringLiteral("an apple"), 0), 0);
    });
    storehooks::setPumpInterval(0);
    again = [this] { commandHoldTryCombo(w->Combo4); };
    int rows = 0;
    QObject::connect(w->ListView2->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (++rows == 5)
            intrude();
    });
    click(*w, node(*w, a.literature));
    // The click's handler pumped: the hold it began ends once messages run outside it, before the next input.
    QApplication::processEvents();
    w->Text1->setText(QStringLiteral("apple"));
    const int contents = w->Combo4->findText(QStringLiteral("查找所有内容"));
    ASSERT_GE(contents, 0);
    testsupport::chooseInCombo(w->Combo4, contents);
    EXPECT_EQ(w->ListView2->topLevelItemCount(), 30);
    for (int i = 0; i < w->ListView2->topLevelItemCount(); ++i)
        EXPECT_TRUE(w->ListView2->topLevelItem(i)->text(0).startsWith(QStringLiteral("苹果")));
    expectHeldThrough();
}

// The other long commands that write or list a library, each run once with every intrusion sent from inside
// one of its pumps. What each reported is compared with what its library or folder holds afterwards.
TEST_F(LongCommandHold, EveryOtherLongCommandHoldsTheUserOffAndHoldsWhatItReported)
{
    // The copy window on a (pane 1) and c (pane 2), 文学 of a and the root of c chosen.
    struct CopyWindow
    {
        Library c;
        QPointer<Form书库对拷> form;
        qint32 cBefore = 0;
        qint32 aBefore = 0;
        // 文学 of a with everything below it.
        qint32 literature = 0;
    };
    const auto openCopyWindow = [this](CopyWindow &cw) {
        cw.c = makeLibrary(QFileInfo(a.path).absolutePath() + QStringLiteral("/丙.mdb"));
        cw.cBefore = commandHoldRecordCount(cw.c.path);
        cw.aBefore = commandHoldRecordCount(a.path);
        cw.literature = 1 + commandHoldRecordCount(a.path, a.literature);
        click(*w, node(*w, a.literature));
        QApplication::processEvents();
        trigger(*w, QStringLiteral("menu_书库对拷"));
        cw.form = dynamic_cast<Form书库对拷 *>(w->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
        ASSERT_NE(cw.form.data(), nullptr);
        ASSERT_TRUE(cw.form->loadLibraryIntoPane(cw.c.path, 2));
        // Each step pumped: messages run before the next click, as they do between a user's clicks.
        QApplication::processEvents();
        for (auto [tree, id] : {std::pair{cw.form->tvw1, a.literature}, std::pair{cw.form->tvw2, 1}}) {
            cw.form->bookOf(tree)->gotoSelectedID(*LibraryTreeSink::of(tree), id);
            QApplication::processEvents();
            QTreeWidgetItem *n = cw.form->nodeOfId(tree, id);
            ASSERT_NE(n, nullptr);
            tree->scrollToItem(n);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
            QApplication::processEvents();
            ASSERT_EQ(tree->currentItem(), n);
            ASSERT_EQ(cw.form->currTvw(), tree);
        }
        own = cw.form.data();
        again = [form = cw.form] {
            commandHoldTryMenuBar(form);
            QTreeWidgetItem *root = form->nodeOfId(form->tvw2, 1);
            ASSERT_NE(root, nullptr);
            ASSERT_GT(root->childCount(), 0);
            commandHoldTryNode(form->tvw2, root->child(root->childCount() - 1));
            commandHoldTryCombo(form->Combo2);
        };
    };
    // What the copy said it stored ("共 N 条记录从 文学 移动到 …") is what c gained: the whole 文学 of a.
    const auto expectCopied = [](const CopyWindow &cw, const QString &said) {
        const int n = commandHoldNumberAfter(said, QStringLiteral("共"));
        EXPECT_TRUE(said.contains(QStringLiteral(" 条记录从 文学 移动到 "))) << said.toStdString();
        EXPECT_EQ(n, cw.literature) << said.toStdString();
        EXPECT_EQ(commandHoldRecordCount(cw.c.path), cw.cBefore + n);
    };
    const auto runCopyMenu = [this, openCopyWindow](CopyWindow &cw, const char *entry) {
        openCopyWindow(cw);
        ASSERT_TRUE(cw.form);
        QAction *action = cw.form->pmenu->findChild<QAction *>(QString::fromUtf8(entry));
        ASSERT_NE(action, nullptr) << entry;
        runHeld(2, [action] { action->trigger(); });
    };

    // The duplicate finder on a, which holds ten pairs of equal contents.
    const auto fillPairs = [this](ctreebook &lib) {
        for (int i = 0; i < 10; ++i) {
            const QString text = QStringLiteral("同一内容 %1 ").arg(i).repeated(20);
            ASSERT_GT(lib.insertText(a.novels, QStringLiteral("甲%1").arg(i), text, 0), 0);
            ASSERT_GT(lib.insertText(a.poems, QStringLiteral("乙%1").arg(i), text, 0), 0);
        }
    };
    const auto openDupFinder = [this]() -> Form处理相同内容 * {
        trigger(*w, QStringLiteral("menu_处理相同内容"));
        Form处理相同内容 *finder = w->dupFinder();
        EXPECT_NE(finder, nullptr);
        if (!finder)
            return nullptr;
        EXPECT_EQ(finder->List1->count(), 1);
        own = finder;
        again = [finder] {
            QTest::mouseClick(finder->Command3, Qt::LeftButton);
            commandHoldTryCombo(finder->Combo1);
            // 处理内容 holds 中止正在执行的操作, which stays reachable.
            QAction *stop = finder->findChild<QAction *>(QStringLiteral("menu_中止正在执行的操作"));
            ASSERT_NE(stop, nullptr);
            QMenu *stopMenu = nullptr;
            for (QAction *title : finder->menuBar()->actions())
                if (title->menu() && title->menu()->actions().contains(stop))
                    stopMenu = title->menu();
            commandHoldTryMenuBar(finder, stopMenu);
        };
        return finder;
    };

    // A batch window's title run over its 21 rows, from its button, with the intrusions from its second pump (a
    // run pumps at its start, then at most every 50 ms: the second is its first row's, however fast the rows
    // go); the close pressed its 中止, so the run stopped. Answers the count it reported.
    const auto runRetitle = [this](BatchFrame *frame) {
        listForNewTitles(frame);
        own = frame;
        again = [frame] {
            QTest::mouseClick(frame->Command39, Qt::LeftButton);
            QTest::mouseClick(frame->Command38, Qt::LeftButton);
        };
        runHeld(2, [frame] { QTest::mouseClick(frame->Command39, Qt::LeftButton); });
        const QString said = frame->statusText();
        EXPECT_TRUE(said.startsWith(QStringLiteral("已中止。"))) << said.toStdString();
        const int renamed = commandHoldNumberAfter(said, QStringLiteral("共改名"));
        EXPECT_GE(renamed, 1) << said.toStdString();
        return renamed;
    };

    struct Case
    {
        const char *name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"title search",
         [this] {
             begin(QStringLiteral("titles"), [this](ctreebook &lib) { addBooks(lib); });
             again = [this] { commandHoldTryCombo(w->Combo4); };
             w->Text1->setText(QStringLiteral("书"));
             const int titles = w->Combo4->findText(QStringLiteral("查找标题"));
             ASSERT_GE(titles, 0);
             runHeld(1, [this, titles] { testsupport::chooseInCombo(w->Combo4, titles); });
             EXPECT_EQ(w->ListView2->topLevelItemCount(), 20);
             for (int i = 0; i < w->ListView2->topLevelItemCount(); ++i)
                 EXPECT_TRUE(w->ListView2->topLevelItem(i)->text(0).startsWith(QStringLiteral("书")));
             EXPECT_EQ(commandHoldNumberAfter(w->panelText(1), QStringLiteral("共找到")), 20)
                 << w->panelText(1).toStdString();
         }},
        {"export of a category",
         [this] {
             begin(QStringLiteral("export"), [this](ctreebook &lib) { addBooks(lib); });
             const QString root = dataPath(QStringLiteral("export/导出"));
             ASSERT_TRUE(QDir().mkpath(root));
             w->filePane()->fillFolderTree(root);
             QTreeWidgetItem *folder = w->tvw2->topLevelItem(0);
             ASSERT_NE(folder, nullptr);
             w->tvw2->setCurrentItem(folder);
             click(*w, node(*w, a.literature));
             QApplication::processEvents();
             again = [this, folder] {
                 // A node dropped on the folder is the same export.
                 std::unique_ptr<QMimeData> data(LibraryNodeMime::make(a.path, a.literature));
                 testsupport::deliverDrop(w->tvw2->viewport(), w->tvw2->visualItemRect(folder).center(), data.get());
             };
             QAction *exportAction = w->menu_导出;
             ASSERT_TRUE(exportAction->isEnabled());
             runHeld(5, [exportAction] { exportAction->trigger(); });
             // The close of the main window asked among the intrusions stops the export when it comes while the
             // export waits for its disk; then it says so, and what it wrote is whole all the same.
             const bool stoppedByClose = w->panelText(1).contains(QStringLiteral("导出已中止（窗口已关闭"));
             EXPECT_TRUE(stoppedByClose ||
                         (w->panelText(1).startsWith(QStringLiteral("项目<文学>被导出到目录 ") + root) &&
                          w->panelText(1).endsWith(QStringLiteral("完成."))))
                 << w->panelText(1).toStdString();
             // Every item of 文学, each whole, and nothing else.
             QStringList files;
             for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                 files << QDir(root).relativeFilePath(it.next());
             if (stoppedByClose) {
                 EXPECT_LE(files.size(), 22) << files.join(QLatin1Char(' ')).toStdString();
             } else {
                 EXPECT_EQ(files.size(), 22) << files.join(QLatin1Char(' ')).toStdString();
             }
             if (!stoppedByClose || files.contains(QStringLiteral("文学/小说/书07.txt"))) {
                 EXPECT_EQ(testsupport::readFile(root + QStringLiteral("/文学/小说/书07.txt")),
                           platform::toAnsi(QStringLiteral("第7本")));
             }
         }},
        {"copy window: copy",
         [this, runCopyMenu, expectCopied] {
             begin(QStringLiteral("copy"), [this](ctreebook &lib) { addBooks(lib); });
             CopyWindow cw;
             runCopyMenu(cw, "menu复制选定对象");
             ASSERT_TRUE(cw.form);
             expectCopied(cw, cw.form->panelText(2));
         }},
        {"copy window: move",
         [this, runCopyMenu, expectCopied] {
             // The closes asked during the copy answer the delete question as its cancel: the copy is whole,
             // the source stays, and the window says the move did not complete.
             begin(QStringLiteral("move"), [this](ctreebook &lib) { addBooks(lib); });
             CopyWindow cw;
             runCopyMenu(cw, "menu_移动选定对象");
             ASSERT_TRUE(cw.form);
             EXPECT_EQ(commandHoldRecordCount(cw.c.path), cw.cBefore + cw.literature) << "the copy is not whole";
             EXPECT_EQ(commandHoldRecordCount(a.path), cw.aBefore) << "the source lost items";
             EXPECT_TRUE(commandHoldChildTitles(a.path, 1).contains(QStringLiteral("文学")))
                 << "a move stopped by a close deleted its source";
             EXPECT_TRUE(cw.form->panelText(2).startsWith(QStringLiteral("移动没有完成")) ||
                         cw.form->panelText(1).startsWith(QStringLiteral("移动没有完成")))
                 << cw.form->panelText(1).toStdString() << " | " << cw.form->panelText(2).toStdString();
         }},
        {"copy window: merge into the main window's library",
         [this, runCopyMenu] {
             begin(QStringLiteral("merge"), [this](ctreebook &lib) { addBooks(lib); });
             CopyWindow cw;
             runCopyMenu(cw, "menu_合并到对方书库");
             ASSERT_TRUE(cw.form);
             // From the pane chosen last (c) into the other, the main window's library: the one the history box
             // and 打开书库 would reopen.
             const QString said = cw.form->panelText(2);
             EXPECT_EQ(commandHoldNumberAfter(said, QStringLiteral("共")), cw.cBefore) << said.toStdString();
             EXPECT_TRUE(said.endsWith(QStringLiteral("移动到 ") + a.path)) << said.toStdString();
             EXPECT_EQ(commandHoldRecordCount(a.path), cw.aBefore + cw.cBefore);
         }},
        {"copy window: a node dropped on the other tree",
         [this, openCopyWindow, expectCopied] {
             begin(QStringLiteral("drag"), [this](ctreebook &lib) { addBooks(lib); });
             CopyWindow cw;
             openCopyWindow(cw);
             ASSERT_TRUE(cw.form);
             std::unique_ptr<QMimeData> data(LibraryNodeMime::make(a.path, a.literature));
             QTreeWidgetItem *target = cw.form->nodeOfId(cw.form->tvw2, 1);
             ASSERT_NE(target, nullptr);
             const QPoint at = cw.form->tvw2->visualItemRect(target).center();
             runHeld(2, [&] {
                 cw.form->setDragTvw(cw.form->tvw1);
                 testsupport::deliverDrop(cw.form->tvw2->viewport(), at, data.get());
                 cw.form->setDragTvw(nullptr);
             });
             expectCopied(cw, cw.form->panelText(2));
         }},
        {"duplicate finder: search",
         [this, fillPairs, openDupFinder] {
             begin(QStringLiteral("dupsearch"), fillPairs);
             Form处理相同内容 *finder = openDupFinder();
             ASSERT_NE(finder, nullptr);
             // The close asks whether to save the result; no.
             MessageBox::setNextAnswer(MessageBox::vbNo);
             runHeld(2, [finder] { QTest::mouseClick(finder->Command3, Qt::LeftButton); });
             EXPECT_EQ(finder->lvw2->topLevelItemCount(), 10);
             EXPECT_EQ(finder->panelText(3), QStringLiteral("共10条."));
         }},
        {"duplicate finder: the rule 删除全部",
         [this, fillPairs, openDupFinder] {
             begin(QStringLiteral("dupdelete"), fillPairs);
             Form处理相同内容 *finder = openDupFinder();
             ASSERT_NE(finder, nullptr);
             QTest::mouseClick(finder->Command3, Qt::LeftButton);
             ASSERT_EQ(finder->lvw2->topLevelItemCount(), 10);
             QApplication::processEvents();
             const qint32 before = commandHoldRecordCount(a.path);
             const int all = finder->Combo1->findText(QStringLiteral("删除全部"));
             ASSERT_GE(all, 0);
             MessageBox::setNextAnswer(MessageBox::vbNo);
             // The finder closes as soon as the command has ended (its close was asked meanwhile): what it said
             // is read as it closes.
             QString said;
             CommandHoldCloseWatch watch(finder, [&] { said = finder->panelText(2); });
             runHeld(3, [&] { testsupport::chooseInCombo(finder->Combo1, all); });
             if (own)
                 said = finder->panelText(2);
             // The close pressed 中止执行: the rule ends after the pair in hand, and says what it deleted.
             const int deleted = commandHoldNumberAfter(said, QStringLiteral("共删除"));
             EXPECT_GE(deleted, 1) << said.toStdString();
             EXPECT_EQ(commandHoldRecordCount(a.path), before - deleted) << said.toStdString();
         }},
        {"batch library window: new titles",
         [this, runRetitle] {
             begin(QStringLiteral("batchlib"), [this](ctreebook &lib) { addBooks(lib); });
             Form批量修改书库 *editor = openLibraryEditor();
             ASSERT_NE(editor, nullptr);
             const int renamed = runRetitle(editor);
             EXPECT_EQ(
                 commandHoldChildTitles(a.path, a.novels).filter(QRegularExpression(QStringLiteral("^新"))).size(),
                 renamed);
         }},
        {"batch file window: new titles",
         [this, runRetitle] {
             begin(QStringLiteral("batchfiles"));
             const QString folder = makeFolder(QStringLiteral("batchfiles/文档"), 21, QStringLiteral("第%1篇"));
             w->filePane()->fillFolderTree(folder);
             w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
             const QByteArray aBefore = testsupport::fileDigest(a.path);
             trigger(*w, QStringLiteral("menu_批量处理文件2"));
             Form批量处理文件 *processor = BatchLaunchers::of(w.get())->fileProcessor();
             ASSERT_NE(processor, nullptr);
             const int renamed = runRetitle(processor);
             EXPECT_EQ(QDir(folder).entryList({QStringLiteral("新*")}, QDir::Files).size(), renamed);
             EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 21);
             EXPECT_EQ(testsupport::fileDigest(a.path), aBefore) << "the open library changed";
         }},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        expectHeldThrough();
    }
}
// SIGTERM while a command pumps: the program's own handler, reached by a real signal, asks for the close; the
// command ends (the import after its next commit, the batch run at its next row), and then
// the window closes as its close box closes it, writing its settings.
TEST_F(LongCommandHold, ASigtermWhileACommandPumpsEndsTheCommandThenClosesTheWindow)
{
    struct DefaultSignals
    {
        ~DefaultSignals()
        {
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGHUP, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
        }
    } restore;
    // The signal is sent from inside the command's `at`-th pump; its handler runs in the next pump.
    const auto sigterm = [this](int at) {
        ModUI::closeOnTerminationSignals(*w);
        return std::make_unique<testsupport::PumpProbe>(at, [this] {
            ASSERT_TRUE(InputHold::active());
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
            intruded = true;
        });
    };
    const auto expectClosedWithSettings = [this] {
        EXPECT_TRUE(intruded);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !w->isVisible(); }, 5000)) << "the window outlived SIGTERM";
        w.reset();
        EXPECT_EQ(platform::IniFile::readString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                                QStringLiteral("系统设置"), QStringLiteral("currDB"), QString()),
                  a.path)
            << "the close wrote the settings";
        EXPECT_EQ(testsupport::fileDigest(b.path), otherBefore);
        expectSound(a.path);
    };

    {
        SCOPED_TRACE("a folder import");
        begin(QStringLiteral("sigterm-import"));
        const QString folder = makeFolder(QStringLiteral("sigterm-import/宋词"), 30);
        click(*w, node(*w, a.literature));
        QApplication::processEvents();
        const auto probe = sigterm(3);
        QString said;
        QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine,
                         [&said](const QString &text) { said = text; });
        // The signal stops the import after its next commit, if one comes before its end.
        const bool whole =
            LibraryImport::of(w.get())->importFolderTree(ctreebook::recordKey(a.literature), folder, false, false);
        EXPECT_TRUE(probe->fired());
        EXPECT_TRUE(w->isVisible()) << "closed under the import";
        const qint32 category = commandHoldFind(a.path, a.literature, QStringLiteral("宋词"));
        const qsizetype stored = category > 0 ? commandHoldChildTitles(a.path, category).size() : 0;
        if (whole)
            EXPECT_EQ(stored, 30);
        else if (said.contains(QStringLiteral("没有导入任何文件")) || said == QStringLiteral("导入失败: 导入已中止"))
            // Stopped while the sources were still being looked at, or before the category's own commit: nothing
            // was written, no category made.
            EXPECT_EQ(category, 0) << said.toStdString();
        else
            EXPECT_TRUE(said.contains(QStringLiteral("导入已中止")) &&
                        said.contains(QStringLiteral(" %1 个文件").arg(stored)))
                << said.toStdString();
        expectClosedWithSettings();
    }
    {
        SCOPED_TRACE("a batch run");
        begin(QStringLiteral("sigterm-batch"), [this](ctreebook &lib) { addBooks(lib); });
        Form批量修改书库 *editor = openLibraryEditor();
        ASSERT_NE(editor, nullptr);
        listForNewTitles(editor);
        // A run pumps at its start and then at most every 50 ms: sent from the first pump, the signal is handled
        // in the run's first paced pump, however fast the rows go.
        const auto probe = sigterm(1);
        QTest::mouseClick(editor->Command39, Qt::LeftButton);
        EXPECT_TRUE(probe->fired());
        const QString said = editor->statusText();
        EXPECT_TRUE(said.startsWith(QStringLiteral("已中止。"))) << said.toStdString();
        const int renamed = commandHoldNumberAfter(said, QStringLiteral("共改名"));
        EXPECT_GE(renamed, 1);
        EXPECT_LT(renamed, 21);
        EXPECT_EQ(commandHoldChildTitles(a.path, a.novels).filter(QRegularExpression(QStringLiteral("^新"))).size(),
                  renamed);
        expectClosedWithSettings();
    }
}
} // namespace
