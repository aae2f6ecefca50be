// Every road that deletes, renames, moves or copies a folder asks the door of every file inside it: a folder
// holding a library another program has open (the sqlite3 shell or Python in log mode, idle in rollback mode,
// inside a read transaction, the other Zelvane program) or one of which that cannot be told (a lock question the
// disk does not answer) is refused before any question, naming the library and who holds it; nothing of the folder
// changes, and the holder still reads every row. 删除选定目录 (Delete in the tree) and 本地目录改名 (F2 in the
// tree) are driven by keys; the folder move within and across disks and the folder copy through clsFilePath.
#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "filelistwait.h"
#include "filepanewindow.h"
#include "foldertreewait.h"
#include "manager/FileCommands.h"
#include "platform/db/HeldFiles.h"
#include "programrun.h"
#include "smalltmpfs.h"
#include "store/ctreebook.h"
#include "support/libraryholder.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace {

using testsupport::LibraryHolder;

std::map<QString, QByteArray> folderDoorState(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QByteArray e = QByteArray::number(qulonglong(st.st_ino));
        // An index's bytes change with every read, and a log's with the other program's checkpoint of it.
        if (S_ISREG(st.st_mode) && !path.endsWith(QLatin1String("-shm")) && !path.endsWith(QLatin1String("-wal"))) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                e += ' ' + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        out[QDir(folder).relativeFilePath(path)] = e;
    }
    return out;
}

bool folderDoorWait(const std::function<bool()> &done, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
    return true;
}

// Another program holding the library at `library`; what it is for the table.
struct FolderDoorHolder
{
    const char *what;
    // Makes the library and starts holding it; "" when held, else why not (the test then skips the row, saying so).
    std::function<QString(const QString &library)> hold;
    // What it reads now ("" when it cannot say), and what it must read.
    std::function<QString()> reads;
    QString expected;
    QString words; // what the refusal says
};

class FolderDoor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dao::HeldFiles::install();
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).canonicalPath();
        commands = std::make_unique<FileCommands>(*w.pane, w.window.get());
        commands->showmsg = w.pane->showmsg;
        w.pane->deleteFolder = [this] { commands->deleteLocalFolder(); };
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    }
    void TearDown() override
    {
        dao::HeldFiles::failLockQueries(0);
        EXPECT_TRUE(folderDoorWait([] { return FilePaneDiskJob::running() == 0; }));
    }

    // The tree shows `root`, and the sub-folder `name` is clicked.
    QTreeWidgetItem *selectFolder(const QString &name)
    {
        w.pane->fillFolderTree(root);
        foldertree::waitForFolderTree(*w.pane);
        QTreeWidgetItem *top = w.tree->topLevelItem(0);
        if (!top)
            return nullptr;
        top->setExpanded(true);
        foldertree::waitForFolderTree(*w.pane);
        QTreeWidgetItem *node = nullptr;
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == name)
                node = top->child(i);
        if (!node)
            return nullptr;
        w.tree->scrollToItem(node);
        QTest::mouseClick(w.tree->viewport(), Qt::LeftButton, {}, w.tree->visualItemRect(node).center());
        QApplication::processEvents();
        filelistwait::untilListed(*w.pane);
        foldertree::waitForFolderTree(*w.pane);
        return node;
    }
    void renameInPlace(const QString &name)
    {
        w.tree->setFocus();
        QTest::keyClick(w.tree, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, w.tree);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    QString root;
    FilePaneControls w;
    std::unique_ptr<FileCommands> commands;
};

} // namespace

TEST_F(FolderDoor, AFolderHoldingAnotherProgramsLibraryIsNeitherDeletedRenamedMovedNorCopied)
{
    if (!LibraryHolder::available(LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    testsupport::SmallTmpfs otherDisk(4096);
    if (otherDisk.path().isEmpty())
        std::printf("[ skipped  ] the move to another disk: this process may not mount a tmpfs\n");

    std::unique_ptr<LibraryHolder> holder;
    std::unique_ptr<testsupport::ProgramRun> zelvane;
    QString heldLibrary;
    const QString inUse = QStringLiteral("正在使用, 不能覆盖.");
    const auto shell = [&](bool wal, LibraryHolder::Program program, LibraryHolder::Hold hold, const QString &first) {
        return [&, wal, program, hold, first](const QString &library) {
            if (!LibraryHolder::available(program))
                return QStringLiteral("the program is not installed");
            if (!LibraryHolder::makeLibrary(library, wal))
                return QStringLiteral("the library was not made");
            heldLibrary = library;
            holder = std::make_unique<LibraryHolder>(library, program, hold, first);
            return holder->holding() ? QString() : QStringLiteral("not holding: ") + holder->errors();
        };
    };
    const auto shellReads = [&] { return holder ? holder->ask(QStringLiteral("SELECT count(*) FROM t")) : QString(); };
    std::vector<FolderDoorHolder> holders = {
        {"the sqlite3 shell, log mode, 3 rows only in its log",
         shell(true, LibraryHolder::Program::sqliteShell, LibraryHolder::Hold::idle,
               QStringLiteral("INSERT INTO t VALUES(4),(5),(6)")),
         shellReads, QStringLiteral("6"), inUse},
        {"the sqlite3 shell, rollback mode, idle",
         shell(false, LibraryHolder::Program::sqliteShell, LibraryHolder::Hold::idle, QString()), shellReads,
         QStringLiteral("3"), inUse},
        {"the sqlite3 shell, rollback mode, in a read transaction",
         shell(false, LibraryHolder::Program::sqliteShell, LibraryHolder::Hold::readTransaction, QString()), shellReads,
         QStringLiteral("3"), inUse},
        {"Python's sqlite3, rollback mode, idle",
         shell(false, LibraryHolder::Program::python, LibraryHolder::Hold::idle, QString()), shellReads,
         QStringLiteral("3"), inUse},
        {"the other Zelvane program",
         [&](const QString &library) {
             {
                 ctreebook maker;
                 if (!maker.createBookMDB(library))
                     return QStringLiteral("the library was not made");
             }
             const QString home = root + QStringLiteral("/程序");
             QDir().mkpath(home);
             zelvane = std::make_unique<testsupport::ProgramRun>(QStringLiteral(ZELVANE_MANAGER_EXE), home,
                                                                 QStringLiteral("ZelvaneManager"));
             zelvane->environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
             if (!zelvane->installed() || !zelvane->start({library}))
                 return QStringLiteral("the program did not start");
             if (!zelvane->waitForOutput("title="))
                 return QStringLiteral("the program did not open its library: ") + QString::fromUtf8(zelvane->output());
             heldLibrary = library;
             return QString();
         },
         [&] {
             ctreebook check;
             return check.openDBReadOnly(heldLibrary) ? QStringLiteral("whole") : QString();
         },
         QStringLiteral("whole"), inUse},
        {"nobody, on a disk that cannot answer a lock question",
         [&](const QString &library) {
             if (!LibraryHolder::makeLibrary(library, true))
                 return QStringLiteral("the library was not made");
             heldLibrary = library;
             dao::HeldFiles::failLockQueries(ENOLCK);
             return QString();
         },
         [] { return QStringLiteral("-"); }, QStringLiteral("-"), QStringLiteral("无法确定是否有另一个程序打开着它")},
    };

    int n = 0;
    for (FolderDoorHolder &h : holders) {
        SCOPED_TRACE(h.what);
        const QString name = QStringLiteral("藏书夹%1").arg(++n);
        const QString folder = root + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/子目录")));
        testsupport::writeFile(folder + QStringLiteral("/笔记.txt"), "用户的文件");
        if (const QString why = h.hold(folder + QStringLiteral("/子目录/别人的.mdb")); !why.isEmpty()) {
            std::printf("[ skipped  ] %s: %s\n", h.what, qPrintable(why));
            continue;
        }
        const qint64 pid = holder ? holder->pid() : zelvane ? zelvane->processId() : 0;
        const auto said = [&](const QString &text) {
            EXPECT_TRUE(text.contains(h.words)) << text.toStdString();
            EXPECT_TRUE(text.contains(heldLibrary)) << text.toStdString();
            if (pid > 0) {
                EXPECT_TRUE(text.contains(QStringLiteral("进程 %1").arg(pid))) << text.toStdString();
            }
            std::printf("[ words    ] %s: %s\n", h.what, qPrintable(text));
        };
        const auto before = folderDoorState(folder);

        // 删除选定目录: refused before its question, in a box.
        ASSERT_NE(selectFolder(name), nullptr);
        const int questions = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbYes);
        w.boxes.clear();
        w.tree->setFocus();
        QTest::keyClick(w.tree, Qt::Key_Delete);
        ASSERT_TRUE(folderDoorWait([&] { return !w.boxes.isEmpty(); }));
        EXPECT_EQ(MessageBox::shownCount(), questions) << "the question was asked";
        EXPECT_EQ(MessageBox::dropNextAnswers(), 1);
        said(w.boxes.last());
        EXPECT_EQ(folderDoorState(folder), before);

        // 本地目录改名 in place.
        w.lines.clear();
        renameInPlace(QStringLiteral("renamed"));
        ASSERT_TRUE(folderDoorWait([&] { return !w.lines.isEmpty(); }));
        said(w.lines.last());
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/renamed")));
        EXPECT_EQ(folderDoorState(folder), before);

        // Moved within the disk, to another disk, and copied.
        clsFilePath fp;
        EXPECT_FALSE(fp.movePath(folder, root + QStringLiteral("/别处")));
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/别处")));
        if (!otherDisk.path().isEmpty()) {
            EXPECT_FALSE(fp.movePath(folder, otherDisk.path() + QLatin1Char('/')));
            EXPECT_FALSE(QFileInfo::exists(otherDisk.path() + QLatin1Char('/') + name));
        }
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/副本")));
        EXPECT_FALSE(fp.copyPath(folder, root + QStringLiteral("/副本"), false));
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/副本/") + name));
        said(clsFilePath::heldRefusal(folder));
        EXPECT_EQ(folderDoorState(folder), before);

        EXPECT_EQ(h.reads(), h.expected);
        holder.reset();
        if (zelvane) {
            zelvane->signal(SIGTERM);
            zelvane->finish();
            EXPECT_TRUE(zelvane->endedCleanly());
            zelvane.reset();
        }
        dao::HeldFiles::failLockQueries(0);
    }
}

TEST_F(FolderDoor, AFolderOfLookAlikeNamesAndLibrariesNobodyHoldsIsDeletedAndMoved)
{
    if (!LibraryHolder::available(LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    const QString folder = root + QStringLiteral("/旧笔记");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/子")));
    testsupport::writeFile(folder + QStringLiteral("/notes.txt"), "plain");
    testsupport::writeFile(folder + QStringLiteral("/notes.txt-wal"), "the user's own, no log");
    testsupport::writeFile(folder + QStringLiteral("/子/notes.txt-journal"), "the user's own");
    ASSERT_TRUE(LibraryHolder::makeLibrary(folder + QStringLiteral("/子/关着的.db"), true));
    // Moved to another name and back, then deleted with 删除选定目录.
    clsFilePath fp;
    ASSERT_TRUE(fp.renamePath(folder, root + QStringLiteral("/改名笔记")));
    ASSERT_TRUE(fp.renamePath(root + QStringLiteral("/改名笔记"), folder));
    ASSERT_NE(selectFolder(QStringLiteral("旧笔记")), nullptr);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    w.lines.clear();
    w.tree->setFocus();
    QTest::keyClick(w.tree, Qt::Key_Delete);
    ASSERT_TRUE(folderDoorWait([&] { return !QFileInfo::exists(folder) || !w.boxes.isEmpty(); }));
    filelistwait::untilListed(*w.pane);
    EXPECT_FALSE(QFileInfo::exists(folder)) << w.boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(w.boxes.isEmpty()) << w.boxes.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(folderDoorWait([&] { return !w.lines.isEmpty(); }));
    EXPECT_TRUE(w.lines.last().contains(QStringLiteral("成功删除"))) << w.lines.last().toStdString();
}
