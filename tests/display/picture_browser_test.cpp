// The picture browser on a real library: its key map, view modes, slideshows and effects on a hand-driven
// timer, folder slideshows, drops and pictures that do not decode.
#include "common/MessageBox.h"
#include "display/FormThunmb.h"
#include "display/Formtree图像浏览.h"
#include "ui/ModPublicInit.h"

#include "modaluser.h"
#include "picturefixture.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

using namespace picturefixture;
using Frame = Formtree图像浏览::EffectFrame;

namespace {
// Fixture for the browser tests: each test builds windows through open() on the fixture's book and
// lib. It checks results through the window's own accessors (currentIndex, pictureIds, tick, the
// frame hook) and the pixel colour helper below.
class BrowserTest : public PictureTest
{
protected:
    // Opens a browser window bound to the fixture's book, showing the category with the given
    // title and, when id is non-zero, that item; 0 leaves the start to the window, which the tests
    // find at index 1.
    std::unique_ptr<Formtree图像浏览> open(const QString &category = QStringLiteral("图片"), qint32 id = 0,
                                           QSize size = QSize(640, 480))
    {
        auto w = std::make_unique<Formtree图像浏览>();
        w->setCbook(&book);
        w->setLxName(category);
        w->setBtId(id);
        // Manual ticks are set before show, so any slideshow waits for tick() calls. This keeps
        // frame sequences and delays exact.
        w->setManualTicks(true);
        w->resize(size);
        w->show();
        // Lets the first layout and picture load finish, so checks right after open() see a drawn
        // picture.
        QApplication::processEvents();
        return w;
    }

    // The colour in the middle of the shown picture.
    static QColor shownColour(Formtree图像浏览 &w)
    {
        // A window with nothing shown has a null pixmap; the caller then gets an invalid QColor,
        // which equals none of the pure colours.
        const QImage img = w.Picture1->pixmap().toImage();
        if (img.isNull())
            return QColor();
        // Right of and below the yellow square the pictures carry; JPEG colours come back near, not exact.
        const QColor c = img.pixelColor(img.width() / 2 + img.width() / 8 + 2, img.height() * 5 / 8);
        // Snaps the sample to a pure colour when the summed channel distance is under 24. For
        // example (250, 5, 3) against red is 5 + 5 + 3 = 13, so it counts as red. Any other sample
        // comes back unchanged.
        for (const QColor &pure : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue), QColor(Qt::white),
                                   QColor(Qt::cyan), QColor(Qt::black)})
            if (std::abs(c.red() - pure.red()) + std::abs(c.green() - pure.green()) + std::abs(c.blue() - pure.blue()) <
                24)
                return pure;
        return c;
    }

    // Ten pictures under 其它: 白 and nine more.
    void fillTen()
    {
        // Each added picture gets its own dull colour (20·i, 60, 90), so none snaps to a pure
        // colour in shownColour; i = 9 gives (180, 60, 90).
        for (int i = 1; i <= 9; ++i)
            addPicture(book, lib.others, QStringLiteral("图%1").arg(i), pictureBytes(QColor(20 * i, 60, 90)));
    }

    static void key(Formtree图像浏览 &w, Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        // Keys go to the Command2 button, not to the window. The key map must catch them from a
        // child widget, as the end of KeyMap also checks for the index bar and the slider.
        QTest::keyClick(w.Command2, k, mods);
    }
};

TEST_F(BrowserTest, OpensOnTheItemInItsCategory)
{
    auto w = open(QStringLiteral("图片"), lib.green);
    // Order follows the category's items; the picture below the password-protected category stays
    // out because its password has not been given.
    EXPECT_EQ(w->pictureIds(), (std::vector<int32_t>{lib.red, lib.green, lib.blue})) << "not the protected 黑";
    // Indexes count from 1: green is the second of three, so 2. The same number appears as "2/3"
    // in the caption.
    EXPECT_EQ(w->currentIndex(), 2);
    EXPECT_EQ(w->currBookID(), lib.green);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("图库浏览    2/3（另有1个带口令的类型未打开，其内容未列入）"));
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("图片"));
    // The combo ends with the all-contents entry after the category titles.
    EXPECT_EQ(w->Combo1->itemText(w->Combo1->count() - 1), QStringLiteral("全部内容"));
    EXPECT_EQ(shownColour(*w), QColor(Qt::green));
    testsupport::saveScreenshot(w.get(), QStringLiteral("picture_browser"));

    // A title no entry has leaves the list unselected and nothing shown.
    auto none = open(QStringLiteral("没有这类"));
    // With no matching title the combo has no selection, so the list stays empty and Picture1 gets
    // no pixmap.
    EXPECT_EQ(none->Combo1->currentIndex(), -1);
    EXPECT_EQ(none->pictureCount(), 0);
    EXPECT_TRUE(none->Picture1->pixmap().isNull());
}

TEST_F(BrowserTest, KeyMap)
{
    // The table cases run under 其它, which fillTen brings to ten pictures. Each case gets a fresh
    // window, so no state carries from one case to the next.
    fillTen();
    struct Case
    {
        const char *what;
        QString category;
        std::function<void(Formtree图像浏览 &)> before;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::function<void(Formtree图像浏览 &)> check;
    };
    // Sets the index bar directly. Its values run from 1 to the picture count, so atIndex(10) is
    // the last of ten.
    const auto atIndex = [](int i) { return [i](Formtree图像浏览 &w) { w.HScroll1->setValue(i); }; };
    const auto index = [](int i) { return [i](Formtree图像浏览 &w) { EXPECT_EQ(w.currentIndex(), i); }; };
    // A random-order slideshow, so the stop keys have a show to end.
    const auto running = [](Formtree图像浏览 &w) { w.randomSlideshow(); };
    const QString ten = QStringLiteral("其它");
    const Case cases[] = {
        {"Right moves the index bar once", ten, atIndex(3), Qt::Key_Right, {}, index(4)},
        {"Down as Right", ten, atIndex(3), Qt::Key_Down, {}, index(4)},
        {"Left and Up back", ten, atIndex(3), Qt::Key_Up, {}, index(2)},
        {"Right at the last picture stays", ten, atIndex(10), Qt::Key_Right, {}, index(10)},
        {"Page Down from the first of ten does nothing", ten, atIndex(1), Qt::Key_PageDown, {}, index(1)},
        {"Page Down with fewer than 15 left does nothing", ten, atIndex(3), Qt::Key_PageDown, {}, index(3)},
        {"End, then Home", ten, atIndex(4), Qt::Key_End, {}, index(10)},
        {"Home", ten, atIndex(4), Qt::Key_Home, {}, index(1)},
        {"Space steps forward, wrapping, in sequential order",
         ten,
         [](Formtree图像浏览 &w) {
             w.keyMap(82, 0); // R: sequential
             // Sequential order with the bar on the last picture: Space must wrap from 10 back to
             // 1 instead of stopping.
             w.HScroll1->setValue(10);
         },
         Qt::Key_Space,
         {},
         index(1)},
        {"q stops a running show",
         ten,
         running,
         Qt::Key_Q,
         {},
         [](Formtree图像浏览 &w) {
             // q stops the show and marks a stop request, but keeps the window open, unlike Ctrl+Q
             // below.
             EXPECT_FALSE(w.slideRunning());
             EXPECT_TRUE(w.stopRequested());
             EXPECT_TRUE(w.isVisible());
         }},
        {"Shift+Q stops a running show like the exit button", ten, running, Qt::Key_Q, Qt::ShiftModifier,
         [](Formtree图像浏览 &w) {
             // Shift+Q ends the show only. The window stays, the same as the plain q case.
             EXPECT_FALSE(w.slideRunning());
             EXPECT_TRUE(w.isVisible());
         }},
        {"Ctrl+Q with nothing running closes",
         ten,
         {},
         Qt::Key_Q,
         Qt::ControlModifier,
         [](Formtree图像浏览 &w) { EXPECT_FALSE(w.isVisible()); }},
        {"Esc in the normal view only stops",
         ten,
         {},
         Qt::Key_Escape,
         {},
         [](Formtree图像浏览 &w) {
             // In the normal view Esc only raises the stop request. There is no view to leave and
             // nothing to close.
             EXPECT_TRUE(w.isVisible());
             EXPECT_FALSE(w.fullView());
             EXPECT_TRUE(w.stopRequested());
         }},
        {"Esc in the full-window view brings the chrome back",
         ten,
         [](Formtree图像浏览 &w) { w.toggleFullWindow(); },
         Qt::Key_Escape,
         {},
         [](Formtree图像浏览 &w) {
             // Leaving the full-window view puts the toolbar (Picture3) and the rest of the chrome
             // back.
             EXPECT_FALSE(w.fullView());
             EXPECT_TRUE(w.chromeRestored());
             EXPECT_TRUE(w.Picture3->isVisible());
         }},
        {"Esc in full screen entered from normal leaves full screen for the normal view",
         ten,
         [](Formtree图像浏览 &w) { w.toggleFullScreen(); },
         Qt::Key_Escape,
         {},
         [](Formtree图像浏览 &w) {
             // Full screen entered from the normal view: one Esc goes all the way back, with both
             // menu checks cleared.
             EXPECT_FALSE(w.fullView());
             EXPECT_TRUE(w.chromeRestored());
             EXPECT_FALSE(w.isFullScreen());
             EXPECT_FALSE(w.menu_全屏幕演示->isChecked());
             EXPECT_FALSE(w.menu_全窗口显示->isChecked());
             EXPECT_TRUE(w.Picture3->isVisible());
         }},
        {"Esc in full screen entered from full window leaves full screen",
         ten,
         [](Formtree图像浏览 &w) {
             // Full window first, then full screen: the state table in
             // ViewModesFollowTheStateTable covers this path.
             w.toggleFullWindow();
             w.toggleFullScreen();
         },
         Qt::Key_Escape,
         {},
         [](Formtree图像浏览 &w) {
             // Esc from this combined state leaves both full screen and the full view, and the
             // toolbar comes back.
             EXPECT_FALSE(w.fullView());
             EXPECT_FALSE(w.isFullScreen());
             EXPECT_FALSE(w.menu_全屏幕演示->isChecked());
             EXPECT_TRUE(w.Picture3->isVisible());
         }},
        {"R turns random order off",
         ten,
         {},
         Qt::Key_R,
         {},
         [](Formtree图像浏览 &w) { EXPECT_FALSE(w.randomOrder()); }},
        {"M stops at 30",
         ten,
         [](Formtree图像浏览 &w) { w.Slider1->setValue(30); },
         Qt::Key_M,
         {},
         [](Formtree图像浏览 &w) { EXPECT_EQ(w.Slider1->value(), 30); }},
        {"N lowers the pace", ten, {}, Qt::Key_N, {}, [](Formtree图像浏览 &w) { EXPECT_EQ(w.Slider1->value(), 2); }},
        {"Z changes the setting without redrawing",
         ten,
         {},
         Qt::Key_Z,
         {},
         [](Formtree图像浏览 &w) {
             // Z clears the fit-to-window setting, yet the pixmap keeps the fitted size of the
             // scroll box until the next redraw.
             EXPECT_FALSE(w.fitToWindow());
             EXPECT_EQ(w.Picture1->pixmap().size(), w.picScrollBox->size()) << "still the fitted picture";
         }},
        {"keypad + zooms in from the picture's own size",
         ten,
         {},
         Qt::Key_Plus,
         Qt::KeypadModifier,
         [](Formtree图像浏览 &w) { EXPECT_EQ(w.Picture1->pixmap().size(), QSize(67, 50)); }},
        {"S starts a sequential show",
         ten,
         {},
         Qt::Key_S,
         {},
         [](Formtree图像浏览 &w) {
             // S starts a sequential slideshow even though the default order is random, as the R
             // case shows.
             EXPECT_TRUE(w.slideRunning());
             EXPECT_EQ(w.animation(), Formtree图像浏览::Animation::Slideshow);
             EXPECT_FALSE(w.randomOrder());
         }},
        {"A key without a command does nothing", ten, atIndex(5), Qt::Key_K, {}, index(5)},
    };
    // Each case must see exactly ten pictures before its key is sent.
    for (const Case &c : cases) {
        auto w = open(c.category);
        ASSERT_EQ(w->pictureCount(), 10) << c.what;
        if (c.before)
            c.before(*w);
        key(*w, c.key, c.mods);
        c.check(*w);
        // HasFailure covers the whole test so far. Stopping at the first failing case names it,
        // and later cases cannot bury it.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << c.what;
            return;
        }
    }
    // Page Down from the first of 16 moves 15.
    addPicture(book, lib.others, QStringLiteral("图十"), pictureBytes(Qt::darkRed));
    // Ten plus 图十 and five more make 16, so Page Down from 1 has 15 steps left: 1 + 15 = 16.
    for (int i = 0; i < 5; ++i)
        addPicture(book, lib.others, QStringLiteral("补%1").arg(i), pictureBytes(Qt::darkBlue));
    auto w = open(QStringLiteral("其它"));
    key(*w, Qt::Key_PageDown);
    EXPECT_EQ(w->currentIndex(), 16);
    key(*w, Qt::Key_PageUp);
    EXPECT_EQ(w->currentIndex(), 1);
    // The key map sees keys before the index bar and the slider: one step, the slider left alone.
    QTest::keyClick(w->HScroll1, Qt::Key_Right);
    EXPECT_EQ(w->currentIndex(), 2);
    const int pace = w->Slider1->value();
    // The slider would lower or raise its own value on Right; the key map takes the key first, so
    // the pace stays the same.
    QTest::keyClick(w->Slider1, Qt::Key_Right);
    EXPECT_EQ(w->currentIndex(), 3);
    EXPECT_EQ(w->Slider1->value(), pace);
}

TEST_F(BrowserTest, ViewModesFollowTheStateTable)
{
    // The expected state after a series of menu commands: view flags, the two menu checks, toolbar
    // visibility, the frameless flag and real full screen.
    struct Expect
    {
        bool fullView, chromeRestored, fwChecked, fsChecked, toolbar, frameless, fullScreen;
    };
    const struct
    {
        const char *what;
        // Both steps go through handleMenu with the menu texts, not through keys.
        QList<char> steps; // 'A' full window, 'F' full screen
        Expect e;
    } cases[] = {
        {"normal", {}, {false, true, false, false, true, false, false}},
        {"full window", {'A'}, {true, false, true, false, false, true, false}},
        {"full screen from normal", {'F'}, {true, false, true, true, false, true, true}},
        {"full screen from full window", {'A', 'F'}, {true, true, false, true, false, true, true}},
        {"full screen left again", {'F', 'F'}, {false, true, false, false, true, false, false}},
        {"full screen from full window left again", {'A', 'F', 'F'}, {false, true, false, false, true, false, false}},
        {"full window twice", {'A', 'A'}, {false, true, false, false, true, false, false}},
    };
    for (const auto &c : cases) {
        auto w = open(QStringLiteral("图片"), lib.green);
        for (char s : c.steps) {
            if (s == 'A')
                w->handleMenu(QStringLiteral("全窗口显示(a)"));
            else
                w->handleMenu(QStringLiteral("全屏幕显示(f)"));
        }
        EXPECT_EQ(w->fullView(), c.e.fullView) << c.what;
        EXPECT_EQ(w->chromeRestored(), c.e.chromeRestored) << c.what;
        EXPECT_EQ(w->menu_全窗口显示->isChecked(), c.e.fwChecked) << c.what;
        EXPECT_EQ(w->menu_全屏幕演示->isChecked(), c.e.fsChecked) << c.what;
        EXPECT_EQ(w->Picture3->isVisible(), c.e.toolbar) << c.what;
        EXPECT_EQ(w->windowFlags().testFlag(Qt::FramelessWindowHint), c.e.frameless) << c.what;
        EXPECT_EQ(w->isFullScreen(), c.e.fullScreen) << c.what;
        // Frameless views clear the caption and keep it in savedCaption; the scroll box then
        // covers the whole window rect.
        if (c.e.frameless) {
            EXPECT_EQ(w->windowTitle(), QString()) << c.what;
            EXPECT_EQ(w->savedCaption(), QStringLiteral("图库浏览    2/3（另有1个带口令的类型未打开，其内容未列入）"))
                << c.what;
            EXPECT_EQ(w->picScrollBox->geometry(), w->rect()) << c.what << ": the picture fills the window";
        } else {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("图库浏览    2/3（另有1个带口令的类型未打开，其内容未列入）"))
                << c.what << ": the caption comes back";
        }
        // Every view change must show the same picture again, not leave a blank or resized gap.
        EXPECT_EQ(shownColour(*w), QColor(Qt::green)) << c.what << ": the picture is shown again";
        if (QByteArray(c.what) == "full window")
            testsupport::saveScreenshot(w.get(), QStringLiteral("picture_browser_full_window"));
    }
}

// F, Esc, F, then the window manager's own way out: after each step the menu's check marks name the view the
// window is really in, and the window gets its place back.
TEST_F(BrowserTest, TheFullScreenEntryAlwaysAgreesWithTheWindow)
{
    auto w = open(QStringLiteral("图片"), lib.green);
    // The window's place before any full screen, to check that each return to the normal view
    // restores it.
    const QRect normal = w->geometry();
    const auto agrees = [&](bool fullScreen, const char *what) {
        EXPECT_EQ(w->isFullScreen(), fullScreen) << what;
        EXPECT_EQ(w->menu_全屏幕演示->isChecked(), fullScreen) << what;
        EXPECT_EQ(w->menu_全窗口显示->isChecked(), fullScreen) << what;
        EXPECT_EQ(w->Picture3->isVisible(), !fullScreen) << what << ": the toolbar";
        EXPECT_EQ(w->windowFlags().testFlag(Qt::FramelessWindowHint), fullScreen) << what;
        if (!fullScreen) {
            EXPECT_EQ(w->geometry(), normal) << what;
        }
        EXPECT_EQ(shownColour(*w), QColor(Qt::green)) << what;
    };
    // Each step then checks that the full-screen check, the full-window check, the toolbar and the
    // frameless flag all agree with the window's real full-screen state.
    key(*w, Qt::Key_F);
    agrees(true, "F");
    key(*w, Qt::Key_Escape);
    agrees(false, "F, Esc");
    key(*w, Qt::Key_F);
    agrees(true, "F, Esc, F");
    key(*w, Qt::Key_F);
    agrees(false, "F, Esc, F, F");
    key(*w, Qt::Key_F);
    // showNormal here bypasses the browser's commands. The menu checks and chrome must follow the
    // window state anyway.
    w->showNormal(); // the window manager takes it out of the full screen
    QApplication::processEvents();
    agrees(false, "left by the window manager");
    key(*w, Qt::Key_F);
    agrees(true, "F after the window manager");
    key(*w, Qt::Key_Escape);
}

TEST_F(BrowserTest, WindowZoomShapeOnTopAndAutoSize)
{
    auto w = open(QStringLiteral("图片"), lib.green, QSize(500, 400));
    // W widens the remembered size by 10 %: 500 → 550 → 605.
    key(*w, Qt::Key_W);
    EXPECT_DOUBLE_EQ(w->rememberedWidth(), 550);
    key(*w, Qt::Key_W);
    EXPECT_NEAR(w->rememberedWidth(), 605, 1e-9);
    // E shrinks by 10 %. Height goes 400 → 440 → 484 → 435.6, and the real size rounds to 545 ×
    // 436.
    key(*w, Qt::Key_E);
    EXPECT_NEAR(w->rememberedWidth(), 544.5, 1e-9) << "108.9 %";
    EXPECT_NEAR(w->rememberedHeight(), 435.6, 1e-9);
    EXPECT_EQ(w->size(), QSize(545, 436));

    // U gives the window a shaped mask whose corners fall outside it; a second U goes back to a
    // rectangle containing (1, 1).
    key(*w, Qt::Key_U);
    EXPECT_FALSE(w->rectRegion());
    EXPECT_TRUE(w->menu_改变窗口样式->isChecked());
    EXPECT_TRUE(w->mask().contains(w->rect().center()));
    EXPECT_FALSE(w->mask().contains(QPoint(4, 4))) << "the corner is cut off";
    key(*w, Qt::Key_U);
    EXPECT_TRUE(w->rectRegion());
    EXPECT_TRUE(w->mask().contains(QPoint(1, 1)));

    // Stays-on-top is a window flag. Qt hides a widget when its flags change, so the test also
    // checks the window is shown again.
    key(*w, Qt::Key_O);
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w->isVisible());
    key(*w, Qt::Key_O);
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Auto-size: each picture at its own size, the window sized to it.
    key(*w, Qt::Key_X);
    key(*w, Qt::Key_Right);
    EXPECT_EQ(w->size(), QSize(64, 48));
    EXPECT_EQ(w->Picture1->pixmap().size(), QSize(64, 48));
    // Turning auto-size off returns to the remembered 544.5 × 435.6, rounded.
    key(*w, Qt::Key_X);
    EXPECT_EQ(w->size(), QSize(545, 436)) << "the remembered size, rounded";
}

TEST_F(BrowserTest, PlainSlideshowsOnTheTimer)
{
    fillTen();
    auto w = open(QStringLiteral("其它"));
    // From index 8 the sequential show visits 9 and 10, wraps to 1, and goes on, as the twelve
    // ticks below record.
    w->HScroll1->setValue(8);
    key(*w, Qt::Key_S);
    ASSERT_TRUE(w->slideRunning());
    QList<int> seen;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(w->tick());
        seen << w->currentIndex();
    }
    EXPECT_EQ(seen, (QList<int>{9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The pause after a step is the slider value times 300 ms, so the default value 3 gives 900.
    EXPECT_EQ(w->lastDelay(), 900) << "slider 3 × 300 ms";
    EXPECT_EQ(w->windowTitle(), QStringLiteral("图库浏览    10/10"));

    // S while a random show runs stops it; S again starts a sequential one.
    key(*w, Qt::Key_S);
    EXPECT_FALSE(w->slideRunning());
    // Once the show is stopped, tick() returns false and changes nothing.
    EXPECT_FALSE(w->tick());
    key(*w, Qt::Key_D);
    ASSERT_TRUE(w->slideRunning());
    // A fixed seed makes the random draws repeat from run to run. Within 300 draws all ten indexes
    // appear, and none falls outside 1..10.
    ModPublic::seedRandom(7);
    std::set<int> drawn;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(w->tick());
        drawn.insert(w->currentIndex());
    }
    EXPECT_GE(*drawn.begin(), 1) << "never 0";
    EXPECT_LE(*drawn.rbegin(), 10) << "never 11";
    EXPECT_EQ(drawn.size(), 10u);
    key(*w, Qt::Key_S);
    EXPECT_FALSE(w->slideRunning()) << "S stops the random show";
    key(*w, Qt::Key_S);
    EXPECT_TRUE(w->slideRunning());
    EXPECT_FALSE(w->randomOrder());
    // Slider 0 makes the pause 0 ms.
    w->Slider1->setValue(0);
    ASSERT_TRUE(w->tick());
    EXPECT_EQ(w->lastDelay(), 0) << "slider 0: no pause";
    w->stopSlides();

    // A category without pictures ends a show at its first step.
    book.insertPathBT(QStringLiteral("空类"), 1, 0);
    auto empty = open(QStringLiteral("空类"));
    // The show starts through keyMap directly. Its first tick finds no picture and ends it, and
    // the index bar has maximum 0.
    empty->keyMap(83, 0);
    empty->tick();
    EXPECT_FALSE(empty->slideRunning());
    EXPECT_EQ(empty->HScroll1->maximum(), 0);
}

TEST_F(BrowserTest, FolderSlideshow)
{
    QDir folder(dir.filePath(QStringLiteral("相册")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    testsupport::writeFile(folder.filePath(QStringLiteral("b.jpg")), pictureBytes(Qt::green, 64, 48, "JPG"));
    // The upper-case .JPG is taken with the .jpg files. d.png is not taken, and e.jpg holds no
    // picture.
    testsupport::writeFile(folder.filePath(QStringLiteral("a.JPG")), pictureBytes(Qt::red, 64, 48, "JPG"));
    testsupport::writeFile(folder.filePath(QStringLiteral("c.jpg")), pictureBytes(Qt::blue, 64, 48, "JPG"));
    testsupport::writeFile(folder.filePath(QStringLiteral("d.png")), pictureBytes(Qt::white));
    testsupport::writeFile(folder.filePath(QStringLiteral("e.jpg")), QByteArray("no picture"));

    auto w = open();
    QStringList asked;
    QString answer;
    w->setFolderChooser([&](QWidget *owner, const QString &title, const QString &start) {
        EXPECT_EQ(owner, w.get());
        EXPECT_EQ(title, QStringLiteral("请选择图片文件目录。"));
        asked << start;
        return answer;
    });
    // Cancelled: nothing runs, and the next picker starts in the program folder again.
    w->handleMenu(QStringLiteral("幻灯演示目录"));
    EXPECT_FALSE(w->slideRunning());
    // The next call gets a folder, and sequential order is set first, so the folder show ends
    // after one pass.
    answer = folder.path();
    w->keyMap(82, 0); // sequential
    w->handleMenu(QStringLiteral("幻灯演示目录"));
    ASSERT_EQ(asked.size(), 2);
    // The cancelled call and the first real one both start in the program folder. Only a chosen
    // folder moves the start, as the later asked.last() check shows.
    EXPECT_EQ(QDir(asked[0]), QDir(platform::appPath()));
    EXPECT_EQ(QDir(asked[1]), QDir(platform::appPath()));
    ASSERT_TRUE(w->slideRunning());
    QList<QColor> shown;
    while (w->tick())
        shown << shownColour(*w);
    // Sorted by title, each once, the one that is no picture passed over, then the end.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.mid(0, 3), (QList<QColor>{QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}));
    EXPECT_FALSE(w->slideRunning());
    // A show that ends by itself leaves no stop request behind.
    EXPECT_FALSE(w->stopRequested());
    // The folder show never touches the library list, so the current item stays the first picture
    // of 图片.
    EXPECT_EQ(w->currBookID(), lib.red) << "the index bar and the current item stay";

    // Random order runs until stopped, always inside the list.
    w->keyMap(82, 0);
    w->handleMenu(QStringLiteral("幻灯演示目录"));
    EXPECT_EQ(asked.last(), folder.path());
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(w->tick());
        // The folder index stays within the four .jpg names, from 1 to 4.
        EXPECT_GE(w->folderIndex(), 1);
        EXPECT_LE(w->folderIndex(), 4);
    }
    key(*w, Qt::Key_Escape);
    EXPECT_FALSE(w->slideRunning());

    // A folder without .jpg files ends at once.
    QDir bare(dir.filePath(QStringLiteral("空")));
    ASSERT_TRUE(bare.mkpath(QStringLiteral(".")));
    answer = bare.path();
    w->handleMenu(QStringLiteral("幻灯演示目录"));
    // An empty folder gives the show nothing to run, so it stops at once.
    EXPECT_FALSE(w->slideRunning());
}

// Runs ticks while the effect draws, collecting the frames, up to a bound.
QList<Frame> collect(Formtree图像浏览 &w, int maxFrames, std::function<bool(const QList<Frame> &)> until = {})
{
    // Frames reach the list through the hook. The loop ends at maxFrames, when tick() reports the
    // show over, or when until says so.
    QList<Frame> frames;
    w.setFrameHook([&](const Frame &f) { frames << f; });
    while (frames.size() < maxFrames && w.tick())
        if (until && until(frames))
            break;
    // The hook captures the local list by reference, so it is cleared before the list goes out of
    // scope.
    w.setFrameHook({});
    return frames;
}

TEST_F(BrowserTest, EffectFramePositions)
{
    fillTen();
    // Effect area W × H = 199 × (200 − toolbar − 1).
    auto w = open(QStringLiteral("其它"), 0, QSize(200, 200));
    w->keyMap(82, 0); // sequential
    // Slider 29 gives a frame step of 30, the s used below.
    w->Slider1->setValue(29);
    const int s = 30;
    const int W = 199;
    // H is the window height less the bottom of the toolbar row plus 1.
    const int H = 200 - (w->Picture3->y() + w->Combo1->y() + w->Combo1->height() + 1);

    struct Motion
    {
        int first, last, step;
    };
    // Picks one coordinate from the frames of one motion (1 or 2) of the effect, in order.
    auto positions = [](const QList<Frame> &frames, int motion, std::function<int(const Frame &)> of) {
        QList<int> out;
        for (const Frame &f : frames)
            if (f.motion == motion)
                out << of(f);
        return out;
    };
    // The expected run from first towards last in steps, with last included only when reached. For
    // example {5, 199, 30} gives 5, 35, 65, 95, 125, 155, 185.
    auto run = [](Motion m) {
        QList<int> out;
        for (int k = m.first; m.step > 0 ? k <= m.last : k >= m.last; k += m.step)
            out << k;
        return out;
    };
    const auto x = [](const Frame &f) { return f.x; };
    const auto y = [](const Frame &f) { return f.y; };
    const auto bw = [](const Frame &f) { return f.boxWidth; };
    const auto bh = [](const Frame &f) { return f.boxHeight; };
    // Pictures are 64 × 48: scaled to the area's height they are Wp wide.
    const int Wp = qRound(64.0 * H / 48);
    const struct
    {
        int effect;
        std::function<int(const Frame &)> of;
        Motion first, second;
    } cases[] = {
        {0, bw, {5, W, s}, {Wp, 5, -s}},         {1, bw, {5, W, s}, {Wp, 5, -s}}, {2, bh, {5, H, s}, {H, 5, -s}},
        {3, x, {10 - W, W, s}, {W, 10 - W, -s}}, {4, y, {-H, H, s}, {H, -H, -s}},
    };
    for (const auto &c : cases) {
        w->effect(c.effect);
        // One round: up to the first frame of the next.
        QList<Frame> frames = collect(*w, 400, [](const QList<Frame> &f) {
            return f.size() > 1 && f.last().motion == 1 && f[f.size() - 2].motion == 2;
        });
        frames.removeLast();
        w->stopSlides();
        EXPECT_FALSE(w->slideRunning());
        EXPECT_EQ(positions(frames, 1, c.of), run(c.first)) << "effect " << c.effect;
        EXPECT_EQ(positions(frames, 2, c.of), run(c.second)) << "effect " << c.effect;
        // Every frame of the round is drawn on a canvas the size of the effect area.
        for (const Frame &f : frames)
            EXPECT_EQ(f.canvas, QSize(W, H)) << "effect " << c.effect;
    }
    // Effects 3 and 4 hold the other coordinate at the centring offset.
    w->effect(3);
    const QList<Frame> swing = collect(*w, 3);
    w->stopSlides();
    // The picture is scaled to the area's height, so the horizontal swing of effect 3 keeps y at
    // 0.
    EXPECT_EQ(swing[0].y, 0) << "the picture fills the height";

    // Effect 6: the strip moves left by s each frame on a canvas as high as the area.
    w->effect(6);
    const QList<Frame> strip = collect(*w, 5);
    w->stopSlides();
    ASSERT_EQ(strip.size(), 5);
    // Effect 6 moves its strip by exactly s per frame.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(strip[i].x, strip[i - 1].x - s);
    EXPECT_EQ(strip[0].canvas.height(), H);
    // Effect 7: the strip moves up on a canvas as wide as the area.
    w->effect(7);
    const QList<Frame> column = collect(*w, 5);
    w->stopSlides();
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(column[i].y, column[i - 1].y - s);
    EXPECT_EQ(column[0].canvas.width(), W);
}

TEST_F(BrowserTest, EffectFiveTakesTwoPicturesARound)
{
    fillTen();
    auto w = open(QStringLiteral("其它"), 0, QSize(200, 200));
    w->keyMap(82, 0);
    w->Slider1->setValue(30);
    w->HScroll1->setValue(1);
    w->effect(5);
    QList<int> atRoundStart;
    QList<Frame> frames;
    w->setFrameHook([&](const Frame &f) {
        // A round starts at the first frame overall and at each motion-1 frame after a motion-2
        // frame. The index is recorded at those points.
        if (frames.isEmpty() || (f.motion == 1 && frames.last().motion == 2))
            atRoundStart << w->currentIndex();
        frames << f;
    });
    for (int i = 0; i < 200 && atRoundStart.size() < 4; ++i)
        ASSERT_TRUE(w->tick());
    // Starting at 1, each round leaves the index two further on: 2, 4, 6, 8.
    EXPECT_EQ(atRoundStart, (QList<int>{2, 4, 6, 8}));
    // The diagonal runs x = y.
    for (const Frame &f : frames)
        EXPECT_EQ(f.x, f.y);
    key(*w, Qt::Key_6);
    EXPECT_FALSE(w->slideRunning()) << "the key of a running effect stops it";
}

TEST_F(BrowserTest, BlindsRowsAndCrossFadeAlphas)
{
    fillTen();
    auto w = open(QStringLiteral("其它"), 0, QSize(200, 120));
    w->keyMap(82, 0);
    w->Slider1->setValue(30);
    // Key 0 starts the blinds effect.
    key(*w, Qt::Key_0);
    ASSERT_EQ(w->animation(), Formtree图像浏览::Animation::Blinds);
    QList<Frame> frames;
    w->setFrameHook([&](const Frame &f) { frames << f; });
    // Ticks until the pause after the pass, 30 × 300 = 9000 ms with slider 30, which ends the
    // frame collection.
    while (w->tick() && w->lastDelay() != 30 * 300) {
    }
    w->setFrameHook({});
    QList<int> rows;
    for (const Frame &f : frames)
        rows << f.rows;
    const int h = frames.first().canvas.height();
    ASSERT_GT(h, 8);
    QList<int> expected;
    // Pass p draws rows p, p+4, p+8 and so on. For a canvas 10 high the order is 0, 4, 8, 1, 5, 9,
    // 2, 6, 3, 7.
    for (int pass = 0; pass < 4; ++pass)
        for (int r = pass; r < h; r += 4)
            expected << r;
    EXPECT_EQ(rows, expected) << "every fourth row, four passes";
    EXPECT_GE(frames.size(), 4 * 15) << "about 250 ms of 16 ms frames per pass";
    // Blinds and the cross-fade: the cross-fade key stops what runs.
    key(*w, Qt::Key_9);
    EXPECT_FALSE(w->slideRunning());
    EXPECT_EQ(w->animation(), Formtree图像浏览::Animation::None);

    w->Slider1->setValue(29); // step 30
    key(*w, Qt::Key_9);
    ASSERT_EQ(w->animation(), Formtree图像浏览::Animation::CrossFade);
    EXPECT_TRUE(w->Picture2->isVisible());
    const QList<Frame> fade = collect(*w, 19);
    QList<int> alphas;
    for (const Frame &f : fade)
        alphas << f.alpha;
    EXPECT_EQ(alphas,
              (QList<int>{0, 30, 60, 90, 120, 150, 180, 210, 240, 255, 225, 195, 165, 135, 105, 75, 45, 15, -1}));
    key(*w, Qt::Key_Escape);
    EXPECT_FALSE(w->slideRunning());
    // Stopping hides Picture2, which is shown only during the cross-fade.
    EXPECT_FALSE(w->Picture2->isVisible());
}

// Stopped halfway through a fade, the window shows a whole picture, not the half-blended frame.
TEST_F(BrowserTest, StoppingTheCrossFadeLeavesAWholePicture)
{
    // After 5 frames the blend is rising (alpha 120); after 14 it is falling (alpha 135). Both
    // must stop on a whole picture.
    for (int frames : {5, 14}) {
        auto w = open(QStringLiteral("图片"), lib.green);
        w->keyMap(82, 0); // sequential order
        w->Slider1->setValue(29);
        key(*w, Qt::Key_9);
        ASSERT_EQ(w->animation(), Formtree图像浏览::Animation::CrossFade);
        collect(*w, frames);
        key(*w, Qt::Key_Escape);
        EXPECT_FALSE(w->Picture2->isVisible());
        const QColor shown = shownColour(*w);
        // The snapped colour must be one of the three pure pictures; a half-blended mix fails to
        // snap.
        EXPECT_TRUE(shown == QColor(Qt::red) || shown == QColor(Qt::green) || shown == QColor(Qt::blue))
            << frames << " frames: " << shown.name().toStdString();
    }
}

TEST_F(BrowserTest, Drops)
{
    // Red is 30 × 20, and the album holds one cyan JPEG, so each drop result can be told apart.
    const QString red = dir.filePath(QStringLiteral("红.png")), green = dir.filePath(QStringLiteral("绿.png"));
    const QString text = dir.filePath(QStringLiteral("说明.txt"));
    testsupport::writeFile(red, pictureBytes(Qt::red, 30, 20));
    testsupport::writeFile(green, pictureBytes(Qt::green));
    testsupport::writeFile(text, QByteArray("text"));
    QDir album(dir.filePath(QStringLiteral("相册")));
    ASSERT_TRUE(album.mkpath(QStringLiteral(".")));
    testsupport::writeFile(album.filePath(QStringLiteral("a.jpg")), pictureBytes(Qt::cyan, 64, 48, "JPG"));

    auto w = open(QStringLiteral("其它"));
    auto drop = [&](QMimeData *data) {
        // The drop goes to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->Picture1, &enter);
        // The drop follows an accepted drag entry on the same widget.
        QDropEvent e(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->Picture1, &e);
        // Work the drop defers runs here; the data is deleted only after that.
        testsupport::runDropJobs();
        delete data;
    };
    auto files = [](const QStringList &paths) {
        auto *d = new QMimeData;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        d->setUrls(urls);
        return d;
    };
    drop(files({red, green, text}));
    EXPECT_EQ(shownColour(*w), QColor(Qt::red)) << "three files show only the first";
    drop(files({text}));
    EXPECT_EQ(shownColour(*w), QColor(Qt::red)) << "a file that is no picture changes nothing";
    EXPECT_FALSE(w->slideRunning());
    // A dropped folder starts a folder slideshow of its .jpg files; one tick shows the cyan
    // picture.
    drop(files({album.path()}));
    EXPECT_EQ(w->animation(), Formtree图像浏览::Animation::Folder) << "a folder starts its slideshow";
    ASSERT_TRUE(w->tick());
    EXPECT_EQ(shownColour(*w), QColor(Qt::cyan));
    w->stopSlides();
    auto *image = new QMimeData;
    QImage magenta(40, 30, QImage::Format_RGB32);
    magenta.fill(Qt::magenta);
    image->setImageData(magenta);
    drop(image);
    // Dropped image data is shown at its own 40 × 30 size.
    EXPECT_EQ(w->Picture1->pixmap().size(), QSize(40, 30));
    EXPECT_EQ(w->Picture1->pixmap().toImage().pixelColor(20, 15), QColor(Qt::magenta));

    // Image data that holds no picture is said in a box, once the drop has returned.
    QMimeData broken;
    broken.setImageData(QImage());
    const int boxes = MessageBox::shownCount();
    // The answer is queued before the drop, so the box returns without waiting for a user.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &broken, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->Picture1, &enter);
    QDropEvent e(QPointF(10, 10), Qt::CopyAction, &broken, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->Picture1, &e);
    EXPECT_TRUE(e.isAccepted());
    // The drop is accepted, but no box appears during the drop event itself; it appears only when
    // the deferred jobs run.
    EXPECT_EQ(MessageBox::shownCount(), boxes) << "a box came inside the drop";
    testsupport::runDropJobs();
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("无效的图片数据"));
    // The bad data leaves the magenta picture in place.
    EXPECT_EQ(w->Picture1->pixmap().toImage().pixelColor(20, 15), QColor(Qt::magenta));
}

TEST_F(BrowserTest, PictureThatDoesNotDecodeKeepsThePreviousOne)
{
    const qint32 huge = addPicture(book, lib.others, QStringLiteral("巨图"), hugeClaimPng());
    auto w = open(QStringLiteral("其它"));
    EXPECT_EQ(shownColour(*w), QColor(Qt::white));
    key(*w, Qt::Key_Right);
    // The current item moves to the new entry even though its picture is not shown.
    EXPECT_EQ(w->currBookID(), huge);
    EXPECT_EQ(shownColour(*w), QColor(Qt::white)) << "the previous picture stays";
    // At its own size too, and zooming it does nothing.
    key(*w, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(shownColour(*w), QColor(Qt::white));
}

TEST_F(BrowserTest, MouseOnThePicture)
{
    auto w = open(QStringLiteral("图片"), lib.red);
    // Right button: the popup menu in the normal view, none in the full-window view.
    QTest::mousePress(w->Picture1, Qt::RightButton, {}, QPoint(5, 5));
    // menu_幻灯演示 is the popup for the right button. The test hides it by hand so it does not stay
    // up for the next check.
    EXPECT_TRUE(w->menu_幻灯演示->isVisible());
    w->menu_幻灯演示->hide();
    w->toggleFullWindow();
    QTest::mousePress(w->Picture1, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(w->menu_幻灯演示->isVisible());
    w->toggleFullWindow();
    // A double click toggles the full-screen view.
    QTest::mouseDClick(w->Picture1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w->isFullScreen());
    EXPECT_TRUE(w->menu_全屏幕演示->isChecked());
    // A move over the picture, no button pressed, gives the picture and the window the plain arrow back.
    w->Picture1->setCursor(Qt::WaitCursor);
    w->setCursor(Qt::SizeAllCursor);
    ASSERT_TRUE(w->Picture1->testAttribute(Qt::WA_SetCursor));
    // Two moves make sure the widget sees real movement with no button held.
    QTest::mouseMove(w->Picture1, QPoint(8, 8));
    QTest::mouseMove(w->Picture1, QPoint(12, 12));
    EXPECT_FALSE(w->Picture1->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(w->Picture1->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
}
} // namespace

namespace {
TEST_F(BrowserTest, AllContentsAsksTheLibraryPasswordAndARefusalKeepsTheList)
{
    auto w = open(QStringLiteral("图片"), lib.green);
    ASSERT_EQ(w->pictureCount(), 3);
    // The library gets a password this run has not been given.
    qint32 root = 1;
    ASSERT_TRUE(book.putPasswd(QStringLiteral("书库口令"), root));
    ASSERT_TRUE(book.isBelowLockedCategory(lib.green).value());
    const int all = w->Combo1->count() - 1;
    ASSERT_EQ(w->Combo1->itemText(all), QStringLiteral("全部内容"));

    QStringList prompts;
    auto answer = [&](const QString &typed) {
        // Records the prompt's Label2 text; an empty answer rejects the dialog, any other is typed
        // into Text1 and confirmed with Return.
        return [&prompts, typed](QDialog *d) {
            prompts << d->findChild<QLabel *>(QStringLiteral("Label2"))->text();
            if (typed.isEmpty()) {
                d->reject();
                return;
            }
            auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
            box->setText(typed);
            QTest::keyClick(box, Qt::Key_Return);
        };
    };
    const int boxes = MessageBox::shownCount();
    {
        testsupport::User user({answer(QString())});
        // The refusal raises a message box; its answer is queued first so the box does not block.
        MessageBox::setNextAnswer(MessageBox::vbOK);
        testsupport::chooseInCombo(w->Combo1, all);
        EXPECT_EQ(user.unexpected(), 0);
    }
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0], QStringLiteral("请输入图库<lib.mdb>口令: "));
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("口令不正确或操作取消!"));
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示"));
    // The refusal box carries the critical icon style.
    EXPECT_EQ(MessageBox::lastStyle() & MessageBox::vbCritical, MessageBox::vbCritical);
    EXPECT_EQ(w->pictureIds(), (std::vector<int32_t>{lib.red, lib.green, lib.blue})) << "the list is kept";

    {
        testsupport::User user({answer(QStringLiteral("书库口令"))});
        testsupport::chooseInCombo(w->Combo1, all);
        EXPECT_EQ(user.unexpected(), 0);
    }
    // Every picture of the library, but none below the protected category still closed.
    EXPECT_EQ(w->pictureIds(), (std::vector<int32_t>{lib.red, lib.green, lib.blue, lib.white}));
    // The new list opens at its first picture, 1/4. The category still closed by its own password
    // is noted in the caption.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("图库浏览    1/4（另有1个带口令的类型未打开，其内容未列入）"));
}
} // namespace

namespace {
TEST_F(BrowserTest, ZoomingInStopsAtTheLargestPictureAllowed)
{
    // 16000 pixels wide: one more 5 % step would pass 16384.
    const qint32 strip = addPicture(book, lib.others, QStringLiteral("长条"), pictureBytes(Qt::blue, 16000, 4));
    auto w = open(QStringLiteral("其它"), strip);
    ASSERT_EQ(w->currBookID(), strip);
    w->zoomPercent(2);
    // 16000 + 2 % = 16320, still under 16384.
    EXPECT_EQ(w->Picture1->pixmap().size(), QSize(16320, 4));
    w->zoomPercent(5);
    // 16320 + 5 % = 17136 would pass 16384, so the pixmap keeps its size.
    EXPECT_EQ(w->Picture1->pixmap().size(), QSize(16320, 4)) << "the step past the limit is refused";
    w->zoomPercent(-5);
    // 16320 − 5 % = 15504.
    EXPECT_EQ(w->Picture1->pixmap().size(), QSize(15504, 4)) << "zooming out still works";
}
} // namespace

namespace {
TEST_F(BrowserTest, ThumbnailButtonShowsPicturesWithoutMovingTheIndex)
{
    auto w = open(QStringLiteral("图片"), lib.red);
    // The step runs while FormThunmb is open as a dialog over the window.
    testsupport::User user;
    user.add([&](QDialog *d) {
        auto *thumbs = qobject_cast<FormThunmb *>(d);
        ASSERT_NE(thumbs, nullptr);
        EXPECT_EQ(thumbs->pictureList(), (std::vector<int32_t>{lib.red, lib.green, lib.blue}));
        // A double click shows the picture at once, the thumbnails still open.
        QTest::mouseDClick(thumbs->Image1[2], Qt::LeftButton);
        EXPECT_EQ(shownColour(*w), QColor(Qt::blue));
        QTest::mouseClick(thumbs->Image1[1], Qt::LeftButton);
        thumbs->accept();
    });
    // Command1 opens the thumbnails; the click returns once the scripted step has accepted the
    // dialog.
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(shownColour(*w), QColor(Qt::green)) << "the thumbnail chosen last, shown after closing";
    // The shown picture follows the last thumbnail chosen, but the index bar and current item stay
    // on red.
    EXPECT_EQ(w->currentIndex(), 1);
    EXPECT_EQ(w->currBookID(), lib.red);
    // After closing, the window holds no pointer to the thumbnail dialog.
    EXPECT_EQ(w->thumbWindow(), nullptr);
}

TEST_F(BrowserTest, WheelPagesWithWrapping)
{
    auto w = open(QStringLiteral("图片"), lib.blue);
    // Delta 120 is one wheel notch away from the user, and −120 one notch towards them.
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(50, 80), w->mapToGlobal(QPointF(50, 80)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.get(), &e);
    };
    wheel(-120);
    // At blue, the last of three, one notch towards the user wraps to 1.
    EXPECT_EQ(w->currentIndex(), 1) << "towards the user: after the last comes the first";
    wheel(120);
    // From 1, one notch away wraps back to 3.
    EXPECT_EQ(w->currentIndex(), 3) << "away: before the first comes the last";
}
} // namespace

namespace {
TEST_F(BrowserTest, DraggingThePictureMovesItByTheDistanceDropped)
{
    auto w = open(QStringLiteral("图片"), lib.red);
    // At its own size the picture is smaller than the area, which leaves empty space to drop onto.
    w->handleMenu(QStringLiteral("图像原始大小(z)"));
    ASSERT_EQ(w->Picture1->size(), QSize(64, 48));
    const QPoint start = w->Picture1->pos();
    QTest::mousePress(w->Picture1, Qt::LeftButton, {}, QPoint(10, 10));
    // Pressed at (10, 10) and released at (30, 25): the picture moves by (20, 15).
    QTest::mouseRelease(w->Picture1, Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_EQ(w->Picture1->pos(), start + QPoint(20, 15)) << "dropped on the picture itself";
    // Dropped on the empty part of the picture area, it stays.
    const QPoint moved = w->Picture1->pos();
    QTest::mousePress(w->Picture1, Qt::LeftButton, {}, QPoint(10, 10));
    // A release outside the picture's own rect leaves it where it was.
    QTest::mouseRelease(w->Picture1, Qt::LeftButton, {}, QPoint(-60, -60));
    EXPECT_EQ(w->Picture1->pos(), moved);
}
} // namespace

TEST_F(BrowserTest, AWindowSizedToAPictureLargerThanTheScreenStaysWholeOnIt)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The picture is twice the screen's available area each way, so auto-size cannot fit the
    // window to it.
    const QSize big = area.size() * 2;
    const qint32 id =
        addPicture(book, lib.others, QStringLiteral("大"), pictureBytes(Qt::white, big.width(), big.height()));
    auto w = open(QStringLiteral("其它"), id);
    ASSERT_EQ(w->currBookID(), id);
    key(*w, Qt::Key_X);
    ASSERT_TRUE(w->menu_窗口自动大小显示->isChecked());
    // Moving along the pictures shows each at its own size, the window sized to it.
    key(*w, Qt::Key_Left);
    key(*w, Qt::Key_Right);
    ASSERT_EQ(w->currBookID(), id);
    ASSERT_EQ(w->Picture1->pixmap().size(), big);
    const QRect inside = area.adjusted(4, 4, -4, -4);
    (void)QTest::qWaitFor([&] { return inside.contains(w->frameGeometry()); });
    EXPECT_TRUE(inside.contains(w->frameGeometry()))
        << w->frameGeometry().x() << ',' << w->frameGeometry().y() << ' ' << w->frameGeometry().width() << 'x'
        << w->frameGeometry().height();
    // Cut to the screen, not shrunk any further.
    EXPECT_GE(w->frameGeometry().width(), area.width() - 8 - 4);
}
