// The browser's folder chooser, driven as a user would: what each way of leaving it returns, and that a
// folder that does not exist is never returned.
#include "browser/FormGetPath.h"
#include "display/Formtree图像浏览.h"
#include "ui/ModPublicWallpaper.h"

#include "modaluser.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using testsupport::User;

// Text the chooser puts into its path box when OK or Enter meets a path that is not a folder; the
// tests compare the box against it rather than look for a separate message.
const QString kNoFolder = QStringLiteral("错误：目录不存在或有问题。");

// Uses EXPECT_NE rather than ASSERT_NE because a gtest ASSERT can only appear in a function
// returning void; when the cast fails, the failure is recorded and the caller gets null.
FormGetPath *chooser(QDialog *d)
{
    auto *w = qobject_cast<FormGetPath *>(d);
    EXPECT_NE(w, nullptr);
    return w;
}

class FolderChooser : public ::testing::Test
{
protected:
    // Builds 图片 with two subfolders, b and A, and three files whose extensions differ in case
    // (x.JPG, a.jpg) plus one that no picture filter should keep (c.txt). The first mkpath also
    // creates 图片 itself.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("图片/b")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("图片/A")));
        testsupport::writeFile(folder() + QStringLiteral("/x.JPG"), "x");
        testsupport::writeFile(folder() + QStringLiteral("/a.jpg"), "a");
        testsupport::writeFile(folder() + QStringLiteral("/c.txt"), "c");
    }
    // The start folder handed to most choosers; it sits inside the temporary directory, so it
    // disappears when the fixture is destroyed.
    QString folder() const { return m_dir.path() + QStringLiteral("/图片"); }
    QTemporaryDir m_dir;
};

TEST_F(FolderChooser, ShowsTheStartFolderItsFoldersAndFilesSortedAndFiltersWithoutRegardToCase)
{
    QStringList folders, files, filtered;
    QString shown, title;
    User user;
    // Everything is read inside the step while the chooser is still up; Cancel (Command2) then
    // ends it, so browseFolder is expected to return an empty string.
    user.add([&](QDialog *d) {
        FormGetPath *w = chooser(d);
        title = w->windowTitle();
        shown = w->Text1->text();
        for (int i = 0; i < w->Dir1->count(); ++i)
            folders << w->Dir1->item(i)->text();
        for (int i = 0; i < w->File1->count(); ++i)
            files << w->File1->item(i)->text();
        // File1 is read straight after the filter text changes, with no events processed in
        // between, so the list must already be filtered when setCurrentText returns; x.JPG staying
        // in it shows the filter ignores case.
        w->Combo1->setCurrentText(QStringLiteral("*.jpg"));
        for (int i = 0; i < w->File1->count(); ++i)
            filtered << w->File1->item(i)->text();
        testsupport::saveScreenshot(w, QStringLiteral("browser_folder_chooser"));
        QTest::mouseClick(w->Command2, Qt::LeftButton);
    });
    EXPECT_EQ(Modtree2::browseFolder(nullptr, QStringLiteral("请选择图片文件目录。"), folder()), QString());
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(title, QStringLiteral("请选择图片文件目录。"));
    EXPECT_EQ(shown, folder());
    // ".." heads the folder list, ahead of the real subfolders, so the user can always go up from
    // the start folder.
    EXPECT_EQ(folders, (QStringList{QStringLiteral(".."), QStringLiteral("A"), QStringLiteral("b")}));
    EXPECT_EQ(files, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("c.txt"), QStringLiteral("x.JPG")}));
    EXPECT_EQ(filtered, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("x.JPG")}));
}

TEST_F(FolderChooser, OkOnAMissingFolderStaysOpenWithTheMessageAndOkOnAFolderReturnsIt)
{
    QString afterMissing, afterMessage;
    bool openAfterMissing = false;
    User user;
    user.add([&](QDialog *d) {
        FormGetPath *w = chooser(d);
        // The path names a folder that was never made; OK must leave the chooser open and replace
        // the box text with kNoFolder.
        w->Text1->setText(m_dir.path() + QStringLiteral("/没有"));
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        afterMissing = w->Text1->text();
        openAfterMissing = w->isVisible();
        // The message itself is no folder either.
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        afterMessage = w->Text1->text();
        // Two spaces on each side of a real folder: the result expected below has none, so the
        // chooser trims the box before it tests and returns the path.
        w->Text1->setText(QStringLiteral("  ") + folder() + QStringLiteral("/A  "));
        QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    EXPECT_EQ(Modtree2::browseFolder(nullptr, QStringLiteral("t"), folder()), folder() + QStringLiteral("/A"));
    EXPECT_TRUE(openAfterMissing);
    EXPECT_EQ(afterMissing, kNoFolder);
    EXPECT_EQ(afterMessage, kNoFolder);
}

TEST_F(FolderChooser, EnterOnAFolderOpensItAndDoubleClickAndClickPickAFolder)
{
    QString listed, afterMissing, boxAfterClick;
    User user;
    user.add([&](QDialog *d) {
        // A step that stops at a failed check must not leave the chooser open over the rest of the run.
        const auto closeAnyway = qScopeGuard([d] {
            if (d->isVisible())
                d->reject();
        });
        FormGetPath *w = chooser(d);
        w->Text1->setFocus();
        w->Text1->setText(folder() + QStringLiteral("/b/"));
        // Enter on an existing folder lists it instead of accepting it: currentFolder reads
        // folder()/b without the trailing slash, the chooser stays visible and focus moves to
        // Command1.
        QTest::keyClick(w->Text1, Qt::Key_Return);
        listed = w->currentFolder();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->focusWidget(), w->Command1);
        w->Text1->setText(folder() + QStringLiteral("/无"));
        QTest::keyClick(w->Text1, Qt::Key_Return);
        afterMissing = w->Text1->text();
        // Back up with "..", then a single click on a folder puts its path into the box.
        QListWidgetItem *up = w->Dir1->item(0);
        ASSERT_EQ(up->text(), QStringLiteral(".."));
        const QPoint upAt = w->Dir1->visualItemRect(up).center();
        // A single click, then a double click on ".."; only the double click is expected to move
        // up, leaving currentFolder at folder().
        QTest::mouseClick(w->Dir1->viewport(), Qt::LeftButton, {}, upAt);
        QTest::mouseDClick(w->Dir1->viewport(), Qt::LeftButton, {}, upAt);
        EXPECT_EQ(w->currentFolder(), folder());
        QListWidgetItem *a = w->Dir1->findItems(QStringLiteral("A"), Qt::MatchExactly).value(0);
        ASSERT_NE(a, nullptr);
        // A single click on A only fills the box with A's full path; OK afterwards returns that
        // path.
        QTest::mouseClick(w->Dir1->viewport(), Qt::LeftButton, {}, w->Dir1->visualItemRect(a).center());
        boxAfterClick = w->Text1->text();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    EXPECT_EQ(Modtree2::browseFolder(nullptr, QStringLiteral("t"), folder()), folder() + QStringLiteral("/A"));
    EXPECT_EQ(listed, folder() + QStringLiteral("/b"));
    EXPECT_EQ(afterMissing, kNoFolder);
    EXPECT_EQ(boxAfterClick, folder() + QStringLiteral("/A"));
}

TEST_F(FolderChooser, CancelAndTheCloseBoxReturnNothingAndASecondCallShowsItsOwnTitleAndFolder)
{
    User user;
    // Cancel returns an empty string.
    user.add([](QDialog *d) { QTest::mouseClick(chooser(d)->Command2, Qt::LeftButton); });
    EXPECT_EQ(Modtree2::browseFolder(nullptr, QStringLiteral("一"), folder()), QString());

    // Closing the window without either button also returns an empty string.
    user.add([](QDialog *d) { d->close(); });
    EXPECT_EQ(Modtree2::browseFolder(nullptr, QStringLiteral("一"), folder()), QString());

    QString title, shown, listed;
    // A third call with its own title and b as its start: the chooser must show those, not the
    // title or folder of the two calls before it, and OK on the untouched box returns the start
    // folder.
    user.add([&](QDialog *d) {
        FormGetPath *w = chooser(d);
        title = w->windowTitle();
        shown = w->Text1->text();
        listed = w->currentFolder();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
    });
    EXPECT_EQ(Modtree2::browseFolder(nullptr, QStringLiteral("二"), folder() + QStringLiteral("/b")),
              folder() + QStringLiteral("/b"));
    EXPECT_EQ(title, QStringLiteral("二"));
    EXPECT_EQ(shown, folder() + QStringLiteral("/b"));
    EXPECT_EQ(listed, folder() + QStringLiteral("/b"));
    EXPECT_EQ(user.unexpected(), 0);
}

TEST_F(FolderChooser, WithoutAStartFolderStartsInTheCurrentFolder)
{
    // browseFolder is given an empty start folder, so the chooser falls back to the process's
    // current directory; it is set to 图片 here and put back right after the call, so later tests
    // keep the directory they expect.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder()));
    QString shown;
    User user;
    user.add([&](QDialog *d) {
        shown = chooser(d)->Text1->text();
        QTest::mouseClick(chooser(d)->Command1, Qt::LeftButton);
    });
    const QString answer = Modtree2::browseFolder(nullptr, QStringLiteral("t"), QString());
    QDir::setCurrent(before);
    EXPECT_EQ(shown, folder());
    EXPECT_EQ(answer, folder());
}

TEST_F(FolderChooser, TheDriveListStartsWithTheRootThenTheHomeFolder)
{
    QStringList drives;
    User user;
    user.add([&](QDialog *d) {
        // Drive1 keeps each entry's path in its item data; the test compares those, not the shown
        // labels. Reject leaves without choosing, and the return value is not checked.
        for (int i = 0; i < chooser(d)->Drive1->count(); ++i)
            drives << chooser(d)->Drive1->itemData(i).toString();
        d->reject();
    });
    Modtree2::browseFolder(nullptr, QStringLiteral("t"), folder());
    ASSERT_GE(drives.size(), 2);
    EXPECT_EQ(drives[0], QStringLiteral("/"));
    EXPECT_EQ(drives[1], QDir::homePath() + QLatin1Char('/'));
}
TEST_F(FolderChooser, TakesAnotherWallpaperAtEachActivation)
{
    // Shown directly rather than through browseFolder: srcPath and titleStr are set and prepare()
    // is called before show(), so the window has its content when it first becomes active.
    FormGetPath window;
    window.srcPath = folder();
    window.titleStr = QStringLiteral("请选择图片文件目录。");
    window.prepare();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Two images sharing a cache key are the same image data; a different key after another window
    // was activated and this one came back shows a new wallpaper was taken, not the first one
    // repainted.
    const qint64 first = ModPublic::picture(&window).cacheKey();
    ASSERT_FALSE(ModPublic::picture(&window).isNull());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_NE(ModPublic::picture(&window).cacheKey(), first);
}
} // namespace
