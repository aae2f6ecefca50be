// The built-in pictures and icons: every number the windows use loads, at about the size it is meant to have,
// and the .ico files hold the images the icon lists read.
#include "testsupport.h"
#include "ui/ModResource.h"
#include "ui/cImageListD.h"
#include "ui/iconExtTable.h"
#include "ui/modGDIPlusResize.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <set>

namespace {
// An inclusive range of custom resource ids, with the pixel bounds that the width and height of
// each decoded picture must fall within.
struct PictureRange
{
    int first, last, minW, maxW, minH, maxH;
};

// Each id in these ranges is checked for its size and drawn on the contact sheet;
// NoPictureOutsideTheWallpaperIds probes the ids just beside them.
const PictureRange kPictures[] = {
    {200, 201, 1024, 1024, 768, 768}, // the two main-window backgrounds
    {211, 219, 67, 499, 90, 207},     // nine more pictures
    {301, 368, 50, 260, 50, 260},     // tiles, square or nearly so
};

// The size test treats a null result from this as a failed decode.
QImage decodeCustom(int id)
{
    return modGDIPlusResize::loadImageFromBytes(ModResource::customResource(id));
}
} // namespace

TEST(Resources, EveryWallpaperIdIsAJpegOfItsSize)
{
    for (const PictureRange &r : kPictures) {
        for (int id = r.first; id <= r.last; ++id) {
            const QByteArray bytes = ModResource::customResource(id);
            // Every JPEG starts with the start-of-image marker FF D8, followed by the FF that
            // opens the next marker.
            ASSERT_TRUE(bytes.startsWith("\xFF\xD8\xFF")) << "not a JPEG: " << id;
            const QImage img = decodeCustom(id);
            ASSERT_FALSE(img.isNull()) << id;
            EXPECT_GE(img.width(), r.minW) << id;
            EXPECT_LE(img.width(), r.maxW) << id;
            EXPECT_GE(img.height(), r.minH) << id;
            EXPECT_LE(img.height(), r.maxH) << id;
            // Only the third range starts at 301. Its tiles may be at most 1.7 times longer on one
            // side: 100 × 170 passes, 100 × 171 fails.
            if (id >= 301) { // tiles are square or nearly so
                EXPECT_LE(double(std::max(img.width(), img.height())) / std::min(img.width(), img.height()), 1.7) << id;
            }
        }
    }
}

TEST(Resources, NoPictureOutsideTheWallpaperIds)
{
    // These ids sit just beside each range's ends (199 and 202, 210 and 220, 300 and 369), and 250
    // lies in a gap between ranges.
    for (int id : {199, 202, 210, 220, 250, 300, 369})
        EXPECT_TRUE(ModResource::customResource(id).isEmpty()) << id;
}

TEST(Resources, CustomIconFilesHoldTheirImages)
{
    struct Case
    {
        int id;
        std::vector<int> sizes; // image sizes in file order
    };
    // The files with two images hold the 32-pixel image first and then the 16-pixel one.
    const Case cases[] = {{101, {32}}, {102, {32}}, {103, {32}},     {104, {32}},     {137, {32}},     {139, {32}},
                          {140, {32}}, {152, {16}}, {141, {32, 16}}, {142, {32, 16}}, {145, {32, 16}}, {146, {32, 16}}};
    // One reader serves every file, so each count check expects a load to leave only that file's
    // images in it.
    cImageListD reader;
    for (const Case &c : cases) {
        ASSERT_TRUE(reader.LoadFromData(ModResource::customResource(c.id))) << c.id;
        ASSERT_EQ(reader.count(), int(c.sizes.size())) << c.id;
        for (int i = 0; i < reader.count(); ++i) {
            EXPECT_EQ(reader.Width(i), c.sizes[i]) << c.id;
            EXPECT_EQ(reader.Height(i), c.sizes[i]) << c.id;
            const QIcon icon = reader.hicon(i);
            ASSERT_FALSE(icon.isNull()) << c.id << " image " << i;
            // The picture made from the icon must keep the image's own square size.
            EXPECT_EQ(cImageListD::IconToPicture(icon).size(), QSize(c.sizes[i], c.sizes[i])) << c.id;
        }
    }
}

TEST(Resources, IconGroupsHoldTheirSizesAndDepths)
{
    cImageListD reader;
    // Groups are numbered from 1 up to the number of extensions, and groupId turns each number
    // into its resource id.
    for (int n = 1; n <= int(iconExtTable::exts.size()); ++n) {
        const int id = iconExtTable::groupId(n);
        ASSERT_TRUE(reader.LoadFromData(ModResource::iconGroupResource(id))) << id;
        ASSERT_GE(reader.count(), 1) << id;
        for (int i = 0; i < reader.count(); ++i)
            ASSERT_FALSE(reader.hicon(i).isNull()) << id << " image " << i;
        EXPECT_FALSE(ModResource::iconGroup(id).isNull()) << id;
    }
    // One 16 × 16 image of 16 colours.
    for (int id : {101, 102, 1097}) {
        ASSERT_TRUE(reader.LoadFromData(ModResource::iconGroupResource(id))) << id;
        EXPECT_EQ(reader.count(), 1);
        EXPECT_EQ(reader.Width(0), 16);
        // In a BITMAPINFOHEADER the two little-endian bytes at offset 14 hold the bit count, so 04
        // 00 means 4 bits, which is 16 colours.
        EXPECT_EQ(reader.Data(0).mid(14, 2), QByteArray("\x04\x00", 2)) << "4 bits per pixel: " << id;
    }
    // Several sizes and depths, 48 × 48 too in the first group.
    ASSERT_TRUE(reader.LoadFromData(ModResource::iconGroupResource(1001)));
    EXPECT_EQ(reader.count(), 7);
    std::set<int> widths, depths;
    for (int i = 0; i < reader.count(); ++i) {
        widths.insert(reader.Width(i));
        // Only the low byte of the bit count is read, which is enough for depths up to 255.
        depths.insert(uchar(reader.Data(i)[14]));
    }
    EXPECT_EQ(widths, (std::set<int>{16, 32, 48}));
    EXPECT_EQ(depths, (std::set<int>{4, 8, 24}));
    // Every depth keeps the corner outside the page transparent, 24-bit images by their mask.
    for (int i = 0; i < reader.count(); ++i) {
        // The image is rendered at its own size, so pixel (0, 0) is the corner outside the page
        // and the centre lies on the page.
        const QImage image = reader.hicon(i).pixmap(reader.Width(i), reader.Height(i)).toImage();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "image " << i;
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255) << "image " << i;
    }
    EXPECT_FALSE(ModResource::programIcon().isNull());
}

// One sheet with every wallpaper and icon, for a person to look at.
TEST(Resources, ContactSheet)
{
    const int cell = 132;
    std::vector<QImage> thumbs;
    std::vector<QString> labels;
    for (const PictureRange &r : kPictures)
        for (int id = r.first; id <= r.last; ++id) {
            thumbs.push_back(decodeCustom(id));
            labels.push_back(QString::number(id));
        }
    const int columns = 10;
    // This is a ceiling division: 79 pictures in 10 columns give (79 + 9) / 10 = 8 rows, and the
    // last row is partly filled.
    const int pictureRows = int((thumbs.size() + columns - 1) / columns);
    std::vector<std::pair<QIcon, QString>> icons;
    icons.push_back({ModResource::programIcon(), QStringLiteral("1")});
    for (int id : {101, 102})
        icons.push_back({ModResource::iconGroup(id), QString::number(id)});
    for (int n = 1; n <= int(iconExtTable::exts.size()); ++n)
        icons.push_back(
            {ModResource::iconGroup(iconExtTable::groupId(n)), QString::fromLatin1(iconExtTable::exts[n - 1])});
    cImageListD reader;
    for (int id : {101, 102, 103, 104, 137, 139, 140, 141, 142, 145, 146, 152})
        icons.push_back({QIcon(reader.resIconToPicture(id)), QStringLiteral("c%1").arg(id)});
    const int iconCols = 20, iconCell = 66;
    // The icons are the program icon, two groups, one group per extension and twelve custom icons.
    const int iconRows = int((icons.size() + iconCols - 1) / iconCols);
    // The sheet is as wide as the wider grid (both are 1320 here) and as tall as both grids plus a
    // 10-pixel gap.
    QImage sheet(std::max(columns * cell, iconCols * iconCell), pictureRows * cell + iconRows * iconCell + 10,
                 QImage::Format_RGB32);
    sheet.fill(QColor(60, 60, 64));
    QPainter p(&sheet);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(Qt::white);
    for (size_t i = 0; i < thumbs.size(); ++i) {
        const int x = int(i % columns) * cell, y = int(i / columns) * cell;
        // Each thumbnail leaves a 4-pixel margin on each side and 22 pixels at the bottom for its
        // label, which is drawn with its baseline 6 pixels above the cell's edge.
        const QImage t = thumbs[i].scaled(cell - 8, cell - 22, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(x + 4, y + 4, t);
        p.drawText(x + 4, y + cell - 6,
                   labels[i] + QStringLiteral(" %1x%2").arg(thumbs[i].width()).arg(thumbs[i].height()));
    }
    // The icon grid starts just below the picture rows, after the 10-pixel gap.
    const int top = pictureRows * cell + 10;
    for (size_t i = 0; i < icons.size(); ++i) {
        const int x = int(i % iconCols) * iconCell, y = top + int(i / iconCols) * iconCell;
        p.fillRect(x + 2, y + 2, iconCell - 4, iconCell - 4, QColor(236, 236, 236));
        // The 32-pixel image goes at the left and the 16-pixel image at x + 42, which leaves 6
        // pixels between them.
        p.drawPixmap(x + 4, y + 6, icons[i].first.pixmap(32, 32));
        p.drawPixmap(x + 42, y + 6, icons[i].first.pixmap(16, 16));
        p.setPen(Qt::black);
        p.drawText(x + 4, y + iconCell - 8, icons[i].second);
    }
    p.end();
    // ZELVANE_SHOTS is a path given at build time; mkpath creates it if needed, so that save can
    // write into it.
    const QString dir = QStringLiteral(ZELVANE_SHOTS);
    QDir().mkpath(dir);
    ASSERT_TRUE(sheet.save(dir + QStringLiteral("/resources_contact_sheet.png")));
}
