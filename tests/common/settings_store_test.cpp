// The settings held in memory: read once, written at a save in one replacement of the file, keys it does not
// know kept, a failed save leaving the old file whole; and every declared setting surviving a save and a load.
#include "common/SettingKeys.h"
#include "common/Settings.h"
#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"

#include <QObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using platform::IoFault;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("ZelvaneManager.INI"));
    }
    QTemporaryDir dir;
    QString path;
};

// A value of the entry's kind that is not its default, so that a setting dropped on the way shows.
QString sampleOf(const settings::Entry &e, int n)
{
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
} // namespace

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
    n = 0;
    for (const settings::Entry *e : settings::all()) {
        const QString section = e->perLibrary() ? library : e->sectionName();
        for (const QString &key : keysOf(*e)) {
            const QString expected = sampleOf(*e, ++n);
            EXPECT_EQ(in.value(section, key), expected) << section.toStdString() << "/" << key.toStdString();
            // The file itself, read as the other program reads it.
            EXPECT_EQ(platform::IniFile::readString(path, section, key, QString()), expected);
        }
        if (e->kind != settings::Kind::Font && e->kind != settings::Kind::WindowPlace &&
            e->kind != settings::Kind::List) {
            EXPECT_EQ(in.text(*e, library), sampleOf(*e, n)) << e->key;
        }
    }
}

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
    EXPECT_EQ(settings::keys::itemTypeColour.defaultText(), QString::number(0xFF0000));
    EXPECT_EQ(settings::keys::thumbWidth.defaultText(), QStringLiteral("60"));
}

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
        platform::IoFaultScope count({IoFault::Rename, 0, ENOSPC, true, path});
        ASSERT_TRUE(s.save());
        EXPECT_EQ(IoFault::seen(), 0) << "nothing changed since the last save";
    }
    Settings back;
    back.load(path);
    EXPECT_EQ(back.value(QStringLiteral("节6"), QStringLiteral("键118")), QStringLiteral("118"));
    EXPECT_EQ(back.value(QStringLiteral("系统设置"), QStringLiteral("currDB")), QStringLiteral("/a.mdb"));
}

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
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(platform::IniFile::readString(path, QStringLiteral("w"), QStringLiteral("shown"), QString()),
              QStringLiteral("again 1"));
    window.reset();
    ASSERT_TRUE(s.save());
    EXPECT_EQ(runs, 1) << "a closed window writes nothing";
}
