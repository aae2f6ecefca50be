// The settings object: the cursor, values, listings, fonts and window positions.
#include "common/ModUI.h"
#include "common/cInifile.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Each test writes to its own settings file in a temporary folder with the section preset. put
// asserts each write succeeded, and get reads one key.
class Inifile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    cInifile ini;

    void SetUp() override
    {
        ini.setPath(dir.filePath("ZelvaneManager.INI"));
        ini.setSection("系统设置");
    }
    // The object works as a cursor: setKey picks the key that setValue writes and Value reads,
    // within the section set before.
    void put(const QString &key, const QString &value)
    {
        ini.setKey(key);
        ini.setValue(value);
        ASSERT_TRUE(ini.Success()) << key.toStdString();
    }
    QString get(const QString &key)
    {
        ini.setKey(key);
        return ini.Value();
    }
};

// Primary screen size in pixels, used to build places beyond its edges.
QSize screenPixels()
{
    return QGuiApplication::primaryScreen()->geometry().size();
}
} // namespace

TEST_F(Inifile, MissingKeyGivesDefaultAndEmptyValueGivesEmpty)
{
    // An empty stored value comes back empty; Default applies only to missing keys.
    put("empty", "");
    EXPECT_EQ(get("empty"), "");
    EXPECT_EQ(get("missing"), "");
    ini.setDefault("FAIL");
    EXPECT_EQ(get("missing"), "FAIL");
    EXPECT_EQ(get("empty"), "");
}

TEST_F(Inifile, LongValuesComeBackWhole)
{
    // Far beyond the 254 bytes an old buffer held: a deep path in a history must survive.
    const QString longPath = "/书库/" + QString(300, QChar(0x4E66)) + "/第一卷.mdb";
    put("条目1", longPath);
    EXPECT_EQ(get("条目1"), longPath);
}

TEST_F(Inifile, NulsAreRemovedAndLineBreaksRefused)
{
    // NUL characters are removed before the value is stored.
    put("k", QString("a") + QChar(0) + "b" + QChar(0) + QChar(0) + "c");
    EXPECT_EQ(get("k"), "abc");

    ini.setKey("k");
    // A value with line breaks is refused: Success turns false, the old value stays, and no other
    // section appears.
    ini.setValue("x\r\n[其它]\r\nk=1");
    EXPECT_FALSE(ini.Success());
    EXPECT_EQ(get("k"), "abc");
    // Sections lists the section names, each followed by a NUL.
    EXPECT_EQ(ini.Sections(), QString("系统设置") + QChar(0));

    put("k", "ok again");
    EXPECT_TRUE(ini.Success());
}

TEST_F(Inifile, WriteToAnImpossiblePathFails)
{
    // A path inside a missing folder cannot be written, and LastReturnCode reports 0.
    ini.setPath(dir.filePath("missing/folder/x.ini"));
    ini.setKey("k");
    ini.setValue("v");
    EXPECT_FALSE(ini.Success());
    EXPECT_EQ(ini.LastReturnCode(), 0);
    // Reads leave the last write's result alone.
    ini.setPath(dir.filePath("ok.ini"));
    ini.setValue("v");
    EXPECT_TRUE(ini.Success());
    ini.setPath(dir.filePath("missing/folder/x.ini"));
    EXPECT_EQ(ini.Value(), "");
    EXPECT_TRUE(ini.Success());
}

TEST_F(Inifile, AnOversizedSettingsFileIsLoggedReadAsEmptyAndKeptAsItIs)
{
    // The log must be open so the test can check that the oversized file is reported by its path.
    const QString log = dir.filePath("zelvm_log.txt");
    ASSERT_TRUE(ModUI::openLog(log));
    QByteArray big = "[系统设置]\r\nk=v\r\n";
    // Over 2 MiB of padding: reads give Default, Sections is empty, writes and section deletes
    // fail, and the file's bytes stay unchanged.
    big += QByteArray(2 * 1024 * 1024, ';');
    const QString path = dir.filePath("big.INI");
    writeFile(path, big);
    ini.setPath(path);
    ini.setDefault("dflt");
    EXPECT_EQ(get("k"), "dflt");
    EXPECT_EQ(ini.Sections(), "");
    ini.setKey("k");
    ini.setValue("new");
    EXPECT_FALSE(ini.Success());
    ini.DeleteSection();
    EXPECT_FALSE(ini.Success());
    EXPECT_TRUE(readFile(path) == big);
    ModUI::closeLog();
    const QString logged = platform::fromAnsi(readFile(log));
    // The path appears exactly once in the log, although the file was read and written several
    // times.
    EXPECT_EQ(logged.count(path), 1) << logged.toStdString();
}

TEST_F(Inifile, ListingsAndEnumerations)
{
    put("a", "1");
    put("b", "2");
    ini.setSection("Other");
    put("c", "3");

    ini.setSection("系统设置");
    // INISection lists the current section's keys, each ending in NUL.
    EXPECT_EQ(ini.INISection(), QString("a") + QChar(0) + "b" + QChar(0));
    // Enumeration replaces the stale contents. Names start at index 1, index 0 is left empty, and
    // count gives the number found.
    vb::Array1<QString> names{"stale", "stale"};
    int32_t count = -1;
    ini.EnumerateCurrentSection(names, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(names, (vb::Array1<QString>{"", "a", "b"}));

    ini.EnumerateAllSections(names, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(names, (vb::Array1<QString>{"", "系统设置", "Other"}));

    // A section without keys lists nothing; a missing one answers Default, as the profile read does.
    ini.DeleteKey();
    ini.setSection("Other");
    ini.setKey("c");
    ini.DeleteKey();
    EXPECT_TRUE(ini.Success());
    EXPECT_EQ(ini.INISection(), "");
    ini.EnumerateCurrentSection(names, count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(names.empty());

    // setINISection reports success, yet INISection then answers Default as for a missing section,
    // and Sections lists only the main section.
    ini.setINISection("ignored");
    EXPECT_TRUE(ini.Success());
    ini.setDefault("none");
    EXPECT_EQ(ini.INISection(), "none");
    EXPECT_EQ(ini.Sections(), QString("系统设置") + QChar(0));
}

TEST_F(Inifile, NumberConversionsWithDefaults)
{
    struct LngCase
    {
        const char *text;
        int32_t expected;
    };
    // CLngDefault trims blanks and rounds halves to even (12.5 gives 12, 13.5 gives 14). It
    // returns the default for empty text, non-numbers, trailing letters or values beyond 32 bits.
    for (const LngCase &c : {LngCase{"abc", 7},
                             {"", 7},
                             {"12.5", 12},
                             {"13.5", 14},
                             {" 42 ", 42},
                             {"-3", -3},
                             {"99999999999", 7},
                             {"12abc", 7}})
        EXPECT_EQ(cInifile::CLngDefault(c.text, 7), c.expected) << c.text;
    // CSngDefault likewise returns the default for empty or non-numeric text.
    EXPECT_FLOAT_EQ(cInifile::CSngDefault("", 9), 9);
    EXPECT_FLOAT_EQ(cInifile::CSngDefault("10.5", 9), 10.5f);
    EXPECT_FLOAT_EQ(cInifile::CSngDefault("FAIL", 9), 9);
}

TEST_F(Inifile, FontKeysRoundTripInTheirOrder)
{
    ini.setSection("阅读字体");
    ini.setKey("caller's key");
    QFont f("Noto Sans CJK SC");
    f.setPointSizeF(10.5);
    f.setBold(true);
    f.setItalic(true);
    f.setUnderline(false);
    f.setStrikeOut(true);
    // SaveFont writes its keys in a fixed order under the current section, with Weight 700 for
    // bold and Charset 1, and leaves the caller's key as it was.
    ini.SaveFont(f);
    EXPECT_EQ(ini.key(), "caller's key");
    EXPECT_EQ(readFile(ini.path()), platform::toAnsi("[阅读字体]\r\nname=Noto Sans CJK SC\r\nsize=10.5\r\nbold=1\r\n"
                                                     "Underline=0\r\nCharset=1\r\nItalic=1\r\nWeight=700\r\n"
                                                     "Strikethrough=1\r\n"));

    QFont back("Serif", 9);
    // loadFont reads the same keys back and again restores the caller's key.
    ini.loadFont(back);
    EXPECT_EQ(back.family(), "Noto Sans CJK SC");
    EXPECT_DOUBLE_EQ(back.pointSizeF(), 10.5);
    EXPECT_TRUE(back.bold());
    EXPECT_TRUE(back.italic());
    EXPECT_FALSE(back.underline());
    EXPECT_TRUE(back.strikeOut());
    EXPECT_EQ(ini.key(), "caller's key");
}

TEST_F(Inifile, FontFromAnEmptySectionKeepsNameAndSizeAndTurnsFlagsOff)
{
    ini.setSection("nothing here");
    QFont f("Serif", 12);
    f.setBold(true);
    f.setUnderline(true);
    // With no keys, family and size stay as they were, while bold and underline turn off and
    // weight falls back to normal.
    ini.loadFont(f);
    EXPECT_EQ(f.family(), "Serif");
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 12);
    EXPECT_FALSE(f.bold());
    EXPECT_FALSE(f.underline());
    EXPECT_EQ(f.weight(), QFont::Normal);
}

TEST_F(Inifile, SaveFormPositionWritesTwipsOfTheOuterFrame)
{
    QWidget w;
    w.setGeometry(100, 120, 400, 300);
    ASSERT_EQ(w.frameGeometry(), w.geometry()) << "the offscreen platform draws no frame";
    ini.setSection("FormMain");
    ini.setKey("mine");
    // Positions are stored in twips at 15 per pixel: 100, 120, 400 and 300 become 1500, 1800, 6000
    // and 4500.
    ini.SaveFormPosition(&w);
    EXPECT_EQ(ini.key(), "mine");
    EXPECT_EQ(readFile(ini.path()),
              QByteArray("[FormMain]\r\nMaximised=0\r\nLeft=1500\r\nTop=1800\r\nWidth=6000\r\nHeight=4500\r\n"));

    // Maximised: only the flag changes, so the last normal place stays for the next start.
    w.setWindowState(Qt::WindowMaximized);
    ini.SaveFormPosition(&w);
    EXPECT_EQ(readFile(ini.path()),
              QByteArray("[FormMain]\r\nMaximised=1\r\nLeft=1500\r\nTop=1800\r\nWidth=6000\r\nHeight=4500\r\n"));

    // Minimised: nothing is written.
    ini.setSection("Minimised");
    w.setWindowState(Qt::WindowMinimized);
    ini.SaveFormPosition(&w);
    EXPECT_FALSE(readFile(ini.path()).contains("Minimised"));
}

TEST_F(Inifile, LoadFormPositionPlacesRaisesAndPullsInside)
{
    const QSize screen = screenPixels();
    ini.setSection("FormMain");
    // The place is stored in twips, here 30, 40 pixels. A height of 250 pixels passes, while the
    // 2000-twip width is raised to the 3000-twip minimum, 200 pixels.
    put("Left", QString::number(30 * 15));
    put("Top", QString::number(40 * 15));
    put("Width", "2000"); // below the minimum of 3000 twips
    put("Height", QString::number(250 * 15));
    // Key and Default are set so the test can check that LoadFormPosition restores both after its
    // own reads.
    ini.setKey("mine");
    ini.setDefault("mine too");

    QWidget w;
    w.setGeometry(10, 10, 100, 100);
    ini.LoadFormPosition(&w, 3000, 3000);
    EXPECT_EQ(w.geometry(), QRect(30, 40, 200, 250));
    EXPECT_FALSE(w.isMaximized());
    EXPECT_EQ(ini.key(), "mine");
    EXPECT_EQ(ini.Default(), "mine too");

    // Beyond the right edge: moved left to keep the four-pixel margin.
    ini.setSection("Right");
    // A window starting 100 pixels from the right edge with width 300 is moved so its right side
    // stays 4 pixels inside. A top of 0 is pushed down to the 4-pixel margin.
    put("Left", QString::number((screen.width() - 100) * 15));
    put("Top", "0");
    put("Width", QString::number(300 * 15));
    put("Height", QString::number(300 * 15));
    ini.LoadFormPosition(&w, 3000, 3000);
    EXPECT_EQ(w.geometry(), QRect(screen.width() - 4 - 300, 4, 300, 300));
}

// A place kept maximised, loaded again while the window is maximised (a second load once the library is open):
// the window is not moved or resized, which under a window manager would end its maximised state.
TEST_F(Inifile, LoadingAMaximisedPlaceAgainLeavesAMaximisedWindowAsItIs)
{
    ini.setSection("FormMain");
    put("Maximised", "1");
    put("Left", QString::number(30 * 15));
    put("Top", QString::number(40 * 15));
    put("Width", QString::number(300 * 15));
    put("Height", QString::number(250 * 15));
    QWidget w;
    w.setGeometry(10, 10, 100, 100);
    ini.LoadFormPosition(&w, 3000, 3000);
    EXPECT_TRUE(w.isMaximized());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect maximised = w.geometry();
    // Confirms the window really changed when maximised, so the unchanged geometry after the
    // second load means something.
    ASSERT_NE(maximised, QRect(30, 40, 300, 250));
    ini.LoadFormPosition(&w, 3000, 3000);
    EXPECT_TRUE(w.isMaximized());
    EXPECT_EQ(w.geometry(), maximised);
}

TEST_F(Inifile, LoadFormPositionWithoutKeysKeepsThePlaceWithinLimits)
{
    QWidget w;
    w.setGeometry(0, 50, 150, 300);
    ini.setSection("empty");
    ini.LoadFormPosition(&w, 3000, 3000);
    // With no stored keys the current place is kept but clamped: x goes from 0 to the 4-pixel
    // margin, and width 150 rises to the 200-pixel (3000-twip) minimum.
    EXPECT_EQ(w.geometry(), QRect(4, 50, 200, 300));
}

TEST_F(Inifile, WindowWiderThanTheScreenIsCutOrLeftAlone)
{
    const QSize screen = screenPixels();
    ini.setSection("Wide");
    put("Left", "0");
    put("Top", QString::number(10 * 15));
    put("Width", QString::number((screen.width() + 500) * 15));
    put("Height", QString::number(300 * 15));
    QWidget w;
    w.setGeometry(10, 10, 100, 100);
    ini.LoadFormPosition(&w, 3000, 3000);
    // A width beyond the screen is cut to the screen width minus both 4-pixel margins, and the
    // window is placed at x 4.
    EXPECT_EQ(w.geometry(), QRect(4, 10, screen.width() - 8, 300));

    // Cut below the minimum width: the window is not moved at all, but still maximised when the file says so.
    ini.setSection("TooWide");
    put("Maximised", "1");
    put("Width", QString::number((screen.width() + 500) * 15));
    put("Height", QString::number(300 * 15));
    QWidget v;
    v.setGeometry(10, 10, 100, 100);
    // The minimum here, screen width minus 4 pixels in twips, exceeds the cut width of screen
    // minus 8.
    ini.LoadFormPosition(&v, (screen.width() - 4) * 15, 3000);
    EXPECT_EQ(v.geometry().topLeft(), QPoint(10, 10));
    EXPECT_TRUE(v.windowState() & Qt::WindowMaximized);
}

TEST_F(Inifile, HandWrittenSectionWithOddSpacingFeedsTheObject)
{
    // Blanks or tabs around keys and values, a quoted number, and a differently cased section name
    // and keys are all read.
    writeFile(ini.path(), platform::toAnsi("[FormMain]\r\n  Left = 1500 \r\nTop=\"1800\"\r\n\tWidth\t=6000\r\n"
                                           "height=4500\r\nmaximised = 0\r\n"));
    ini.setSection("formmain");
    QWidget w;
    ini.LoadFormPosition(&w, 3000, 3000);
    EXPECT_EQ(w.geometry(), QRect(100, 120, 400, 300));
}

TEST_F(Inifile, NonsensePlacesFromAFileEndWholeOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char *name;
        const char *text;
    };
    // Extreme, overflowing and exponent-form numbers must still leave the frame whole inside the
    // available area's 4-pixel margins, at least 200 pixels each way.
    const Case cases[] = {
        {"huge height, far left, negative width", "Height=2147483647\r\nLeft=-2147483648\r\nWidth=-5\r\n"},
        {"everything at the 32-bit top",
         "Left=2147483647\r\nTop=2147483647\r\nWidth=2147483647\r\nHeight=2147483647\r\n"},
        {"everything at the 32-bit bottom",
         "Left=-2147483648\r\nTop=-2147483648\r\nWidth=-2147483648\r\nHeight=-2147483648\r\n"},
        {"beyond 32 bits", "Left=99999999999\r\nTop=-99999999999\r\nWidth=99999999999\r\nHeight=1e30\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(ini.path(), QByteArray("[Hostile]\r\n") + c.text);
        ini.setSection("Hostile");
        QWidget w;
        w.setGeometry(area.x() + 10, area.y() + 10, 300, 250);
        ini.LoadFormPosition(&w, 3000, 3000);
        const QRect frame = w.frameGeometry();
        EXPECT_TRUE(area.adjusted(4, 4, -4, -4).contains(frame))
            << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x' << frame.height();
        EXPECT_GE(frame.width(), 200);
        EXPECT_GE(frame.height(), 200);
    }
}

TEST_F(Inifile, AWindowLargerThanItsStoredPlaceIsKeptWholeAtItsOwnSmallestSize)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ini.setSection("Small");
    put("Left", QString::number((area.right() - 210) * 15));
    put("Top", QString::number((area.bottom() - 210) * 15));
    put("Width", "3000");
    put("Height", "3000");
    QWidget w;
    // The widget's own minimum of 500×400 exceeds the stored 200×200, so that minimum decides the
    // size and the place must be pulled in to fit it.
    w.setMinimumSize(500, 400);
    ini.LoadFormPosition(&w, 3000, 3000);
    w.show();
    // Shown, the window gets its frame and is placed again with it.
    const QRect inside = area.adjusted(4, 4, -4, -4);
    // qWaitFor polls until the frame fits or the wait ends; the next check repeats the test to
    // print the place on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inside.contains(w.frameGeometry()); }));
    EXPECT_TRUE(inside.contains(w.frameGeometry())) << w.frameGeometry().x() << ',' << w.frameGeometry().y();
    EXPECT_EQ(w.size(), QSize(500, 400));
}
