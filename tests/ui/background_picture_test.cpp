// Background pictures from files: the tiled fill gives the pixels of one copy per tile, a picture file is
// fitted or stretched on the background colour, and a file that is no picture or is missing gives none.
#include "testsupport.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/modGDIPlusResize.h"

#include <QApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace modGDIPlusResize;

namespace {
constexpr uint32_t kGreenRef = 0x00FF00;

// A picture of random pixels with a see-through corner, so that any misplaced copy or blending shows.
QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QRandomGenerator gen(uint32_t(w * 1000 + h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, gen.generate() | 0xFF000000u);
    img.setPixel(0, 0, qRgba(0, 0, 0, 0));
    return img;
}

// The tiling as one copy per tile, drawn one after the other: what the tiled fill must reproduce.
QImage copyLoop(const QImage &image, int width, int height, uint32_t backColour)
{
    const int iw = image.width(), ih = image.height();
    const int cols = int(std::nearbyint(double(width) / iw + 0.9)),
              rows = int(std::nearbyint(double(height) / ih + 0.9));
    QImage canvas = createCanvasDC(backColour, cols * iw + 1, rows * ih + 1);
    QPainter p(&canvas);
    for (int y = 0; y < height; y += ih)
        for (int x = 0; x < width; x += iw)
            p.drawImage(x, y, image);
    return canvas;
}

TEST(BackgroundTiling, TheTiledFillGivesThePixelsOfOneCopyPerTile)
{
    const struct
    {
        int iw, ih, width, height;
    } cases[] = {{1, 1, 37, 23}, {16, 16, 500, 300}, {16, 16, 33, 17}, {100, 80, 500, 300}, {100, 80, 201, 161}};
    for (const auto &c : cases) {
        const QImage tile = noise(c.iw, c.ih);
        const QImage expected = copyLoop(tile, c.width, c.height, kGreenRef).convertToFormat(QImage::Format_RGB32);
        const QImage got =
            tilePictureFromImage(tile, c.width, c.height, 0, kGreenRef).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), expected.size()) << c.iw << "x" << c.ih << " over " << c.width << "x" << c.height;
        EXPECT_TRUE(got == expected) << c.iw << "x" << c.ih << " over " << c.width << "x" << c.height;
    }
}

// A window that grows after its wallpaper was drawn (a reason line laid out after its show) shows, wherever it
// grew, the wallpaper drawn for its new size: never the band past the first picture's whole tiles.
TEST(BackgroundTiling, AWindowThatGrowsAfterItsWallpaperIsCoveredAsOneDrawnAtItsNewSize)
{
    const struct
    {
        QSize first, grown;
    } sizes[] = {{{180, 90}, {700, 500}}, {{417, 233}, {418, 260}}, {{400, 300}, {400, 301}}};
    for (int32_t id = 301; id <= 368; ++id) {
        for (const auto &s : sizes) {
            QWidget form, drawnAtItsSize;
            form.resize(s.first);
            form.show();
            ASSERT_TRUE(ModPublic::setFormWallpaper(&form, id));
            form.resize(s.grown);
            drawnAtItsSize.resize(s.grown);
            drawnAtItsSize.show();
            QApplication::processEvents(); // the window system's answers to the shows and resizes
            ASSERT_EQ(form.size(), s.grown);
            ASSERT_TRUE(ModPublic::setFormWallpaper(&drawnAtItsSize, id));
            EXPECT_TRUE(form.grab().toImage() == drawnAtItsSize.grab().toImage())
                << id << " grown to " << s.grown.width() << "x" << s.grown.height();
        }
    }
}

class BackgroundFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString save(const QString &name, const QImage &image)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(BackgroundFile, AWidePictureIsFittedBetweenBandsOfTheBackgroundColourOrStretchedOverTheArea)
{
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const QString file = save(QStringLiteral("wide.png"), wide);
    const QImage fitted = tilePictureFromFile(file, 300, 300, 1, kGreenRef).toImage();
    ASSERT_EQ(fitted.size(), QSize(301, 301));
    EXPECT_EQ(QColor(fitted.pixel(150, 10)), QColor(Qt::green)); // band above
    EXPECT_EQ(QColor(fitted.pixel(150, 150)), QColor(Qt::red));
    EXPECT_EQ(QColor(fitted.pixel(150, 290)), QColor(Qt::green)); // band below
    const QImage stretched = tilePictureFromFile(file, 300, 300, 0, kGreenRef).toImage();
    EXPECT_EQ(QColor(stretched.pixel(150, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(stretched.pixel(150, 290)), QColor(Qt::red));
    EXPECT_EQ(QColor(stretched.pixel(0, 0)), QColor(Qt::green)); // the 2-pixel frame
}

TEST_F(BackgroundFile, AFileThatIsNoPictureOrIsMissingGivesNoPicture)
{
    testsupport::writeFile(m_dir.filePath(QStringLiteral("text.png")), "no picture here");
    EXPECT_TRUE(tilePictureFromFile(m_dir.filePath(QStringLiteral("text.png")), 100, 100, 0, 0).isNull());
    EXPECT_TRUE(tilePictureFromFile(m_dir.filePath(QStringLiteral("missing.png")), 100, 100, 0, 0).isNull());
    const QString small = save(QStringLiteral("small.png"), noise(10, 10));
    EXPECT_TRUE(tilePictureFromFile(small, 0, 100, 0, 0).isNull());
}

TEST_F(BackgroundFile, AChangedFileIsDecodedAgain)
{
    QImage a(200, 200, QImage::Format_RGB32);
    a.fill(Qt::red);
    const QString file = save(QStringLiteral("p.png"), a);
    EXPECT_EQ(QColor(tilePictureFromFile(file, 100, 100, 0, 0).toImage().pixel(50, 50)), QColor(Qt::red));
    a.fill(Qt::blue);
    ASSERT_TRUE(a.save(file, "PNG", 0)); // a different size on disk, even within the same second
    EXPECT_EQ(QColor(tilePictureFromFile(file, 100, 100, 0, 0).toImage().pixel(50, 50)), QColor(Qt::blue));
}

TEST_F(BackgroundFile, DrawingAFileMakesTheTextBoxSeeThroughAtTheBoxSizeLessTheReduction)
{
    QImage big(600, 400, QImage::Format_RGB32);
    big.fill(Qt::red);
    const QString file = save(QStringLiteral("big.jpg"), big);
    QWidget box;
    box.resize(300, 200);
    QTextEdit text(&box);
    text.resize(300, 200);
    ASSERT_TRUE(ModPublic::drawWallpaperFile(&text, &box, file, 10, kGreenRef, false));
    EXPECT_EQ(ModPublic::picture(&box).size(), QSize(291, 201));
    EXPECT_EQ(text.viewport()->palette().color(QPalette::Base).alpha(), 0);
    ModPublic::setTransparentStyle(&text, false);
    EXPECT_EQ(text.viewport()->palette().color(QPalette::Base).alpha(), 255);
    EXPECT_FALSE(ModPublic::drawWallpaperFile(&text, &box, m_dir.filePath(QStringLiteral("none.jpg")), 0, 0, false));
}
} // namespace
