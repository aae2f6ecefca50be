// The shipped manual: made from its source, naming every command of the main window, and opened by 使用手册
// through the desktop's program for Word documents.
#include "managerfixture.h"
#include "manualcheck.h"
#include "platform/DesktopOpener.h"
#include "support/pumpprobe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QThread>

namespace {
using namespace managerfixture;

class ManagerManual : public ManagerTest
{
};
} // namespace

TEST_F(ManagerManual, TheMadeManualNamesEveryMenuCommandAndOpensThroughTheDesktop)
{
    const QString doc = manualcheck::manualFolder() + QStringLiteral("ZelvaneManager使用手册.doc");
    EXPECT_TRUE(manualcheck::isWord97(doc)) << doc.toStdString();
    EXPECT_TRUE(manualcheck::isPdf(manualcheck::manualFolder() + QStringLiteral("ZelvaneManager使用手册.pdf")));

    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString manual = manualcheck::sourceText(QStringLiteral("manual.fodt"));
    ASSERT_FALSE(manual.isEmpty());
    const QStringList captions = manualcheck::menuCaptions(*w, {QStringLiteral("选择书库文件")});
    EXPECT_GT(captions.size(), 90);
    for (const QString &caption : captions)
        EXPECT_TRUE(manual.contains(caption)) << "the manual does not name " << caption.toStdString();
    // The tool windows and the batch windows' pages are described too.
    for (const char *word : {"复制选定对象", "移动选定对象", "删除选定对象", "处理多余内容", "开始搜索", "加入书库",
                             "更改后缀", "提取标题", "chm转htm", "解压文件", "删除起始空行", "文件合并"})
        EXPECT_TRUE(manual.contains(QString::fromUtf8(word))) << word;

    QStringList opened;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    const QString beside = appFile(QStringLiteral("ZelvaneManager使用手册.doc"));
    ASSERT_TRUE(QFile::copy(doc, beside));
    trigger(*w, QStringLiteral("menu_showMenual"));
    platform::DesktopOpener::setOpener({});
    EXPECT_EQ(opened, QStringList{beside});
    EXPECT_NE(w->panelText(1), QStringLiteral("手册没找到！"));
    w->close();
}

// 使用手册 asks the desktop which program takes the manual (xdg-mime, here a stand-in on PATH that answers only
// once told to): meanwhile the window's messages run inside the command, with the menu shut and the pointer busy,
// so the window is painted and not frozen. The answer is kept: the hand-over and the next 使用手册 do not ask again.
TEST_F(ManagerManual, TheDesktopIsAskedOnceWhileTheWindowStaysPainted)
{
    const manualcheck::HeldDesktop desktop(dataPath(QStringLiteral("desktop")), 300,
                                           QStringLiteral("application/msword"), QStringLiteral("writer.desktop"));
    ASSERT_TRUE(desktop.ready());
    for (const char *ext : {".doc", ".pdf"})
        ASSERT_TRUE(QFile::copy(manualcheck::manualFolder() + QStringLiteral("ZelvaneManager使用手册") + ext,
                                appFile(QStringLiteral("ZelvaneManager使用手册") + ext)));
    QStringList opened;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    // The desktop's own question, through whatever xdg-mime PATH holds.
    platform::DesktopOpener::setProgramQuery(&platform::DesktopOpener::registeredProgram);

    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    QAction *manual = w->findChild<QAction *>(QStringLiteral("menu_showMenual"));
    ASSERT_NE(manual, nullptr);
    QMenu *menu = nullptr;
    for (QAction *title : w->menuBar()->actions())
        if (title->menu() && title->menu()->actions().contains(manual))
            menu = title->menu();
    ASSERT_NE(menu, nullptr);
    const auto chooseManual = [&] {
        QMenuBar *bar = w->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(manual).center());
    };

    bool menuShown = true;
    bool busy = false;
    QStringList askedThen;
    testsupport::PumpProbe probe(1, [&] {
        menuShown = menu->isVisible();
        busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        // Asked on a worker: its questions may start just after the wait's first turn.
        const QDeadlineTimer bound(30000);
        while (!desktop.askedSoFar().contains(QStringLiteral("application/msword")) && !bound.hasExpired())
            QThread::msleep(20);
        askedThen = desktop.askedSoFar();
        desktop.answer();
    });
    chooseManual();
    EXPECT_TRUE(probe.fired()) << "no message ran while the desktop was asked";
    EXPECT_FALSE(menuShown);
    EXPECT_TRUE(busy);
    // Both forms of the manual are asked about at once; the document's own type among them.
    EXPECT_TRUE(askedThen.contains(QStringLiteral("application/msword"))) << askedThen.join(' ').toStdString();
    const QString doc = appFile(QStringLiteral("ZelvaneManager使用手册.doc"));
    EXPECT_EQ(opened, QStringList{doc});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Again: the desktop's answer was kept, nothing is asked and the manual goes at once.
    chooseManual();
    QApplication::processEvents();
    EXPECT_EQ(opened, (QStringList{doc, doc}));
    const QStringList askedAll = desktop.askedSoFar();
    EXPECT_EQ(askedAll.size(), QSet<QString>(askedAll.begin(), askedAll.end()).size()) << "a type was asked twice";
    EXPECT_TRUE(askedAll.contains(QStringLiteral("application/msword")));
    w->close();
}
