// The test harness itself: widgets run offscreen, Chinese text renders, a grab reaches a PNG file, and a test's
// temporary folder goes whole, names of the ANSI code page included.
#include "tempdir.h"
#include "testsupport.h"

#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(Harness, GrabOfAChineseLabelIsSavedAndShowsText)
{
    QLabel label(QStringLiteral("正在载入数据.....请稍候！ Zelvane"));
    label.setStyleSheet(QStringLiteral("background: white; color: black; font-size: 18px; padding: 8px"));
    label.show();
    const QString path = testsupport::saveScreenshot(&label, QStringLiteral("harness_label"));
    ASSERT_TRUE(QFileInfo::exists(path));
    const QImage img(path);
    ASSERT_FALSE(img.isNull());
    // Counts pixels darker than mid-gray (qGray below 128). With black text on a white background
    // only glyph pixels pass, so more than 100 of them means the label's characters were actually
    // drawn.
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100) << "the text drew no pixels: fonts missing?";
}

TEST(Harness, TemporaryFolderGoesWithNamesThatAreNotUtf8)
{
    QString top;
    {
        testsupport::TempDir dir;
        ASSERT_TRUE(dir.isValid());
        top = dir.path();
        // The folder name is raw ANSI code page bytes appended to the encoded path, so QString
        // never has to hold it. The next assertion confirms these bytes are not valid UTF-8.
        const QByteArray folder = QFile::encodeName(top) + '/' + platform::toAnsi(QStringLiteral("秘密节"));
        ASSERT_FALSE(QByteArrayView(platform::toAnsi(QStringLiteral("秘密节"))).isValidUtf8());
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        // A lone 0xFF byte is never valid UTF-8, so this nests a second such name. ::mkdir is used
        // because it takes raw bytes.
        ASSERT_EQ(::mkdir((folder + "/\xFF").constData(), 0755), 0);
        testsupport::writeFile(top + QStringLiteral("/plain.txt"), "x");
    }
    // The TempDir's scope ended at the closing brace, so its destructor must have removed the
    // whole tree.
    EXPECT_FALSE(QFileInfo::exists(top)) << "left behind: " << qPrintable(top);
}
