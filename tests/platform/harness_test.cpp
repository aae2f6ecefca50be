// The test harness itself: widgets run offscreen, Chinese text renders, and a grab reaches a PNG file.
#include "testsupport.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

TEST(Harness, GrabOfAChineseLabelIsSavedAndShowsText)
{
    QLabel label(QStringLiteral("正在载入数据.....请稍候！ Zelvane"));
    label.setStyleSheet(QStringLiteral("background: white; color: black; font-size: 18px; padding: 8px"));
    label.show();
    const QString path = testsupport::saveScreenshot(&label, QStringLiteral("harness_label"));
    ASSERT_TRUE(QFileInfo::exists(path));
    const QImage img(path);
    ASSERT_FALSE(img.isNull());
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100) << "the text drew no pixels: fonts missing?";
}
