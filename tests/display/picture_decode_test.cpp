// Decoding stored pictures at the size they are shown, and refusing pictures too large to make.
#include "display/PictureDecode.h"

#include "picturefixture.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace picturefixture;

namespace {
TEST(PictureDecode, FittedPicturesAreCentredOnTheBackgroundAtTheBoxSize)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        QSize box;
        QRect picture; // where the picture lies on the canvas
    } cases[] = {
        {"a wide JPEG into a square cell", pictureBytes(Qt::red, 2000, 1000, "JPG"), {58, 58}, {0, 14, 58, 29}},
        {"a tall PNG", pictureBytes(Qt::red, 100, 400), {80, 80}, {30, 0, 20, 80}},
        {"a small picture is enlarged", pictureBytes(Qt::red, 10, 10), {40, 20}, {10, 0, 20, 20}},
    };
    for (const auto &c : cases) {
        const QImage canvas = PictureDecode::decodeFitted(c.bytes, c.box.width(), c.box.height(), 0x00FF0000);
        ASSERT_EQ(canvas.size(), c.box) << c.what;
        // Blue background (COLORREF 0xFF0000) outside, the red picture inside (away from the yellow mark).
        const QPoint inside = c.picture.topLeft() + QPoint(1, c.picture.height() - 2);
        EXPECT_GT(canvas.pixelColor(inside).red(), 200) << c.what;
        if (c.picture.left() > 1) {
            EXPECT_EQ(canvas.pixelColor(0, c.box.height() / 2), QColor(Qt::blue)) << c.what;
        }
        if (c.picture.top() > 1) {
            EXPECT_EQ(canvas.pixelColor(c.box.width() / 2, 0), QColor(Qt::blue)) << c.what;
        }
    }
}

// Shrunk, a two-colour picture keeps its colours and shows the shades between them, never a dot pattern of
// black and white.
TEST(PictureDecode, ATwoColourPaletteShrinksToItsColoursAndTheirShades)
{
    const QRgb red = qRgb(200, 30, 30), blue = qRgb(40, 60, 220);
    const QByteArray halves = twoColourPng({128, 96}, red, blue, [](int x, int) { return x < 64 ? 0 : 1; });
    const QByteArray stripes = twoColourPng({128, 96}, red, qRgb(255, 255, 255), [](int x, int) { return x % 2; });
    for (const auto &[what, image] : {std::pair{"fitted", PictureDecode::decodeFitted(halves, 64, 48, 0)},
                                      std::pair{"scaled", PictureDecode::decodeScaled(halves, {64, 48})}}) {
        ASSERT_EQ(image.size(), QSize(64, 48)) << what;
        EXPECT_EQ(image.pixelColor(16, 24), QColor(red)) << what;
        EXPECT_EQ(image.pixelColor(48, 24), QColor(blue)) << what;
    }
    // One-pixel stripes of red and white shrunk four times: every pixel is the same pink between them.
    const QImage shrunk = PictureDecode::decodeFitted(stripes, 32, 24, 0);
    ASSERT_EQ(shrunk.size(), QSize(32, 24));
    for (int x = 4; x < 28; ++x) {
        const QColor c = shrunk.pixelColor(x, 12);
        EXPECT_NEAR(c.red(), 227, 12) << x;
        EXPECT_NEAR(c.green(), 142, 20) << x;
        EXPECT_NEAR(c.blue(), 142, 20) << x;
    }
}

TEST(PictureDecode, RefusedAndBrokenPicturesGiveNothing)
{
    EXPECT_TRUE(PictureDecode::decodeFitted(hugeClaimPng(), 58, 58, 0).isNull());
    EXPECT_TRUE(PictureDecode::decodeWhole(hugeClaimPng()).isNull());
    EXPECT_EQ(PictureDecode::pictureSize(hugeClaimPng()), QSize(30000, 30000));
    EXPECT_TRUE(PictureDecode::decodeFitted(QByteArray("no picture"), 58, 58, 0).isNull());
    EXPECT_TRUE(PictureDecode::decodeFitted(QByteArray(), 58, 58, 0).isNull());
    EXPECT_TRUE(PictureDecode::decodeFitted(pictureBytes(Qt::red), 0, 58, 0).isNull());

    // The largest picture: both sides up to 16384 and its pixels within the reader's limit.
    EXPECT_TRUE(PictureDecode::canAllocate(16384, 100));
    EXPECT_FALSE(PictureDecode::canAllocate(16385, 100));
    EXPECT_FALSE(PictureDecode::canAllocate(0, 100));
    const int limitMB = QImageReader::allocationLimit();
    if (limitMB > 0) {
        EXPECT_FALSE(PictureDecode::canAllocate(16384, 16384)) << "1 GiB of pixels";
    }
}
} // namespace
