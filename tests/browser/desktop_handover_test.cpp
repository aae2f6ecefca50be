// Items and commands that hand a file to the desktop: when no program is registered for the type, or the
// launcher does not start, the status panel says what could not be opened and why.
#include "browserfixture.h"

#include "platform/DesktopOpener.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

namespace {
using namespace browserfixture;

class BrowserDesktopHandover : public NoDesktopProgramTest
{
};

TEST_F(BrowserDesktopHandover, OpenWithTheSystemAndTheCategoryListSayWhyNothingOpened)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    w->Timer1->stop();
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.novel));
    const QString why = QStringLiteral("没有能打开<txt>文件的程序");

    // 主菜单 ▸ 用操作系统打开, by its key.
    w->statusMsg(QString(), 1);
    QTest::keyClick(w.get(), Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(w->panelText(1), why);

    // 列表选定类型: the outline goes out as a text file.
    w->statusMsg(QString(), 1);
    w->tvw1->setCurrentItem(node(*w, lib.literature));
    trigger(*w, QStringLiteral("menu_列表选定类型tvw1"));
    EXPECT_EQ(w->panelText(1), why);
    EXPECT_TRUE(m_opened.isEmpty());

    // A program is known but the launcher does not start.
    platform::DesktopOpener::setProgramQuery(
        [](const QString &) { return std::optional<QString>(QStringLiteral("viewer.desktop")); });
    m_launcherStarts = false;
    trigger(*w, QStringLiteral("menu_列表选定类型tvw1"));
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(w->panelText(1),
              QStringLiteral("文件<") + m_opened[0] + QStringLiteral(">不能打开: 桌面的启动程序没有启动"));
    closeWindow(w);
}
} // namespace
