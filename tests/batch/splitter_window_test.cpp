// The batch file splitter window, driven by clicks.
#include "manager/batch/Form批量分解文件.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Appends numbered CRLF lines until the text reaches at least `bytes`, so it may run past that by
// up to one line; the sizes below are near, not exact.
QByteArray textLines(qint64 bytes)
{
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i)
        out += "line " + QByteArray::number(i) + " of the book\r\n";
    return out;
}

// One window taken through an empty path, a missing folder, a folder run, a non-text file and a
// limit that is no number, in that order, each step seeing what the earlier ones left.
TEST(SplitterWindow, RunsOnAFolderOrAFileAndReports)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("books/big.txt"), textLines(1100 * 1024));
    testsupport::writeFile(dir.filePath("books/small.txt"), textLines(10 * 1024));
    testsupport::writeFile(dir.filePath("books/sub/deep.txt"), textLines(1100 * 1024));
    testsupport::writeFile(dir.filePath("photo.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(5000, '\0'));

    Form批量分解文件 w;
    w.show();
    // Defaults the folder run relies on: files over 1000 K are split into segments of 100 K.
    EXPECT_EQ(w.Text8->text(), QStringLiteral("1000"));
    EXPECT_EQ(w.Text9->text(), QStringLiteral("100"));
    EXPECT_TRUE(w.Check1->isChecked() && w.Check2->isChecked() && w.Check3->isChecked());

    // No path set yet: the click only reports.
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    EXPECT_EQ(w.StatusBar1->currentMessage(), QStringLiteral("指定目录！"));
    w.setPath(dir.filePath("nowhere/"));
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    EXPECT_EQ(w.StatusBar1->currentMessage(), QStringLiteral("指定目录不存在！"));

    w.setPath(dir.filePath("books/"));
    testsupport::saveScreenshot(&w, QStringLiteral("splitter_window"));
    // Against the 1000 K limit, big.txt and sub/deep.txt (1100 K each) are split, subfolders
    // included, while small.txt (10 K) stays whole.
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    EXPECT_EQ(w.StatusBar1->currentMessage(), QStringLiteral("分解文件完成！"));
    // 1100 K in segments of at most 100 K cut at line ends: twelve.
    EXPECT_EQ(QDir(dir.filePath("books/big")).entryList(QDir::Files).size(), 12);
    EXPECT_TRUE(QFile::exists(dir.filePath("books/sub/deep/deep_001.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("books/big.txt")));
    EXPECT_TRUE(QFile::exists(dir.filePath("books/small.txt")));

    // A picture given directly is no text: kept, and the note says why.
    w.setPath(dir.filePath("photo.jpg"));
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(dir.filePath("photo.jpg")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("photo")));
    EXPECT_TRUE(w.StatusBar1->currentMessage().contains(QStringLiteral("注：只处理文本文件")));

    // A limit that is no number ends the run at once.
    testsupport::writeFile(dir.filePath("books/again.txt"), textLines(1100 * 1024));
    // again.txt (1100 K) would be split under the default limit; its staying shows "many" stopped
    // the run before any file.
    w.setPath(dir.filePath("books"));
    w.Text8->setText(QStringLiteral("many"));
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(dir.filePath("books/again.txt")));
}

// Run on the folder and then on the file itself, so both ways in must refuse the word.
TEST(SplitterWindow, ASegmentSizeThatIsNoNumberSplitsNothingAndClaimsNothing)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("books/big.txt"), textLines(1100 * 1024));
    Form批量分解文件 w;
    w.show();
    w.Text9->setText(QStringLiteral("十"));
    for (const QString &target : {dir.filePath("books"), dir.filePath("books/big.txt")}) {
        w.setPath(target);
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        // The status still holds only the line that opened the run, with no completion or failure
        // words after it.
        EXPECT_EQ(w.StatusBar1->currentMessage(), QStringLiteral("分解文件  ...... ") + target);
        EXPECT_TRUE(QFile::exists(dir.filePath("books/big.txt")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("books/big")));
    }
}

} // namespace
