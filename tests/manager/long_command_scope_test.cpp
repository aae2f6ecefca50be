// A long command is one scope: its questions are real boxes answered inside it with the mouse, a close or a
// signal meanwhile (also while a question is open) stops it, answers the question as its cancel would, and is done
// after it, never inside a box; its stop menu item is reachable while it runs; and outside any command input is
// never dropped (a first click on a category is followed by the keys typed straight after it).
#include "managerfixture.h"

#include "manager/LibraryImport.h"
#include "manager/tools/Form书库对拷.h"
#include "manager/tools/Form处理相同内容.h"
#include "store/storehooks.h"
#include "support/pumpprobe.h"
#include "support/testsupport.h"
#include "support/wmclose.h"
#include "ui/LongCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>

#include <csignal>

#include <signal.h>
#include <unistd.h>

using namespace managerfixture;

namespace {
// The question box showing text, once it is open and shown.
QMessageBox *scopeOpenQuestion(const QString &text)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->text().contains(text) ? box : nullptr;
}

// The menu of the window's menu bar that holds action.
QMenu *scopeMenuHolding(QMainWindow *window, QAction *action)
{
    for (QAction *title : window->menuBar()->actions())
        if (title->menu() && title->menu()->actions().contains(action))
            return title->menu();
    return nullptr;
}

class LongCommandScope : public ManagerTest
{
protected:
    void TearDown() override
    {
        storehooks::setPumpInterval(100);
        w.reset();
        EXPECT_EQ(MessageBox::dropNextAnswers(), 0) << "a queued answer was never asked for";
        ManagerTest::TearDown();
    }

    void begin(const QString &tag, const std::function<void(ctreebook &)> &fill = {})
    {
        w.reset();
        ASSERT_TRUE(QDir().mkpath(dataPath(tag)));
        a = makeLibrary(dataPath(tag + QStringLiteral("/甲.mdb")));
        c = makeLibrary(dataPath(tag + QStringLiteral("/丙.mdb")));
        if (fill) {
            ctreebook lib;
            ASSERT_TRUE(lib.openDB(a.path));
            fill(lib);
            lib.closeDB();
        }
        w = start(a.path);
        ASSERT_EQ(w->currDB(), a.path);
        QApplication::processEvents();
    }

    void addBooks(ctreebook &lib, qint32 under, int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_GT(lib.insertText(under, QStringLiteral("书%1").arg(i, 2, 10, QLatin1Char('0')),
                                     QStringLiteral("第%1本").arg(i), 0),
                      0);
    }

    // The copy window on a (pane 1, 文学 chosen) and c (pane 2, its root chosen), the main window's way.
    QPointer<Form书库对拷> openCopyWindow()
    {
        click(*w, node(*w, a.literature));
        QApplication::processEvents();
        trigger(*w, QStringLiteral("menu_书库对拷"));
        QPointer<Form书库对拷> form =
            dynamic_cast<Form书库对拷 *>(w->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
        EXPECT_NE(form.data(), nullptr);
        if (!form)
            return form;
        EXPECT_TRUE(form->loadLibraryIntoPane(c.path, 2));
        QApplication::processEvents();
        for (auto [tree, id] : {std::pair{form->tvw1, a.literature}, std::pair{form->tvw2, 1}}) {
            form->bookOf(tree)->gotoSelectedID(*LibraryTreeSink::of(tree), id);
            QApplication::processEvents();
            QTreeWidgetItem *n = form->nodeOfId(tree, id);
            EXPECT_NE(n, nullptr);
            if (!n)
                return nullptr;
            tree->scrollToItem(n);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
            QApplication::processEvents();
        }
        return form;
    }

    Library a, c;
    std::unique_ptr<FormZelvaneManager> w;
};

// 移动选定对象 copies 文学 of a into c and then asks "确实要删除<文学>吗？" in a real box. A close of the copy
// window, a close of the main window or SIGTERM, sent during the copy or while the box is open, answers the box
// as 否 would: the source stays, the copy is whole, nothing is deleted under the box, and the window closes once
// the command has ended. A real click on 是 completes the move. A close of another window (the idle duplicate
// finder) during the copy is not the move's: the move asks and deletes on 是, and that window closes after it.
// Through the window manager, a close of a window under the open box never reaches it: the box stays, the close
// is dropped, and 是 completes the move.
TEST_F(LongCommandScope, AMoveMeetingACloseOrASignalKeepsEveryItemAndClosesOnlyAfterTheCommand)
{
    DefaultSignalsAfter restore;
    enum class Intrusion {
        None,
        CopyWindowClose,
        MainWindowClose,
        Sigterm,
        OtherWindowClose,
        CopyWindowCloseBox,
        MainWindowCloseBox
    };
    enum class When { DuringTheCopy, WhileTheQuestionIsOpen };
    struct Case
    {
        const char *name;
        Intrusion intrusion;
        When when;
    };
    const Case cases[] = {
        {"the copy window's close during the copy", Intrusion::CopyWindowClose, When::DuringTheCopy},
        {"the copy window's close box during the copy", Intrusion::CopyWindowCloseBox, When::DuringTheCopy},
        {"the copy window's close while the question is open", Intrusion::CopyWindowClose,
         When::WhileTheQuestionIsOpen},
        {"the main window's close while the question is open", Intrusion::MainWindowClose,
         When::WhileTheQuestionIsOpen},
        {"SIGTERM during the copy", Intrusion::Sigterm, When::DuringTheCopy},
        {"SIGTERM while the question is open", Intrusion::Sigterm, When::WhileTheQuestionIsOpen},
        {"是 clicked in the question", Intrusion::None, When::WhileTheQuestionIsOpen},
        {"the idle finder's close box during the copy", Intrusion::OtherWindowClose, When::DuringTheCopy},
        {"the copy window's close box under the open question", Intrusion::CopyWindowCloseBox,
         When::WhileTheQuestionIsOpen},
        {"the main window's close box under the open question", Intrusion::MainWindowCloseBox,
         When::WhileTheQuestionIsOpen},
    };
    const QString question = QStringLiteral("确实要删除<文学>吗？");
    int run = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        begin(QStringLiteral("move%1").arg(run++), [this](ctreebook &lib) { addBooks(lib, a.novels, 20); });
        storehooks::setPumpInterval(0);
        ModUI::closeOnTerminationSignals(*w);
        QPointer<Form处理相同内容> finder;
        if (k.intrusion == Intrusion::OtherWindowClose) {
            trigger(*w, QStringLiteral("menu_处理相同内容"));
            finder = w->dupFinder();
            ASSERT_TRUE(finder);
        }
        QPointer<Form书库对拷> form = openCopyWindow();
        ASSERT_TRUE(form);
        const QStringList moving = QStringList{QStringLiteral("文学")} + titlesBelow(a.path, a.literature);
        const QStringList cBefore = titlesBelow(c.path);
        // Through the window manager a close under the open box is dropped: the move goes on to 是.
        const bool dropped = k.when == When::WhileTheQuestionIsOpen && (k.intrusion == Intrusion::CopyWindowCloseBox ||
                                                                        k.intrusion == Intrusion::MainWindowCloseBox);
        const bool moves = k.intrusion == Intrusion::None || k.intrusion == Intrusion::OtherWindowClose || dropped;
        bool intruded = false;
        bool boxStayed = false;
        const auto intrude = [&] {
            intruded = true;
            switch (k.intrusion) {
            case Intrusion::CopyWindowClose:
                EXPECT_FALSE(form->close());
                break;
            case Intrusion::MainWindowClose:
                EXPECT_FALSE(w->close());
                break;
            case Intrusion::Sigterm:
                ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
                break;
            case Intrusion::OtherWindowClose:
                testsupport::closeAsWindowManager(finder);
                break;
            case Intrusion::CopyWindowCloseBox:
                testsupport::closeAsWindowManager(form);
                break;
            case Intrusion::MainWindowCloseBox:
                testsupport::closeAsWindowManager(w.get());
                break;
            case Intrusion::None:
                break;
            }
        };
        std::unique_ptr<testsupport::PumpProbe> probe;
        if (k.when == When::DuringTheCopy)
            probe = std::make_unique<testsupport::PumpProbe>(1, intrude);
        bool asked = false;
        bool hung = false;
        QTimer watcher;
        watcher.setInterval(5);
        QElapsedTimer since;
        since.start();
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            QMessageBox *box = scopeOpenQuestion(question);
            if (box && !asked) {
                asked = true;
                if (k.when == When::WhileTheQuestionIsOpen && k.intrusion != Intrusion::None) {
                    intrude();
                    boxStayed = scopeOpenQuestion(question) == box;
                }
                if (moves)
                    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            } else if (since.elapsed() > 10000 && QApplication::activeModalWidget()) {
                // The question was neither answered nor cancelled: the test fails instead of waiting for ever.
                hung = true;
                if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    dialog->reject();
            }
        });
        watcher.start();
        QAction *move = form->pmenu->findChild<QAction *>(QStringLiteral("menu_移动选定对象"));
        ASSERT_NE(move, nullptr);
        move->trigger();
        watcher.stop();
        EXPECT_FALSE(hung) << "the question stayed open";
        EXPECT_TRUE(form) << "the copy window was deleted under the command";
        EXPECT_FALSE(LongCommand::running());
        if (k.when == When::DuringTheCopy) {
            EXPECT_TRUE(probe->fired());
        } else {
            EXPECT_TRUE(asked) << "the move did not ask";
            EXPECT_TRUE(intruded || k.intrusion == Intrusion::None);
        }

        // The copy is whole in c; the source is gone only when the user said 是.
        const QStringList aAfter = titlesBelow(a.path);
        const QStringList cAfter = titlesBelow(c.path);
        EXPECT_EQ(cAfter.size(), cBefore.size() + moving.size());
        for (const QString &title : moving)
            EXPECT_TRUE(cAfter.contains(title)) << title.toStdString();
        if (moves) {
            EXPECT_TRUE(asked) << "the move did not ask";
            EXPECT_FALSE(aAfter.contains(QStringLiteral("文学"))) << "a move answered 是 left its source";
            EXPECT_TRUE(form->isVisible());
            if (dropped) {
                EXPECT_TRUE(boxStayed) << "a close under the box reached it";
                for (int i = 0; i < 5; ++i)
                    QApplication::processEvents();
                EXPECT_TRUE(form && form->isVisible()) << "a dropped close was carried out later";
                EXPECT_TRUE(w->isVisible()) << "a dropped close was carried out later";
            }
            if (k.intrusion == Intrusion::OtherWindowClose) {
                EXPECT_TRUE(finder && finder->isVisible()) << "the other window closed inside the command";
                EXPECT_TRUE(QTest::qWaitFor([&finder] { return !finder || !finder->isVisible(); }, 5000))
                    << "the other window did not close after the command";
            }
        } else {
            for (const QString &title : moving)
                EXPECT_TRUE(aAfter.contains(title)) << "deleted after a close: " << title.toStdString();
            EXPECT_TRUE(form->panelText(2).startsWith(QStringLiteral("移动没有完成")) ||
                        form->panelText(1).startsWith(QStringLiteral("移动没有完成")))
                << form->panelText(1).toStdString() << " | " << form->panelText(2).toStdString();
            // The close is done from the event loop, after the command.
            if (k.intrusion == Intrusion::CopyWindowClose || k.intrusion == Intrusion::CopyWindowCloseBox)
                EXPECT_TRUE(QTest::qWaitFor([&form] { return !form || !form->isVisible(); }, 5000));
            else
                EXPECT_TRUE(QTest::qWaitFor([this] { return !w->isVisible(); }, 5000));
        }
        w.reset();
        expectSound(a.path);
        expectSound(c.path);
    }
}

// During a folder import, the close box of another idle window (the duplicate finder, the copy window) is not
// the import's: the import goes on unstopped and stores every file, and that window closes after it. (The main
// window's close is the import's own and stops it: import_close_stop_test.)
TEST_F(LongCommandScope, AnImportRunsOnThroughACloseOfAnotherWindowWhichClosesAfterIt)
{
    enum class Other { Finder, CopyWindow };
    const struct
    {
        const char *name;
        Other other;
    } cases[] = {
        {"the idle duplicate finder", Other::Finder},
        {"the idle copy window", Other::CopyWindow},
    };
    constexpr int kFiles = 30;
    int run = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QString tag = QStringLiteral("import%1").arg(run++);
        begin(tag);
        const QString folder = dataPath(tag + QStringLiteral("/宋词"));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < kFiles; ++i)
            testsupport::writeFile(folder + QStringLiteral("/词%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                                   QByteArray("text ").repeated(i + 1));
        QPointer<QWidget> other;
        if (k.other == Other::Finder) {
            trigger(*w, QStringLiteral("menu_处理相同内容"));
            other = w->dupFinder();
        } else {
            other = openCopyWindow();
        }
        ASSERT_TRUE(other);
        click(*w, node(*w, a.literature));
        QApplication::processEvents();
        bool stoppedAfter = true;
        bool visibleDuring = false;
        testsupport::PumpProbe closeBox(2, [&] { testsupport::closeAsWindowManager(other); });
        testsupport::PumpProbe later(4, [&] {
            stoppedAfter = LongCommand::closeAsked();
            visibleDuring = other && other->isVisible();
        });
        ASSERT_TRUE(
            LibraryImport::of(w.get())->importFolderTree(ctreebook::recordKey(a.literature), folder, false, false));
        ASSERT_TRUE(closeBox.fired());
        ASSERT_TRUE(later.fired());
        EXPECT_TRUE(visibleDuring) << "the window closed inside the import";
        EXPECT_FALSE(stoppedAfter) << "the close stopped the import";
        {
            ctreebook r;
            ASSERT_TRUE(r.openDBReadOnly(a.path));
            const qint32 cat = r.findPidPath(a.literature, QStringLiteral("宋词")).value();
            ASSERT_GT(cat, 0);
            std::vector<qint32> ids;
            EXPECT_EQ(r.getSubID(cat, ids).value(), kFiles) << "the import did not store every file";
        }
        EXPECT_TRUE(other && other->isVisible()) << "closed before the event loop ran";
        EXPECT_TRUE(QTest::qWaitFor([&other] { return !other || !other->isVisible(); }, 5000))
            << "the window did not close after the import";
        w.reset();
        expectSound(a.path);
    }
}

// While 删除全部 runs, the finder's menu 处理内容 ▸ 中止正在执行的操作 is reached with the mouse and stops it after
// the pair in hand; the count it shows is what the library lost.
TEST_F(LongCommandScope, TheFindersStopMenuItemEndsARunningDeleteWithATrueCount)
{
    begin(QStringLiteral("dupstop"), [this](ctreebook &lib) {
        for (int i = 0; i < 30; ++i) {
            const QString text = QStringLiteral("同一内容 %1 ").arg(i).repeated(20);
            ASSERT_GT(lib.insertText(a.novels, QStringLiteral("甲%1").arg(i), text, 0), 0);
            ASSERT_GT(lib.insertText(a.poems, QStringLiteral("乙%1").arg(i), text, 0), 0);
        }
    });
    trigger(*w, QStringLiteral("menu_处理相同内容"));
    Form处理相同内容 *finder = w->dupFinder();
    ASSERT_NE(finder, nullptr);
    QTest::mouseClick(finder->Command3, Qt::LeftButton);
    ASSERT_EQ(finder->lvw2->topLevelItemCount(), 30);
    QApplication::processEvents();
    const qint32 before = titlesBelow(a.path).size();
    QAction *stop = finder->findChild<QAction *>(QStringLiteral("menu_中止正在执行的操作"));
    ASSERT_NE(stop, nullptr);
    QMenu *menu = scopeMenuHolding(finder, stop);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->title(), QStringLiteral("处理内容"));
    bool opened = false;
    testsupport::PumpProbe probe(3, [&] {
        QMenuBar *bar = finder->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        opened = QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000);
        if (opened)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(stop).center());
    });
    const int all = finder->Combo1->findText(QStringLiteral("删除全部"));
    ASSERT_GE(all, 0);
    testsupport::chooseInCombo(finder->Combo1, all);
    EXPECT_TRUE(probe.fired());
    EXPECT_TRUE(opened) << "the menu of the stop item did not open during the delete";
    const QString said = finder->panelText(2);
    ASSERT_TRUE(said.startsWith(QStringLiteral("共删除"))) << said.toStdString();
    const int deleted = QRegularExpression(QStringLiteral("共删除(\\d+)")).match(said).captured(1).toInt();
    EXPECT_GE(deleted, 1);
    EXPECT_LT(deleted, 30) << "the stop did not end the delete";
    EXPECT_EQ(titlesBelow(a.path).size(), before - deleted) << said.toStdString();
    EXPECT_EQ(finder->lvw2->topLevelItemCount(), 30 - deleted);
    // Closing the finder asks whether to keep the search; no.
    MessageBox::setNextAnswer(MessageBox::vbNo);
    finder->close();
    expectSound(a.path);
}

// A first click on a category loads its items and writes the status line; keys sent straight after it, already
// waiting in the queue, are each handled: the status line paints and runs none of them.
TEST_F(LongCommandScope, KeysSentStraightAfterAFirstClickOnACategoryAreEachHandled)
{
    begin(QStringLiteral("keys"), [this](ctreebook &lib) { addBooks(lib, a.novels, 40); });
    click(*w, node(*w, a.literature));
    QApplication::processEvents();
    QTreeWidgetItem *category = node(*w, a.novels);
    ASSERT_NE(category, nullptr);
    ASSERT_EQ(category->childCount(), 0) << "the category is loaded by its first click";
    w->tvw1->setFocus();
    QWidget *viewport = w->tvw1->viewport();
    const QPoint at = w->tvw1->visualItemRect(category).center();
    const QPoint global = viewport->mapToGlobal(at);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(viewport,
                                    new QMouseEvent(type, at, global, Qt::LeftButton,
                                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                    Qt::NoModifier));
    constexpr int kDowns = 5;
    for (int i = 0; i < kDowns; ++i)
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(w->tvw1, new QKeyEvent(type, Qt::Key_Down, Qt::NoModifier));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_GT(category->childCount(), 0) << "the click did not load the category";
    QTreeWidgetItem *expected = category;
    for (int i = 0; i < kDowns; ++i)
        expected = w->tvw1->itemBelow(expected);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(w->tvw1->currentItem(), expected)
        << "now on " << (w->tvw1->currentItem() ? w->tvw1->currentItem()->text(0).toStdString() : std::string("none"))
        << ", expected " << expected->text(0).toStdString();
    EXPECT_EQ(w->Text1->text(), expected->text(0)) << "the last key's node was not shown as clicked";
}
} // namespace
