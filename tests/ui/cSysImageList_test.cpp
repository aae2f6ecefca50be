// The desktop's icons by file name or extension.
#include "testsupport.h"
#include "ui/ModResource.h"
#include "ui/cSysImageList.h"
#include "ui/iconExtTable.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Create with the default size picks the small list; Clear after a size change picks the list
// again, so a 32 or 48 size moves to the large list and its pictures take that size. Destroy drops
// the list and its pictures.
TEST(SysImageList, SizeDecidesTheList)
{
    cSysImageList s;
    EXPECT_EQ(s.himl(), 0);
    EXPECT_EQ(s.imgCount(), 0);
    ASSERT_TRUE(s.Create());
    EXPECT_EQ(s.himl(), cSysImageList::smallList);
    for (int size : {32, 48}) {
        s.setIconSizeX(size);
        s.setIconSizeY(size);
        // Setting the size alone does not switch the list; Clear is what applies it, so without it
        // himl would still be the small list.
        ASSERT_TRUE(s.Clear());
        EXPECT_EQ(s.himl(), cSysImageList::largeList);
        EXPECT_EQ(s.ItemPicture("ccc.txt").size(), QSize(size, size));
    }
    s.Destroy();
    EXPECT_EQ(s.himl(), 0);
    EXPECT_TRUE(s.ItemPicture("ccc.txt").isNull());
}

TEST(SysImageList, IndexesOfNamesAndNumbers)
{
    cSysImageList s;
    s.Create();
    EXPECT_EQ(s.ItemIndex("5"), 5);
    EXPECT_EQ(s.ItemIndex("123"), 123); // a name made of digits reads as a number
    // An extension the desktop does not know still gets a non-negative index, which every other
    // name with that extension shares.
    const int32_t unknown = s.ItemIndex("ccc.qqzz");
    EXPECT_GE(unknown, 0);
    EXPECT_EQ(s.ItemIndex("other.qqzz"), unknown); // the extension alone decides
    EXPECT_EQ(s.ItemIndex("ccc.qqzz", true), -1);  // the file must exist on disk
    EXPECT_GE(s.ItemIndex("ccc.txt"), 0);
    // "-1" reads as the number -1, which has no picture.
    EXPECT_TRUE(s.ItemPicture("-1").isNull());
    EXPECT_EQ(s.ItemPicture("ccc.txt").size(), QSize(16, 16));
    EXPECT_GT(s.imgCount(), 0);

    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("real.txt"), "x");
    EXPECT_GE(s.ItemIndex(dir.filePath("real.txt"), true), 0);
    // A folder that exists gets an open-folder index, while a path that is not there gets -1.
    EXPECT_GE(s.ItemOpenIndex(dir.path()), 0);
    EXPECT_EQ(s.ItemOpenIndex(dir.filePath("missing")), -1);
}

TEST(SysImageList, PictureStrip)
{
    cSysImageList s;
    // Before Create there is no list to draw from.
    EXPECT_TRUE(s.ImagePictureStrip({"a.txt"}, 0).isNull()); // no list held
    s.Create();
    const QPixmap strip = s.ImagePictureStrip({"a.txt", "b.pdf", "c.zip"}, 0xFFFFFF);
    // Three 16 by 16 pictures laid side by side make a strip 3 × 16 = 48 wide and 16 high.
    EXPECT_EQ(strip.size(), QSize(48, 16));
    EXPECT_TRUE(s.ImagePictureStrip({}, 0).isNull());
}

TEST(SysImageList, TranslateColor)
{
    // A plain RGB value comes back unchanged. Values with the top bit set are looked up instead:
    // 0x80000005 yields a colour, 0x800000FF yields -1.
    EXPECT_EQ(cSysImageList::TranslateColor(0x123456), 0x123456);
    EXPECT_NE(cSysImageList::TranslateColor(int32_t(0x80000005u)), -1);
    EXPECT_EQ(cSysImageList::TranslateColor(int32_t(0x800000FFu)), -1);
}

TEST(SysImageList, TypesTheThemeLacksGetTheIconOfTheirClass)
{
    // No icon theme at all, as on a machine without a desktop's theme.
    QTemporaryDir noThemes;
    // The theme settings are saved here so they can be put back at the end, since QIcon's theme
    // state is global to the process.
    const QStringList paths = QIcon::themeSearchPaths();
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({noThemes.path()});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("none"));
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("text-x-generic")));

    using C = iconExtTable::FileClass;
    const struct
    {
        const char *name;
        C cls;
    } cases[] = {
        {"ccc.txt", C::text},    {"ccc.log", C::text},     {"ccc.png", C::picture}, {"ccc.jpg", C::picture},
        {"ccc.htm", C::webPage}, {"ccc.html", C::webPage}, {"ccc.pdf", C::pdf},     {"ccc.doc", C::office},
        {"ccc.docx", C::office}, {"ccc.xls", C::office},   {"ccc.rtf", C::office},  {"ccc.mp3", C::media},
        {"ccc.avi", C::media},   {"ccc.zip", C::archive},  {"ccc.7z", C::archive},  {"ccc.rar", C::archive},
        {"ccc.exe", C::program}, {"ccc.sh", C::program},   {"ccc.qqzz", C::other},
    };
    // The size is set before Create, so small gives 16 by 16 pictures and large gives 32 by 32.
    cSysImageList small, large;
    large.setIconSizeX(32);
    large.setIconSizeY(32);
    ASSERT_TRUE(small.Create());
    ASSERT_TRUE(large.Create());
    // Two 180-wide columns of 40-high rows: 19 cases make 40 × 19 / 2 = 380 in integer arithmetic,
    // plus an 8 margin, so 388 high.
    QImage sheet(360, 40 * int(std::size(cases)) / 2 + 8, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    int at = 0;
    for (const auto &c : cases) {
        const QIcon own = ModResource::iconGroup(iconExtTable::classGroupId(c.cls));
        ASSERT_FALSE(own.isNull()) << c.name;
        const QPixmap pic16 = small.ItemPicture(QString::fromLatin1(c.name));
        const QPixmap pic32 = large.ItemPicture(QString::fromLatin1(c.name));
        ASSERT_EQ(pic16.size(), QSize(16, 16)) << c.name;
        ASSERT_EQ(pic32.size(), QSize(32, 32)) << c.name;
        // Both sides are converted to ARGB32 so that only the pixels are compared, not the image
        // formats.
        EXPECT_EQ(pic16.toImage().convertToFormat(QImage::Format_ARGB32),
                  own.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32))
            << c.name << " is not drawn with its class's icon";
        // Cases alternate between the columns; for example at = 3 gives x = 184 and y = 44.
        const int x = (at % 2) * 180 + 4, y = (at / 2) * 40 + 4;
        p.drawPixmap(x, y, pic32);
        p.drawPixmap(x + 36, y + 8, pic16);
        p.drawText(x + 58, y + 20, QString::fromLatin1(c.name));
        ++at;
    }
    p.end();
    // Every class looks different from every other.
    for (int a = 1; a <= 9; ++a)
        for (int b = a + 1; b <= 9; ++b)
            EXPECT_NE(ModResource::iconGroup(1200 + a).pixmap(32, 32).toImage(),
                      ModResource::iconGroup(1200 + b).pixmap(32, 32).toImage())
                << a << " " << b;
    // The sheet is put in a label so the screenshot helper, which takes a widget, can save it.
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(sheet));
    shown.resize(sheet.size());
    testsupport::saveScreenshot(&shown, QStringLiteral("file_type_class_icons"));

    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackSearchPaths(fallbackPaths);
    QIcon::setThemeName(theme);
}
