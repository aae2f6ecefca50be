// Start-up tables, the random generator and the log writer.
#include "common/ModPublic.h"
#include "common/ModUI.h"
#include "testsupport.h"
#include "ui/ModPublicInit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

TEST(StartupTables, FileTypeClassesGetTheirDefaultsExactly)
{
    // The tables are shared process state that other tests change, so each test calls initGlobals
    // first.
    ModPublic::initGlobals();
    struct Class
    {
        int n;
        const char *name, *exts;
    };
    // Strings are compared exactly, duplicates and all: pcx appears twice in class 2 and wmv twice
    // in class 4.
    const Class classes[] = {
        {1, "定义文本类型", "txt;vbp;bas;frm;cls;c;cpp;h;dsr"},
        {2, "定义图片类型", "jpg;ico;bmp;pcx;gif;png;tif;pcx"},
        {3, "定义office类型", "doc;xls;ppt;pps;rtf;docx"},
        {4, "定义wmp类型", "avi;wav;mid;wma;mpg;mpeg;mp3;mp4;wmv;wm;wmv;wax;wmx;wxv;asf;midi;aiff;au"},
        {5, "定义Flash类型", "swf"},
        {6, "定义realPlayer类型",
         "rm;wav;mid;mp3;mp4;m3u;cda;mpa;mpv;avi;m4e;m4v;mov;ssm;mpga;pls;xpl;au;3gp;divx;flv"},
        {7, "定义pdf类型", "pdf"},
        {8, "定义网页类型", "htm;html;asp;aspx;frm;mht"},
        {9, "定义链接类型", "url;lnk;link"},
    };
    EXPECT_EQ(ModPublic::fileTypeCount, 9);
    for (const Class &c : classes) {
        EXPECT_EQ(ModPublic::fileTypeNames(c.n), QString::fromUtf8(c.name)) << c.n;
        EXPECT_EQ(ModPublic::fileTypeExts(c.n), QString::fromUtf8(c.exts)) << c.n;
    }
    // Overlaps and duplicates are part of the defaults.
    const QStringList text = ModPublic::fileTypeExts(1).split(';');
    // Splitting on ';' checks whole entries, so c and h count as text while htm stays out of the
    // text class. An extension may sit in more than one class, like mp3 in classes 4 and 6.
    EXPECT_TRUE(text.contains("c") && text.contains("h") && !text.contains("htm"));
    EXPECT_EQ(ModPublic::fileTypeExts(2).split(';').count("pcx"), 2);
    EXPECT_EQ(ModPublic::fileTypeExts(4).split(';').count("wmv"), 2);
    EXPECT_TRUE(ModPublic::fileTypeExts(4).split(';').contains("mp3"));
    EXPECT_TRUE(ModPublic::fileTypeExts(6).split(';').contains("mp3"));
}

TEST(StartupTables, InitGlobalsAgainPutsLoadedSettingsBack)
{
    ModPublic::initGlobals();
    ASSERT_TRUE(ModPublic::setFileTypeExts(1, "txt"));
    ModPublic::wallpaperSlots(3)->useWallpaper = 1;
    ModPublic::wallpaperSlots(3)->wallpaperId = 317;
    // A second initGlobals drops both the changed extension list and the wallpaper values, so it
    // resets every time rather than only on first use.
    ModPublic::initGlobals();
    EXPECT_EQ(ModPublic::fileTypeExts(1), "txt;vbp;bas;frm;cls;c;cpp;h;dsr");
    EXPECT_EQ(ModPublic::wallpaperSlots(3)->useWallpaper, 0);
    EXPECT_EQ(ModPublic::wallpaperSlots(3)->wallpaperId, 0);
}

TEST(StartupTables, NineWallpaperSlotsWithTheirNamesAndKeys)
{
    ModPublic::initGlobals();
    const char *names[] = {"文本浏览窗口", "全屏幕文本",     "文件列表窗口", "书籍列表窗口", "查找列表窗口",
                           "标签列表窗口", "缩略图列表窗口", "菜单",         "状态栏"};
    // Slots are numbered from 1 to 9, and 0, 10 and -1 give nullptr, as checked at the end.
    ASSERT_EQ(ModPublic::wallpaperSlotCount(), 9);
    for (int i = 1; i <= 9; ++i) {
        const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(i);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->name, QString::fromUtf8(names[i - 1]));
        EXPECT_EQ(slot->useWallpaper, 0);
        EXPECT_EQ(slot->wallpaperId, 0);
        // Both keys are built from the slot name: 使用 + name + 背景墙纸 for the flag, and name + 背景墙纸ID
        // for the id.
        EXPECT_EQ(ModPublic::wallpaperUseKey(i), "使用" + QString::fromUtf8(names[i - 1]) + "背景墙纸");
        EXPECT_EQ(ModPublic::wallpaperIdKey(i), QString::fromUtf8(names[i - 1]) + "背景墙纸ID");
    }
    EXPECT_EQ(ModPublic::wallpaperUseKey(1), "使用文本浏览窗口背景墙纸");
    EXPECT_EQ(ModPublic::wallpaperIdKey(9), "状态栏背景墙纸ID");
    for (int bad : {0, 10, -1})
        EXPECT_EQ(ModPublic::wallpaperSlots(bad), nullptr) << bad;
}

TEST(RandomSeed, TimeOfDayScaledAndRoundedToEven)
{
    struct Case
    {
        QTime time;
        int32_t seed;
    };
    // The seed is seconds since midnight times 123456789/86400, rounded half to even. At 12:00
    // that is 43200 × 1428.898… = 61728394.5, which goes to the even 61728394. Milliseconds are
    // dropped, so 0:00:01.999 counts as 1 s and gives 1428.9, which rounds to 1429.
    const Case cases[] = {
        {QTime(0, 0, 0), 0},
        {QTime(12, 0, 0), 61728394},    // 61728394.5: the tie goes to the even neighbour
        {QTime(6, 0, 0), 30864197},     // 30864197.25
        {QTime(23, 59, 59), 123455360}, // below 123456789
        {QTime(0, 0, 1, 999), 1429},    // whole seconds only
    };
    for (const Case &c : cases)
        EXPECT_EQ(ModPublic::randomSeedFor(c.time), c.seed) << c.time.toString().toStdString();
    // Seeds one second apart differ by about 1429.
    EXPECT_NE(ModPublic::randomSeedFor(QTime(10, 0, 0)), ModPublic::randomSeedFor(QTime(10, 0, 1)));
}

TEST(RandomSeed, SameSeedSameDraws)
{
    ModPublic::seedRandom(4242);
    std::vector<int32_t> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(ModPublic::randomInRange(1, 68));
    ModPublic::seedRandom(4242);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ModPublic::randomInRange(1, 68), first[i]);
    // randomSeed reports the value last passed to seedRandom, even after twenty draws.
    EXPECT_EQ(ModPublic::randomSeed(), 4242);
}

TEST(RandomInRange, StaysWithinAndReachesBothEnds)
{
    ModPublic::seedRandom(7);
    std::map<int, int> seen;
    // All seven values from 3 to 9 must appear in 4000 draws, so both ends are inclusive.
    for (int i = 0; i < 4000; ++i) {
        const int v = ModPublic::randomInRange(3, 9);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 9);
        seen[v]++;
    }
    EXPECT_EQ(seen.size(), 7u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ModPublic::randomInRange(5, 5), 5);
    // A span that does not fit 32 bits gives the midpoint.
    EXPECT_EQ(ModPublic::randomInRange(INT32_MIN, INT32_MAX), 0);
    // Midpoints truncate toward zero. INT32_MIN..INT32_MAX gives -0.5, which becomes 0, and
    // -1..INT32_MAX gives 2147483646 / 2 = 1073741823.
    EXPECT_EQ(ModPublic::randomInRange(-1, INT32_MAX), 1073741823);
}

TEST(NextIndex, StepsWrapAndNeverLeaveTheRange)
{
    struct Case
    {
        int16_t mode;
        int32_t index, low, high, expected;
    };
    // Mode 1 steps up and wraps 10 to 1, and mode -1 steps down and wraps 1 to 10. A start outside
    // the range is clamped to the nearer bound first: -5 becomes 1 and steps up to 2, and 50
    // becomes 10, then wraps up to 1 or steps down to 9.
    const Case cases[] = {
        {1, 10, 1, 10, 1},
        {1, 4, 1, 10, 5},
        {-1, 1, 1, 10, 10},
        {-1, 5, 1, 10, 4},
        // A start outside the range is brought inside first.
        {1, -5, 1, 10, 2},
        {1, 50, 1, 10, 1},
        {-1, 50, 1, 10, 9},
        {-1, -5, 1, 10, 10},
    };
    for (const Case &c : cases) {
        int32_t index = c.index;
        EXPECT_EQ(ModPublic::nextIndex(c.mode, index, c.low, c.high), c.expected) << c.mode << " from " << c.index;
        // The index is taken by reference and left holding the returned value.
        EXPECT_EQ(index, c.expected);
    }
    ModPublic::seedRandom(99);
    // Mode 0 draws at random within the range, even from a start of 1000 far outside it.
    for (int i = 0; i < 200; ++i) {
        int32_t index = 1000;
        const int32_t v = ModPublic::nextIndex(0, index, 1, 10);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 10);
        EXPECT_EQ(index, v);
    }
}

TEST(LogWriter, WritesNothingUntilOpenedThenOneAnsiLinePerCall)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("zelvm_log.txt");
    // closeLog runs first so that a log opened elsewhere cannot catch the write made before
    // openLog.
    ModUI::closeLog();
    ModUI::writeLog("before");
    EXPECT_FALSE(QFile::exists(path));
    testsupport::writeFile(path, "old contents\r\n");
    ASSERT_TRUE(ModUI::openLog(path));
    ModUI::writeLog("fwallPaperid=317");
    ModUI::writeLog("书库");
    // Opening empties the old contents. Each call then writes one line ending in CRLF, with
    // non-ASCII text in the ANSI encoding rather than UTF-8.
    EXPECT_EQ(testsupport::readFile(path), QByteArray("fwallPaperid=317\r\n\xCA\xE9\xBF\xE2\r\n"));
    ModUI::closeLog();
    ModUI::writeLog("after");
    EXPECT_FALSE(testsupport::readFile(path).contains("after"));
    // openLog fails when the folder does not exist, and does not create it.
    EXPECT_FALSE(ModUI::openLog(dir.filePath("missing/folder/log.txt")));
}
