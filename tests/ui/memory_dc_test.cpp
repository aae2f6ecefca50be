// The off-screen surface: built once per growth, kept when shrinking, handed over and taken in whole.
#include "ui/cMemDC.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(MemoryDC, NothingBeforeASize)
{
    cMemDC dc;
    EXPECT_EQ(dc.hDC(), nullptr);
    dc.setWidth(10);
    EXPECT_EQ(dc.hDC(), nullptr); // height still 0: the next call tries again
    dc.setHeight(10);
    EXPECT_NE(dc.hDC(), nullptr);
}

TEST(MemoryDC, BuildsOnceAndOnlyGrows)
{
    cMemDC dc;
    dc.setWidth(100);
    dc.setHeight(50);
    QPainter *p = dc.hDC();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dc.hDC(), p);
    p->fillRect(0, 0, 10, 10, Qt::green);
    EXPECT_EQ(dc.Bitmap().size(), QSize(100, 50));

    // A surface that is kept keeps what was drawn on it; a rebuilt one starts empty.
    dc.setWidth(80);
    dc.hDC();
    EXPECT_EQ(dc.Bitmap().size(), QSize(100, 50));
    EXPECT_EQ(dc.Bitmap().toImage().pixelColor(5, 5), QColor(Qt::green));

    dc.setWidth(120);
    dc.hDC();
    EXPECT_EQ(dc.Bitmap().size(), QSize(120, 50));
    EXPECT_NE(dc.Bitmap().toImage().pixelColor(5, 5), QColor(Qt::green));
}

TEST(MemoryDC, MonoChangeRebuildsAsOneBit)
{
    cMemDC dc;
    dc.setWidth(8);
    dc.setHeight(8);
    dc.hDC();
    EXPECT_GT(dc.Bitmap().depth(), 1);
    dc.setMono(true);
    dc.hDC()->fillRect(0, 0, 8, 8, Qt::color1);
    EXPECT_EQ(dc.Bitmap().depth(), 1);
    dc.setMono(true); // no change: the drawing stays
    dc.hDC();
    EXPECT_EQ(dc.Bitmap().toImage().pixelIndex(3, 3), 1);
}

TEST(MemoryDC, ExtractHandsOverAndTheNextDrawGetsAFreshSurface)
{
    cMemDC dc;
    dc.setWidth(20);
    dc.setHeight(10);
    dc.hDC()->fillRect(0, 0, 20, 10, Qt::red);
    QPixmap taken = dc.ExtractBitmap();
    EXPECT_EQ(taken.size(), QSize(20, 10));
    EXPECT_EQ(taken.toImage().pixelColor(5, 5), QColor(Qt::red));
    ASSERT_NE(dc.hDC(), nullptr);
    EXPECT_EQ(dc.Bitmap().size(), QSize(20, 10));
    EXPECT_NE(dc.Bitmap().toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(taken.toImage().pixelColor(5, 5), QColor(Qt::red)); // the caller's stays as drawn
}

TEST(MemoryDC, InjectTakesTheSizeAndDrawsIntoIt)
{
    QPixmap given(32, 16);
    given.fill(Qt::white);
    cMemDC dc;
    dc.InjectBitmap(given);
    EXPECT_EQ(dc.Width(), 32);
    EXPECT_EQ(dc.Height(), 16);
    dc.hDC()->fillRect(0, 0, 4, 4, Qt::blue);
    const QImage img = dc.Bitmap().toImage();
    EXPECT_EQ(img.size(), QSize(32, 16));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(20, 10), QColor(Qt::white));
}
