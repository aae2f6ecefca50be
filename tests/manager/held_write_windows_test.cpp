// The manager's commands that write a file under a name the user chooses, chosen through their menus onto each
// file the open library holds (itself by a second name, its log, index, journal, waiters' file): each says what
// the file is before any question, asks no "要覆盖吗", writes nothing, and the library's locks and the rows
// committed beside it stay.
#include "managerfixture.h"
#include "support/heldlocks.h"
#include "support/testsupport.h"

#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "manager/tools/Form书库对拷.h"
#include "platform/db/Database.h"
#include "platform/db/Snapshot.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace managerfixture;

namespace {

// Each name of the folder with its inode and a digest of its bytes (or its link's target).
std::map<QString, QString> windowsDoorFolder(const QString &folder)
{
    // Keyed by name, so two snapshots compare entry by entry: a file that is added, removed,
    // replaced (a new inode) or rewritten (a new digest) makes them unequal.
    std::map<QString, QString> out;
    // Hidden and System are included so that no entry escapes the snapshot. Only dot and dot-dot
    // are left out.
    for (const QString &name :
         QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st = {};
        // lstat records a symbolic link as itself, not its target. An entry that vanishes between
        // the listing and this call is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QByteArray digest;
        // A link is recorded by its target text and a regular file by the SHA-256 of its bytes. A
        // directory, or a file that cannot be opened, keeps an empty digest and is compared by
        // inode alone.
        if (S_ISLNK(st.st_mode)) {
            digest = QFile::encodeName(QFileInfo(path).symLinkTarget());
        } else if (S_ISREG(st.st_mode)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        // The hard link and the library share one inode, so both lines carry the same number and
        // digest. A write through either name changes both lines.
        out[name] = QString::number(st.st_ino) + QLatin1Char(' ') + QString::fromLatin1(digest);
    }
    return out;
}

QStringList windowsDoorLocks(const QString &library)
{
    QStringList out;
    // Only the locks this process holds itself are listed, on the library, its -shm and its -wal.
    // Each appears as "file kind W|R start-end": the three-argument arg fills %1 to %3, and the
    // two later calls fill %4 and %5.
    for (const QString &file : {library, library + QStringLiteral("-shm"), library + QStringLiteral("-wal")})
        for (const testsupport::FileLock &l : testsupport::ownLocksOn(file))
            out << QStringLiteral("%1 %2 %3 %4-%5")
                       .arg(QFileInfo(file).fileName(), l.kind, l.write ? QStringLiteral("W") : QStringLiteral("R"))
                       .arg(l.start)
                       .arg(l.end);
    return out;
}

// Clicks through the menu bar and the submenus down to `action`, as a user would.
void windowsDoorChoose(QMainWindow &window, QAction *action)
{
    // A failed ASSERT in a void helper only returns from the helper; the caller's later checks
    // still run.
    ASSERT_NE(action, nullptr);
    QList<QMenu *> path;
    // Depth-first search: each menu is pushed before its actions are searched and popped if the
    // action is not below it. On a hit, path holds every menu from the bar's menu down to the one
    // with the action. std::function lets the lambda call itself.
    const std::function<bool(QMenu *)> find = [&](QMenu *menu) {
        path << menu;
        for (QAction *a : menu->actions()) {
            if (a == action || (a->menu() && find(a->menu())))
                return true;
        }
        path.removeLast();
        return false;
    };
    // A search that finds nothing pops everything it pushed, so path stays empty when no menu
    // holds the action.
    for (QAction *title : window.menuBar()->actions())
        if (title->menu() && find(title->menu()))
            break;
    ASSERT_FALSE(path.isEmpty()) << action->objectName().toStdString() << " is in no menu";
    QMenuBar *bar = window.menuBar();
    // Each popup is opened by a click on its title, and the helper waits up to two seconds for it
    // to show. A click on a geometry inside a menu that is not yet visible would do nothing.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(path.first()->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return path.first()->isVisible(); }, 2000));
    for (qsizetype i = 1; i < path.size(); ++i) {
        QMenu *parent = path[i - 1];
        QTest::mouseClick(parent, Qt::LeftButton, {}, parent->actionGeometry(path[i]->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return path[i]->isVisible(); }, 2000)) << path[i]->title().toStdString();
    }
    // A disabled action takes the click without any effect, so it is checked before the click.
    ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    QTest::mouseClick(path.last(), Qt::LeftButton, {}, path.last()->actionGeometry(action).center());
    QApplication::processEvents();
}

// One target name: what labels the trace, path is handed to the save dialog, and words must appear
// in the refusal.
struct WindowsDoorName
{
    const char *what;
    QString path;
    QString words;
};

class HeldWriteWindows : public ManagerTest
{
};

} // namespace

TEST_F(HeldWriteWindows, EveryWritingCommandRefusesEachHeldNameBeforeAnyQuestion)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const QString folder = QFileInfo(lib.path).absolutePath();
    const QString hardLink = folder + QStringLiteral("/硬链接.mdb");
    // A hard link is made with ::link, because QFile::link makes a symbolic link on Unix.
    ASSERT_EQ(::link(QFile::encodeName(lib.path).constData(), QFile::encodeName(hardLink).constData()), 0);
    ASSERT_TRUE(QFile::link(lib.path, folder + QStringLiteral("/符号链接.mdb")));
    // The .waiters file exists before the start, so its name is a real file in the folder.
    testsupport::writeFile(lib.path + QStringLiteral(".waiters"), QByteArray());
    auto w = start(lib.path);
    ASSERT_EQ(w->currDB(), lib.path);
    // The -shm file exists only in write-ahead log mode, which makes the -wal and -shm names real
    // files beside the library.
    ASSERT_TRUE(QFileInfo::exists(lib.path + QStringLiteral("-shm"))) << "the library is not in log mode";
    // An empty result from libraryLocksMissing is the pass.
    ASSERT_EQ(testsupport::libraryLocksMissing(lib.path), QString());

    // The -journal entry names a file that is not there, so its refusal must come from the name
    // alone.
    const WindowsDoorName names[] = {
        {"the library by a hard link", hardLink, QStringLiteral("硬链接")},
        {"the library by a symbolic link", folder + QStringLiteral("/符号链接.mdb"), QStringLiteral("符号链接")},
        {"the library spelt with ./", folder + QStringLiteral("/./我的书库.mdb"), QStringLiteral("本程序打开着的书库")},
        {"its -wal", lib.path + QStringLiteral("-wal"), QStringLiteral("的日志文件")},
        {"its -shm", lib.path + QStringLiteral("-shm"), QStringLiteral("日志索引文件")},
        {"its -journal (not there)", lib.path + QStringLiteral("-journal"), QStringLiteral("回滚日志文件")},
        {"its .waiters", lib.path + QStringLiteral(".waiters"), QStringLiteral("等待标记文件")},
    };
    // The commands whose save dialog says it and asks for another name (answered with Cancel), and the one whose
    // dialog hands the name to the store, which says it.
    const struct
    {
        const char *command;
        const char *action;
        // askedAgain: the save dialog is reopened after the refusal, so a second, empty name
        // (taken as Cancel) is queued for it.
        bool askedAgain;
    } commands[] = {
        {"书库操作 ▸ 书库管理 ▸ 建立新书库", "menu_建立新书库", true},
        {"新建个人资料库", "menu_新建个人资料库", false},
        {"复制当前书库", "menu_复制当前书库", true},
        {"新建Zelvane词库", "menu_新建Zelvane词库", true},
        {"新建Zelvane题库", "menu_新建Zelvane题库", true},
    };
    for (const auto &command : commands) {
        for (const WindowsDoorName &name : names) {
            SCOPED_TRACE(std::string(command.command) + " onto " + name.what);
            const auto before = windowsDoorFolder(folder);
            const QStringList locksBefore = windowsDoorLocks(lib.path);
            const int boxes = MessageBox::shownCount();
            CommonDialog::setNextFileName(name.path);
            // The queue holds the held name, then for a re-asking command the empty name that ends
            // the dialog.
            if (command.askedAgain)
                CommonDialog::setNextFileName(QString());
            // The refusal's OK, and a No for a question that must not come (it would decline, and be seen).
            MessageBox::setNextAnswer(MessageBox::vbOK);
            // Answers are queued in order. OK closes the refusal; the No stays queued unless an
            // unwanted question takes it.
            MessageBox::setNextAnswer(MessageBox::vbNo);
            windowsDoorChoose(*w, w->findChild<QAction *>(QString::fromUtf8(command.action)));
            // The count of queued answers left over is compared. No dialog answer may be left, and
            // exactly the No must be left, which means one box was shown.
            EXPECT_EQ(CommonDialog::dropNextAnswers(), 0) << "the dialog was not asked as often as expected";
            // One box, the refusal, and no question before or after it.
            EXPECT_EQ(MessageBox::dropNextAnswers(), 1) << "a question was asked";
            EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
            const QString said = MessageBox::lastText();
            EXPECT_TRUE(said.contains(QStringLiteral("本程序打开着的书库"))) << said.toStdString();
            EXPECT_TRUE(said.contains(name.words)) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("覆盖吗"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("正被其他程序使用"))) << said.toStdString();
            // Equal snapshots mean no name in the folder was created, replaced or rewritten,
            // including through the links.
            EXPECT_EQ(windowsDoorFolder(folder), before);
            EXPECT_EQ(windowsDoorLocks(lib.path), locksBefore);
            EXPECT_EQ(w->currDB(), lib.path);
        }
    }

    // The copy window's 建立新书库, from the right-button menu of its first pane.
    windowsDoorChoose(*w, w->findChild<QAction *>(QStringLiteral("menu_书库对拷")));
    // QPointer reads null once the window is destroyed, so the ASSERT and the later close do not
    // touch a deleted object.
    QPointer<Form书库对拷> copy =
        dynamic_cast<Form书库对拷 *>(w->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
    ASSERT_TRUE(copy);
    QTreeWidgetItem *root = copy->tvw1->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    // The press point is taken once; the pane's root item is expected at the same place in every
    // round.
    const QPoint at = copy->tvw1->visualItemRect(root).center();
    for (const WindowsDoorName &name : names) {
        SCOPED_TRACE(std::string("the copy window's 建立新书库 onto ") + name.what);
        const auto before = windowsDoorFolder(folder);
        const QStringList locksBefore = windowsDoorLocks(lib.path);
        const int boxes = MessageBox::shownCount();
        CommonDialog::setNextFileName(name.path);
        // The copy window's 建立新书库 always asks again, so the empty name is queued in every round.
        CommonDialog::setNextFileName(QString());
        MessageBox::setNextAnswer(MessageBox::vbOK);
        MessageBox::setNextAnswer(MessageBox::vbNo);
        // The menu opens at the press.
        QTest::mousePress(copy->tvw1->viewport(), Qt::RightButton, {}, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return copy->pmenu->isVisible(); }, 2000));
        QAction *make = copy->pmenu->findChild<QAction *>(QStringLiteral("menu_建立新书库"));
        ASSERT_NE(make, nullptr);
        QTest::mouseClick(copy->pmenu, Qt::LeftButton, {}, copy->pmenu->actionGeometry(make).center());
        QApplication::processEvents();
        EXPECT_EQ(CommonDialog::dropNextAnswers(), 0);
        EXPECT_EQ(MessageBox::dropNextAnswers(), 1) << "a question was asked";
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
        EXPECT_TRUE(MessageBox::lastText().contains(name.words)) << MessageBox::lastText().toStdString();
        EXPECT_EQ(windowsDoorFolder(folder), before);
        EXPECT_EQ(windowsDoorLocks(lib.path), locksBefore);
    }
    // The copy window is closed before the other program's write, so only the main window holds
    // the library then.
    copy->close();
    QApplication::processEvents();

    // Another program commits a row beside the open library; it is there after the manager has closed it.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        w->close();
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    }
    QProcess shell;
    // The sqlite3 shell writes while the manager still holds its locks. Exit code 0 means the
    // insert was committed; the wait is bounded at 30 seconds.
    shell.start(QStringLiteral("sqlite3"),
                {lib.path, QStringLiteral("CREATE TABLE probe(x); INSERT INTO probe VALUES (7);")});
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    w->close();
    w.reset();
    QApplication::processEvents();
    // The database is reopened only after the manager is gone. One probe row and an
    // integrity_check of "ok" show the committed row outlived the manager's close.
    dao::Database again = dao::Database::OpenDatabase(lib.path);
    EXPECT_EQ(again.OpenRecordset(QStringLiteral("SELECT count(*) FROM probe")).value(0).toLongLong(), 1);
    EXPECT_EQ(again.OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(), QStringLiteral("ok"));
}

// The refusal as the user sees it: a box with the whole sentence, naming the open library, over the window the
// command came from.
TEST_F(HeldWriteWindows, TheRefusalBoxShowsItsWholeSentence)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const QString hardLink = QFileInfo(lib.path).absolutePath() + QStringLiteral("/另一个名字的书库.mdb");
    ASSERT_EQ(::link(QFile::encodeName(lib.path).constData(), QFile::encodeName(hardLink).constData()), 0);
    auto w = start(lib.path);
    QStringList texts;
    QString shot;
    // When a dialog shows, the handler collects the text of its visible, non-empty labels, saves a
    // screenshot, then presses Return to close it.
    testsupport::User user({[&](QDialog *d) {
        // Pending events are run first, so the labels are shown and laid out before they are read.
        QApplication::processEvents();
        for (const QLabel *label : d->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        shot = testsupport::saveScreenshot(d, QStringLiteral("held_write_refusal"));
        QTest::keyClick(d, Qt::Key_Return);
    }});
    CommonDialog::setNextFileName(hardLink);
    // The empty second name ends the save dialog that is reopened after the refusal.
    CommonDialog::setNextFileName(QString());
    windowsDoorChoose(*w, w->findChild<QAction *>(QStringLiteral("menu_建立新书库")));
    // done() checks that the handler ran, and unexpected() == 0 checks that no other dialog
    // appeared.
    EXPECT_TRUE(user.done());
    EXPECT_EQ(user.unexpected(), 0);
    // The label texts are joined with nothing between them, so the check holds whether the
    // sentence sits in one label or in several.
    const QString sentence = texts.join(QString());
    // Expected wording: the chosen name in angle brackets, then the open library's path, then that
    // they are one file, with the hard link named.
    EXPECT_TRUE(sentence.contains(QStringLiteral("<") + hardLink + QStringLiteral("> 与本程序打开着的书库 <") +
                                  lib.path + QStringLiteral("> 是同一个文件（另一个名字的硬链接）")))
        << sentence.toStdString();
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_EQ(w->currDB(), lib.path);
}
