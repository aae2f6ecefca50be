// The main window's other commands: moving through the tree by menu, reloading a category, its outline, the
// password commands, opening an item from the content list, and the splitter button.
#include "browserfixture.h"

#include "platform/DesktopOpener.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QUrl>

namespace {
using namespace browserfixture;

class Commands : public BrowserTest
{
protected:
    void TearDown() override
    {
        platform::DesktopOpener::setOpener({});
        BrowserTest::TearDown();
    }
    // Selects a node as a right click does: no click handling, no password.
    static void select(FormZelvaneBrowser &w, QTreeWidgetItem *item)
    {
        ASSERT_NE(item, nullptr);
        w.tvw1->setCurrentItem(item);
    }
    static Step changeTo(const QString &oldPass, const QString &fresh)
    {
        return [oldPass, fresh](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(oldPass);
            d->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(fresh);
            d->findChild<QLineEdit *>(QStringLiteral("Text3"))->setText(fresh);
            d->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        };
    }
};

TEST_F(Commands, ParentAndNextCategoryMoveOnlyWhereThereIsOne)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.novel));

    trigger(*w, QStringLiteral("menu_去上级目录"));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novels));
    EXPECT_FALSE(node(*w, lib.novels)->isExpanded());
    EXPECT_TRUE(w->ListView1->isVisible());
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/小说/1个(1K)"));

    // From 红楼梦 the next category after its own (小说) is 诗词.
    click(*w, node(*w, lib.novel));
    trigger(*w, QStringLiteral("menu_去下一目录"));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poems));
    EXPECT_TRUE(node(*w, lib.poems)->isExpanded());
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 1);

    // 诗词 is the last under 文学: from its item nothing moves, not even up to 诗词.
    click(*w, node(*w, lib.poem));
    trigger(*w, QStringLiteral("menu_去下一目录"));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));
    EXPECT_TRUE(w->rt1->isVisible());

    // The library's root is the only node without a parent; under it, 文学 has no next of its parent.
    click(*w, node(*w, lib.literature));
    trigger(*w, QStringLiteral("menu_去下一目录"));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.literature));
    trigger(*w, QStringLiteral("menu_去上级目录"));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, 1));
    for (const char *name : {"menu_去上级目录", "menu_去下一目录"}) {
        trigger(*w, QString::fromUtf8(name));
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, 1)) << name;
    }
}

TEST_F(Commands, RefreshReloadsACategoryAndAsksOnlyForOneNeverOpened)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    {
        // Another program adds an item meanwhile.
        ctreebook other;
        ASSERT_TRUE(other.openDB(lib.path));
        other.insertText(lib.novels, QStringLiteral("水浒传"), QStringLiteral("话说"), 0);
        other.closeDB();
    }
    QTreeWidgetItem *novels = node(*w, lib.novels);
    ASSERT_EQ(novels->childCount(), 1);
    {
        User user;
        trigger(*w, QStringLiteral("menu_刷新"));
        EXPECT_EQ(user.unexpected(), 0);
    }
    novels = node(*w, lib.novels);
    ASSERT_NE(novels, nullptr);
    EXPECT_EQ(novels->childCount(), 2);
    EXPECT_TRUE(novels->isExpanded());

    // An item: nothing removed, nothing loaded.
    click(*w, node(*w, lib.novel));
    trigger(*w, QStringLiteral("menu_刷新"));
    EXPECT_EQ(node(*w, lib.novels)->childCount(), 2);
    EXPECT_NE(node(*w, lib.novel), nullptr);

    // The protected category selected by a right click asks before its contents show; a refusal loads nothing.
    select(*w, node(*w, lib.secret));
    {
        User user({cancelPrompt()});
        trigger(*w, QStringLiteral("menu_刷新"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(node(*w, lib.secret)->childCount(), 0);
    {
        User user({typePassword(kSecretPassword)});
        trigger(*w, QStringLiteral("menu_刷新"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_NE(node(*w, lib.diary), nullptr);
    // Now opened: a second refresh asks nothing.
    {
        User user;
        trigger(*w, QStringLiteral("menu_刷新"));
        EXPECT_EQ(user.unexpected(), 0);
    }
    EXPECT_NE(node(*w, lib.diary), nullptr);
}

TEST_F(Commands, CategoryOutlineOpensAsTextAndAsksFirstForAProtectedOne)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    QStringList opened;
    QByteArray written;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        QFile f(url.toLocalFile());
        if (f.open(QIODevice::ReadOnly))
            written = f.readAll();
        return true;
    });
    auto w = start(lib.path);
    select(*w, node(*w, lib.literature));
    trigger(*w, QStringLiteral("menu_列表选定类型tvw1"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.at(0).endsWith(QStringLiteral(".txt")));
    const QString text = platform::fromAnsi(written);
    EXPECT_TRUE(text.startsWith(QStringLiteral("文学"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("        小说"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("                红楼梦"))) << text.toStdString();

    select(*w, node(*w, lib.secret));
    {
        User user({cancelPrompt()});
        trigger(*w, QStringLiteral("menu_列表选定类型tvw1"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Commands, TheOutlineOpensEachClosedCategoryInsideOrListsNothing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        qint32 hidden = b.insertPathBT(QStringLiteral("私藏"), lib.novels, 0);
        b.insertText(hidden, QStringLiteral("无题"), QStringLiteral("不给人看。"), 0);
        ASSERT_TRUE(b.putPasswd(kSecretPassword, hidden));
        b.closeDB();
    }
    QList<QString> written;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        QFile f(url.toLocalFile());
        written << (f.open(QIODevice::ReadOnly) ? platform::fromAnsi(f.readAll()) : QString());
        return true;
    });
    auto w = start(lib.path);
    select(*w, node(*w, lib.literature));
    {
        User user({cancelPrompt()});
        trigger(*w, QStringLiteral("menu_列表选定类型tvw1"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
    {
        User user({typePassword(kSecretPassword)});
        trigger(*w, QStringLiteral("menu_列表选定类型tvw1"));
        EXPECT_EQ(user.played(), 1);
    }
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.at(0).contains(QStringLiteral("                        无题"))) << written.at(0).toStdString();
    // Given once, the password holds for the rest of the opening.
    {
        User user;
        trigger(*w, QStringLiteral("menu_列表选定类型tvw1"));
        EXPECT_EQ(user.unexpected(), 0);
    }
    EXPECT_EQ(written.size(), 2);
}

TEST_F(Commands, PasswordCommandsReportEachOutcome)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        // No library yet.
        auto w = start();
        for (const char *name : {"menu_更改书库口令", "menu_更改当前书类口令"}) {
            trigger(*w, QString::fromUtf8(name));
            EXPECT_EQ(w->panelText(1), QStringLiteral("书库还没有装入或没有选定书类!")) << name;
        }
        closeWindow(w);
    }
    auto w = start(lib.path);
    click(*w, node(*w, lib.readme));
    trigger(*w, QStringLiteral("menu_更改当前书类口令"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("非书类无口令!"));

    select(*w, node(*w, lib.literature));
    {
        User user({cancelPrompt()});
        trigger(*w, QStringLiteral("menu_更改当前书类口令"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令更改取消或被取消!"));
    QString prompt;
    {
        User user({[&](QDialog *d) {
            prompt = d->findChild<QLabel *>(QStringLiteral("Label5"))->text();
            changeTo(QString(), QStringLiteral("新口令"))(d);
        }});
        trigger(*w, QStringLiteral("menu_更改当前书类口令"));
    }
    EXPECT_EQ(prompt, QStringLiteral("请输入类型<文学>口令: "));
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令更改成功!"));
    EXPECT_TRUE(w->cbook()->verifyPasswd(lib.literature, QStringLiteral("新口令")));

    // The library's own password: a wrong old one is refused inside the dialog, which the user then leaves.
    {
        User user({[&](QDialog *d) {
            prompt = d->findChild<QLabel *>(QStringLiteral("Label5"))->text();
            changeTo(QStringLiteral("不对"), QStringLiteral("x"))(d);
            if (d->isVisible())
                d->reject();
        }});
        trigger(*w, QStringLiteral("menu_更改书库口令"));
    }
    EXPECT_EQ(prompt, QStringLiteral("请输入书库<books>口令: "));
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令更改取消或被取消!"));
    {
        User user({changeTo(QString(), QStringLiteral("书库"))});
        trigger(*w, QStringLiteral("menu_更改书库口令"));
    }
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令更改成功!"));
    EXPECT_TRUE(w->cbook()->verifyPasswd(1, QStringLiteral("书库")));
}

TEST_F(Commands, ContentListDoubleClickOpensItemsAndSelectsTheirLoadedNode)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    auto doubleClick = [&w](int row) {
        QTreeWidgetItem *item = w->ListView1->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        w->ListView1->setCurrentItem(item);
        const QPoint at = w->ListView1->visualItemRect(item).center();
        QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w->ListView1->viewport(), Qt::LeftButton, {}, w->ListView1->visualItemRect(item).center());
        QApplication::processEvents();
    };
    // A category row opens only as its click does: no item shows.
    click(*w, node(*w, lib.literature));
    doubleClick(0);
    EXPECT_TRUE(w->ListView1->isVisible());
    EXPECT_FALSE(w->rt1->isVisible());

    click(*w, node(*w, lib.novels));
    doubleClick(0);
    EXPECT_TRUE(w->rt1->isVisible());
    EXPECT_TRUE(w->rt1->toPlainText().startsWith(QStringLiteral("第一回")));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));

    // Its node not loaded: the item shows, the tree stays where it was.
    click(*w, node(*w, lib.poems));
    w->removeNodeChildren(node(*w, lib.poems));
    ASSERT_EQ(node(*w, lib.poem), nullptr);
    doubleClick(0);
    EXPECT_EQ(w->Text1->text(), QStringLiteral("静夜思"));
    EXPECT_TRUE(w->rt1->isVisible());
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poems));
}

TEST_F(Commands, SplitterDropRules)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    const int startWidth = w->treeWidth();
    const float minWidth = 10; // the setting's default
    // Grabbed at its left edge: the tree widens by (drop x in window) - (button left).
    struct Case
    {
        const char *target;
        int x; // in the target; below 0, from its right edge
        bool applied;
    };
    auto target = [&w](const char *name) -> QWidget * {
        if (QString::fromUtf8(name) == QStringLiteral("tree"))
            return w->tvw1;
        if (QString::fromUtf8(name) == QStringLiteral("list"))
            return w->ListView1;
        return w->Picture1;
    };
    const Case cases[] = {
        {"tree", startWidth - 60, true}, // narrower by 60
        {"tree", 3, false},              // the tree would keep less than the button's width
        {"list", 40, true},              // wider by about 40
        {"list", -4, false},             // the content area would keep less than the button's width
        {"picture", 20, true},           // the picture pane takes the button too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.x));
        w->arrangeControls();
        QWidget *t = target(c.target);
        ASSERT_NE(t, nullptr);
        const int x = c.x < 0 ? t->width() + c.x : c.x;
        const int before = w->treeWidth();
        const int buttonLeft = w->CommResize->x();
        const int dropX = (t == w->Picture1 ? w->Picture3->x() : t == w->tvw1 ? w->Pictvw1->x() : t->x()) + x;
        w->beginSplitterDrag(0);
        EXPECT_EQ(w->dropSplitter(t, x), c.applied);
        if (c.applied) {
            EXPECT_EQ(w->treeWidth(), before + dropX - buttonLeft);
            EXPECT_EQ(w->Pictvw1->width(), w->treeWidth());
            EXPECT_EQ(w->CommResize->x(), buttonLeft + dropX - buttonLeft);
        } else {
            EXPECT_EQ(w->treeWidth(), before);
            EXPECT_EQ(w->CommResize->x(), buttonLeft);
        }
        EXPECT_GE(w->treeWidth(), minWidth);
    }
}

TEST_F(Commands, SplitterFollowsTheMouseAndDropsOnTheList)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    const int before = w->treeWidth();
    QPushButton *button = w->CommResize;
    const QPoint grab(3, 40);
    QTest::mouseMove(button, grab);
    EXPECT_EQ(button->cursor().shape(), Qt::SizeHorCursor);
    QTest::mousePress(button, Qt::LeftButton, {}, grab);
    EXPECT_FLOAT_EQ(w->splitterGrab(), 3.0f);
    QTest::mouseMove(button, grab + QPoint(60, 0));
    EXPECT_EQ(button->x(), w->Pictvw1->x() + before - 2 + 60);
    // Released 60 pixels right, over the content list.
    QTest::mouseRelease(button, Qt::LeftButton, {}, grab);
    QApplication::processEvents();
    EXPECT_EQ(w->treeWidth(), before + 60);
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_splitter_moved"));
}

TEST_F(Commands, SplitterDropsOnTheTextPaneAndTheFreeAreaWidenTheTree)
{
    // Dragged with the mouse and released 60 pixels to the right: over the text of an item, then (no library
    // open) over the window's free area.
    auto drag = [](FormZelvaneBrowser &w) {
        QPushButton *button = w.CommResize;
        const QPoint grab(3, 40);
        QTest::mouseMove(button, grab);
        QTest::mousePress(button, Qt::LeftButton, {}, grab);
        QTest::mouseMove(button, grab + QPoint(60, 0));
        QTest::mouseRelease(button, Qt::LeftButton, {}, grab);
        QApplication::processEvents();
    };
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        auto w = start(lib.path);
        ASSERT_TRUE(w->gotoBookID(lib.novel, true, false));
        QApplication::processEvents();
        ASSERT_TRUE(w->rt1->isVisible());
        const int before = w->treeWidth();
        const QPoint over = w->CommResize->mapToGlobal(QPoint(63, 40));
        ASSERT_TRUE(w->rt1->isAncestorOf(QApplication::widgetAt(over)) || QApplication::widgetAt(over) == w->rt1);
        drag(*w);
        EXPECT_EQ(w->treeWidth(), before + 60);
        EXPECT_EQ(w->rt1->parentWidget()->x(), w->CommResize->x() + w->CommResize->width() - 1);
        closeWindow(w);
    }
    {
        // A document goes to the desktop's program and leaves the content area empty: the window shows there.
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        QByteArray bytes("office document");
        const qint32 doc = b.insertOrUpdateBin(lib.novels, QStringLiteral("文档"), bytes,
                                               static_cast<qint32>(bytes.size()), QStringLiteral("doc"), 0);
        ASSERT_GT(doc, 0);
        b.closeDB();
        platform::DesktopOpener::setOpener([](const QUrl &) { return true; });
        auto w = start(lib.path);
        ASSERT_TRUE(w->gotoBookID(doc, true, false));
        QApplication::processEvents();
        platform::DesktopOpener::setOpener({});
        const int before = w->treeWidth();
        ASSERT_EQ(QApplication::widgetAt(w->CommResize->mapToGlobal(QPoint(63, 40))), w->client);
        drag(*w);
        EXPECT_EQ(w->treeWidth(), before + 60);
        EXPECT_EQ(w->CommResize->x(), w->Pictvw1->x() + before + 60 - 2);
    }
}

TEST_F(Commands, TitleBoxDoubleClickSelectsAll)
{
    auto w = start();
    w->Text1->setText(QStringLiteral("红楼梦 第一回"));
    QTest::mouseDClick(w->Text1, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(w->Text1->selectedText(), QStringLiteral("红楼梦 第一回"));
}
} // namespace

namespace {
using namespace browserfixture;
using ItemSteps = BrowserTest;

TEST_F(ItemSteps, NextAndPreviousCrossCategoriesAndStopAtTheEnd)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.novel));

    // The last entry of 小说: the next button goes on to the first entry of 诗词 and shows it.
    QTest::mouseClick(w->Command6, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));
    EXPECT_TRUE(node(*w, lib.poems)->isExpanded());
    EXPECT_EQ(w->Text1->text(), QStringLiteral("静夜思"));
    EXPECT_TRUE(w->rt1->toPlainText().startsWith(QStringLiteral("床前明月光")));

    // 诗词 is the last category under 文学: nothing further, and the caller learns it.
    bool moved = true;
    EXPECT_EQ(w->showNextNR(1, &moved), QStringLiteral("床前明月光，疑是地上霜。"));
    EXPECT_FALSE(moved);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));

    // Back into 小说 at its first entry, with its text.
    EXPECT_EQ(w->showNextNR(0, &moved), kNovelText);
    EXPECT_TRUE(moved);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));

    // A picture is no text: the step is made, the answer is empty.
    click(*w, node(*w, lib.pictures));
    click(*w, node(*w, lib.picture));
    EXPECT_EQ(w->showNextNR(1, &moved), QString());
    EXPECT_TRUE(moved);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.picture2));
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.picture));
}
} // namespace
