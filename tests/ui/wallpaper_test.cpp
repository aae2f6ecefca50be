// Built-in wallpapers behind windows, controls, lists and status-bar panels.
#include "common/ModUI.h"
#include "testsupport.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModResource.h"
#include "ui/Moddrawback.h"
#include "ui/modGDIPlusResize.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// The tile a tiled canvas repeats: the canvas is (c × tile + 1) wide, so some tile size fits it exactly.
bool isTiledCanvas(const QSize &canvas)
{
    // Tries each tile id from 301 to 368 in turn; a tile fits when both sides minus one are
    // multiples of its sides, so a 100×50 tile fits a 501×301 canvas because 500 % 100 and 300 %
    // 50 are both 0.
    for (int id = 301; id <= 368; ++id) {
        const QImage t = modGDIPlusResize::loadImageFromBytes(ModResource::customResource(id));
        if ((canvas.width() - 1) % t.width() == 0 && (canvas.height() - 1) % t.height() == 0)
            return true;
    }
    // Reached only when no tile in the range divides both reduced sides, as with a picture
    // stretched to an arbitrary size.
    return false;
}

// Opens the module's log in a fresh temporary directory for as long as the object lives, so each
// test reads only the lines its own calls wrote.
class LogFile
{
public:
    // The member directory is built before this body runs, so the log path already exists when the
    // log is opened.
    LogFile() { ModUI::openLog(dir.filePath("zelvm_log.txt")); }
    // The destructor body runs before the member directory is destroyed, so the log is closed
    // before its file and folder are removed.
    ~LogFile() { ModUI::closeLog(); }
    QStringList lines() const
    {
        // Lines end in CRLF; SkipEmptyParts drops the empty piece a final line break would leave.
        return QString::fromLatin1(testsupport::readFile(dir.filePath("zelvm_log.txt")))
            .split("\r\n", Qt::SkipEmptyParts);
    }

private:
    // QTemporaryDir deletes the directory and the log with it when the object goes.
    QTemporaryDir dir;
};
} // namespace

TEST(FormWallpaper, IdZeroTilesARandomTileAndLogsIt)
{
    // Sets up the module's globals before the first wallpaper call in this file.
    ModPublic::initGlobals();
    LogFile log;
    QWidget form;
    form.resize(600, 400);
    // Id 0 asks for a random tile, and the id actually chosen is written as one log line.
    ASSERT_TRUE(ModPublic::setFormWallpaper(&form, 0));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    ASSERT_TRUE(lines[0].startsWith("fwallPaperid="));
    // Skips the 13 characters of "fwallPaperid=", so "fwallPaperid=317" gives 317.
    const int id = lines[0].mid(13).toInt();
    EXPECT_GE(id, 301);
    EXPECT_LE(id, 368);
    const QPixmap pic = ModPublic::picture(&form);
    ASSERT_FALSE(pic.isNull());
    const QImage tile = modGDIPlusResize::loadImageFromBytes(ModResource::customResource(id));
    // A width of whole tiles plus one column shows the picture was tiled from that id rather than
    // stretched.
    EXPECT_EQ((pic.width() - 1) % tile.width(), 0);
    // Tiles repeat until they cover at least the 600×400 form.
    EXPECT_GE(pic.width(), 600);
    EXPECT_GE(pic.height(), 400);
}

TEST(FormWallpaper, LargePictureIsStretchedAndMissingIdFails)
{
    LogFile log;
    QWidget form;
    form.resize(300, 200);
    ASSERT_TRUE(ModPublic::setFormWallpaper(&form, 200));
    // Picture 200 is stretched to the form plus one pixel each way: a 300×200 form gives 301×201.
    EXPECT_EQ(ModPublic::picture(&form).size(), QSize(301, 201));
    // The cache key identifies the pixmap, so an unchanged key shows the failed call kept the
    // previous picture.
    const qint64 before = ModPublic::picture(&form).cacheKey();
    EXPECT_FALSE(ModPublic::setFormWallpaper(&form, 250));
    EXPECT_EQ(ModPublic::picture(&form).cacheKey(), before);
    // The failing id 250 is logged as well, in call order after 200.
    EXPECT_EQ(log.lines(), (QStringList{"fwallPaperid=200", "fwallPaperid=250"}));
}

TEST(ControlWallpaper, IdsBelowTheRangeBecomeRandomTiles)
{
    QLabel box;
    box.resize(500, 300);
    // The text pane takes tiles only: 200 and 211 become random tiles.
    QTextEdit text;
    // Each id, including 200 and 211 which are below the tile range, must come out as a tiled
    // canvas when drawn through the text pane.
    for (int id : {200, 211, 0}) {
        ASSERT_TRUE(ModPublic::drawResourcePicture(&text, &box, id));
        EXPECT_TRUE(isTiledCanvas(ModPublic::picture(&box).size())) << id;
    }
    EXPECT_FALSE(text.isHidden());
    // A control takes 200 as it is, stretched over its size.
    ASSERT_TRUE(ModPublic::setControlWallpaper(&box, 200, 0, 0));
    // 500×300 plus one pixel each way gives 501×301.
    EXPECT_EQ(ModPublic::picture(&box).size(), QSize(501, 301));
    // The menu brush takes 201 and above: 200 gives a tile's brush.
    const QBrush brush = Moddrawback::wallpaperBrush(200);
    ASSERT_EQ(brush.style(), Qt::TexturePattern);
    // A texture at most 260 wide is a tile; it cannot be the 1024×768 picture that 201 gives.
    EXPECT_LE(brush.textureImage().width(), 260);
    EXPECT_EQ(Moddrawback::wallpaperBrush(201).textureImage().size(), QSize(1024, 768));
    // Id 250 has no picture, so there is no brush at all.
    EXPECT_EQ(Moddrawback::wallpaperBrush(250).style(), Qt::NoBrush);
}

TEST(ControlWallpaper, FormPictureIsExactlyTheIdWithABlackFrame)
{
    QWidget form;
    form.resize(320, 240);
    ASSERT_TRUE(ModPublic::setFormPicture(&form, 201, 0, 0));
    const QImage img = ModPublic::picture(&form).toImage();
    // Unlike setFormWallpaper, the picture is exactly the form's size with no extra pixel.
    ASSERT_EQ(img.size(), QSize(320, 240));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
    // Column 1 is black as well, so the frame on the left is at least two pixels wide.
    EXPECT_EQ(img.pixelColor(1, 120), QColor(Qt::black));
    EXPECT_NE(img.pixelColor(160, 120), QColor(Qt::black));
    // Id 5 has no picture, so the call fails.
    EXPECT_FALSE(ModPublic::setFormPicture(&form, 5, 0, 0));
}

TEST(ListWallpaper, TallEnoughForAllRows)
{
    struct Case
    {
        int rows, expectedHeight;
    };
    // Items are 18 pixels high: 20 rows need 360 pixels, more than the 200-pixel list, so the
    // picture grows; 5 rows (90 pixels) and 0 rows keep the minimum of 200.
    for (const Case c : {Case{20, 360}, Case{5, 200}, Case{0, 200}}) {
        QListWidget list;
        list.resize(150, 200);
        for (int i = 0; i < c.rows; ++i) {
            auto *item = new QListWidgetItem(QString::number(i), &list);
            item->setSizeHint(QSize(100, 18));
        }
        // The list is shown so its items get laid out before the wallpaper is sized.
        list.show();
        ASSERT_TRUE(ModPublic::setListViewWallpaper(&list, 0, 200)) << c.rows;
        EXPECT_EQ(ModPublic::picture(&list).height(), c.expectedHeight + 1) << c.rows;
        // The 150-pixel width plus the same one extra pixel.
        EXPECT_EQ(ModPublic::picture(&list).width(), 151) << c.rows;
    }
}

// A name holding a right-to-left override is kept apart from the status line's words: the line is drawn pixel for
// pixel as the same line naming what the override shows ("ab" then "cd.txt" backwards), its words and count after
// the name in their place.
TEST(StatusPanels, ANameWithAnOverrideLeavesTheWordsAfterItInPlace)
{
    QMainWindow window;
    auto *bar = window.statusBar();
    auto *panel = new QLabel(bar);
    bar->addWidget(panel, 1);
    window.resize(700, 200);
    window.show();
    // The leading ">" closes the "<" that opens the name, so the words that follow lie outside it.
    const QString tail = QStringLiteral(">: 磁盘读写错误, 已装入 18 个文件");
    // 0x202E is RIGHT-TO-LEFT OVERRIDE, so "cd.txt" is displayed reversed; the second call spells
    // that display as "txt.dc".
    ASSERT_TRUE(Moddrawback::drawPanelText(
        bar, 1, QStringLiteral("不能打开<ab") + QChar(0x202E) + QStringLiteral("cd.txt") + tail, 0xFFFFFF, 0x000000,
        3));
    const QImage overriding = panel->pixmap().toImage();
    ASSERT_TRUE(Moddrawback::drawPanelText(bar, 1, QStringLiteral("不能打开<abtxt.dc") + tail, 0xFFFFFF, 0x000000, 3));
    const QImage plain = panel->pixmap().toImage();
    ASSERT_FALSE(overriding.isNull());
    EXPECT_EQ(overriding, plain) << "the override reached the words after the name";
}

TEST(StatusPanels, TextOnColourAndOnWallpaperEachInItsOwnBox)
{
    QMainWindow window;
    auto *bar = window.statusBar();
    auto *panel1 = new QLabel(bar);
    auto *panel2 = new QLabel(bar);
    bar->addWidget(panel1, 1);
    bar->addWidget(panel2, 1);
    window.resize(500, 200);
    window.show();
    // Panels are numbered from 1; there is no third panel, so the lookup gives null.
    ASSERT_EQ(Moddrawback::statusPanel(bar, 2), panel2);
    EXPECT_EQ(Moddrawback::statusPanel(bar, 3), nullptr);

    // Colours are read with red in the low byte: 0x00FFFF is red 255, green 255, blue 0, which is
    // yellow.
    ASSERT_TRUE(Moddrawback::drawPanelText(bar, 1, "书库已打开", 0x00FFFF, 0x000000, 3));
    const QImage plain = panel1->pixmap().toImage();
    EXPECT_EQ(plain.size(), panel1->contentsRect().size());
    EXPECT_EQ(plain.pixelColor(1, plain.height() / 2), QColor(255, 255, 0)); // left of the text: the colour
    bool inked = false;
    // Scans columns 3 to 39 over the full height for any pixel that is not the background colour.
    for (int x = 3; x < 40 && !inked; ++x)
        for (int y = 0; y < plain.height() && !inked; ++y)
            inked = plain.pixelColor(x, y) != QColor(255, 255, 0);
    EXPECT_TRUE(inked) << "the text starts 3 pixels from the edge";
    // The text is drawn into the pixmap, so the label's own text stays empty.
    EXPECT_TRUE(panel1->text().isEmpty());

    ASSERT_TRUE(Moddrawback::drawPanelTextOnWallpaper(bar, 2, "12:00:00", 0x00FFFF, 0x000000, 4, 0));
    const QImage onWallpaper = panel2->pixmap().toImage();
    EXPECT_EQ(onWallpaper.size(), panel2->contentsRect().size());
    // The first panel keeps its plain picture: the two routines draw in separate boxes.
    ASSERT_TRUE(Moddrawback::drawPanelText(bar, 1, "again", 0x00FFFF, 0, 3));
    // Panel 2's picture is unchanged pixel for pixel after panel 1 is redrawn.
    EXPECT_EQ(panel2->pixmap().toImage(), onWallpaper);
    // Panel 7 does not exist, so the call fails.
    EXPECT_FALSE(Moddrawback::drawPanelText(bar, 7, "x", 0, 0, 3));
    testsupport::saveScreenshot(&window, "status_panels");
}

TEST(MenuBackground, SolidColourOrWallpaperBrush)
{
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu("文件");
    // With a last argument of 1, 0x0000FF is a colour with red in its low byte, so red.
    Moddrawback::setMenuBackground(&window, 0x0000FF, 1);
    EXPECT_EQ(window.menuBar()->palette().color(QPalette::Window), QColor(255, 0, 0));
    // The menu shares the bar's colour.
    EXPECT_EQ(file->palette().color(QPalette::Window), QColor(255, 0, 0));
    // With a last argument of 0, the value is a picture id; 317 lies in the tile range.
    Moddrawback::setMenuBackground(&window, 317, 0);
    EXPECT_EQ(window.menuBar()->palette().brush(QPalette::Window).style(), Qt::TexturePattern);
    Moddrawback::setMenuBackground(&window, 250, 0); // no such picture: the standard background again
    // The menu bar falls back to the application palette.
    EXPECT_EQ(window.menuBar()->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
}
