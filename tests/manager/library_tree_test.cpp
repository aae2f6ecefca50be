// The main window with a library open: start-up, the tree, passwords, showing items.
#include "managerfixture.h"

#include "common/SettingForms.h"
#include "display/CMediaShow.h"
#include "display/PictureBox.h"
#include "support/modaluser.h"
#include "support/testsupport.h"
#include "ui/FormLoad.h"
#include "ui/MSubclass.h"
#include "ui/ModPublicSettings.h"
#include "ui/Moddrawback.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using namespace managerfixture;

namespace {
class LibraryTree : public ManagerTest
{
};

// One notch of the wheel over the middle of target (away from the user for a positive delta), delivered as
// the mouse delivers it: a widget that does not use the wheel passes it on to its parents, up to the window.
void turnWheel(QWidget *target, int delta)
{
    const QPoint at = target->rect().center();
    QWheelEvent e(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(target, &e);
}

// The rows of image that hold ink (pixels clearly darker than the white background) inside columns
// [left, right); {-1, -1} when there is none.
std::pair<int, int> inkRows(const QImage &image, int left, int right, int top, int bottom)
{
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (qGray(image.pixel(x, y)) < 160) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(LibraryTree, StartsWithTheLibraryOfTheCommandLine)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    QPointer<FormLoad> splash = new FormLoad;
    splash->show();
    auto w = start(lib.path, splash);

    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelvane书库管理器 -- ") + lib.path);
    QTreeWidgetItem *root = node(*w, 1);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isExpanded());
    // The root's children, categories and items, are there; deeper levels wait for their first click.
    EXPECT_NE(node(*w, lib.literature), nullptr);
    EXPECT_NE(node(*w, lib.readme), nullptr);
    EXPECT_EQ(node(*w, lib.novels), nullptr);
    // The root was selected and reported: "/" + every record + "个(" size ")".
    EXPECT_EQ(w->tvw1->currentItem(), root);
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("/12个("))) << w->panelText(1).toStdString();
    EXPECT_TRUE(w->frame1->isVisible());

    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); })) << "the splash window must be gone after the load";

    // The clock is the window's one-second timer writing the time into panel 3: seen at its first tick.
    const auto *clockTimer = w->findChild<QTimer *>(QStringLiteral("Timer1"));
    ASSERT_NE(clockTimer, nullptr);
    EXPECT_TRUE(clockTimer->isActive());
    EXPECT_EQ(clockTimer->interval(), 1000);
    const QString before = w->panelText(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->panelText(3) != before; }, 5000)) << "the clock must tick";
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(clock.match(w->panelText(3)).hasMatch()) << w->panelText(3).toStdString();
    EXPECT_TRUE(QTime::fromString(w->panelText(3), QStringLiteral("HH:mm:ss")).isValid());
}

TEST_F(LibraryTree, ClickLoadsACategoryAndReportsPathCountAndSize)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    QTreeWidgetItem *literature = node(*w, lib.literature);
    EXPECT_TRUE(literature->isExpanded());
    EXPECT_EQ(literature->childCount(), 2);
    EXPECT_EQ(w->Text1->text(), QStringLiteral("文学"));
    // Two categories and two items below 文学.
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("文学/4个("))) << w->panelText(1).toStdString();

    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.novel));
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/小说/红楼梦(txt/1K)"));
    // A single click on an item shows nothing.
    EXPECT_FALSE(w->rt1->isVisible());

    // Stepping up from the item selects and reports its category.
    w->findChild<QAction *>(QStringLiteral("menu_去上级目录"))->trigger();
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novels));
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("文学/小说/1个("))) << w->panelText(1).toStdString();
    // 去下一目录 from 小说 goes to the sibling after its parent 文学: 保密资料, which asks its password.
    User user({cancelPrompt()});
    w->findChild<QAction *>(QStringLiteral("menu_去下一目录"))->trigger();
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.secret));
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
}

TEST_F(LibraryTree, AProtectedCategoryOpensOnlyWithItsPassword)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    QString prompt;
    {
        User user({typePassword(QStringLiteral("错误口令"), [&prompt](QDialog *d) {
            prompt = d->findChild<QLabel *>(QStringLiteral("Label2"))->text();
        })});
        click(*w, node(*w, lib.secret));
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(user.unexpected(), 0);
    }
    EXPECT_EQ(prompt, QStringLiteral("请输入类型<保密资料>口令: "));
    EXPECT_EQ(node(*w, lib.secret)->childCount(), 0) << "a wrong password opens nothing";
    EXPECT_EQ(node(*w, lib.diary), nullptr);
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));

    {
        User user({cancelPrompt()});
        click(*w, node(*w, lib.secret));
        EXPECT_EQ(user.played(), 1) << "the password is asked again after a refusal";
    }
    EXPECT_EQ(node(*w, lib.secret)->childCount(), 0);

    {
        User user({typePassword(kSecretPassword)});
        click(*w, node(*w, lib.secret));
        EXPECT_EQ(user.played(), 1);
    }
    ASSERT_NE(node(*w, lib.diary), nullptr);
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("保密资料/1个(")));
    doubleClick(*w, node(*w, lib.diary));
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("今天天气很好。"));
}

TEST_F(LibraryTree, DoubleClickShowsTextAndPictures)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    doubleClick(*w, node(*w, lib.novel));
    EXPECT_TRUE(w->rt1->isVisible());
    EXPECT_EQ(w->rt1->toPlainText(), QString(kNovelText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_FALSE(w->frame1->isVisible());
    EXPECT_FALSE(w->ListView2->isVisible());
    EXPECT_EQ(w->Text1->text(), QStringLiteral("红楼梦"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/小说/红楼梦(txt/1K)"));

    click(*w, node(*w, lib.pictures));
    EXPECT_TRUE(w->frame1->isVisible()) << "a category brings the file pane back";
    doubleClick(*w, node(*w, lib.picture));
    auto *picture = qobject_cast<PictureBox *>(w->cmedia()->getControl(QStringLiteral("picture1")));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_FALSE(picture->picture().isNull());
    EXPECT_FALSE(w->rt1->isVisible());
    EXPECT_EQ(w->panelText(1), QStringLiteral("图片/西湖(png/1K)"));

    // A double click on a category hides the panes and shows nothing new.
    doubleClick(*w, node(*w, lib.literature));
    EXPECT_FALSE(w->frame1->isVisible());
}

// On a real display the release that ends a double click is often still queued when the double click's
// handler lets events in for its status messages: the item still shows with its path, and the next click on
// another row is answered.
TEST_F(LibraryTree, ADoubleClickWhoseReleaseComesDuringItShowsTheItemAndTheNextClickIsAnswered)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    QTreeWidgetItem *novel = node(*w, lib.novel);
    ASSERT_NE(novel, nullptr);
    QWidget *viewport = w->tvw1->viewport();
    const QPoint at = w->tvw1->visualItemRect(novel).center();
    // As the window system delivers a double click: a click, then the second press and its double click event.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at),
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(w->rt1->toPlainText(), QString(kNovelText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/小说/红楼梦(txt/1K)"));

    click(*w, node(*w, lib.poems));
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("文学/诗词/1个"))) << w->panelText(1).toStdString();
    EXPECT_EQ(w->Text1->text(), QStringLiteral("诗词"));
}

TEST_F(LibraryTree, TheWheelOverAPicturePagesThroughItsLevel)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    EXPECT_EQ(MSubclass::handlerCount(w.get(), MSubclass::WM_MOUSEWHEEL), 1) << "attached at the end of the load";
    click(*w, node(*w, lib.pictures));
    doubleClick(*w, node(*w, lib.picture));
    auto *picture = qobject_cast<PictureBox *>(w->cmedia()->getControl(QStringLiteral("picture1")));
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->isVisible());
    const QImage first = picture->picture().toImage();
    // Turned toward the user over the window: the next picture of the level.
    turnWheel(w.get(), -120);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.picture2));
    EXPECT_NE(picture->picture().toImage(), first);
    // At the last node of the level nothing happens; away from the user goes back. Over the picture itself the
    // wheel reaches the window the same way.
    turnWheel(picture, -120);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.picture2));
    turnWheel(picture, 120);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.picture));
    EXPECT_EQ(picture->picture().toImage(), first);
    turnWheel(w.get(), 120);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.picture)) << "the first node of the level";

    // While a text is shown the wheel does not page.
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    doubleClick(*w, node(*w, lib.novel));
    ASSERT_FALSE(picture->isVisible());
    turnWheel(w.get(), -120);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));

    w->close();
    EXPECT_EQ(MSubclass::attachmentCount(w.get()), 0) << "detached when the window unloads";
}

TEST_F(LibraryTree, StatusPanelsShowTheWholeHeightOfTheirTextAtEverySize)
{
    // The start says in a box that the library is not there.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    auto w = start(QStringLiteral("/nowhere/none.mdb"));
    w->Timer1->stop();
    Settings::program().setColour(settings::keys::statusBack, SettingForms::colourOfRef(0xFFFFFF));
    ModPublic::FontRecord font = Settings::program().font(settings::keys::statusFont);
    font.Color = 0;
    // Descenders and the lowest strokes of Chinese characters are the first to be cut off.
    const QString text = QStringLiteral("国语书库 gjpqy 量");
    const struct
    {
        float points; // 0: the font the settings give
        QSize window;
    } cases[] = {{0, {1000, 700}}, {0, {520, 360}}, {9, {1400, 900}}, {10.5f, {800, 600}}, {16, {1000, 700}}};
    for (const auto &c : cases) {
        ModPublic::FontRecord f = font;
        if (c.points > 0)
            f.Size = c.points;
        Settings::program().setFont(settings::keys::statusFont, f);
        w->setAllFont();
        w->resize(c.window);
        QApplication::processEvents();
        w->showmsg(text, 1);

        QLabel *panel = Moddrawback::statusPanel(w->StatusBar1, 1);
        ASSERT_NE(panel, nullptr);
        const QImage bar = w->StatusBar1->grab().toImage();
        const QRect inside = panel->contentsRect().translated(panel->pos());
        const QFontMetrics fm(w->StatusBar1->font());
        const int textRight = inside.left() + 3 + fm.horizontalAdvance(text);
        const auto [top, bottom] =
            inkRows(bar, inside.left(), qMin(textRight, inside.right()), inside.top(), inside.bottom() + 1);

        // The same line painted with room to spare: the ink height that must be seen in the panel.
        QImage roomy(fm.horizontalAdvance(text) + 8, fm.height() * 3, QImage::Format_RGB32);
        roomy.fill(Qt::white);
        {
            QPainter p(&roomy);
            p.setFont(w->StatusBar1->font());
            p.setPen(Qt::black);
            // Drawn at a baseline, with no rectangle that could clip it.
            p.drawText(QPoint(3, fm.height() + fm.ascent()), text);
        }
        const auto [freeTop, freeBottom] = inkRows(roomy, 0, roomy.width(), 0, roomy.height());

        const std::string label = QStringLiteral("%1pt %2").arg(c.points).arg(c.window.width()).toStdString();
        ASSERT_GE(top, 0) << label;
        EXPECT_GT(top, inside.top()) << label << ": the text's top row touches the panel's top edge";
        EXPECT_LT(bottom, inside.bottom()) << label << ": the text's bottom row is cut by the panel's edge";
        EXPECT_EQ(bottom - top, freeBottom - freeTop) << label << ": part of the text is cut off";
        EXPECT_LE(w->StatusBar1->geometry().bottom(), w->client->height() - 1) << label;
        if (c.points == 16)
            testsupport::saveScreenshot(w->StatusBar1, QStringLiteral("manager_status_bar_16pt"));
        else if (c.points == 0 && c.window.width() == 1000)
            testsupport::saveScreenshot(w->StatusBar1, QStringLiteral("manager_status_bar"));
    }
}

TEST_F(LibraryTree, ArrowKeysReportTheNodeTheyLandOnAndTheRightButtonOnlySelects)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    w->tvw1->setFocus();
    QTest::keyClick(w->tvw1, Qt::Key_Down);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.literature));
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("文学/4个("))) << w->panelText(1).toStdString();
    EXPECT_EQ(node(*w, lib.literature)->childCount(), 2) << "Down loads the category it lands on";

    // The right button selects the node under the pointer and opens the library menu; nothing is loaded.
    QTreeWidgetItem *secret = node(*w, lib.secret);
    w->tvw1->scrollToItem(secret);
    const QPoint at = w->tvw1->visualItemRect(secret).center();
    QTimer::singleShot(50, [w = w.get()] {
        EXPECT_TRUE(w->pmenu->isVisible());
        w->pmenu->close();
    });
    // A right click: the button, then the context-menu event the platform sends with it.
    QTest::mouseClick(w->tvw1->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, w->tvw1->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w->tvw1->viewport(), &menuEvent);
    QTest::qWait(100);
    EXPECT_EQ(w->tvw1->currentItem(), secret);
    EXPECT_EQ(secret->childCount(), 0);
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("文学/4个(")));
}

TEST_F(LibraryTree, StatusModesChooseThePanelOrAMessageBox)
{
    // The start says in a box that the library is not there.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    auto w = start(QStringLiteral("/nowhere/none.mdb"));
    const struct
    {
        int mode;
        int panel; // 0: no panel changes
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}, {100, 0}};
    w->Timer1->stop();
    for (const auto &c : cases) {
        for (int p = 1; p <= 3; ++p)
            w->showmsg(QString(), p);
        const int boxes = MessageBox::shownCount();
        w->showmsg(QStringLiteral("消息"), c.mode);
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(w->panelText(p), p == c.panel ? QStringLiteral("消息") : QString()) << c.mode << " " << p;
        EXPECT_EQ(MessageBox::shownCount(), boxes) << c.mode;
    }
    MessageBox::setNextAnswer(MessageBox::vbOK);
    w->showmsg(QStringLiteral("请注意"), 99);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("请注意"));
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示信息"));
}

TEST_F(LibraryTree, AFileThatIsNoLibraryKeepsTheOpenOne)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString other = dataPath(QStringLiteral("笔记.mdb"));
    testsupport::writeFile(other, "not a database at all");
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));

    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->openLibrary(other));
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("文件<") + other + QStringLiteral(">不是一个书库！不能载入"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelvane书库管理器 -- ") + lib.path);
    EXPECT_EQ(w->currDB(), lib.path);
    EXPECT_EQ(w->historyList(), QStringList{lib.path});
    // The open library still answers.
    click(*w, node(*w, lib.novels));
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("文学/小说/1个(")));

    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->openLibrary(dataPath(QStringLiteral("不存在.mdb"))));
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("书库文件<") + dataPath(QStringLiteral("不存在.mdb")) +
                                          QStringLiteral(">不存在！不能载入"));
    EXPECT_EQ(w->historyList(), QStringList{lib.path});
}

TEST_F(LibraryTree, AProtectedLibraryAsksAboveTheSplashWindow)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("密库.mdb")), true);
    QPointer<FormLoad> splash = new FormLoad;
    splash->show();
    bool splashShownMeanwhile = true;
    QString prompt;
    User user({typePassword(kLibraryPassword, [&](QDialog *d) {
        splashShownMeanwhile = splash && splash->isVisible();
        prompt = d->findChild<QLabel *>(QStringLiteral("Label2"))->text();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), d);
    })});
    auto w = start(lib.path, splash);
    EXPECT_EQ(user.played(), 1);
    EXPECT_FALSE(splashShownMeanwhile) << "the prompt must not lie behind the splash window";
    EXPECT_EQ(prompt, QStringLiteral("请输入书库 密库.mdb 口令"));
    EXPECT_NE(node(*w, lib.literature), nullptr);
    QTest::qWait(20);
    EXPECT_TRUE(splash.isNull());
}

TEST_F(LibraryTree, AWrongLibraryPasswordLeavesNoLibraryOpen)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("密库.mdb")), true);
    User user({typePassword(QStringLiteral("不对"))});
    auto w = start(lib.path);
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
    EXPECT_FALSE(w->gotoBookID(lib.readme, true));
}

TEST_F(LibraryTree, TheMenuBarCarriesTheWholeMenuStructure)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    QStringList tops;
    for (QAction *top : w->menuBar()->actions())
        tops << top->text();
    EXPECT_EQ(tops, (QStringList{QStringLiteral("书库操作"), QStringLiteral("目录操作"), QStringLiteral("文件操作"),
                                 QStringLiteral("图片浏览"), QStringLiteral("其它")}));
    // The commands of this window work; the history holds the open library.
    for (const char *name : {"menu_去上级目录", "menu_去下一目录", "menu_打开书库文件", "menu_quitAll", "menu_图像扩展",
                             "menu_显示查找列表窗口", "menu_历史书库文件s_0"}) {
        auto *a = w->findChild<QAction *>(QString::fromUtf8(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    EXPECT_EQ(w->menu_历史书库文件s.at(0)->text(), QStringLiteral("藏书.mdb"));
    // Entries of every menu named in the structure exist, commands of other windows included.
    for (const char *name : {"menu_插入总类", "menu_删除", "menu_书库管理xx", "menu_创建文档x", "menu_批量处理文件2",
                             "mnuViewRefresh", "menu_缩略图浏览jpg", "menu_ShowPDFFrame", "menu_setLibDic",
                             "menu_showMenual", "menu_关于本程序", "menu_设置参数", "menu_书库列表"})
        EXPECT_NE(w->findChild<QObject *>(QString::fromUtf8(name)), nullptr) << name;
    EXPECT_EQ(w->menuBar()->actions().first()->text(), QStringLiteral("书库操作"));
    EXPECT_FALSE(w->tmenu->menuAction()->isVisible());
    EXPECT_FALSE(w->menu_auther->menuAction()->isVisible());
    EXPECT_TRUE(w->menu_导出->isVisible());

    // Ctrl+Shift+Insert in the title box shows the author submenu, and again hides it.
    QTest::keyClick(w->Text1, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w->menu_auther->menuAction()->isVisible());
    QTest::keyClick(w->Text1, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_TRUE(w->menu_auther->menuAction()->isVisible());
    QTest::keyClick(w->Text1, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(w->menu_auther->menuAction()->isVisible());
}

TEST_F(LibraryTree, ScreenshotOfALibraryWithChineseTitles)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("中华藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    doubleClick(*w, node(*w, lib.novel));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->panelText(3).isEmpty(); }, 5000)) << "the clock is in the picture";
    const QString shot = testsupport::saveScreenshot(w.get(), QStringLiteral("manager_main_window"));
    EXPECT_FALSE(QImage(shot).isNull());
}
} // namespace

// The arrow before a category not opened yet opens it as a click on its name does: the password first, then its
// children; refused, it stays closed and empty.
TEST_F(LibraryTree, TheArrowOfACategoryOpensItWithItsChildrenOrLeavesItClosed)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const auto arrow = [&w](QTreeWidgetItem *item) {
        ASSERT_NE(item, nullptr);
        w->tvw1->scrollToItem(item);
        const QRect r = w->tvw1->visualItemRect(item);
        QTest::mouseClick(w->tvw1->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() - w->tvw1->indentation() / 2, r.center().y()));
        QApplication::processEvents();
    };
    QTreeWidgetItem *literature = node(*w, lib.literature);
    ASSERT_NE(literature, nullptr);
    ASSERT_EQ(literature->childCount(), 0);
    arrow(literature);
    literature = node(*w, lib.literature);
    EXPECT_EQ(literature->childCount(), 2);
    EXPECT_TRUE(literature->isExpanded());
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("文学/"))) << w->panelText(1).toStdString();
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_tree_arrow_opened"));

    testsupport::User user({[](QDialog *d) { d->reject(); }});
    arrow(node(*w, lib.secret));
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(node(*w, lib.secret)->childCount(), 0);
    EXPECT_FALSE(node(*w, lib.secret)->isExpanded());
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
}
