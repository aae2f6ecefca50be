// The folder browsing dialog, the font dialog over a font record, and the dialog helpers that answer
// their neutral values until the windows behind them exist.
#include "ui/Modtree3_dialogs.h"
#include "ui/cBrowseForFolder.h"

#include "common/gui/CommonDialog.h"
#include "hangingmount.h"
#include "testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Runs `act` on the folder dialog once it is shown; a dialog still open a while later is cancelled, so a
// fault fails the test instead of blocking it.
void whenShown(cBrowseForFolder &b, std::function<void(QFileDialog *)> act)
{
    // QPointer, so the five-second guard does nothing once the cBrowseForFolder it watches is
    // gone.
    QPointer<cBrowseForFolder> owner(&b);
    QTimer::singleShot(5000, [owner] {
        if (owner && owner->dialog()) {
            // Reached only when act did not close the dialog; rejecting it lets BrowseForFolder
            // return, so the test ends with this failure instead of waiting.
            ADD_FAILURE() << "the folder dialog did not close";
            owner->dialog()->reject();
        }
    });
    // Polls every 10 ms because the dialog exists only while BrowseForFolder runs; the timer
    // deletes itself after acting once.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, &b, act] {
        QFileDialog *d = b.dialog();
        // Waits for the dialog to be shown, not just created, so act works on a live window.
        if (!d || !d->isVisible())
            return;
        // Stopped before act runs: act may turn the event loop, and the timer would otherwise fire
        // and run act a second time.
        poll->stop();
        poll->deleteLater();
        act(d);
    });
    poll->start();
}

void typeName(QFileDialog *d, const QString &text)
{
    auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // As typed: the dialog follows what the edit box reports of typing.
    testsupport::typeText(edit, text);
}

void pressOk(QFileDialog *d)
{
    // Calls the dialog's accept slot through the meta-object at once, as pressing OK would, so the
    // dialog's own accept handling, validation included, runs.
    QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
}
} // namespace

// A folder queued with setNextFolder answers the next browseFolder in place of a user; nullopt
// answers as a cancel does, empty, and a queued path that does not exist (nowhere is never
// created) answers empty too.
TEST(FolderDialog, QueuedAnswersStandForTheUser)
{
    QTemporaryDir dir;
    cBrowseForFolder::setNextFolder(dir.path());
    EXPECT_EQ(Modtree3::browseFolder(nullptr, QStringLiteral("选择"), QString()), dir.path());
    cBrowseForFolder::setNextFolder(std::nullopt);
    EXPECT_EQ(Modtree3::browseFolder(nullptr, QStringLiteral("选择"), dir.path()), QString());
    cBrowseForFolder::setNextFolder(dir.filePath(QStringLiteral("nowhere")));
    EXPECT_EQ(Modtree3::browseFolder(nullptr, QStringLiteral("选择"), QString()), QString());
}

TEST(FolderDialog, ChoosingAFolderAnswersItsPathAndName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("图书/小说")));
    cBrowseForFolder b;
    b.setTitle(QStringLiteral("选择导出目录"));
    b.setInitialDir(dir.filePath(QStringLiteral("图书")));
    b.setStatusText(true);
    QStringList selections;
    QObject::connect(&b, &cBrowseForFolder::SelectionChanged,
                     [&selections](const QString &p, bool &) { selections << p; });
    // The full path of 小说 is typed and accepted: BrowseForFolder returns it absolute and
    // DisplayName gives its last part.
    whenShown(b, [&](QFileDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("选择导出目录"));
        EXPECT_EQ(QDir(d->directory()).absolutePath(), QDir(dir.filePath(QStringLiteral("图书"))).absolutePath());
        typeName(d, dir.filePath(QStringLiteral("图书/小说")));
        testsupport::saveScreenshot(d, QStringLiteral("cBrowseForFolder"));
        pressOk(d);
    });
    EXPECT_EQ(b.BrowseForFolder(), QDir(dir.filePath(QStringLiteral("图书/小说"))).absolutePath());
    EXPECT_EQ(b.DisplayName(), QStringLiteral("小说"));
    EXPECT_FALSE(b.SetStatus(QStringLiteral("x"))); // no dialog shown any more
    EXPECT_FALSE(b.SetFolder(dir.path()));
}

// A start folder that does not exist still shows the dialog; rejecting it answers empty.
TEST(FolderDialog, CancellingAnswersNothing)
{
    cBrowseForFolder b;
    b.setInitialDir(QStringLiteral("/no/such/folder"));
    whenShown(b, [](QFileDialog *d) { d->reject(); });
    EXPECT_EQ(b.BrowseForFolder(), QString());
}

TEST(FolderDialog, AnInvalidTypedNameIsReportedAndClosesWithoutResult)
{
    QTemporaryDir dir;
    cBrowseForFolder b;
    b.setInitialDir(dir.path());
    // With the edit box checked, a typed folder that does not exist raises ValidationFailed with a
    // message starting Path invalid: and ending in the path; the handler leaves keep false, so the
    // dialog closes with no result.
    b.setValidateEditBox(true);
    QString reported;
    QObject::connect(&b, &cBrowseForFolder::ValidationFailed, [&reported](const QString &m, bool &) { reported = m; });
    whenShown(b, [&](QFileDialog *d) {
        typeName(d, dir.filePath(QStringLiteral("不存在")));
        pressOk(d);
    });
    EXPECT_EQ(b.BrowseForFolder(), QString());
    EXPECT_TRUE(reported.startsWith(QStringLiteral("Path invalid: ")));
    EXPECT_TRUE(reported.endsWith(QStringLiteral("不存在")));
}

TEST(FolderDialog, AHandlerMayKeepTheDialogOpenAndSetItsStatus)
{
    QTemporaryDir dir;
    cBrowseForFolder b;
    b.setInitialDir(dir.path());
    b.setValidateEditBox(true);
    b.setStatusText(true);
    // Setting keep to true holds the dialog open after OK and puts the failure message in its
    // StatusText label; while it is shown SetStatus and SetFolder succeed, and a typed folder that
    // exists then closes it with that folder.
    QObject::connect(&b, &cBrowseForFolder::ValidationFailed, [](const QString &, bool &keep) { keep = true; });
    whenShown(b, [&](QFileDialog *d) {
        typeName(d, dir.filePath(QStringLiteral("不存在")));
        pressOk(d);
        EXPECT_TRUE(d->isVisible());
        auto *status = d->findChild<QLabel *>(QStringLiteral("StatusText"));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->text().startsWith(QStringLiteral("Path invalid: ")));
        EXPECT_TRUE(b.SetStatus(QStringLiteral("请选择一个目录")));
        EXPECT_EQ(status->text(), QStringLiteral("请选择一个目录"));
        EXPECT_TRUE(b.SetFolder(dir.path()));
        EXPECT_EQ(QDir(d->directory()).absolutePath(), QDir(dir.path()).absolutePath());
        typeName(d, dir.path());
        pressOk(d);
    });
    EXPECT_EQ(b.BrowseForFolder(), QDir(dir.path()).absolutePath());
}

// The dialog's first folder on a mount that never answers: it is looked at on a worker while the owner shows the
// wait's 中止, and Esc on it ends the wait; the dialog then answers nothing, as a cancel does.
TEST(FolderDialog, AFirstFolderOnAMountThatNeverAnswersIsLookedAtInAWaitThatStops)
{
    QTemporaryDir dir;
    const QString hung = dir.filePath(QStringLiteral("网络盘"));
    ASSERT_TRUE(QDir().mkpath(hung));
    // The wait's FilePaneStop button is looked for on the owner, so the owner is shown and handed
    // to the browser.
    QWidget owner;
    owner.resize(500, 400);
    owner.show();
    testsupport::HangingMount mount;
    if (!mount.mount(hung))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    cBrowseForFolder b;
    b.setHwndOwner(&owner);
    b.setInitialDir(hung);
    bool stopped = false;
    bool dialogShown = false;
    QTimer user;
    user.setInterval(10);
    // Plays the user every 10 ms: latches whether a dialog ever existed and presses Esc once on
    // the stop button as soon as it is visible.
    QObject::connect(&user, &QTimer::timeout, [&] {
        dialogShown = dialogShown || b.dialog();
        auto *stop = owner.findChild<QPushButton *>(QStringLiteral("FilePaneStop"));
        if (!stop || !stop->isVisible() || stopped)
            return;
        stopped = true;
        QTest::keyClick(stop, Qt::Key_Escape);
    });
    user.start();
    EXPECT_EQ(b.BrowseForFolder(), QString());
    user.stop();
    EXPECT_TRUE(stopped) << "no wait was shown";
    // The dialog never opened: its first folder was still being looked at when the wait was
    // stopped.
    EXPECT_FALSE(dialogShown);
    mount.release();
    // Releasing the mount lets the worker's call return; up to 20 s is given for every disk job to
    // end before the count is checked, so none outlives the test.
    const QDeadlineTimer bound(20000);
    while (FilePaneDiskJob::running() > 0 && !bound.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(FilePaneDiskJob::running(), 0);
}

TEST(FolderDialog, SpecialFoldersAnswerExistingPathsOnly)
{
    cBrowseForFolder b;
    // Location 40 must answer the home folder; an unknown number answers empty.
    EXPECT_EQ(b.SpecialFolderLocation(40), QDir::homePath());
    EXPECT_EQ(b.SpecialFolderLocation(12345), QString());
}

TEST(DialogHelpers, FontDialogFillsTheRecordOrLeavesIt)
{
    ModPublic::FontRecord r;
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPointSizeF(12);
    f.setBold(true);
    f.setUnderline(true);
    // setNextFont queues the answer of the next font dialog; chooseFont copies family and size
    // into the record and stores set flags as -1 and clear ones as 0, as Bold, Underline and
    // Italic show.
    CommonDialog::setNextFont(f);
    ASSERT_TRUE(Modtree3::chooseFont(nullptr, r));
    EXPECT_EQ(r.Name, f.family());
    EXPECT_FLOAT_EQ(r.Size, 12.0f);
    EXPECT_EQ(r.Bold, -1);
    EXPECT_EQ(r.Underline, -1);
    EXPECT_EQ(r.Italic, 0);
    EXPECT_EQ(r.Color, 0);

    const ModPublic::FontRecord before = r;
    // nullopt answers as a cancel: chooseFont returns false and leaves the record as it was.
    CommonDialog::setNextFont(std::nullopt);
    EXPECT_FALSE(Modtree3::chooseFont(nullptr, r));
    EXPECT_EQ(r.Name, before.Name);
    EXPECT_EQ(r.Bold, before.Bold);

    r.Color = 255;
    CommonDialog::setNextFont(f);
    ASSERT_TRUE(Modtree3::chooseFont(nullptr, r));
    EXPECT_EQ(r.Color, 255); // the dialog has no colour of its own to give back
}

TEST(DialogHelpers, HelpersWithoutTheirWindowsAnswerNeutralValues)
{
    // With no windows behind them the helpers answer zero, and selectDocRange on a null document
    // only has to return.
    EXPECT_EQ(Modtree3::pickCategory(5), 0);
    EXPECT_EQ(Modtree3::getDocSelStart(nullptr), 0);
    Modtree3::selectDocRange(nullptr, 10);
}
