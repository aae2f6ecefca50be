// The thumbnail browser over a real library: which pictures it lists, the grid's arithmetic, the slider, the
// wheel, clicks and double clicks, and pictures that do not decode.
#include "display/FormThunmb.h"
#include "ui/ModPublicSettings.h"

#include "picturefixture.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace picturefixture;

namespace {
class ThumbnailTest : public PictureTest
{
protected:
    void SetUp() override
    {
        PictureTest::SetUp();
        ModPublic::setThumbWidth(60);
    }

    std::unique_ptr<FormThunmb> open(qint32 initID, QSize size = QSize(600, 450))
    {
        auto w = std::make_unique<FormThunmb>();
        w->setPicLib(&book);
        w->setInitID(initID);
        w->setOwnerID(4242);
        w->resize(size);
        w->show();
        w->flushPendingFill();
        return w;
    }

    static QList<QLabel *> shownThumbs(FormThunmb &w)
    {
        QList<QLabel *> out;
        for (QLabel *l : w.Image1)
            if (l->isVisible())
                out << l;
        return out;
    }

    void wheel(FormThunmb &w, int delta)
    {
        QWheelEvent e(QPointF(50, 80), w.mapToGlobal(QPointF(50, 80)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &e);
    }
};

TEST_F(ThumbnailTest, ListsDirectPicturesFirstAndLeavesOutClosedCategories)
{
    const struct
    {
        const char *what;
        qint32 initID;
        std::vector<int32_t> expected;
        int leftOut; // protected categories the caption says were left out
    } cases[] = {
        {"a category: its own pictures, then its sub-categories'; not the protected one's",
         lib.pictures,
         {lib.red, lib.green, lib.blue},
         1},
        {"initID 0: the whole library", 0, {lib.red, lib.green, lib.blue, lib.white}, 1},
        {"a category without pictures", lib.scenery + 1000, {}, 0},
        {"the protected category itself, not opened in this run", lib.secret, {}, 1},
    };
    for (const auto &c : cases) {
        auto w = open(c.initID);
        EXPECT_EQ(w->pictureList(), c.expected) << c.what;
        EXPECT_EQ(w->windowTitle(),
                  c.leftOut == 0
                      ? QStringLiteral("缩略图浏览与选择")
                      : QStringLiteral("缩略图浏览与选择（另有%1个带口令的类型未打开，其内容未列入）").arg(c.leftOut))
            << c.what;
        EXPECT_EQ(shownThumbs(*w).size(), static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(w->selectID(), 0) << c.what;
    }
    // Once its password was given in this run, the protected category's picture belongs to the list.
    book.setPasswdCheckOK(lib.secret);
    auto w = open(lib.pictures);
    EXPECT_EQ(w->pictureList(), (std::vector<int32_t>{lib.red, lib.green, lib.blue, lib.black}));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("缩略图浏览与选择"));
}

TEST_F(ThumbnailTest, GridCellsScrollStepsAndSlider)
{
    auto w = open(lib.pictures);
    const QList<QLabel *> thumbs = shownThumbs(*w);
    ASSERT_EQ(thumbs.size(), 3);
    // Cells of 60 pixels hold 58 × 58 thumbnails, 2 pixels in from the canvas's left and top.
    const QRect expected[] = {{2, 2, 58, 58}, {62, 2, 58, 58}, {122, 2, 58, 58}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(thumbs[i]->geometry(), expected[i]) << i;
        EXPECT_EQ(thumbs[i]->pixmap().size(), QSize(58, 58)) << i;
    }
    EXPECT_EQ(w->vscScroll->pageStep(), 30) << "the wheel's step";
    EXPECT_EQ(w->vscScroll->singleStep(), 13) << "the arrows' step";
    testsupport::saveScreenshot(w.get(), QStringLiteral("thumbnail_browser"));

    // Releasing the slider at the value it had refills nothing.
    const int fills = w->fillCount();
    QTest::mouseRelease(w->Slider2, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w->fillCount(), fills);
    // Another button changes nothing either.
    w->Slider2->setValue(100);
    QTest::mouseRelease(w->Slider2, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(w->fillCount(), fills);
    // The left button at 100: 98 × 98 thumbnails in 100-pixel cells, and 100 for the next window.
    QTest::mouseRelease(w->Slider2, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w->fillCount(), fills + 1);
    EXPECT_EQ(shownThumbs(*w)[1]->geometry(), QRect(102, 2, 98, 98));
    EXPECT_EQ(w->vscScroll->pageStep(), 50);
    EXPECT_EQ(w->vscScroll->singleStep(), 21);
    EXPECT_EQ(ModPublic::thumbWidth(), 100);
    w.reset();
    auto next = open(lib.pictures);
    EXPECT_EQ(next->cellSize(), 100);
    EXPECT_EQ(next->Slider2->value(), 100);
}

TEST_F(ThumbnailTest, WheelMovesByHalfACellAndRefusesToLeaveTheRange)
{
    // Enough pictures for a canvas taller than the window.
    for (int i = 0; i < 40; ++i)
        addPicture(book, lib.others, QStringLiteral("图%1").arg(i), pictureBytes(QColor(i * 6, 80, 120), 8, 8));
    auto w = open(lib.others, QSize(300, 300));
    QScrollBar *bar = w->vscScroll;
    ASSERT_GT(bar->maximum(), 30);
    ASSERT_TRUE(bar->isEnabled());
    const int canvasTop = w->Picture1->y();
    wheel(*w, -120);
    EXPECT_EQ(bar->value(), 30) << "towards the user: down by LargeChange";
    EXPECT_EQ(w->Picture1->y(), canvasTop - 30);
    wheel(*w, 120);
    EXPECT_EQ(bar->value(), 0);
    wheel(*w, 120);
    EXPECT_EQ(bar->value(), 0) << "a step above the top is refused";
    bar->setValue(bar->maximum() - 10);
    wheel(*w, -120);
    EXPECT_EQ(bar->value(), bar->maximum() - 10) << "the last part of a step is never taken by the wheel";
}

TEST_F(ThumbnailTest, ScrollRangeIsNotCutAtSixteenBits)
{
    // One 200-pixel column of 180 pictures: some 36000 pixels below the window.
    for (int i = 0; i < 180; ++i)
        addPicture(book, lib.others, QStringLiteral("图%1").arg(i), pictureBytes(Qt::cyan, 4, 4));
    ModPublic::setThumbWidth(200);
    auto w = open(lib.others, QSize(300, 400));
    EXPECT_GT(w->vscScroll->maximum(), 32767);
    EXPECT_TRUE(w->vscScroll->isEnabled());
    w->vscScroll->setValue(w->vscScroll->maximum());
    const QList<QLabel *> thumbs = shownThumbs(*w);
    ASSERT_EQ(thumbs.size(), 181);
    // The last thumbnail can be scrolled into view.
    const QRect last(thumbs.last()->mapTo(w.get(), QPoint(0, 0)), thumbs.last()->size());
    EXPECT_TRUE(w->rect().intersects(last));
}

TEST_F(ThumbnailTest, CanvasNarrowerThanACellPlacesNothing)
{
    ModPublic::setThumbWidth(200);
    auto w = open(lib.pictures, QSize(150, 300));
    EXPECT_TRUE(shownThumbs(*w).isEmpty());
    // Widening it fills the grid once the resizing pauses.
    w->resize(600, 300);
    w->flushPendingFill();
    EXPECT_EQ(shownThumbs(*w).size(), 3);
}

TEST_F(ThumbnailTest, ClickSelectsDoubleClickTellsTheOpener)
{
    auto w = open(lib.pictures);
    QList<std::pair<qintptr, int32_t>> told;
    QObject::connect(w.get(), &FormThunmb::showBookID, [&](qintptr &hwnd, int32_t &id, bool &handled) {
        told.append({hwnd, id});
        EXPECT_FALSE(handled);
    });
    QLabel *second = shownThumbs(*w)[1];
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(w->Text1->text(), QStringLiteral("绿"));
    EXPECT_EQ(w->selectID(), lib.green);
    EXPECT_TRUE(w->Shape1->isVisible());
    EXPECT_EQ(w->Shape1->size(), QSize(73, 55)) << "the marker keeps its size";
    EXPECT_LE((w->Shape1->geometry().center() - second->geometry().center()).manhattanLength(), 1);

    QLabel *third = shownThumbs(*w)[2];
    QTest::mouseDClick(third, Qt::LeftButton);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].first, 4242);
    EXPECT_EQ(told[0].second, lib.blue);
    EXPECT_TRUE(w->isVisible()) << "the window stays open";
    w->accept();
    EXPECT_EQ(w->selectID(), lib.blue);
}

// A two-colour PNG with a 1-bit palette shows its colours in its cell, as the picture pane shows it.
TEST_F(ThumbnailTest, ATwoColourPaletteShowsItsColours)
{
    const QRgb red = qRgb(200, 30, 30), blue = qRgb(40, 60, 220);
    addPicture(book, lib.others, QStringLiteral("双色"),
               twoColourPng({240, 180}, red, blue, [](int x, int y) { return (x / 40 + y / 40) % 2; }));
    auto w = open(lib.others);
    const QList<QLabel *> thumbs = shownThumbs(*w);
    ASSERT_EQ(thumbs.size(), 2);
    const QImage cell = thumbs[1]->pixmap().toImage();
    ASSERT_FALSE(cell.isNull());
    testsupport::saveScreenshot(w.get(), QStringLiteral("thumbnail_two_colour_png"));
    // Inside the picture every pixel is one of its two colours or a shade between them: no black or white dots.
    int reds = 0, blues = 0;
    for (int y = cell.height() / 4; y < cell.height() * 3 / 4; ++y) {
        for (int x = 2; x < cell.width() - 2; ++x) {
            const QColor c = cell.pixelColor(x, y);
            if (c == QColor(Qt::black))
                continue; // the cell's margin around the picture
            EXPECT_NE(c, QColor(Qt::white)) << x << "," << y;
            reds += c == QColor(red);
            blues += c == QColor(blue);
        }
    }
    EXPECT_GT(reds, 20);
    EXPECT_GT(blues, 20);
}

TEST_F(ThumbnailTest, PictureThatDoesNotDecodeLeavesATitledEmptyCell)
{
    const qint32 huge = addPicture(book, lib.others, QStringLiteral("巨图"), hugeClaimPng());
    auto w = open(lib.others);
    const QList<QLabel *> thumbs = shownThumbs(*w);
    ASSERT_EQ(thumbs.size(), 2);
    EXPECT_FALSE(thumbs[0]->pixmap().isNull()) << "白";
    EXPECT_TRUE(thumbs[1]->pixmap().isNull());
    EXPECT_EQ(thumbs[1]->toolTip(), QStringLiteral("巨图"));
    EXPECT_EQ(thumbs[1]->property("Tag").toString(), QString::number(huge));
}
} // namespace
