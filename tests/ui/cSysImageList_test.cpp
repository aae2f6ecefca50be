// The desktop's icons by file name or extension.
#include "testsupport.h"
#include "ui/cSysImageList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    const int32_t unknown = s.ItemIndex("ccc.qqzz");
    EXPECT_GE(unknown, 0);
    EXPECT_EQ(s.ItemIndex("other.qqzz"), unknown); // the extension alone decides
    EXPECT_EQ(s.ItemIndex("ccc.qqzz", true), -1);  // the file must exist on disk
    EXPECT_GE(s.ItemIndex("ccc.txt"), 0);
    EXPECT_TRUE(s.ItemPicture("-1").isNull());
    EXPECT_EQ(s.ItemPicture("ccc.txt").size(), QSize(16, 16));
    EXPECT_GT(s.imgCount(), 0);

    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("real.txt"), "x");
    EXPECT_GE(s.ItemIndex(dir.filePath("real.txt"), true), 0);
    EXPECT_GE(s.ItemOpenIndex(dir.path()), 0);
    EXPECT_EQ(s.ItemOpenIndex(dir.filePath("missing")), -1);
}

TEST(SysImageList, PictureStrip)
{
    cSysImageList s;
    EXPECT_TRUE(s.ImagePictureStrip({"a.txt"}, 0).isNull()); // no list held
    s.Create();
    const QPixmap strip = s.ImagePictureStrip({"a.txt", "b.pdf", "c.zip"}, 0xFFFFFF);
    EXPECT_EQ(strip.size(), QSize(48, 16));
    EXPECT_TRUE(s.ImagePictureStrip({}, 0).isNull());
}

TEST(SysImageList, TranslateColor)
{
    EXPECT_EQ(cSysImageList::TranslateColor(0x123456), 0x123456);
    EXPECT_NE(cSysImageList::TranslateColor(int32_t(0x80000005u)), -1);
    EXPECT_EQ(cSysImageList::TranslateColor(int32_t(0x800000FFu)), -1);
}
