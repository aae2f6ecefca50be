// A settings file as the browser wrote it before its settings were kept in memory (tests/fixtures/settings):
// the window starts with its values and its close writes every key back as it was, keys of other programs
// included.
#include "browserfixture.h"

#include "common/SettingKeys.h"
#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"
#include "ui/ModPublicSettings.h"

#include <QDir>

#include <tuple>

using namespace browserfixture;

namespace {
class BrowserSettingsFixture : public BrowserTest
{
};
} // namespace

TEST_F(BrowserSettingsFixture, AFileWrittenByTheFormerProgramLoadsAndSavesBackUnchanged)
{
    const QString folder = QFileInfo(dataPath(QStringLiteral("lib.mdb"))).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/books")));
    const Library lib = makeLibrary(folder + QStringLiteral("/lib.mdb"));
    QByteArray text = testsupport::readFile(QStringLiteral(ZELVANE_FIXTURES "/settings/ZelvaneBrowser.ini"));
    ASSERT_FALSE(text.isEmpty());
    text.replace("@DIR@", folder.toUtf8());
    testsupport::writeFile(iniFile(), text);
    const testsupport::IniEntries before = testsupport::iniEntries(iniFile());
    ASSERT_GT(before.size(), 100);

    auto w = start(lib.path);
    EXPECT_EQ(ModPublic::colourRef(settings::keys::libraryBack), 12632256u);
    EXPECT_EQ(Settings::program().font(settings::keys::libraryFont).Name, QStringLiteral("宋体"));
    EXPECT_EQ(w->cbook()->readedCOLOR(), 255);
    closeWindow(w);

    const QString rest = settings::keys::restLength.sectionName();
    for (const auto &[section, key, value] : before) {
        // The reminder's clock and the place last read are of this run and of the library the test made.
        if (section == rest || section == QStringLiteral("lib"))
            continue;
        EXPECT_EQ(ini(section, key), value) << section.toStdString() << "/" << key.toStdString();
    }
    // The reminder's own settings are kept.
    EXPECT_EQ(ini(rest, settings::keys::segmentLength.keyName()), QStringLiteral("2400"));
}

TEST_F(BrowserSettingsFixture, ASaveOnAFullDiskSaysSoOnTheStatusBarAndLeavesTheOldFileWhole)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->saveSettings());
    const QByteArray before = testsupport::readFile(iniFile());
    w->resize(w->width() + 40, w->height() + 30);
    {
        platform::IoFaultScope full({platform::IoFault::Write, 1, ENOSPC, true, iniFile()});
        EXPECT_FALSE(w->saveSettings());
    }
    EXPECT_EQ(testsupport::readFile(iniFile()), before);
    EXPECT_TRUE(w->panelText(2).contains(platform::IoFault::reason(ENOSPC))) << w->panelText(2).toStdString();
    // Once the disk has room again, the next save writes what is waiting.
    {
        platform::IoFaultScope count({platform::IoFault::Rename, 0, ENOSPC, true, iniFile()});
        EXPECT_TRUE(w->saveSettings());
        EXPECT_EQ(platform::IoFault::seen(), 1);
    }
    EXPECT_NE(testsupport::readFile(iniFile()), before);
    closeWindow(w);
}
