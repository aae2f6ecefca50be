// Icon lists: which keys each fill mode holds, what a format is drawn under, and reading .ico data.
#include "testsupport.h"
#include "ui/ImageList.h"
#include "ui/ModResource.h"
#include "ui/cImageListD.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {
// These eight keys, in this order, are what fill modes 3, 4, 7 and -2 put in the list.
const QStringList kFixedKeys = {"path", "ico", "drv", "blib", "exe", "down", "up", "lnk"};

// A one-image .ico file (PNG inside) in one colour.
QByteArray solidIco(const QColor &c, int size = 32)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray pngBytes;
    QBuffer b(&pngBytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    // The .ico layout is a 6-byte header followed by one 16-byte directory entry, 22 bytes in all:
    // type 1 at byte 2, image count 1 at byte 4, width and height at 6 and 7, one plane at 10, 32
    // bits per pixel at 12, then the PNG's length at 14 and its offset, 22, at 18.
    QByteArray ico(22, '\0');
    ico[2] = 1;
    ico[4] = 1;
    ico[6] = char(size);
    ico[7] = char(size);
    ico[10] = 1;
    ico[12] = 32;
    qToLittleEndian<quint32>(quint32(pngBytes.size()), ico.data() + 14);
    qToLittleEndian<quint32>(22, ico.data() + 18);
    return ico + pngBytes;
}

QColor middleOf(const ImageList &list, const QString &key)
{
    // The middle pixel of a 32-pixel pixmap is read so that the icon's edges and any transparency
    // there do not affect the check.
    const QImage img = list.icon(key).pixmap(32, 32).toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}
} // namespace

TEST(ImageListFill, ModeOneHoldsTheTableWithUpAndDown)
{
    ImageList list;
    cImageListD d;
    d.setImgList(&list, 16, QString(), 1);
    // Mode 1 holds all 118 keys of the extension table, from "7z" through "zip" followed by "up"
    // and "down"; the table includes "not" and "path" but not "blib" or "drv".
    EXPECT_EQ(list.count(), 118);
    EXPECT_EQ(list.keys().first(), "7z");
    EXPECT_EQ(list.keys().mid(115), (QStringList{"zip", "up", "down"}));
    EXPECT_TRUE(list.contains("not"));
    EXPECT_TRUE(list.contains("path"));
    EXPECT_FALSE(list.contains("blib"));
    EXPECT_FALSE(list.contains("drv"));
    // The sort marks are the 16 × 16 icon groups here.
    EXPECT_EQ(list.icon("up").availableSizes(), QList<QSize>{QSize(16, 16)});
}

TEST(ImageListFill, FixedSetInEveryOtherMode)
{
    // Every mode tried here other than 1 and 2 gives the same fixed set in the same order.
    for (int mode : {3, 4, 7, -2}) {
        ImageList list;
        cImageListD d;
        d.setImgList(&list, 16, QString(), mode);
        EXPECT_EQ(list.keys(), kFixedKeys) << mode;
        // The sort marks come from the 32 × 32 .ico files in these modes.
        EXPECT_EQ(list.icon("up").availableSizes(), QList<QSize>{QSize(32, 32)}) << mode;
    }
    // Mode 0 keeps the current mode, which is 3 on a new instance.
    ImageList list;
    cImageListD d;
    d.setImgList(&list, 16, QString(), 0);
    EXPECT_EQ(d.currImgListType(), 3);
    EXPECT_EQ(list.keys(), kFixedKeys);
}

TEST(ImgIndex, KeysByMode)
{
    // Each case is the fill mode, the format passed to imgIndex, the key expected back, and
    // whether the list holds that key afterwards.
    struct Case
    {
        int mode;
        const char *format, *key;
        bool added; // the answer is a key the list holds afterwards
    };
    // In modes 1 and 2, a format missing from the table, including "blib" and "drv", maps to
    // "not". Mode 3 maps any format to itself and adds it. Mode 4 gives "not" for an unknown
    // format without adding that key, since the fixed set has no "not".
    const Case cases[] = {
        {1, "xyz", "not", true}, {2, "xyz", "not", true},   {1, "doc", "doc", true},   {1, "blib", "not", true},
        {2, "drv", "not", true}, {1, "up", "up", true},     {3, "blib", "blib", true}, {3, "drv", "drv", true},
        {3, "xyz", "xyz", true}, {3, "path", "path", true}, {4, "xyz", "not", false},  {4, "exe", "exe", true},
    };
    for (const Case &c : cases) {
        ImageList list;
        cImageListD d;
        d.setImgList(&list, 16, QString(), c.mode);
        EXPECT_EQ(d.imgIndex(c.format), c.key) << c.mode << " " << c.format;
        EXPECT_EQ(list.contains(c.key), c.added) << c.mode << " " << c.format;
    }
}

TEST(ImgIndex, ModeThreeAddsADesktopIconOnceAndKeepsIt)
{
    ImageList list;
    cImageListD d;
    d.setImgList(&list, 16, QString(), 3);
    const int before = list.count();
    EXPECT_EQ(d.imgIndex("xyz"), "xyz");
    EXPECT_EQ(list.count(), before + 1);
    // The pixmap's cache key stays the same only if the icon was not fetched again, so comparing
    // it shows that the second call reused the stored icon.
    const qint64 first = list.icon("xyz").pixmap(16, 16).cacheKey();
    EXPECT_EQ(d.imgIndex("xyz"), "xyz");
    EXPECT_EQ(list.count(), before + 1);
    EXPECT_EQ(list.icon("xyz").pixmap(16, 16).cacheKey(), first);
    // Keys of the fixed set are never fetched again.
    for (const QString &k : kFixedKeys)
        EXPECT_EQ(d.imgIndex(k), k);
    EXPECT_EQ(list.count(), before + 1);
}

TEST(ImageListFill, ModeTwoAddsIconFilesOnlyForMissingFormats)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("doc.ico"), solidIco(Qt::magenta));
    testsupport::writeFile(dir.filePath("Abc.ICO"), solidIco(Qt::magenta));
    testsupport::writeFile(dir.filePath("broken.ico"), "this is no icon");
    testsupport::writeFile(dir.filePath("other.txt"), solidIco(Qt::magenta));
    ImageList list;
    cImageListD d;
    d.setImgList(&list, 16, dir.path(), 2);
    // 119 is the 118 table keys plus "abc": the file name is lowercased and ".ICO" is matched
    // regardless of case, "doc" already exists, the broken file fails to load, and the .txt file
    // is not read.
    EXPECT_EQ(list.count(), 119);
    EXPECT_TRUE(list.contains("abc"));
    EXPECT_EQ(middleOf(list, "abc"), QColor(Qt::magenta));
    EXPECT_NE(middleOf(list, "doc"), QColor(Qt::magenta)); // the table's "doc" stays
    EXPECT_FALSE(list.contains("broken"));
    EXPECT_FALSE(list.contains("other"));
    EXPECT_EQ(d.imgIndex("abc"), "abc");
    // A missing folder adds nothing and is not an error.
    EXPECT_EQ(d.loadimgList2("ico"), 1);
    cImageListD e;
    ImageList other;
    e.setImgList(&other, 16, dir.filePath("missing"), 2);
    // With a folder that does not exist, mode 2 ends up with exactly the 118 table keys.
    EXPECT_EQ(other.count(), 118);
}

TEST(IconData, LoadRejectsBadCountsAndGuardsIndexes)
{
    cImageListD d;
    // A six-byte header of zeros declares no images, 0xFFFF in the count bytes is rejected as a
    // negative count, and empty data fails as well, and none of them leaves anything loaded.
    QByteArray zero(6, '\0');
    EXPECT_FALSE(d.LoadFromData(zero));
    QByteArray negative = zero;
    negative[4] = char(0xFF);
    negative[5] = char(0xFF);
    EXPECT_FALSE(d.LoadFromData(negative));
    EXPECT_FALSE(d.LoadFromData(QByteArray()));
    EXPECT_EQ(d.count(), 0);

    // This resource holds two icons, 32 and 16 pixels wide.
    ASSERT_TRUE(d.LoadFromData(ModResource::customResource(141)));
    ASSERT_EQ(d.count(), 2);
    EXPECT_EQ(d.Width(0), 32);
    EXPECT_EQ(d.Width(1), 16);
    // Indexes outside 0 to count-1 give 0 for width and height, empty data and a null icon,
    // without failing.
    EXPECT_EQ(d.Width(2), 0);
    EXPECT_EQ(d.Height(-1), 0);
    EXPECT_TRUE(d.Data(2).isEmpty());
    EXPECT_EQ(d.Data(0).size(), d.Length(0));
    EXPECT_TRUE(d.hicon(5).isNull());

    // An entry pointing past the end of the data yields no icon.
    QByteArray cut = ModResource::customResource(141);
    // Cutting 10 bytes off the end leaves entry 1 pointing past the data, yet the load itself
    // still succeeds and the problem shows only when that entry is read.
    cut.truncate(cut.size() - 10);
    ASSERT_TRUE(d.LoadFromData(cut));
    EXPECT_TRUE(d.hicon(1).isNull());
    EXPECT_TRUE(d.Data(1).isEmpty());

    // A failed load leaves nothing of the earlier one.
    EXPECT_FALSE(d.LoadFromData(zero));
    EXPECT_TRUE(d.hicon(0).isNull());
    EXPECT_FALSE(d.LoadFromFile("/no/such/file.ico"));
}

TEST(IconData, ResourceIconsAndDrawing)
{
    cImageListD d;
    // Resource icons come back at their own sizes, 32 × 32 for 146 and 16 × 16 for 152, and an id
    // with no icon gives a null picture.
    EXPECT_EQ(d.resIconToPicture(146).size(), QSize(32, 32));
    EXPECT_EQ(d.resIconToPicture(152).size(), QSize(16, 16));
    EXPECT_TRUE(d.resIconToPicture(999).isNull());
    ASSERT_TRUE(d.LoadFromData(ModResource::customResource(142)));
    QImage canvas(40, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    EXPECT_TRUE(d.Draw(p, 4, 4, 0));
    // Draw returns false for an index that has no icon.
    EXPECT_FALSE(d.Draw(p, 4, 4, 3));
    p.end();
    EXPECT_NE(canvas.pixelColor(20, 20), QColor(Qt::white)); // the red cross crosses the middle
    EXPECT_EQ(d.extCount(), 118);
    EXPECT_EQ(d.extTable()[68].ext, "not");
    EXPECT_EQ(d.extTable()[68].id, 1068);
    EXPECT_EQ(d.extTable()[117].id, 101);
    EXPECT_TRUE(d.extTable()[119].ext.isEmpty());
}
