// The settings held in memory: read once, written at a save in one replacement of the file, keys it does not
// know kept, a failed save leaving the old file whole; every declared setting surviving a save and a load; colours and
// fonts read and written as such.
#include "common/SettingKeys.h"
#include "common/Settings.h"
#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using platform::IoFault;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Each test gets a fresh temporary folder. The settings path inside it does not exist yet, so load
// starts from an empty store unless the test writes the file first.
class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The assertion stops the test before any file is touched if the folder could not be made.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("ZelvaneManager.INI"));
    }
    QTemporaryDir dir;
    QString path;
};

// A value of the entry's kind that is not its default, so that a setting dropped on the way shows.
QString sampleOf(const settings::Entry &e, int n)
{
    // n is a running count, so every key gets a distinct value. Integer and Colour give 1000+n and
    // Number gives n.5. Bool flips the default, so a default of "1" gives "0". Every other kind
    // gives text with Chinese characters, a blank and slashes.
    switch (e.kind) {
    case settings::Kind::Integer:
    case settings::Kind::Colour:
        return QString::number(1000 + n);
    case settings::Kind::Number:
        return QStringLiteral("%1.5").arg(n);
    case settings::Kind::Bool:
        return e.defaultText() == QStringLiteral("1") ? QStringLiteral("0") : QStringLiteral("1");
    default:
        return QStringLiteral("值 %1 /书库/甲.mdb").arg(n);
    }
}

// The keys a whole-section entry stands for.
QStringList keysOf(const settings::Entry &e)
{
    QStringList keys;
    // Font and window-place entries span whole sections, with their keys taken from the parts
    // tables. A list is covered through its count, its current index and the key of its first
    // entry.
    switch (e.kind) {
    case settings::Kind::Font:
        for (const char *k : settings::parts::fontKeys)
            keys << QString::fromUtf8(k);
        break;
    case settings::Kind::WindowPlace:
        for (const char *k : settings::parts::placeKeys)
            keys << QString::fromUtf8(k);
        break;
    case settings::Kind::List:
        keys << QString::fromUtf8(settings::parts::listCount) << QString::fromUtf8(settings::parts::listCurrent)
             << QString::fromUtf8(settings::parts::listEntry) + QStringLiteral("1");
        break;
    default:
        keys << e.keyName();
    }
    return keys;
}

// A COLORREF as a colour: red in the low byte.
QColor refColour(uint32_t value)
{
    // For example, 0x80FF80 gives red 0x80, green 0xFF and blue 0x80, and 0x336699 gives red 0x99,
    // green 0x66 and blue 0x33.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}
} // namespace

// Every declared entry is set to a sample, saved, then read back both by a second Settings and
// straight from the file through IniFile. Per-library entries all go under one library section.
TEST_F(SettingsStore, EveryDeclaredSettingRoundTripsThroughASaveAndALoad)
{
    const QString library = QStringLiteral("藏书");
    Settings out;
    out.load(path);
    int n = 0;
    for (const settings::Entry *e : settings::all()) {
        const QString section = e->perLibrary() ? library : e->sectionName();
        for (const QString &key : keysOf(*e))
            ASSERT_TRUE(out.setValue(section, key, sampleOf(*e, ++n))) << key.toStdString();
    }
    ASSERT_TRUE(out.save()) << out.lastError().toStdString();

    Settings in;
    in.load(path);
    // n starts again from 0 so that sampleOf gives the same values as in the writing pass. Both
    // loops walk settings::all in the same order, so each key meets its own sample.
    n = 0;
    for (const settings::Entry *e : settings::all()) {
        const QString section = e->perLibrary() ? library : e->sectionName();
        for (const QString &key : keysOf(*e)) {
            const QString expected = sampleOf(*e, ++n);
            EXPECT_EQ(in.value(section, key), expected) << section.toStdString() << "/" << key.toStdString();
            // The file itself, read as the other program reads it.
            EXPECT_EQ(platform::IniFile::readString(path, section, key, QString()), expected);
        }
        // text() is checked only for plain entries, which have one key, so n is still the count
        // used for that key.
        if (e->kind != settings::Kind::Font && e->kind != settings::Kind::WindowPlace &&
            e->kind != settings::Kind::List) {
            EXPECT_EQ(in.text(*e, library), sampleOf(*e, n)) << e->key;
        }
    }
}

// Names are lowercased before the duplicate check because names match without regard to case.
// Every per-library entry shares one placeholder section. Only plain entries are read against
// their defaults, here from an empty store.
TEST_F(SettingsStore, TheRegistryNamesEachSettingOnceAndAMissingKeyReadsAsItsDefault)
{
    QSet<QString> seen;
    Settings empty;
    empty.load(path);
    for (const settings::Entry *e : settings::all()) {
        EXPECT_TRUE(e->perLibrary() || !e->sectionName().isEmpty()) << e->key;
        // A whole-section entry has no key; a plain one has one.
        const bool wholeSection = e->kind == settings::Kind::Font || e->kind == settings::Kind::WindowPlace ||
                                  e->kind == settings::Kind::List;
        EXPECT_EQ(e->keyName().isEmpty(), wholeSection) << e->section << "/" << e->key;
        const QString name = (e->perLibrary() ? QStringLiteral("<library>") : e->sectionName().toLower()) +
                             QLatin1Char('/') + e->keyName().toLower();
        EXPECT_FALSE(seen.contains(name)) << "declared twice: " << name.toStdString();
        seen.insert(name);
        if (!wholeSection) {
            EXPECT_EQ(empty.text(*e, QStringLiteral("lib")), e->defaultText()) << e->key;
        }
    }
    // The defaults the programs have always used.
    EXPECT_EQ(settings::keys::menuBack.defaultText(), QString::number(0xFFFF80));
    // Defaults are decimal COLORREF values: with red in the low byte, 0xFF0000 is blue.
    EXPECT_EQ(settings::keys::itemTypeColour.defaultText(), QString::number(0xFF0000));
    EXPECT_EQ(settings::keys::thumbWidth.defaultText(), QStringLiteral("60"));
}

// The 120 values are spread over 7 sections. Here the fault scope serves to count renames of the
// file, and one save of all those changes makes exactly one rename.
TEST_F(SettingsStore, OneSaveIsOneReplacementAndASaveWithNothingNewWritesNothing)
{
    writeFile(path, platform::toAnsi(QStringLiteral("[系统设置]\r\ncurrDB=/a.mdb\r\n")));
    Settings s;
    s.load(path);
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(s.setValue(QStringLiteral("节%1").arg(i % 7), QStringLiteral("键%1").arg(i), QString::number(i)));
    {
        platform::IoFaultScope count({IoFault::Rename, 0, ENOSPC, true, path});
        ASSERT_TRUE(s.save());
        EXPECT_EQ(IoFault::seen(), 1);
    }
    {
        // Nothing has changed since the first save, so this save renames nothing.
        platform::IoFaultScope count({IoFault::Rename, 0, ENOSPC, true, path});
        ASSERT_TRUE(s.save());
        EXPECT_EQ(IoFault::seen(), 0) << "nothing changed since the last save";
    }
    Settings back;
    back.load(path);
    // 118 mod 7 is 6, so key 118 lands in 节6. The line that was in the file before the load also
    // survives the save.
    EXPECT_EQ(back.value(QStringLiteral("节6"), QStringLiteral("键118")), QStringLiteral("118"));
    EXPECT_EQ(back.value(QStringLiteral("系统设置"), QStringLiteral("currDB")), QStringLiteral("/a.mdb"));
}

// The save rewrites only the changed line. A comment line, blanks around =, quotes and another
// program's section all come out byte for byte as before.
TEST_F(SettingsStore, KeysItDoesNotKnowAndTheirLinesStayAsTheyWere)
{
    const QByteArray before = platform::toAnsi(QStringLiteral("; kept by hand\r\n"
                                                              "[系统设置]\r\n"
                                                              "currDB=/old.mdb\r\n"
                                                              "SomeOtherKey = \"quoted\"\r\n"
                                                              "[其它程序]\r\n"
                                                              "x=1\r\n"));
    writeFile(path, before);
    Settings s;
    s.load(path);
    // Names match without regard to case, quotes and blanks are read as the file engine reads them.
    EXPECT_EQ(s.value(QStringLiteral("系统设置"), QStringLiteral("someotherkey")), QStringLiteral("quoted"));
    // text() finds the entry's key by its declared name, case and all.
    EXPECT_EQ(s.text(settings::keys::currentLibrary), QStringLiteral("/old.mdb"));
    ASSERT_TRUE(s.setText(settings::keys::currentLibrary, QStringLiteral("/new.mdb")));
    ASSERT_TRUE(s.save());
    const QByteArray after = platform::toAnsi(QStringLiteral("; kept by hand\r\n"
                                                             "[系统设置]\r\n"
                                                             "currDB=/new.mdb\r\n"
                                                             "SomeOtherKey = \"quoted\"\r\n"
                                                             "[其它程序]\r\n"
                                                             "x=1\r\n"));
    EXPECT_EQ(readFile(path), after);
}

// The writeString call changes the file behind s after its load. The save must merge with what the
// file holds now, not with what load read, or "theirs" would be lost.
TEST_F(SettingsStore, AnotherProgramsKeysWrittenSinceTheLoadStay)
{
    writeFile(path, "[a]\r\nmine=1\r\n");
    Settings s;
    s.load(path);
    ASSERT_TRUE(
        platform::IniFile::writeString(path, QStringLiteral("a"), QStringLiteral("theirs"), QStringLiteral("2")));
    ASSERT_TRUE(s.setValue(QStringLiteral("a"), QStringLiteral("mine"), QStringLiteral("3")));
    ASSERT_TRUE(s.save());
    EXPECT_EQ(platform::IniFile::readString(path, QStringLiteral("a"), QStringLiteral("theirs"), QString()),
              QStringLiteral("2"));
    EXPECT_EQ(platform::IniFile::readString(path, QStringLiteral("a"), QStringLiteral("mine"), QString()),
              QStringLiteral("3"));
}

// Each of a failed write, sync and rename, failing with ENOSPC, is tried on a freshly written
// file. lastError names the reason and the path, and the file keeps its old bytes. The change
// stays unsaved, and the next save without a fault writes it and clears lastError.
TEST_F(SettingsStore, AFullDiskFailsTheSaveSaysWhyAndLeavesTheOldFileWhole)
{
    const struct
    {
        const char *name;
        IoFault::Op op;
    } cases[] = {{"write", IoFault::Write}, {"sync", IoFault::Sync}, {"rename", IoFault::Rename}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, platform::toAnsi(QStringLiteral("[系统设置]\r\ncurrDB=/old.mdb\r\n")));
        const QByteArray before = readFile(path);
        Settings s;
        s.load(path);
        ASSERT_TRUE(s.setText(settings::keys::currentLibrary, QStringLiteral("/new.mdb")));
        {
            // The fault lasts only until the closing brace, so the save after the block runs
            // without it.
            platform::IoFaultScope full({c.op, 1, ENOSPC, true, path});
            EXPECT_FALSE(s.save());
        }
        EXPECT_TRUE(s.lastError().contains(IoFault::reason(ENOSPC))) << s.lastError().toStdString();
        EXPECT_TRUE(s.lastError().contains(path));
        EXPECT_EQ(readFile(path), before);
        // The value is still to be saved: once the disk has room, the next save writes it.
        EXPECT_TRUE(s.hasUnsaved());
        ASSERT_TRUE(s.save());
        EXPECT_EQ(platform::IniFile::readString(path, QStringLiteral("系统设置"), QStringLiteral("currDB"), QString()),
                  QStringLiteral("/new.mdb"));
        EXPECT_TRUE(s.lastError().isEmpty());
    }
}

// A value holding a line break is refused, because it would add lines to the file, here a forged
// [b] section. A NUL is accepted, but it is dropped, so the value reads back as "abc".
TEST_F(SettingsStore, ValuesThatWouldBreakTheFileAreRefused)
{
    Settings s;
    s.load(path);
    EXPECT_FALSE(s.setValue(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("one\r\n[b]\r\nx=2")));
    EXPECT_FALSE(s.setValue(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("line\n")));
    // A per-library setting without a library has nowhere to go.
    EXPECT_FALSE(s.setText(settings::keys::currentItem, QStringLiteral("12")));
    EXPECT_TRUE(
        s.setValue(QStringLiteral("a"), QStringLiteral("nul"), QStringLiteral("ab") + QChar(0) + QStringLiteral("c")));
    ASSERT_TRUE(s.save());
    Settings back;
    back.load(path);
    EXPECT_FALSE(back.contains(QStringLiteral("a"), QStringLiteral("k")));
    EXPECT_TRUE(back.keys(QStringLiteral("b")).isEmpty());
    EXPECT_EQ(back.value(QStringLiteral("a"), QStringLiteral("nul")), QStringLiteral("abc"));
}

// bindWriter ties a callback to a window object and an entry. The callback runs at each save,
// before the file is written, so whatever it sets is saved with the rest. Destroying the window
// ends the binding.
TEST_F(SettingsStore, BoundWritersRunBeforeEachSaveWhileTheirWindowLives)
{
    Settings s;
    s.load(path);
    auto window = std::make_unique<QObject>();
    int runs = 0;
    s.bindWriter(window.get(), &settings::keys::batchFolders, [&] {
        ++runs;
        s.setValue(QStringLiteral("w"), QStringLiteral("shown"), QString::number(runs));
    });
    // A second binding of the same window and entry replaces the first.
    s.bindWriter(window.get(), &settings::keys::batchFolders, [&] {
        ++runs;
        s.setValue(QStringLiteral("w"), QStringLiteral("shown"), QStringLiteral("again %1").arg(runs));
    });
    ASSERT_TRUE(s.save());
    // runs is 1 and the file holds "again 1", so only the replacing callback ran.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(platform::IniFile::readString(path, QStringLiteral("w"), QStringLiteral("shown"), QString()),
              QStringLiteral("again 1"));
    window.reset();
    ASSERT_TRUE(s.save());
    EXPECT_EQ(runs, 1) << "a closed window writes nothing";
}

// Colours and fonts that are read and then set back unchanged leave the file's bytes as they were.
// The font flags use -1 for on, and a colour of 0 reads as black.
TEST_F(SettingsStore, ColoursAndFontsWrittenBackAsReadLeaveTheFileAsItWas)
{
    const QByteArray before = platform::toAnsi(QStringLiteral("[系统设置]\r\n"
                                                              "状态栏背景颜色=8454016\r\n"
                                                              "书库框背景颜色=0\r\n"
                                                              "[文本框字体]\r\n"
                                                              "名称=宋体\r\n"
                                                              "大小=10.5\r\n"
                                                              "粗体=-1\r\n"
                                                              "下划线=0\r\n"
                                                              "斜体=-1\r\n"
                                                              "划去=0\r\n"
                                                              "颜色=255\r\n"));
    writeFile(path, before);
    Settings s;
    s.load(path);
    EXPECT_EQ(s.colour(settings::keys::statusBack), refColour(0x80FF80));
    EXPECT_EQ(s.colour(settings::keys::libraryBack), QColor(Qt::black)) << "black is a colour, not a missing one";
    const ModPublic::FontRecord text = s.font(settings::keys::textFont);
    EXPECT_EQ(text.Name, QStringLiteral("宋体"));
    EXPECT_FLOAT_EQ(text.Size, 10.5f);
    EXPECT_EQ(text.Bold, -1);
    EXPECT_EQ(text.Underline, 0);
    EXPECT_EQ(text.Italic, -1);
    EXPECT_EQ(text.Strikethrough, 0);
    EXPECT_EQ(text.Color, 255);

    ASSERT_TRUE(s.setColour(settings::keys::statusBack, s.colour(settings::keys::statusBack)));
    ASSERT_TRUE(s.setColour(settings::keys::libraryBack, s.colour(settings::keys::libraryBack)));
    ASSERT_TRUE(s.setFont(settings::keys::textFont, s.font(settings::keys::textFont)));
    ASSERT_TRUE(s.save());
    EXPECT_EQ(readFile(path), before);

    // A new value goes in as the decimal COLORREF and the font keys as the file has always held them.
    ModPublic::FontRecord plain;
    plain.Name = QStringLiteral("黑体");
    // Fields left unset are written as the file holds them: 0 for each flag, and -999 for the
    // colour, meaning no colour of its own.
    plain.Size = 9;
    ASSERT_TRUE(s.setColour(settings::keys::menuBack, refColour(0x336699)));
    ASSERT_TRUE(s.setFont(settings::keys::searchFont, plain));
    ASSERT_TRUE(s.save());
    Settings back;
    back.load(path);
    EXPECT_EQ(back.value(QStringLiteral("系统设置"), QStringLiteral("菜单背景颜色")), QString::number(0x336699));
    const struct
    {
        const char *key;
        const char *text;
    } fontKeys[] = {{"名称", "黑体"}, {"大小", "9"}, {"粗体", "0"},   {"下划线", "0"},
                    {"斜体", "0"},    {"划去", "0"}, {"颜色", "-999"}};
    for (const auto &k : fontKeys) {
        EXPECT_EQ(back.value(QStringLiteral("查找框字体"), QString::fromUtf8(k.key)), QString::fromUtf8(k.text))
            << k.key;
    }
    EXPECT_EQ(back.colour(settings::keys::menuBack), refColour(0x336699));
    EXPECT_EQ(back.font(settings::keys::searchFont).Color, -999);
}

// Only a whole decimal from 0 to 16777215 (0xFFFFFF), with blanks allowed around it, counts as a
// colour. Anything else, a missing key included, reads as the default: 15504317 for statusBack and
// white for libraryBack.
TEST_F(SettingsStore, AMissingOrUnusableColourReadsAsTheEntrysDefault)
{
    const struct
    {
        const char *stored; // nullptr: no key
        bool usable;
        uint32_t colour; // when usable
    } cases[] = {
        {nullptr, false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"12abc", false, 0},
        {"-1", false, 0},
        {"16777216", false, 0},
        {"99999999999", false, 0},
        {" 255 ", true, 255},
        {"0", true, 0},
        {"16777215", true, 0xFFFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "<missing>");
        QByteArray file = platform::toAnsi(QStringLiteral("[系统设置]\r\nother=1\r\n"));
        if (c.stored) {
            // Both keys get the same text, so each case checks two entries with different
            // defaults.
            file = platform::toAnsi(QStringLiteral("[系统设置]\r\n状态栏背景颜色=%1\r\n书库框背景颜色=%1\r\n")
                                        .arg(QString::fromLatin1(c.stored)));
        }
        writeFile(path, file);
        Settings s;
        s.load(path);
        EXPECT_EQ(s.colour(settings::keys::statusBack), c.usable ? refColour(c.colour) : refColour(15504317));
        EXPECT_EQ(s.colour(settings::keys::libraryBack), c.usable ? refColour(c.colour) : QColor(Qt::white));
    }
    // A font never stored is the default record: no name, no size, nothing on, no colour of its own.
    Settings empty;
    // none.ini is never written, so this load gives an empty store.
    empty.load(dir.filePath(QStringLiteral("none.ini")));
    const ModPublic::FontRecord none = empty.font(settings::keys::statusFont);
    EXPECT_TRUE(none.Name.isEmpty());
    EXPECT_EQ(none.Size, 0.0f);
    EXPECT_EQ(none.Bold, 0);
    EXPECT_EQ(none.Color, -999);
}

// changed fires only when the stored value differs. Setting statusBack to its default of 15504317
// while the key is missing fires nothing, because the value read stays the same.
TEST_F(SettingsStore, EachChangeIsAnnouncedOnceAndASetThatChangesNothingIsNot)
{
    Settings s;
    s.load(path);
    std::vector<const settings::Entry *> heard;
    QObject::connect(&s, &Settings::changed, [&heard](const settings::Entry &e) { heard.push_back(&e); });

    ModPublic::FontRecord font;
    font.Name = QStringLiteral("宋体");
    font.Size = 12;
    const struct
    {
        const char *what;
        std::function<void()> set;
        std::vector<const settings::Entry *> expected;
    } steps[] = {
        {"a new colour",
         [&s] { s.setColour(settings::keys::textBack, refColour(0x123456)); },
         {&settings::keys::textBack}},
        {"the same colour", [&s] { s.setColour(settings::keys::textBack, refColour(0x123456)); }, {}},
        {"the default written out", [&s] { s.setColour(settings::keys::statusBack, refColour(15504317)); }, {}},
        {"a new font", [&s, &font] { s.setFont(settings::keys::textFont, font); }, {&settings::keys::textFont}},
        {"the same font", [&s, &font] { s.setFont(settings::keys::textFont, font); }, {}},
        {"one field of it",
         [&s, &font] {
             // font is captured by reference, so changing one field changes the record that
             // setFont receives.
             font.Color = 0xFF;
             s.setFont(settings::keys::textFont, font);
         },
         {&settings::keys::textFont}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        // Clearing heard before each step means each step's expected list holds only its own
        // signals.
        heard.clear();
        step.set();
        EXPECT_EQ(heard, step.expected);
    }
}

TEST_F(SettingsStore, AKeyNewToTheFileIsWrittenWhereItWasLastSet)
{
    writeFile(path, "[a]\r\nk=1\r\n");
    Settings s;
    s.load(path);
    // A value a load put in for a missing key is set again, in order, by the save.
    ASSERT_TRUE(s.setValue(QStringLiteral("colours"), QStringLiteral("second"), QStringLiteral("2")));
    ASSERT_TRUE(s.setValue(QStringLiteral("first"), QStringLiteral("one"), QStringLiteral("1")));
    // Setting colours/second again after first/one puts [colours] after [first] in the saved file,
    // even though colours was set first.
    ASSERT_TRUE(s.setValue(QStringLiteral("colours"), QStringLiteral("second"), QStringLiteral("2")));
    ASSERT_TRUE(s.save());
    const QByteArray text = readFile(path);
    ASSERT_TRUE(text.contains("second=2")) << text.constData();
    EXPECT_LT(text.indexOf("[first]"), text.indexOf("[colours]")) << text.constData();
}

// Holds nest, so two holds need two releases. Changes made while a hold is on are announced once,
// at the last release, and only if the value then differs from before the hold. Putting textBack
// back to its colour leaves only the font, which was set twice, to be announced.
TEST_F(SettingsStore, HeldChangesAreAnnouncedOnceAtTheLastReleaseAndOnlyWhenTheyStay)
{
    Settings s;
    s.load(path);
    std::vector<const settings::Entry *> heard;
    QObject::connect(&s, &Settings::changed, [&heard](const settings::Entry &e) { heard.push_back(&e); });
    const QColor text = s.colour(settings::keys::textBack);
    ModPublic::FontRecord font;
    font.Name = QStringLiteral("宋体");

    s.holdChanges();
    s.setFont(settings::keys::textFont, font);
    font.Size = 14;
    s.setFont(settings::keys::textFont, font);
    s.setColour(settings::keys::textBack, refColour(0x123456));
    s.holdChanges();
    s.releaseChanges();
    EXPECT_TRUE(heard.empty()) << "nothing while a hold is on";
    // Put back as it was, as a cancelled dialog does.
    s.setColour(settings::keys::textBack, text);
    s.releaseChanges();
    EXPECT_EQ(heard, std::vector<const settings::Entry *>{&settings::keys::textFont});
    EXPECT_EQ(s.font(settings::keys::textFont).Size, 14.0f);

    heard.clear();
    // After the extra release, the next change is still announced at once.
    s.releaseChanges(); // one release too many holds nothing back afterwards
    s.setColour(settings::keys::textBack, refColour(0x654321));
    EXPECT_EQ(heard, std::vector<const settings::Entry *>{&settings::keys::textBack});
}

// For every ranged entry, nearest clamps any double to its range: infinities go to the matching
// end and NaN goes to lowest. nearestWhole rounds that result to int32. With lowest at 1, for
// example, 4294967298 would wrap to 2 through a 32-bit cast but must give highest.
TEST_F(SettingsStore, EveryRangedKeyTakesAValueOfAnySizeAsTheNearestEndOfItsRangeAndKeepsAValueInside)
{
    const double lowest32 = -2147483648.0, highest32 = 2147483647.0;
    int ranged = 0;
    for (const settings::Entry *e : settings::all()) {
        if (!e->hasRange())
            continue;
        ++ranged;
        SCOPED_TRACE(e->name().toStdString());
        const settings::Range r = e->range;
        // Every end is a whole 32-bit value, and a default sits inside.
        EXPECT_TRUE(r.lowest >= lowest32 && r.highest <= highest32);
        if (!e->defaultText().isEmpty()) {
            EXPECT_TRUE(e->inRange(e->defaultText().toDouble()));
        }
        const struct
        {
            double value;
            double expected;
        } cases[] = {
            {1e12, r.highest},
            {-1e12, r.lowest},
            {4294967296.0 + r.lowest + 1, r.highest}, // wraps to lowest + 1 through a 32-bit cast
            {-4294967296.0 + r.highest, r.lowest},
            {std::numeric_limits<double>::infinity(), r.highest},
            {-std::numeric_limits<double>::infinity(), r.lowest},
            {std::numeric_limits<double>::quiet_NaN(), r.lowest},
            {r.highest, r.highest},
            {r.lowest, r.lowest},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(e->nearest(c.value), c.expected) << c.value;
            EXPECT_EQ(e->nearestWhole(c.value), static_cast<int32_t>(std::nearbyint(c.expected))) << c.value;
        }
        // The floored midpoint lies inside the range and comes back unchanged.
        const double inside = std::floor((r.lowest + r.highest) / 2);
        EXPECT_EQ(e->nearest(inside), inside);
    }
    // At least 15 ranged entries are required, so the loop cannot pass by checking nothing.
    EXPECT_GE(ranged, 15);
}

// A size written is one of the key table's too: a pane zoomed past 512 points keeps 512, one below 1 keeps 1; 0
// (and anything that is no size) is the mark of no size of its own.
TEST_F(SettingsStore, AFontSizeOfAnySizeIsWrittenInsideTheKeyTablesSizes)
{
    const struct
    {
        float size;
        const char *stored;
    } cases[] = {{513, "512"}, {1e9f, "512"}, {0.5f, "1"}, {12.5f, "12.5"}, {0, "0"}, {-3, "0"}};
    for (const auto &c : cases) {
        Settings s;
        s.load(path);
        ModPublic::FontRecord record;
        record.Name = QStringLiteral("宋体");
        record.Size = c.size;
        ASSERT_TRUE(s.setFont(settings::keys::textFont, record));
        // The size is read back from memory, without a save. 12.5 keeps its fraction, and -3 is
        // stored as 0.
        const QString stored = s.value(QStringLiteral("文本框字体"), QStringLiteral("大小"));
        EXPECT_EQ(stored, QString::fromLatin1(c.stored)) << c.size;
    }
}

// Reading clamps the same way. "4294967297" gives 512, not the 1 a 32-bit wrap would give, and
// -1e12 gives 1, while 0 stays 0 as the mark of no size.
TEST_F(SettingsStore, AFontSizeOfAnySizeReadsInsideTheFontDialogsSizes)
{
    const struct
    {
        const char *stored;
        float points;
    } cases[] = {{"200", 200}, {"512", 512}, {"513", 512}, {"1e12", 512},  {"4294967297", 512},
                 {"-1e12", 1}, {"0.5", 1},   {"0", 0},     {"12.5", 12.5f}};
    for (const auto &c : cases) {
        Settings s;
        s.load(path);
        ASSERT_TRUE(s.setValue(QStringLiteral("文本框字体"), QStringLiteral("大小"), QString::fromLatin1(c.stored)));
        EXPECT_EQ(s.font(settings::keys::textFont).Size, c.points) << c.stored;
    }
}
