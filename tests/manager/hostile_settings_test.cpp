// ZelvaneManager started on a settings file with absurd numbers where a number sizes or counts something (huge,
// negative, zero): each is taken as the nearest sound value, and the window comes up whole. Run under the
// sanitizers, a huge icon or font would abort the start.
#include "managerfixture.h"

#include "common/SettingKeys.h"
#include "platform/IniFile.h"
#include "ui/ModPublicSettings.h"

#include <QScreen>

namespace {
using namespace managerfixture;

// Each value given to INSTANTIATE_TEST_SUITE_P runs the test once, reaching it through GetParam().
class ManagerHostileSettings : public ManagerTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(ManagerHostileSettings, AnAbsurdNumberIsTakenAsTheNearestSoundOneAndTheWindowComesUpWhole)
{
    const QString value = QString::fromLatin1(GetParam());
    // Each pair is a section and a key. Every one of these sizing or counting keys gets the same
    // absurd value in one run.
    const std::pair<const char *, const char *> settingsKeys[] = {
        {"系统设置", "currIconSize"},   {"系统设置", "缩略图宽度"},  {"书库框字体", "大小"},
        {"目录框字体", "大小"},         {"文件框字体", "大小"},      {"文本框字体", "大小"},
        {"状态栏字体", "大小"},         {"查找框字体", "大小"},      {"历史书库表", "DBNum"},
        {"批量处理文件目录表", "条数"}, {"书库对拷书库表1", "条数"},
    };
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString ini = appFile(QStringLiteral("ZelvaneManager.INI"));
    // currDB points the start at a library made for the test, so openOK can be checked below.
    ASSERT_TRUE(platform::IniFile::writeString(ini, QStringLiteral("系统设置"), QStringLiteral("currDB"), lib.path));
    for (const auto &k : settingsKeys)
        ASSERT_TRUE(
            platform::IniFile::writeString(ini, QString::fromUtf8(k.first), QString::fromUtf8(k.second), value));
    // The window's place and size get the same value, so the frame checks below cover huge,
    // negative and zero places too.
    for (const char *place : {"Left", "Top", "Width", "Height"})
        ASSERT_TRUE(platform::IniFile::writeString(ini, QStringLiteral("系统设置"), QString::fromLatin1(place), value));
    auto w = start(QString());
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(w->cbooks()->openOK());
    const QSize icons = w->tvw1->iconSize();
    // Whatever the value, the tree's icons must come up between 16 and 48 pixels wide: 999999 must
    // be pulled down into that range, and 0 or -5 pulled up.
    EXPECT_TRUE(icons.width() >= 16 && icons.width() <= 48) << icons.width();
    EXPECT_TRUE(settings::keys::thumbWidth.inRange(ModPublic::thumbWidth())) << ModPublic::thumbWidth();
    for (QWidget *pane : {static_cast<QWidget *>(w->tvw1), static_cast<QWidget *>(w->tvw2),
                          static_cast<QWidget *>(w->ListView1), static_cast<QWidget *>(w->rt1)}) {
        const qreal points = pane->font().pointSizeF();
        // A zero or negative point size would fail the first half even where inRange accepts it,
        // so both are required of every pane.
        EXPECT_TRUE(points > 0 && settings::keys::textFont.inRange(points)) << points;
    }
    const QRect frame = w->frameGeometry();
    const QRect screen = w->screen()->availableGeometry();
    // The frame need only overlap the available area. Its size may exceed the screen's by up to
    // 100 pixels, and no more.
    EXPECT_TRUE(screen.intersects(frame)) << frame.x() << "," << frame.y();
    EXPECT_LE(frame.width(), screen.width() + 100);
    EXPECT_LE(frame.height(), screen.height() + 100);
    w->close();
    QApplication::processEvents();
}

// 4294967297 is 2^32 + 1, which a cut to 32 bits would turn into 1. 1e12 and -1e12 are not written
// as integers at all.
INSTANTIATE_TEST_SUITE_P(Values, ManagerHostileSettings,
                         ::testing::Values("999999", "2147483647", "-5", "0", "1e12", "-1e12", "4294967297"));
} // namespace
