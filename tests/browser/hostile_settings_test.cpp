// ZelvaneBrowser started on a settings file with absurd numbers where a number sizes, counts or times something
// (huge, negative, zero): each is taken as the nearest sound value, and the window comes up whole. Run under the
// sanitizers, a 4 TB icon or a negative width would abort the start.
#include "browserfixture.h"

#include "common/SettingKeys.h"
#include "ui/LibraryPlaces.h"

#include <QPushButton>

namespace {
using namespace browserfixture;

struct HostileSetting
{
    const char *section; // nullptr: the library's own section
    const char *key;
};

class HostileSettings : public BrowserTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(HostileSettings, AnAbsurdNumberIsTakenAsTheNearestSoundOneAndTheWindowComesUpWhole)
{
    const QString value = QString::fromLatin1(GetParam());
    const HostileSetting settingsKeys[] = {
        {"系统设置", "currIconSize"},
        {"系统设置", "缩略图宽度"},
        {"系统设置", "ddScale"},
        {"系统设置", "wSleep"},
        {"系统设置", "comResizeMinWidth"},
        {"系统设置", "TextWinBackPicSHowTime"},
        {"书库框字体", "大小"},
        {"文本框字体", "大小"},
        {"状态栏字体", "大小"},
        {"全屏文本浏览字体", "size"},
        {"历史书库表", "DBNum"},
        {"prgControl", "restTimeLen"},
        {"prgControl", "segTimeLen"},
        {"prgControl", "restTimeNead"},
        {nullptr, "tvwDialogWidth"},
        {nullptr, "Left"},
        {nullptr, "Top"},
        {nullptr, "Width"},
        {nullptr, "Height"},
    };
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    const QString section = ModPublic::librarySection(lib.path);
    setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), lib.path);
    for (const HostileSetting &k : settingsKeys)
        setIni(k.section ? QString::fromUtf8(k.section) : section, QString::fromUtf8(k.key), value);
    auto w = start();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(w->libraryOpen());
    const QSize icons = w->tvw1->iconSize();
    EXPECT_TRUE(icons.width() >= 16 && icons.width() <= 48) << icons.width();
    EXPECT_TRUE(w->treeWidth() > 0 && w->treeWidth() <= std::max(20, w->width() / 2)) << w->treeWidth();
    namespace sk = ::settings::keys;
    EXPECT_TRUE(sk::resizeMinWidth.inRange(w->CommResize->width())) << w->CommResize->width();
    EXPECT_TRUE(sk::readerScale.inRange(static_cast<double>(w->readerScale()) + 1e-6) ||
                sk::readerScale.inRange(static_cast<double>(w->readerScale()) - 1e-6))
        << w->readerScale();
    EXPECT_TRUE(sk::sleepSeconds.inRange(w->wSleep())) << w->wSleep();
    EXPECT_TRUE(sk::backPicShowTime.inRange(w->backPicShowTime())) << w->backPicShowTime();
    for (QWidget *pane : {static_cast<QWidget *>(w->tvw1), static_cast<QWidget *>(w->rt1)}) {
        const qreal points = pane->font().pointSizeF();
        EXPECT_TRUE(points > 0 && sk::textFont.inRange(points)) << points;
    }
    EXPECT_TRUE(sk::restLength.inRange(ModRestTime::restSeconds())) << ModRestTime::restSeconds();
    EXPECT_TRUE(sk::segmentLength.inRange(ModRestTime::readSeconds())) << ModRestTime::readSeconds();
    // The window lies on the screen, at a size it can show.
    const QRect frame = w->frameGeometry();
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(frame)) << frame.x() << "," << frame.y();
    EXPECT_LE(frame.width(), screen.width() + 100);
    EXPECT_LE(frame.height(), screen.height() + 100);
    EXPECT_GT(frame.width(), 0);
    closeWindow(w);
}

INSTANTIATE_TEST_SUITE_P(Values, HostileSettings,
                         ::testing::Values("999999", "2147483647", "-5", "0", "1e12", "-1e12", "4294967297"));
} // namespace
