// The shipped manual: made from its source, naming every command of the main window, and opened by 使用手册
// through the desktop's program for Word documents.
#include "browserfixture.h"
#include "manualcheck.h"
#include "platform/DesktopOpener.h"

#include <QFile>

namespace {
using namespace browserfixture;

class BrowserManual : public BrowserTest
{
};
} // namespace

TEST_F(BrowserManual, TheMadeManualNamesEveryMenuCommandAndOpensThroughTheDesktop)
{
    const QString doc = manualcheck::manualFolder() + QStringLiteral("ZelvaneBrowser使用手册.doc");
    EXPECT_TRUE(manualcheck::isWord97(doc)) << doc.toStdString();
    EXPECT_TRUE(manualcheck::isPdf(manualcheck::manualFolder() + QStringLiteral("ZelvaneBrowser使用手册.pdf")));

    auto w = start();
    const QString manual = manualcheck::sourceText(QStringLiteral("ZelvaneBrowser-manual.fodt"));
    ASSERT_FALSE(manual.isEmpty());
    const QStringList captions = manualcheck::menuCaptions(*w, {QStringLiteral("选择书库文件")});
    EXPECT_GT(captions.size(), 30);
    for (const QString &caption : captions)
        EXPECT_TRUE(manual.contains(caption)) << "the manual does not name " << caption.toStdString();

    QStringList opened;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    const QString beside = platform::appPath() + QStringLiteral("ZelvaneBrowser使用手册.doc");
    ASSERT_TRUE(QFile::copy(doc, beside));
    trigger(*w, QStringLiteral("menu_showmenual"));
    platform::DesktopOpener::setOpener({});
    EXPECT_EQ(opened, QStringList{beside});
    EXPECT_NE(w->panelText(1), QStringLiteral("手册没找到！"));
    closeWindow(w);
}

namespace {
class BrowserManualFallback : public NoDesktopProgramTest
{
};
} // namespace

TEST_F(BrowserManualFallback, TheManualFallsBackToItsPdfWhenNoProgramTakesTheDocument)
{
    auto w = start();
    manualcheck::checkManualCases(
        w.get(), w->cmedia(), QStringLiteral("ZelvaneBrowser使用手册"),
        [&] {
            w->statusMsg(QString(), 1);
            trigger(*w, QStringLiteral("menu_showmenual"));
        },
        [&] { return w->panelText(1); }, m_opened);
    closeWindow(w);
}
