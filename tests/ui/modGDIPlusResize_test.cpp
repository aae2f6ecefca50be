// Picture scaling: placement, the 2-pixel crop and frame, tiling and joining, checked on solid-colour pictures.
#include "testsupport.h"
#include "ui/modGDIPlusResize.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

using namespace modGDIPlusResize;

namespace {
// This is passed wherever a background colour is wanted. kBlue is the QColor that the results are
// expected to show for it.
constexpr uint32_t kBlueRef = 0xFF0000; // COLORREF: blue in the high byte
const QColor kBlue(0, 0, 255);

QImage solid(int w, int h, const QColor &c)
{
    // Format_RGB32 has no alpha, so every sampled pixel is opaque.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The picture is encoded to PNG in memory, so the ...FromBytes functions decode a real stream.
QByteArray png(const QImage &img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// A picture in one colour with a border of `border` pixels in another.
QImage framed(int w, int h, int border, const QColor &inside, const QColor &edge)
{
    // The inside rectangle is inset by border on every side: 100 × 50 with border 2 gives red 96 ×
    // 46 at (2, 2).
    QImage img = solid(w, h, edge);
    QPainter p(&img);
    p.fillRect(border, border, w - 2 * border, h - 2 * border, inside);
    return img;
}

QColor at(const QPixmap &pm, int x, int y)
{
    return pm.toImage().pixelColor(x, y);
}

// The tolerance applies to each channel, because smoothing blends colours near the drawn edges.
bool resizeNear(const QColor &a, const QColor &b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
} // namespace

TEST(ResizePicture, KeepAspectPlacesTheDrawnRectangleCentred)
{
    // 100 × 50 into 200 × 200: drawn 200 × 100 at (0, 50).
    int32_t w = 200, h = 200;
    // Scale is min(200 / 100, 200 / 50) = 2, so the picture is drawn 200 × 100 at y = (200 − 100)
    // / 2 = 50. The samples at y 49, 51, 148 and 151 avoid the blended rows at 50 and 149 to 150.
    const QPixmap pm = resizePictureFromBytes(png(solid(100, 50, Qt::red)), w, h, kBlueRef, 1);
    ASSERT_EQ(pm.size(), QSize(200, 200));
    EXPECT_TRUE(resizeNear(at(pm, 100, 49), kBlue));
    EXPECT_TRUE(resizeNear(at(pm, 100, 51), Qt::red));
    EXPECT_TRUE(resizeNear(at(pm, 0, 100), Qt::red));
    EXPECT_TRUE(resizeNear(at(pm, 199, 100), Qt::red));
    EXPECT_TRUE(resizeNear(at(pm, 100, 148), Qt::red));
    EXPECT_TRUE(resizeNear(at(pm, 100, 151), kBlue));
    // A tall picture is limited by the height and centred across.
    w = 200, h = 100;
    // Here the scale is min(200 / 50, 100 / 100) = 1, so the picture is drawn 50 × 100 at x = (200
    // − 50) / 2 = 75.
    const QPixmap tall = resizePictureFromBytes(png(solid(50, 100, Qt::red)), w, h, kBlueRef, 1);
    EXPECT_TRUE(resizeNear(at(tall, 74, 50), kBlue));
    EXPECT_TRUE(resizeNear(at(tall, 76, 50), Qt::red));
    EXPECT_TRUE(resizeNear(at(tall, 123, 50), Qt::red));
    EXPECT_TRUE(resizeNear(at(tall, 126, 50), kBlue));
}

TEST(ResizePicture, KeepAspectLeavesOutATwoPixelBorderOfTheSource)
{
    // The green border of the source is cropped away, so red reaches the drawn edges.
    int32_t w = 200, h = 200;
    // The wider tolerance of 40 covers edge blending now that the green border is gone.
    const QPixmap pm = resizePictureFromBytes(png(framed(100, 50, 2, Qt::red, Qt::green)), w, h, kBlueRef, 1);
    EXPECT_TRUE(resizeNear(at(pm, 0, 100), Qt::red, 40));
    EXPECT_TRUE(resizeNear(at(pm, 100, 50), Qt::red, 40));
    EXPECT_TRUE(resizeNear(at(pm, 199, 100), Qt::red, 40));
    EXPECT_TRUE(resizeNear(at(pm, 100, 149), Qt::red, 40));
}

TEST(ResizePicture, StretchKeepsATwoPixelFrameOfTheBackground)
{
    int32_t w = 60, h = 40;
    // The 10 × 30 picture is stretched to 56 × 36 at (2, 2). Rows and columns 0, 1, 58 and 59 (and
    // rows 38 and 39) keep the background.
    const QPixmap pm = resizePictureFromBytes(png(solid(10, 30, Qt::red)), w, h, kBlueRef, 0);
    ASSERT_EQ(pm.size(), QSize(60, 40));
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {59, 39}, {58, 20}, {30, 1}, {30, 38}})
        EXPECT_TRUE(resizeNear(at(pm, x, y), kBlue)) << x << "," << y;
    for (auto [x, y] : {std::pair{2, 2}, {57, 37}, {30, 20}})
        EXPECT_TRUE(resizeNear(at(pm, x, y), Qt::red)) << x << "," << y;
}

TEST(ResizePicture, MinusOneMeansTheImageSizeAndIsWrittenBack)
{
    int32_t w = -1, h = -1;
    // With both sizes at -1, the decoded size is used and written back through the references.
    const QPixmap pm = resizePictureFromBytes(png(solid(37, 21, Qt::red)), w, h, 0, 0);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    EXPECT_EQ(pm.size(), QSize(37, 21));
}

TEST(ResizePicture, EmptyOrUndecodableBytes)
{
    int32_t w = 30, h = 20;
    // Empty bytes give a null pixmap whatever size is asked for. Undecodable bytes also give null
    // when no size is known, and a missing file gives null.
    EXPECT_TRUE(resizePictureFromBytes(QByteArray(), w, h, 0, 1).isNull());
    // Bytes that are no picture, with a size given: the background colour alone.
    const QPixmap pm = resizePictureFromBytes("not a picture", w, h, kBlueRef, 1);
    ASSERT_EQ(pm.size(), QSize(30, 20));
    EXPECT_TRUE(resizeNear(at(pm, 15, 10), kBlue));
    int32_t mw = -1, mh = -1;
    EXPECT_TRUE(resizePictureFromBytes("not a picture", mw, mh, 0, 1).isNull());
    EXPECT_TRUE(resizePictureFromFile("/no/such/file.png", w, h, 0, 1).isNull());
}

TEST(TilePicture, SmallPictureIsRepeatedIntoALargerCanvas)
{
    // An 80 × 80 tile (green top-left pixel) over 200 × 100: 3 columns, 2 rows, canvas 241 × 161.
    QImage tile = solid(80, 80, Qt::red);
    tile.setPixelColor(0, 0, Qt::green);
    const QPixmap pm = tilePictureFromBytes(png(tile), 200, 100, 0, kBlueRef);
    ASSERT_EQ(pm.size(), QSize(241, 161));
    for (int x : {0, 80, 160})
        for (int y : {0, 80})
            EXPECT_EQ(at(pm, x, y), QColor(Qt::green)) << x << "," << y;
    EXPECT_EQ(at(pm, 239, 159), QColor(Qt::red));
    EXPECT_EQ(at(pm, 240, 100), kBlue); // the extra column keeps the background
    EXPECT_EQ(at(pm, 100, 160), kBlue);
}

TEST(TilePicture, PictureLargerInOneDirectionIsScaled)
{
    // 300 × 50 is wider than 200 × 100: scaled (stretched with the frame), canvas 201 × 101.
    const QPixmap pm = tilePictureFromBytes(png(solid(300, 50, Qt::red)), 200, 100, 0, kBlueRef);
    ASSERT_EQ(pm.size(), QSize(201, 101));
    EXPECT_TRUE(resizeNear(at(pm, 100, 50), Qt::red));
    EXPECT_TRUE(resizeNear(at(pm, 1, 50), kBlue));
    EXPECT_TRUE(resizeNear(at(pm, 200, 100), kBlue));
}

TEST(TilePicture, NoAreaGivesNothing)
{
    const QByteArray bytes = png(solid(10, 10, Qt::red));
    // A width or height of zero or less, or empty bytes, gives a null pixmap.
    EXPECT_TRUE(tilePictureFromBytes(bytes, 0, 100, 0, 0).isNull());
    EXPECT_TRUE(tilePictureFromBytes(bytes, 100, 0, 0, 0).isNull());
    EXPECT_TRUE(tilePictureFromBytes(bytes, -5, 10, 0, 0).isNull());
    EXPECT_TRUE(tilePictureFromBytes(QByteArray(), 100, 100, 0, 0).isNull());
}

TEST(JoinImages, SideBySideAndCentredAcross)
{
    // Index 0 is empty and a count of 2 uses images 1 and 2. The horizontal result is 150 × 80,
    // with its height from the last argument. The green 40-pixel image is centred at y = (80 − 40)
    // / 2 = 20, leaving black above row 20 and below row 59.
    const std::vector<QImage> images = {QImage(), solid(100, 80, Qt::red), solid(50, 40, Qt::green)};
    const QPixmap h = joinImagesHorizontal(images, 2, 12345, 80);
    ASSERT_EQ(h.size(), QSize(150, 80));
    EXPECT_EQ(at(h, 99, 0), QColor(Qt::red));
    EXPECT_EQ(at(h, 125, 19), QColor(Qt::black));
    EXPECT_EQ(at(h, 100, 20), QColor(Qt::green));
    EXPECT_EQ(at(h, 149, 59), QColor(Qt::green));
    EXPECT_EQ(at(h, 125, 60), QColor(Qt::black));

    // The vertical result is 100 × 120, with its width from the third argument. Green spans x =
    // (100 − 50) / 2 = 25 to 74 and rows 80 to 119.
    const QPixmap v = joinImagesVertical(images, 2, 100, 999);
    ASSERT_EQ(v.size(), QSize(100, 120));
    EXPECT_EQ(at(v, 24, 100), QColor(Qt::black));
    EXPECT_EQ(at(v, 25, 80), QColor(Qt::green));
    EXPECT_EQ(at(v, 74, 119), QColor(Qt::green));
    EXPECT_EQ(at(v, 75, 100), QColor(Qt::black));

    // The result is null when image 2 is empty, or when the count of 3 reaches past the last
    // index.
    EXPECT_TRUE(joinImagesHorizontal({QImage(), solid(4, 4, Qt::red), QImage()}, 2, 0, 4).isNull());
    EXPECT_TRUE(joinImagesHorizontal(images, 3, 0, 80).isNull());
}

TEST(ResizeKeepAspect, OtherSideIsComputedAndWrittenBack)
{
    const QImage img = solid(100, 50, Qt::red);
    int32_t w = 50, h = 0;
    // The aspect ratio is 2, so a width of 50 gives a height of 25, and a height of 30 gives a
    // width of 60. Each computed side is written back.
    EXPECT_EQ(resizePictureKeepAspect(img, w, h, 0, 1).size(), QSize(50, 25));
    EXPECT_EQ(h, 25);
    w = 0, h = 30;
    EXPECT_EQ(resizePictureKeepAspect(img, w, h, 0, 0).size(), QSize(60, 30));
    EXPECT_EQ(w, 60);
    EXPECT_TRUE(resizePictureKeepAspect(QImage(), w, h, 0, 0).isNull());
}

TEST(DrawImageFit, ModesDecideTheDrawnSize)
{
    // A 100 × 50 image (aspect 2) in a 100 × 100 box on a 200 × 120 canvas: limited by the box width.
    const QImage img = solid(100, 50, Qt::red);
    struct Case
    {
        int16_t mode;
        QRect drawn; // expected red area
    };
    // The canvas is 200 × 120. Mode 0 draws 100 × 50 at ((200 − 100) / 2, (120 − 50) / 2) = (50,
    // 35). Mode 1 keeps width 100 and takes the full height. Mode 2 takes the full width with
    // height 50.
    const Case cases[] = {
        {0, QRect(50, 35, 100, 50)},
        {1, QRect(50, 0, 100, 120)},
        {2, QRect(0, 35, 200, 50)},
    };
    for (const Case &c : cases) {
        int32_t bw = 100, bh = 100;
        const QImage out = resizePictureFromImage(img, 200, 120, bw, bh, 0xFF0000, c.mode).toImage();
        EXPECT_TRUE(resizeNear(out.pixelColor(c.drawn.center()), Qt::red)) << c.mode;
        EXPECT_TRUE(resizeNear(out.pixelColor(c.drawn.left() + 1, c.drawn.top() + 1), Qt::red)) << c.mode;
        // The background is checked two pixels outside the red area, only where the canvas has
        // room there.
        if (c.drawn.left() > 1) {
            EXPECT_TRUE(resizeNear(out.pixelColor(c.drawn.left() - 2, c.drawn.center().y()), kBlue)) << c.mode;
        }
        if (c.drawn.top() > 1) {
            EXPECT_TRUE(resizeNear(out.pixelColor(c.drawn.center().x(), c.drawn.top() - 2), kBlue)) << c.mode;
        }
    }
    int32_t bw = -1, bh = -1;
    // With mode 7 and a box of -1, the box is written back as the image size, yet the centre of
    // the canvas stays background.
    const QImage none = resizePictureFromImage(img, 200, 120, bw, bh, 0xFF0000, 7).toImage();
    EXPECT_EQ(bw, 100);
    EXPECT_EQ(bh, 50);
    EXPECT_EQ(none.pixelColor(100, 60), kBlue);
}

TEST(OffsetPicture, DrawnUnscaledAndCut)
{
    int32_t w = 50, h = 50;
    // The 40 × 40 picture is placed at (30, −10) without scaling. It covers x from 30 to 49, where
    // the 50-pixel canvas cuts it, and y from 0 to 29.
    const QPixmap pm = offsetPictureFromImage(solid(40, 40, Qt::red), 30, -10, w, h, kBlueRef);
    ASSERT_EQ(pm.size(), QSize(50, 50));
    EXPECT_EQ(at(pm, 29, 0), kBlue);
    EXPECT_EQ(at(pm, 30, 0), QColor(Qt::red));
    EXPECT_EQ(at(pm, 49, 29), QColor(Qt::red));
    EXPECT_EQ(at(pm, 40, 30), kBlue);
}

TEST(ImageHelpers, OffsetsSizesAndHandles)
{
    const QImage img = solid(3, 5, Qt::red);
    // The values show that halves round to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5
    // gives 2.
    EXPECT_EQ(centerOffsetX(img, 4), 0);  // 0.5 → 0
    EXPECT_EQ(centerOffsetX(img, 6), 2);  // 1.5 → 2
    EXPECT_EQ(centerOffsetY(img, 10), 2); // 2.5 → 2
    EXPECT_EQ(getImageWidth(QImage()), 0);
    // picNone gives a null image, while picBitmap gives the pixmap's own 3 × 5 image.
    EXPECT_TRUE(imageFromHandle(QPixmap::fromImage(img), picNone, 0, 0).isNull());
    EXPECT_EQ(imageFromHandle(QPixmap::fromImage(img), picBitmap, 0, 0).size(), QSize(3, 5));
    EXPECT_TRUE(loadImageFromBytes(QByteArray()).isNull());
    WmfPlaceableHeader header;
    // The header takes the given extents as right and bottom, with 1440 per inch.
    makeWmfHeader(header, 640, 480);
    EXPECT_EQ(header.key, 0x9AC6CDD7u);
    EXPECT_EQ(header.right, 640);
    EXPECT_EQ(header.bottom, 480);
    EXPECT_EQ(header.inch, 1440);
    EXPECT_EQ(minLong(3, -2), -2);
    EXPECT_NE(startGdiPlus(), 0);
}

TEST(AlphaBlend, SourceOverDestinationAtConstantAlpha)
{
    const QPixmap dst = QPixmap::fromImage(solid(10, 10, Qt::black));
    const QPixmap src = QPixmap::fromImage(solid(10, 10, Qt::white));
    // Blending white over black at alpha 128 gives about 255 × 128 / 255 = 128 in each channel.
    // Alpha 255 gives the source and alpha 0 gives the destination.
    const QColor half = alphaBlendPicture(src, dst, 128).toImage().pixelColor(5, 5);
    EXPECT_NEAR(half.red(), 128, 3);
    EXPECT_EQ(alphaBlendPicture(src, dst, 255).toImage().pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(alphaBlendPicture(src, dst, 0).toImage().pixelColor(5, 5), QColor(Qt::black));
}
