// ZelvaneBrowser's Ctrl+O dialog on a real X server with a window manager (run by support/realscreen.sh under Xvfb
// and openbox; skipped elsewhere): the menu of a right click on the open library, its log and index and another
// program's open library is on the screen with the dialog's 重命名, 删除 and 新建文件夹 greyed, a click on 删除 does
// nothing, and the files stay as they were.
#include "browserfixture.h"

#include "support/filedialogmenu.h"
#include "support/shellholding.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <cstdlib>
#include <vector>

namespace {
using namespace browserfixture;

class RealScreenFileDialog : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
};

// Of the dark pixels (the words) of the menu's own painting, the share the X server shows at its place.
double fileDialogMenuOnScreen(QMenu *menu, QImage &screen)
{
    const QImage render = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = menu->mapToGlobal(QPoint(0, 0));
    screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    qint64 dark = 0;
    qint64 same = 0;
    for (int y = 0; y < render.height(); ++y)
        for (int x = 0; x < render.width(); ++x) {
            const QRgb p = render.pixel(x, y);
            if (qGray(p) >= 100 || !screen.rect().contains(at + QPoint(x, y)))
                continue;
            ++dark;
            const QRgb s = screen.pixel(at.x() + x, at.y() + y);
            same += std::abs(qRed(s) - qRed(p)) <= 24 && std::abs(qGreen(s) - qGreen(p)) <= 24 &&
                            std::abs(qBlue(s) - qBlue(p)) <= 24
                        ? 1
                        : 0;
        }
    return dark > 50 ? double(same) / double(dark) : 0;
}
} // namespace

TEST_F(RealScreenFileDialog, CtrlOsMenuOnTheOpenLibraryOffersNoDeleteRenameOrNewFolder)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("别人的书库.mdb")));
    const QString folder = QFileInfo(lib.path).absolutePath();
    testsupport::ShellHolding shell(other.path);
    auto w = start(lib.path);
    QStringList names = {QStringLiteral("我的书库.mdb"), QStringLiteral("我的书库.mdb-shm"),
                         QStringLiteral("别人的书库.mdb")};
    if (shell.holding())
        names << QStringLiteral("别人的书库.mdb-wal");
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const qint64 inodeBefore = testsupport::fileDialogInodeOf(lib.path);
    std::vector<double> shares;
    const auto atMenu = [&](QMenu *menu, const QString &name) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        QImage screen;
        double share = 0;
        (void)QTest::qWaitFor([&] { return (share = fileDialogMenuOnScreen(menu, screen)) > 0.95; }, 5000);
        shares.push_back(share);
        const QString shots = QStringLiteral(ZELVANE_SHOTS);
        QDir().mkpath(shots);
        screen.save(shots + QStringLiteral("/browser_file_dialog_menu_") +
                    QString(name).replace(QLatin1Char('.'), QLatin1Char('_')) + QStringLiteral(".png"));
    };
    std::vector<testsupport::FileDialogMenuSeen> seen;
    testsupport::User user({testsupport::rightClickEachThenEscape(folder, names, seen, atMenu)});
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(user.unexpected(), 0) << "a question came up";
    ASSERT_EQ(int(seen.size()), names.size());
    for (const testsupport::FileDialogMenuSeen &one : seen) {
        SCOPED_TRACE(one.name.toStdString());
        EXPECT_TRUE(one.listed || one.name != names.first());
        if (!one.listed)
            continue;
        EXPECT_TRUE(one.menuShown);
        EXPECT_EQ(one.offered, QStringList()) << one.shown.join(QStringLiteral(", ")).toStdString();
        EXPECT_GE(one.shown.filter(QStringLiteral("(greyed)")).size(), 2)
            << one.shown.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(one.newFolderEnabled);
    }
    EXPECT_GE(shares.size(), 1u);
    for (double share : shares)
        EXPECT_GT(share, 0.95);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
    EXPECT_EQ(testsupport::fileDialogInodeOf(lib.path), inodeBefore);
    EXPECT_EQ(w->myDBName(), lib.path);
}
