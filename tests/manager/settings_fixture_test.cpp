// A settings file as the manager wrote it before its settings were kept in memory (tests/fixtures/settings):
// the window starts with its values and its close writes every key back as it was, keys of other programs
// included.
#include "managerfixture.h"

#include "common/SettingKeys.h"
#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"
#include "ui/ModPublicSettings.h"

#include <QDir>

#include <tuple>

using namespace managerfixture;

namespace {
class ManagerSettingsFixture : public ManagerTest
{
};
} // namespace

TEST_F(ManagerSettingsFixture, AFileWrittenByTheFormerProgramLoadsAndSavesBackUnchanged)
{
    const QString folder = QFileInfo(dataPath(QStringLiteral("lib.mdb"))).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/books")));
    const Library lib = makeLibrary(folder + QStringLiteral("/lib.mdb"));
    QByteArray text = testsupport::readFile(QStringLiteral(ZELVANE_FIXTURES "/settings/ZelvaneManager.INI"));
    ASSERT_FALSE(text.isEmpty());
    text.replace("@DIR@", folder.toUtf8());
    const QString file = appFile(QStringLiteral("ZelvaneManager.INI"));
    testsupport::writeFile(file, text);
    const testsupport::IniEntries before = testsupport::iniEntries(file);
    ASSERT_GT(before.size(), 100);

    auto w = start(lib.path);
    // The values the window took from the file, not its defaults.
    EXPECT_EQ(ModPublic::colourRef(settings::keys::libraryBack), 12632256u);
    EXPECT_EQ(ModPublic::colourRef(settings::keys::menuBack), 65535u);
    EXPECT_EQ(ModPublic::thumbWidth(), 80);
    EXPECT_EQ(Settings::program().font(settings::keys::libraryFont).Name, QStringLiteral("宋体"));
    w->close();

    for (const auto &[section, key, value] : before) {
        // The place last read is that of the library the test made, not of the one the file was written with.
        if (section == QStringLiteral("lib"))
            continue;
        EXPECT_EQ(platform::IniFile::readString(file, section, key, QStringLiteral("<missing>")), value)
            << section.toStdString() << "/" << key.toStdString();
    }
}

TEST_F(ManagerSettingsFixture, ACloseOnAFullDiskSaysSoInTheLogAndLeavesTheOldFileWhole)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString file = appFile(QStringLiteral("ZelvaneManager.INI"));
    ASSERT_TRUE(platform::IniFile::writeString(file, settings::keys::thumbWidth.sectionName(),
                                               settings::keys::thumbWidth.keyName(), QStringLiteral("90")));
    const QByteArray before = testsupport::readFile(file);
    auto w = start(lib.path);
    w->resize(w->width() + 40, w->height() + 30);
    {
        platform::IoFaultScope full({platform::IoFault::Write, 1, ENOSPC, true, file});
        w->close();
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(testsupport::readFile(file), before);
    const QString log = platform::fromAnsi(testsupport::readFile(appFile(QStringLiteral("zelvm_log.txt"))));
    EXPECT_TRUE(log.contains(QStringLiteral("设置未能保存到 ") + file + QStringLiteral("：") +
                             platform::IoFault::reason(ENOSPC)))
        << log.toStdString();
}

TEST_F(ManagerSettingsFixture, ACloseWritesTheFileOnce)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString file = appFile(QStringLiteral("ZelvaneManager.INI"));
    auto w = start(lib.path);
    platform::IoFaultScope count({platform::IoFault::Rename, 0, ENOSPC, true, file});
    w->close();
    EXPECT_EQ(platform::IoFault::seen(), 1);
    EXPECT_EQ(platform::IniFile::readString(file, settings::keys::currentLibrary.sectionName(),
                                            settings::keys::currentLibrary.keyName(), QString()),
              lib.path);
}
