// While the browser has a library open, its file dialog over the library's folder and a drop of the library's
// index on the picture pane leave the engine's locks on the library as they were (read in /proc/locks after
// each): another program then never takes the index for unused.
#include "browserfixture.h"
#include "support/filedialoglook.h"
#include "support/filedialogmenu.h"
#include "support/heldlocks.h"
#include "support/shellholding.h"
#include "support/testsupport.h"

#include "common/MessageBox.h"
#include "display/CMediaShow.h"
#include "display/PictureBox.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <functional>

using namespace browserfixture;

namespace {
class BrowserLibraryFilesHeld : public BrowserTest
{
};

QString browserLocksLine(const QString &library)
{
    return QStringLiteral("library: ") + testsupport::procLocksOn(library).join(QStringLiteral(" | ")) +
           QStringLiteral("; -shm: ") + testsupport::procLocksOn(library + QStringLiteral("-shm")).join(" | ");
}
} // namespace

TEST_F(BrowserLibraryFilesHeld, TheDialogAndADropBesideTheOpenLibraryKeepItsLocks)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const QString folder = QFileInfo(lib.path).absolutePath();
    const QString shm = lib.path + QStringLiteral("-shm");
    auto w = start(lib.path);
    ASSERT_EQ(w->myDBName(), lib.path);
    ASSERT_TRUE(QFileInfo::exists(shm)) << "the library is not in log mode";

    const struct
    {
        const char *action;
        std::function<void()> run;
    } actions[] = {
        {"Ctrl+O, the file dialog shown in the library's folder, closed with Esc",
         [&] {
             bool listed = false;
             testsupport::User user(
                 {testsupport::lookInFolderThenEscape(folder, QFileInfo(lib.path).fileName(), listed)});
             QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
             EXPECT_TRUE(listed) << "the dialog never listed the library's folder";
             EXPECT_EQ(user.unexpected(), 0);
             EXPECT_EQ(w->myDBName(), lib.path);
         }},
        {"the library's -shm dropped on the picture pane",
         [&] {
             PictureBox *pane = w->cmedia()->Picture1();
             ASSERT_NE(pane, nullptr);
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(shm)});
             const int boxes = MessageBox::shownCount();
             MessageBox::setNextAnswer(MessageBox::vbOK);
             QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(pane, &enter);
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(pane, &drop);
             testsupport::runDropJobs();
             if (MessageBox::shownCount() > boxes) {
                 EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("本程序打开着的书库")))
                     << MessageBox::lastText().toStdString();
             }
         }},
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.action);
        ASSERT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
        const QString before = browserLocksLine(lib.path);
        a.run();
        QApplication::processEvents();
        std::printf("[locks] %s\n  before: %s\n  after:  %s\n", a.action, qPrintable(before),
                    qPrintable(browserLocksLine(lib.path)));
        EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    }
}

// Ctrl+O with the name of the open library's index, log or journal typed, and the same file in the recent list:
// the refusal is said in Chinese, the library stays open with every lock it had, and nothing is made beside it.
TEST_F(BrowserLibraryFilesHeld, ItsOwnFilesTypedOrRecentAreRefusedWithTheReason)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    auto w = start(lib.path);
    ASSERT_EQ(w->myDBName(), lib.path);
    ASSERT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    testsupport::writeFile(lib.path + QStringLiteral("-journal"), QByteArray(512, 'j'));
    const auto typed = [](const QString &file) -> testsupport::Step {
        return [file](QDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!edit) {
                d->reject();
                return;
            }
            edit->setText(file);
            QTest::keyClick(edit, Qt::Key_Return);
            // A typed name is looked at off the window thread: the dialog closes when the look answers.
            if (!QTest::qWaitFor([d] { return !d->isVisible(); }, 10000)) {
                ADD_FAILURE() << "the dialog did not take the typed name";
                d->reject();
            }
        };
    };
    const struct
    {
        const char *road;
        std::function<void(const QString &)> run;
    } roads[] = {
        {"Ctrl+O with the name typed",
         [&](const QString &file) {
             testsupport::User user({typed(file)});
             QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
             EXPECT_EQ(user.played(), 1);
         }},
        {"the recent list",
         [&](const QString &file) {
             w->addHistory(file);
             // Chosen with the keyboard from the entry above it (the open library's own).
             const int index = w->Combo1->findText(QFileInfo(file).fileName());
             ASSERT_GE(index, 1);
             w->Combo1->setCurrentIndex(index - 1);
             QTest::keyClick(w->Combo1, Qt::Key_Down);
         }},
    };
    for (const char *suffix : {"-shm", "-wal", "-journal"}) {
        const QString file = lib.path + QString::fromLatin1(suffix);
        for (const auto &r : roads) {
            SCOPED_TRACE(std::string(r.road) + " on <library>" + suffix);
            const QString before = browserLocksLine(lib.path);
            const int boxes = MessageBox::shownCount();
            MessageBox::setNextAnswer(MessageBox::vbOK);
            r.run(file);
            QApplication::processEvents();
            std::printf("[locks] %s on %s\n  before: %s\n  after:  %s\n", r.road, suffix, qPrintable(before),
                        qPrintable(browserLocksLine(lib.path)));
            EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
            EXPECT_TRUE(MessageBox::lastText().contains(file) &&
                        MessageBox::lastText().contains(QStringLiteral("本程序打开着的书库")))
                << MessageBox::lastText().toStdString();
            EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
            EXPECT_EQ(w->myDBName(), lib.path);
            for (const char *beside : {"-wal", "-shm", "-journal"})
                EXPECT_FALSE(QFileInfo::exists(file + QString::fromLatin1(beside))) << beside;
        }
    }
}

// Ctrl+O's dialog over the open library's folder: a right click on the open library, its log and index and on
// another program's open library offers no 删除, 重命名 or 新建文件夹 of the dialog's own, the greyed 删除 clicked
// and the keys Delete and F2 do nothing, and every file stays where and what it was.
TEST_F(BrowserLibraryFilesHeld, CtrlOsDialogOffersNoDeleteRenameOrNewFolderOfItsOwn)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("别人的书库.mdb")));
    const QString folder = QFileInfo(lib.path).absolutePath();
    testsupport::ShellHolding shell(other.path);
    auto w = start(lib.path);
    ASSERT_EQ(w->myDBName(), lib.path);
    QStringList names = {QStringLiteral("我的书库.mdb"), QStringLiteral("我的书库.mdb-wal"),
                         QStringLiteral("我的书库.mdb-shm"), QStringLiteral("别人的书库.mdb")};
    if (shell.holding())
        names << QStringLiteral("别人的书库.mdb-wal") << QStringLiteral("别人的书库.mdb-shm");
    QStringList before;
    for (const QString &name : names)
        before << name + QLatin1Char(' ') +
                      QString::number(testsupport::fileDialogInodeOf(folder + QLatin1Char('/') + name));
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    std::vector<testsupport::FileDialogMenuSeen> seen;
    testsupport::User user({testsupport::rightClickEachThenEscape(folder, names, seen)});
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(user.unexpected(), 0) << "a question came up";
    EXPECT_TRUE(user.done());
    ASSERT_EQ(int(seen.size()), names.size());
    for (const testsupport::FileDialogMenuSeen &one : seen) {
        SCOPED_TRACE(one.name.toStdString());
        // A name the dialog's filter leaves out cannot be right-clicked; the library itself is always shown.
        EXPECT_TRUE(one.listed || one.name != names.first());
        if (!one.listed)
            continue;
        EXPECT_TRUE(one.menuShown);
        EXPECT_EQ(one.offered, QStringList()) << one.shown.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(one.editing) << "F2 opened the name for a rename";
        EXPECT_FALSE(one.newFolderEnabled);
    }
    QStringList after;
    for (const QString &name : names)
        after << name + QLatin1Char(' ') +
                     QString::number(testsupport::fileDialogInodeOf(folder + QLatin1Char('/') + name));
    EXPECT_EQ(after, before);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
    EXPECT_EQ(w->myDBName(), lib.path);
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
}
