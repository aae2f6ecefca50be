// What the user sees on a real X server with a window manager (run by support/realscreen.sh under Xvfb and
// openbox; skipped on any other platform): the wait for another program's lock paints its notice with its words
// and its clock turning, and what a dialog closed just before it covered is painted again at once; closes asked
// through the window manager stop the command whose window they close and wait for the end of any other command,
// or of a wait, before they are done.
#include "managerfixture.h"

#include "common/gui/CommonDialog.h"

#include "manager/tools/Form处理相同内容.h"
#include "platform/db/BusyWait.h"
#include "support/filedialogmenu.h"
#include "support/otherprogramlock.h"
#include "support/shellholding.h"
#include "support/wmclose.h"
#include "ui/BusyWaitNotice.h"
#include "ui/LongCommand.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace managerfixture;

namespace {
// What the X server shows now, as another program reading the screen gets it.
QImage realScreenNow()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

bool realScreenIsDialogColour(QRgb p)
{
    return qRed(p) > 230 && qGreen(p) < 30 && qBlue(p) > 230;
}

bool realScreenIsDark(QRgb p)
{
    return qGray(p) < 100;
}

int realScreenCount(const QImage &image, const QRect &place, bool (*is)(QRgb))
{
    int n = 0;
    const QRect r = place & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += is(image.pixel(x, y)) ? 1 : 0;
    return n;
}

bool realScreenNear(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
           std::abs(qBlue(a) - qBlue(b)) <= 24;
}

// Of the pixels of a window's own painting (`render`, shown at `place` on the screen) that `telling` picks, how
// many there are and the share the screen shows as painted. Only such pixels can tell a window painted on the
// screen from one that is not: a notice's plain background is also the colour of the window beneath it.
struct RealScreenShare
{
    qint64 pixels = 0;
    double share = 0;
};
RealScreenShare realScreenShown(const QImage &screen, const QRect &place, const QImage &render,
                                const std::function<bool(int x, int y)> &telling)
{
    RealScreenShare out;
    if (render.isNull() || place.isEmpty() || !screen.rect().contains(place))
        return out;
    qint64 same = 0;
    const int w = std::min(place.width(), render.width()), h = std::min(place.height(), render.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (telling(x, y)) {
                ++out.pixels;
                same += realScreenNear(screen.pixel(place.x() + x, place.y() + y), render.pixel(x, y)) ? 1 : 0;
            }
    out.share = out.pixels ? static_cast<double>(same) / static_cast<double>(out.pixels) : 0;
    return out;
}

QString realScreenSave(const QImage &image, const QString &name)
{
    const QString dir = QStringLiteral(ZELVANE_SHOTS);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

class RealScreen : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
};

TEST_F(RealScreen, TheWaitPaintsItsNoticeWithItsWordsAndUncoversTheDialogClosedJustBeforeIt)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    auto w = start(first.path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());

    // The dialog the user closes just before the open, in a colour nothing else on the screen has.
    QDialog dialog(w.get());
    QPalette colour = dialog.palette();
    colour.setColor(QPalette::Window, QColor(255, 0, 255));
    dialog.setPalette(colour);
    dialog.setAutoFillBackground(true);
    dialog.resize(420, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return realScreenCount(realScreenNow(), dialog.geometry(), realScreenIsDialogColour) > 10000; }, 5000))
        << "the dialog never reached the screen";
    const QRect dialogPlace = dialog.frameGeometry();
    realScreenSave(realScreenNow(), QStringLiteral("real_screen_before_the_wait"));

    struct Look
    {
        qint64 waited = 0;
        QImage screen;
        QImage notice;
        QRect noticePlace;
        QRect words;    // where the notice writes, inside its frame
        QImage beneath; // the main window's own painting under the notice
        QString text;
        QString clock;
    };
    std::vector<Look> looks;
    const qint64 lookAt[] = {600, 2600};
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            const bool passed = BusyWaitNotice::passStep(waited, step);
            if (passed && looks.size() < std::size(lookAt) && waited >= lookAt[looks.size()]) {
                Look look;
                look.waited = waited;
                look.screen = realScreenNow();
                look.clock = w->panelText(3);
                if (auto *notice = qobject_cast<QLabel *>(BusyWaitNotice::shown())) {
                    look.notice = notice->grab().toImage().convertToFormat(QImage::Format_RGB32);
                    look.noticePlace = notice->geometry();
                    look.words = notice->contentsRect();
                    look.beneath = w->grab(QRect(w->mapFromGlobal(look.noticePlace.topLeft()), look.noticePlace.size()))
                                       .toImage()
                                       .convertToFormat(QImage::Format_RGB32);
                    look.text = notice->text();
                }
                looks.push_back(look);
            }
            return passed;
        },
        &BusyWaitNotice::waitEnded);

    MessageBox::setNextAnswer(MessageBox::vbOK);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_FALSE(dialog.isVisible());
    EXPECT_FALSE(w->openLibrary(held.path));
    EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("书库正被其他程序使用")))
        << MessageBox::lastText().toStdString();
    ASSERT_EQ(looks.size(), std::size(lookAt)) << "the wait ended early";
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const Look &look = looks[i];
        // Named by the look's place in the wait (about 0.6 s and 2.6 s), so a new run replaces the last one's.
        const QString shot = realScreenSave(look.screen, look.waited < 1000 ? QStringLiteral("real_screen_wait_early")
                                                                            : QStringLiteral("real_screen_wait_late"));
        SCOPED_TRACE(shot.toStdString() + " at " + std::to_string(look.waited) + " ms: " + look.text.toStdString());
        EXPECT_EQ(realScreenCount(look.screen, dialogPlace, realScreenIsDialogColour), 0)
            << "the closed dialog is still on the screen";
        ASSERT_FALSE(look.notice.isNull()) << "no notice during the wait";
        // The words, judged where the user reads them: the dark pixels of the notice's writing (its frame left
        // out) are dark on the screen too, where an unpainted notice shows whatever was there before.
        const RealScreenShare words =
            realScreenShown(look.screen, look.noticePlace, look.notice, [&look](int x, int y) {
                return look.words.contains(x, y) && realScreenIsDark(look.notice.pixel(x, y));
            });
        EXPECT_GT(words.pixels, 200) << "the notice has no words";
        EXPECT_GE(words.share, 0.95) << "the notice's words are not on the screen";
        // The notice as painted at this look, judged on the pixels that tell it from what the screen showed
        // there before: at the first look the window beneath it, later the notice of the look before, so that a
        // notice painted once and then left as it was (its clock standing still on the screen) fails.
        const QImage &before =
            i == 0 || looks[i - 1].notice.size() != look.notice.size() ? look.beneath : looks[i - 1].notice;
        ASSERT_EQ(before.size(), look.notice.size());
        const RealScreenShare notice =
            realScreenShown(look.screen, look.noticePlace, look.notice, [&look, &before](int x, int y) {
                return !realScreenNear(look.notice.pixel(x, y), before.pixel(x, y));
            });
        EXPECT_GT(notice.pixels, i == 0 ? 400 : 20) << "the notice looks as what was there before it";
        EXPECT_GE(notice.share, 0.9) << "the notice on the screen is not the notice as painted now";
    }
    EXPECT_TRUE(looks.front().text.startsWith(dao::BusyWait::waitingText()));
    EXPECT_NE(looks.front().text, looks.back().text) << "the notice's clock did not turn";
    EXPECT_NE(looks.front().clock, looks.back().clock) << "the status bar's clock stood still";
    other.release();
}

// The closes that reached the program, seen before the hold takes them (installed after it, so called first).
class RealScreenCloses : public QObject
{
public:
    RealScreenCloses() { qApp->installEventFilter(this); }
    ~RealScreenCloses() override { qApp->removeEventFilter(this); }
    RealScreenCloses(const RealScreenCloses &) = delete;
    RealScreenCloses &operator=(const RealScreenCloses &) = delete;
    bool reached(const QWidget *window) const { return m_closed.contains(window); }

    // Asks the window manager to close each window, again every second while its close has not reached the
    // program (a window manager busy on a loaded machine may let a request go), pumping as pump does.
    bool ask(const QList<QWidget *> &windows, const std::function<void(int)> &pump, int withinMs = 10000)
    {
        QElapsedTimer since;
        since.start();
        qint64 askedAt = -1000;
        for (;;) {
            const bool all = std::all_of(windows.begin(), windows.end(), [this](QWidget *w) { return reached(w); });
            if (all)
                return true;
            if (since.elapsed() > withinMs)
                return false;
            if (since.elapsed() - askedAt >= 1000) {
                askedAt = since.elapsed();
                for (QWidget *w : windows)
                    if (!reached(w) && !testsupport::askWindowManagerToClose(w))
                        return false;
            }
            pump(20);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            if (auto *w = qobject_cast<QWidget *>(watched))
                m_closed.append(w);
        return false;
    }

private:
    QList<const QWidget *> m_closed;
};

// The window manager's close (WM_DELETE_WINDOW, asked of it as a task bar asks) of the command's own window stops
// the command, and of another window lets it run on; either window closes after the command, never inside it.
// During the wait for another program, which has no stop, closes of the main window and of another window both
// wait for its end.
TEST_F(RealScreen, WindowManagerClosesStopTheirOwnCommandAndWaitForTheEndOfAnyOther)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    auto w = start(first.path);
    // The window manager acts on a window once it has framed it.
    const auto framed = [](QWidget *window) {
        return QTest::qWaitForWindowExposed(window->windowHandle()) &&
               QTest::qWaitFor([window] { return window->frameGeometry() != window->geometry(); }, 5000);
    };
    ASSERT_TRUE(framed(w.get()));
    const auto openFinder = [&]() -> QPointer<QWidget> {
        trigger(*w, QStringLiteral("menu_处理相同内容"));
        QPointer<QWidget> finder = w->dupFinder();
        return finder && framed(finder) ? finder : nullptr;
    };
    const struct
    {
        const char *closed;
        bool commandsOwn;
    } cases[] = {{"the command's own window", true}, {"another window", false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.closed);
        QPointer<QWidget> finder = openFinder();
        ASSERT_TRUE(finder);
        // The command runs for the finder when its window is the one closed, else for the main window.
        QWidget *commandWindow = k.commandsOwn ? finder.data() : w.get();
        bool stopped = false;
        bool reached = false;
        bool openInside = true;
        {
            LongCommand command(commandWindow, [&] { stopped = true; });
            RealScreenCloses closes;
            reached = closes.ask({finder.data()}, [](int ms) { platform::pumpMessagesFor(ms); });
            // The command goes on a little after the close, as a command between two steps.
            platform::pumpMessagesFor(300);
            openInside = finder && finder->isVisible();
        }
        ASSERT_TRUE(reached) << "the window manager's close never reached the program";
        EXPECT_EQ(stopped, k.commandsOwn);
        EXPECT_TRUE(openInside) << "the window closed inside the command";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !finder || !finder->isVisible(); }, 5000))
            << "the window stayed open after the command";
        EXPECT_TRUE(w->isVisible());
    }

    // The wait for another program's lock.
    testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());
    QPointer<QWidget> finder = openFinder();
    ASSERT_TRUE(finder);
    QPointer<QWidget> main = w.get();
    std::optional<RealScreenCloses> closes;
    bool reached = false;
    bool openAfterTheCloses = false;
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            const bool passed = BusyWaitNotice::passStep(waited, step);
            if (passed && !closes) {
                closes.emplace();
                // Asked and seen within the wait, which lasts about four seconds.
                reached = closes->ask(
                    {finder.data(), main.data()}, [](int ms) { platform::pumpMessagesFor(ms); }, 3000);
                platform::pumpMessagesFor(50);
                openAfterTheCloses = finder && finder->isVisible() && main && main->isVisible();
            }
            return passed;
        },
        &BusyWaitNotice::waitEnded);
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->openLibrary(held.path));
    closes.reset();
    EXPECT_TRUE(reached) << "the window manager's closes did not reach the program within the wait";
    EXPECT_TRUE(openAfterTheCloses) << "a window closed inside the wait";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !finder || !finder->isVisible(); }, 5000))
        << "the other window stayed open after the wait";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main || !main->isVisible(); }, 5000))
        << "the main window stayed open after the wait";
    other.release();
}
} // namespace

// 建立新书库 onto the open library's index: the refusal's box is on the screen as it painted itself, its whole
// sentence in its label, before anything is asked.
TEST_F(RealScreen, TheRefusalOfANameTheOpenLibraryHoldsIsShownWhole)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    auto w = start(lib.path);
    const QString shm = lib.path + QStringLiteral("-shm");
    CommonDialog::setNextFileName(shm);
    CommonDialog::setNextFileName(QString());
    QImage screen;
    RealScreenShare shown;
    QString sentence;
    bool whole = false;
    testsupport::User user({[&](QDialog *d) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        for (QLabel *label : d->findChildren<QLabel *>())
            if (label->text().contains(QStringLiteral("本程序打开着的书库"))) {
                sentence = label->text();
                whole = label->isVisible() &&
                        (label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height()) <=
                            label->height() &&
                        (label->wordWrap() || label->sizeHint().width() <= label->width());
            }
        const QImage render = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect place(d->mapToGlobal(QPoint(0, 0)), d->size());
        // The text's dark pixels are what tell the box's own painting from whatever lay beneath it; what the screen
        // shows is judged below.
        (void)QTest::qWaitFor(
            [&] {
                screen = realScreenNow();
                shown = realScreenShown(screen, place, render,
                                        [&](int x, int y) { return realScreenIsDark(render.pixel(x, y)); });
                return shown.share > 0.95;
            },
            5000);
        QTest::keyClick(d, Qt::Key_Return);
    }});
    trigger(*w, QStringLiteral("menu_建立新书库"));
    EXPECT_TRUE(user.done());
    EXPECT_EQ(user.unexpected(), 0);
    realScreenSave(screen, QStringLiteral("held_write_refusal_real_screen"));
    EXPECT_TRUE(sentence.startsWith(QStringLiteral("<") + shm + QStringLiteral("> 是本程序打开着的书库 <") + lib.path +
                                    QStringLiteral("> 的日志索引文件")))
        << sentence.toStdString();
    EXPECT_TRUE(whole) << "the sentence does not fit its label";
    EXPECT_GT(shown.pixels, 100);
    EXPECT_GT(shown.share, 0.95);
    EXPECT_EQ(CommonDialog::dropNextAnswers(), 0);
    EXPECT_EQ(w->currDB(), lib.path);
}

// The 书库 button's file dialog over the open library's folder, on the screen: the menu of a right click on the
// open library, its log and index and another program's open library is shown with the dialog's 重命名, 删除 and
// 新建文件夹 greyed, a click on 删除 does nothing, and the files stay as they were.
TEST_F(RealScreen, TheFileDialogsMenuOnTheOpenLibraryOffersNoDeleteRenameOrNewFolder)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("别人的书库.mdb")));
    const QString folder = QFileInfo(lib.path).absolutePath();
    testsupport::ShellHolding shell(other.path);
    auto w = start(lib.path);
    QStringList names = {QStringLiteral("我的书库.mdb"), QStringLiteral("我的书库.mdb-wal"),
                         QStringLiteral("我的书库.mdb-shm"), QStringLiteral("别人的书库.mdb")};
    if (shell.holding())
        names << QStringLiteral("别人的书库.mdb-shm");
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const qint64 inodeBefore = testsupport::fileDialogInodeOf(lib.path);
    std::vector<RealScreenShare> shares;
    const auto atMenu = [&](QMenu *menu, const QString &name) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QImage render = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect place(menu->mapToGlobal(QPoint(0, 0)), menu->size());
        QImage screen;
        RealScreenShare shown;
        (void)QTest::qWaitFor(
            [&] {
                screen = realScreenNow();
                shown = realScreenShown(screen, place, render,
                                        [&](int x, int y) { return realScreenIsDark(render.pixel(x, y)); });
                return shown.share > 0.95;
            },
            5000);
        shares.push_back(shown);
        realScreenSave(screen,
                       QStringLiteral("file_dialog_menu_") + QString(name).replace(QLatin1Char('.'), QLatin1Char('_')));
    };
    std::vector<testsupport::FileDialogMenuSeen> seen;
    testsupport::User user({testsupport::rightClickEachThenEscape(folder, names, seen, atMenu)});
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(user.unexpected(), 0) << "a question came up";
    ASSERT_EQ(int(seen.size()), names.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].name.toStdString());
        EXPECT_TRUE(seen[i].listed || i > 0);
        if (!seen[i].listed)
            continue;
        EXPECT_TRUE(seen[i].menuShown);
        EXPECT_EQ(seen[i].offered, QStringList()) << seen[i].shown.join(QStringLiteral(", ")).toStdString();
        EXPECT_GE(seen[i].shown.filter(QStringLiteral("(greyed)")).size(), 2)
            << seen[i].shown.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(seen[i].newFolderEnabled);
    }
    EXPECT_GE(shares.size(), 1u);
    for (const RealScreenShare &shown : shares) {
        EXPECT_GT(shown.pixels, 50);
        EXPECT_GT(shown.share, 0.95);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
    EXPECT_EQ(testsupport::fileDialogInodeOf(lib.path), inodeBefore);
    EXPECT_EQ(w->currDB(), lib.path);
}
