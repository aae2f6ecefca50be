// Opening a library from an open one: a file that is no library, a refused password, a locked file, and the
// recent-library list in the settings file.
#include "browserfixture.h"

#include "common/gui/CommonDialog.h"
#include "platform/db/BusyWait.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "support/fakehome.h"
#include "support/otherprogramlock.h"
#include "support/testsupport.h"
#include "ui/BusyWaitNotice.h"
#include "ui/FormLoad.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QThread>

#include <functional>

namespace {
using namespace browserfixture;

class LibraryOpen : public BrowserTest
{
};

TEST_F(LibraryOpen, NonLibraryKeepsTheOpenLibrary)
{
    // The library file is named books.mdb, which shows that a library is recognised by its content
    // and not by its file name.
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    const QString junk = dataPath(QStringLiteral("junk.mdb"));
    // The file exists and ends in .mdb, but it holds only plain text bytes, so opening it has to
    // fail on its content rather than on a missing file.
    testsupport::writeFile(junk, "not a library at all");
    auto w = start(lib.path);
    // This queues the OK answer for the refusal box, so the box closes at once and execDB returns
    // instead of blocking on a modal dialog.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->execDB(junk));
    // The expected text joins the prefix, the full path and the suffix with no space between the
    // path and the suffix, so any change to the spacing breaks this check.
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("文件 ") + junk + QStringLiteral("不是一个书库！不能载入 "));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + lib.path);
    EXPECT_TRUE(w->libraryOpen());
    ASSERT_NE(node(*w, lib.literature), nullptr);
    // Clicking a category proves that the library still open answers reads. Without the click, the
    // test would only show that libraryOpen() reports true.
    click(*w, node(*w, lib.literature));
    EXPECT_TRUE(w->ListView1->isVisible());
}

TEST_F(LibraryOpen, RefusedPasswordLeavesNoLibraryAndTheCaptionAsItWas)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    // The true argument, together with the cancelled prompt below, gives a library that asks for a
    // password when it is opened.
    const Library locked = makeLibrary(dataPath(QStringLiteral("locked.mdb")), true);
    auto w = start(first.path);
    {
        // The User plays cancelPrompt on the one dialog it meets. played() counts the steps that
        // ran, and the block ends the User before the state checks that follow.
        testsupport::User user({cancelPrompt()});
        EXPECT_FALSE(w->execDB(locked.path));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + first.path);
    // Unlike a file that is no library, a refused password leaves no library at all. The tree is
    // empty and libraryOpen() is false, even though the caption still names the first library.
    EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
    EXPECT_FALSE(w->libraryOpen());
    // The library asked for is in the list even so, and remembered as the last one.
    EXPECT_EQ(w->recentLibraries(), (QStringList{first.path, locked.path}));
    closeWindow(w);
    // The setting is read only after closeWindow, and it holds the refused library, not the first
    // one.
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("myDBName")), locked.path);

    // Started on a password-protected library, refused: the caption stays the program's name.
    testsupport::User again({cancelPrompt()});
    // start() with no path takes myDBName, which now names the locked library, so the password
    // prompt comes during start. That is why the User named again is created before this call.
    auto w2 = start();
    EXPECT_EQ(again.played(), 1);
    EXPECT_EQ(w2->windowTitle(), QStringLiteral("ZelvaneBrowser"));
    EXPECT_EQ(w2->tvw1->topLevelItemCount(), 0);
    EXPECT_EQ(w2->panelText(1), QStringLiteral("口令不正确或操作取消!"));
}

TEST_F(LibraryOpen, LockedLibraryIsSaidSoAndTheOpenOneStays)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library busy = makeLibrary(dataPath(QStringLiteral("busy.mdb")));
    auto w = start(first.path);
    {
        // Another program holds the file for itself.
        dao::Database other = dao::Database::OpenDatabase(busy.path);
        // In exclusive locking mode SQLite takes its file lock at the first write and keeps it.
        // The UPDATE leaves the row unchanged, but it is still a write, so the exclusive lock is
        // held until Close.
        other.Execute(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        other.Execute(QStringLiteral("UPDATE tree SET bt = bt WHERE id = 1"));
        // The reason stays readable in a box, whatever the status panels show next.
        const int boxes = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbOK);
        EXPECT_FALSE(w->execDB(busy.path));
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
        const QString reason = MessageBox::lastText();
        EXPECT_FALSE(reason.isEmpty());
        // The reason must not be the not-a-library text: a locked file is a sound library and has
        // to be refused for another cause.
        EXPECT_FALSE(reason.contains(QStringLiteral("不是一个书库"))) << reason.toStdString();
        EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示信息"));
        EXPECT_TRUE(w->libraryOpen());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + first.path);
        // The window is closed while other still holds the lock, so the start below meets the same
        // locked file.
        closeWindow(w);

        // Started on it: the same, and nothing is open.
        setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), busy.path);
        MessageBox::setNextAnswer(MessageBox::vbOK);
        auto started = start();
        EXPECT_EQ(MessageBox::shownCount(), boxes + 2);
        // A refused start shows the same reason as the refusal through execDB.
        EXPECT_EQ(MessageBox::lastText(), reason);
        EXPECT_FALSE(started->libraryOpen());
        EXPECT_EQ(started->tvw1->topLevelItemCount(), 0);
        closeWindow(started);
        // The lock ends here. The start after the block then opens the busy library, which shows
        // that the refused start kept myDBName pointing at it.
        other.Close();
    }
    auto after = start();
    EXPECT_EQ(after->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + busy.path);
}

// Another program holds the library for itself (its connection keeps the file's exclusive lock). Opening it, by
// Ctrl+O and at start, waits for that program once, one busy time-out in all, shows meanwhile in a notice that it
// waits, and then refuses in a box in the user's words only; the library open before stays, and the notice goes.
TEST_F(LibraryOpen, ALibraryAnotherProgramHoldsIsWaitedForOnceVisiblyThenRefusedInChinese)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    // failure() is empty only if the lock was taken. Without the lock there would be nothing to
    // wait for, so the ASSERT ends the test.
    const testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());

    // waits records the waited milliseconds of each window-thread step. noticeText holds the last
    // notice text, and shot is taken once across both ways.
    QList<qint64> waits;
    QString noticeText;
    QString shot;
    // The callback returns whatever BusyWaitNotice::passStep gave, so the real notice logic still
    // runs; the test only records what it sees on top. waitEnded is passed on as the second
    // callback.
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            // Steps on other threads are not recorded, so waits holds only the steps the window
            // itself waited through.
            if (QThread::currentThread() != qApp->thread())
                return false; // a reader of another thread waits unseen
            waits << waited;
            const bool passed = BusyWaitNotice::passStep(waited, step);
            if (auto *notice = qobject_cast<QLabel *>(BusyWaitNotice::shown())) {
                noticeText = notice->text();
                // The screenshot is taken once, at the first step that has waited at least 1000 ms
                // while the notice is showing.
                if (shot.isEmpty() && waited >= 1000)
                    shot = testsupport::saveScreenshot(notice, QStringLiteral("library_held_wait_notice"));
            }
            return passed;
        },
        &BusyWaitNotice::waitEnded);
    const struct
    {
        const char *way;
        bool atStart;
    } ways[] = {{"Ctrl+O", false}, {"at start", true}};
    // waits and noticeText are cleared for each way, while shot is kept, so one screenshot serves
    // both ways.
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        waits.clear();
        noticeText.clear();
        const int boxes = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbOK);
        QElapsedTimer took;
        std::unique_ptr<FormZelvaneBrowser> w;
        if (way.atStart) {
            setIni(QStringLiteral("系统设置"), QStringLiteral("myDBName"), held.path);
            took.start();
            w = start();
        } else {
            w = start(first.path);
            // The next file name answers the open dialog that Ctrl+O shows, so no real dialog
            // blocks the test.
            CommonDialog::setNextFileName(held.path);
            took.start();
            QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
        }
        // keyClick returns only after the handler has run, so this time covers the wait and the
        // refusal box.
        const qint64 ms = took.elapsed();
        // A run with no recorded wait prints -1 as the waited time.
        std::printf("[ measure  ] %s: %lld ms from the open to the box, %lld waited, notice \"%s\"\n", way.way,
                    static_cast<long long>(ms), static_cast<long long>(waits.isEmpty() ? -1 : waits.last()),
                    noticeText.toUtf8().constData());
        ASSERT_FALSE(waits.isEmpty()) << "the open did not wait for the other program";
        // The waited values must never go down. A drop, such as 900 followed by 50, means a second
        // time-out started from zero.
        for (qsizetype i = 1; i < waits.size(); ++i)
            ASSERT_GE(waits[i], waits[i - 1]) << "the open waited a second time-out, from step " << i;
        // Passing this check requires the refusal to come before busyTimeoutMs has elapsed.
        EXPECT_LT(waits.last(), dao::Connection::busyTimeoutMs);
        EXPECT_TRUE(noticeText.startsWith(QStringLiteral("书库正被其他程序使用，正在等待…")))
            << noticeText.toStdString();
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
        const QString reason = MessageBox::lastText();
        EXPECT_TRUE(reason.contains(QStringLiteral("书库正被其他程序使用"))) << reason.toStdString();
        // The check ignores case, so Locked or BUSY in the reason fail it as well.
        for (const char *engine : {"database", "locked", "busy"})
            EXPECT_FALSE(reason.contains(QLatin1String(engine), Qt::CaseInsensitive)) << reason.toStdString();
        if (way.atStart) {
            EXPECT_FALSE(w->libraryOpen());
        } else {
            EXPECT_TRUE(w->libraryOpen());
            EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + first.path);
        }
        // Processing events lets a pending hide or delete of the notice happen before shown() is
        // checked.
        QApplication::processEvents();
        EXPECT_EQ(BusyWaitNotice::shown(), nullptr) << "the notice stayed after the wait";
        closeWindow(w);
    }
    // A non-empty shot proves that the notice was on screen at 1000 ms or later in at least one of
    // the two ways.
    EXPECT_FALSE(shot.isEmpty());
}

// A start with the library on the command line, another program holding it: the start's splash steps aside
// for the notice from the wait's first step to its last, and goes with the start.
TEST_F(LibraryOpen, AStartsSplashIsNeverOverTheWaitNotice)
{
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    const testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());
    // The QPointer becomes null if the splash is deleted, so the final check accepts either a
    // deleted splash or a hidden one.
    QPointer<FormLoad> splash = new FormLoad;
    splash->show();
    int steps = 0;
    int splashOverNotice = 0;
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            if (QThread::currentThread() != qApp->thread())
                return false;
            const bool passed = BusyWaitNotice::passStep(waited, step);
            ++steps;
            // A step counts against the test if the notice is missing or the splash is still
            // visible.
            if (!BusyWaitNotice::shown() || (splash && splash->isVisible()))
                ++splashOverNotice;
            return passed;
        },
        &BusyWaitNotice::waitEnded);
    MessageBox::setNextAnswer(MessageBox::vbOK);
    // The window is built directly instead of through start(), so that this splash can be handed
    // to formLoad.
    auto w = std::make_unique<FormZelvaneBrowser>();
    w->show();
    w->formLoad(held.path, splash);
    w->Timer1->stop();
    w->clockTimer->stop();
    // The waiter lambda captures this test's locals by reference, so it is cleared before they go
    // out of scope.
    dao::BusyWait::setWaiter({}, {});
    EXPECT_GT(steps, 1) << "the start did not wait";
    EXPECT_EQ(splashOverNotice, 0) << "the splash stood over the notice in " << splashOverNotice << " of " << steps
                                   << " steps";
    EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("书库正被其他程序使用")))
        << MessageBox::lastText().toStdString();
    // Running the deferred deletes clears the QPointer for a splash that was removed with
    // deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull() || !splash->isVisible()) << "the splash came back after the start";
    closeWindow(w);
}

// A file refused by Ctrl+O leaves the page as it was: the item still selected is still shown, its text in the
// pane, once the box is answered.
TEST_F(LibraryOpen, ARefusedOpenLeavesTheItemShown)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    const QString junk = dataPath(QStringLiteral("junk.mdb"));
    testsupport::writeFile(junk, "not a library at all");
    const testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());
    const struct
    {
        const char *why;
        QString path;
    } refusals[] = {{"not a library", junk}, {"held by another program", held.path}};
    for (const auto &refused : refusals) {
        SCOPED_TRACE(refused.why);
        auto w = start(first.path);
        // This selects the novel so that its text fills rt1. That text is the page the refusal
        // must leave untouched.
        ASSERT_TRUE(w->gotoBookID(first.novel, true, false));
        ASSERT_TRUE(w->rt1->isVisible());
        const QString shown = w->rt1->toPlainText();
        ASSERT_FALSE(shown.isEmpty());
        const int boxes = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbOK);
        CommonDialog::setNextFileName(refused.path);
        QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
        // Processing events lets any redraw or clearing queued by the refused open run before the
        // pane is checked.
        QApplication::processEvents();
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
        EXPECT_TRUE(w->libraryOpen());
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, first.novel));
        EXPECT_TRUE(w->rt1->isVisible()) << "the pane was left empty";
        EXPECT_EQ(w->rt1->toPlainText(), shown);
        testsupport::saveScreenshot(w.get(), QStringLiteral("refused_open_keeps_the_page"));
        closeWindow(w);
    }
}

TEST_F(LibraryOpen, RecentListKeepsCaseDropsRepeatsAndMissingFilesAndBoundsItsCount)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("A.mdb")));
    const Library lower = makeLibrary(dataPath(QStringLiteral("a.mdb")));
    const Library c = makeLibrary(dataPath(QStringLiteral("c.mdb")));
    const QString gone = dataPath(QStringLiteral("gone.mdb"));
    // Every case below writes its entries into this settings group.
    const QString h = QStringLiteral("历史书库表");
    const struct
    {
        const char *name;
        QStringList stored; // DBFIleName1.. ; DBNum is the count unless given
        QString dbNum;
        QStringList loaded;
    } cases[] = {
        {"case differs: two libraries", {a.path, lower.path}, QString(), {a.path, lower.path}},
        {"repeat and blanks",
         {a.path, QStringLiteral("  ") + a.path + QStringLiteral(" "), c.path},
         QString(),
         {a.path, c.path}},
        {"missing file renumbered", {a.path, gone, c.path}, QString(), {a.path, c.path}},
        {"count is no number", {a.path}, QStringLiteral("x"), {}},
        {"count partly a number", {a.path}, QStringLiteral("1x"), {}},
        {"huge count", {a.path, c.path}, QStringLiteral("2000000000"), {a.path, c.path}},
    };
    for (const auto &t : cases) {
        // Removing the settings file means each case starts from only the keys it writes.
        QFile::remove(iniFile());
        for (int i = 0; i < t.stored.size(); ++i)
            setIni(h, QStringLiteral("DBFIleName%1").arg(i + 1), t.stored.at(i));
        // DBNum is the entry count unless the case gives one. For example, the huge count
        // 2000000000 over two entries still loads just the two.
        setIni(h, QStringLiteral("DBNum"), t.dbNum.isEmpty() ? QString::number(t.stored.size()) : t.dbNum);
        auto w = start();
        EXPECT_EQ(w->recentLibraries(), t.loaded) << t.name;
        EXPECT_EQ(w->Combo1->count(), t.loaded.size()) << t.name;
        // The menu keeps at least one entry. For example, the two bad-count cases load none, and
        // the menu still has 1.
        EXPECT_EQ(w->menu_历史书库文件s.size(), qMax<qsizetype>(1, t.loaded.size())) << t.name;
        closeWindow(w);
        // On close the list is written back renumbered. For example, for the missing-file case
        // three stored entries become a DBNum of 2, with c.mdb as DBFIleName2.
        EXPECT_EQ(ini(h, QStringLiteral("DBNum")), QString::number(t.loaded.size())) << t.name;
        for (int i = 0; i < t.loaded.size(); ++i)
            EXPECT_EQ(ini(h, QStringLiteral("DBFIleName%1").arg(i + 1)), t.loaded.at(i)) << t.name;
    }
}

TEST_F(LibraryOpen, RecentMenuAndComboOpenTheirLibrary)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("a.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("b.mdb")));
    auto w = start(a.path);
    ASSERT_TRUE(w->execDB(b.path));
    // The menu is rebuilt explicitly, because it is read right after the open.
    w->rebuildRecentMenu();
    ASSERT_EQ(w->menu_历史书库文件s.size(), 2);
    // The menu text is the file name only, and the first entry is the library opened first.
    EXPECT_EQ(w->menu_历史书库文件s.at(0)->text(), QStringLiteral("a.mdb"));
    w->menu_历史书库文件s.at(0)->trigger();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + a.path);
    // activated(1) emits the signal directly. Combo entry 1 is b.
    w->Combo1->activated(1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + b.path);
    // Reopening from the list leaves two entries, so an entry that is already listed is not added
    // again.
    EXPECT_EQ(w->Combo1->count(), 2);
}

TEST_F(LibraryOpen, OpenDialogStartsTheLibraryAndRemembersTheFile)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("a.mdb")));
    auto w = start();
    CommonDialog::setNextFileName(a.path);
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + a.path);
    // The menu's data holds the full path. After a single open, entry 0 is that library.
    EXPECT_EQ(w->menu_历史书库文件s.at(0)->data().toString(), a.path);
    closeWindow(w);
    // currWorkPath stores the opened file's full path.
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("currWorkPath")), a.path);
}

// However a library is asked for, one that is refused says why in a box: Ctrl+O, the recent-library menu, the
// command line and the library of the last run.
TEST_F(LibraryOpen, EveryWayOfOpeningSaysWhyALibraryIsRefused)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library spoilt = makeLibrary(dataPath(QStringLiteral("spoilt.mdb")));
    {
        // Opening and closing once records the library, so the recent-library menu below has an
        // entry for it.
        auto w = start(spoilt.path);
        closeWindow(w);
    }
    // Overwritten since by something that is no library.
    testsupport::writeFile(spoilt.path, "no longer a library");
    const QString refusal = QStringLiteral("文件 ") + spoilt.path + QStringLiteral("不是一个书库！不能载入 ");
    const struct
    {
        const char *way;
        std::function<void(FormZelvaneBrowser &)> ask;
    } ways[] = {
        {"Ctrl+O",
         [&](FormZelvaneBrowser &w) {
             CommonDialog::setNextFileName(spoilt.path);
             QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
         }},
        {"recent-library menu",
         [&](FormZelvaneBrowser &w) {
             w.rebuildRecentMenu();
             // If the path appears more than once, the last matching entry wins.
             QAction *entry = nullptr;
             for (QAction *a : std::as_const(w.menu_历史书库文件s))
                 if (a->data().toString() == spoilt.path)
                     entry = a;
             // An ASSERT inside the lambda returns only from the lambda. The failure is recorded
             // and the loop still checks the box.
             ASSERT_NE(entry, nullptr);
             entry->trigger();
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        auto w = start(first.path);
        const int boxes = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbOK);
        way.ask(*w);
        QApplication::processEvents();
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
        EXPECT_EQ(MessageBox::lastText(), refusal);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + first.path);
        closeWindow(w);
    }
    // Named on the command line: said so too, and nothing opened.
    const int boxes = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    // Named at start, the spoilt file must give the same refusal text as the other ways.
    auto w = start(spoilt.path);
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    EXPECT_EQ(MessageBox::lastText(), refusal);
    EXPECT_FALSE(w->libraryOpen());
    EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
}

// A library opened after another shows none of the other's rows: their ids name other records here.
TEST_F(LibraryOpen, TheNextLibraryShowsNoListOfTheOneLeft)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("a.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("b.mdb")));
    auto w = start(a.path);
    // The list of library a is shown first, so that rows left behind after the switch can be
    // detected.
    click(*w, node(*w, a.literature));
    ASSERT_TRUE(w->ListView1->isVisible());
    ASSERT_GT(w->ListView1->topLevelItemCount(), 0);
    ASSERT_TRUE(w->execDB(b.path));
    QApplication::processEvents();
    // The switch must empty and hide ListView1 and empty ListView2. Their rows carry ids of
    // library a, which name other records in b.
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 0);
    EXPECT_FALSE(w->ListView1->isVisible());
    EXPECT_EQ(w->ListView2->topLevelItemCount(), 0);
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_second_library_opened"));
    // Its own categories list as before.
    click(*w, node(*w, b.literature));
    EXPECT_TRUE(w->ListView1->isVisible());
    EXPECT_GT(w->ListView1->topLevelItemCount(), 0);
}

// The first 打开书库 dialog starts where the user keeps files: the documents folder (or home), and once a library
// has been open, in its folder; never among the folders the program was started from.
TEST_F(LibraryOpen, TheFirstOpenDialogStartsWhereTheUserKeepsFiles)
{
    const QString documents = dataPath(QStringLiteral("家/Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    // Documents lies under 家, which is the expected folder when no library has been open yet.
    const testsupport::FakeHome fakeHome(dataPath(QStringLiteral("家")));
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("藏书"))));
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书/书.mdb")));
    for (const bool withLibrary : {false, true}) {
        SCOPED_TRACE(withLibrary ? "a library open" : "first start");
        // Without a settings file, no remembered folder can decide where the dialog starts.
        QFile::remove(iniFile());
        auto w = start(withLibrary ? lib.path : QString());
        QString folder;
        // The step reads where the dialog starts and then rejects it, so nothing is opened.
        testsupport::User user({[&](QDialog *d) {
            auto *dialog = qobject_cast<QFileDialog *>(d);
            ASSERT_NE(dialog, nullptr);
            folder = QDir(dialog->directory()).absolutePath();
            if (!withLibrary)
                testsupport::saveScreenshot(dialog, QStringLiteral("browser_first_open_dialog"));
            dialog->reject();
        }});
        QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(folder, QDir(withLibrary ? QFileInfo(lib.path).absolutePath() : documents).absolutePath());
        closeWindow(w);
    }
}
} // namespace
