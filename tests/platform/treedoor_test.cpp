// The in-use door sees every holder of another program's library and fails closed, and a walk of a folder asks it
// of every file inside before anything of the folder is deleted, moved or copied: the sqlite3 shell and Python
// holding a library in log mode, in rollback mode between statements (no lock shows that), inside a read
// transaction, and a lock question the disk cannot answer. Names that only look like a library's companions
// (beside a file that is no library) are not refused.
#include "platform/db/Database.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/treedoor.h"
#include "support/libraryholder.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::LibraryHolder;

// Every name below `folder` with its inode and, for a file, its bytes' digest (an index by its inode only).
std::map<QString, QByteArray> treeDoorState(const QString &folder)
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
        if (S_ISREG(st.st_mode) && !path.endsWith(QLatin1String("-shm"))) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                e += ' ' + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        out[QDir(folder).relativeFilePath(path)] = e;
    }
    return out;
}

struct TreeDoorHolder
{
    const char *what;
    bool wal;
    LibraryHolder::Program program;
    LibraryHolder::Hold hold;
    QString firstSql; // the shell's statement before its read (rows left only in the log)
};

class TreeDoorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dao::HeldFiles::install();
        ASSERT_TRUE(dao::HeldFiles::installed());
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).canonicalPath();
    }
    void TearDown() override { dao::HeldFiles::failLockQueries(0); }

    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(TreeDoorTest, EveryHolderOfAnotherProgramsLibraryIsSeenAndItsFolderStaysWhole)
{
    if (!LibraryHolder::available(LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    const TreeDoorHolder holders[] = {
        {"the sqlite3 shell, log mode, 3 rows only in the log", true, LibraryHolder::Program::sqliteShell,
         LibraryHolder::Hold::idle, QStringLiteral("INSERT INTO t VALUES(4),(5),(6)")},
        {"the sqlite3 shell, rollback mode, idle", false, LibraryHolder::Program::sqliteShell,
         LibraryHolder::Hold::idle, QString()},
        {"the sqlite3 shell, rollback mode, in a read transaction", false, LibraryHolder::Program::sqliteShell,
         LibraryHolder::Hold::readTransaction, QString()},
        {"Python's sqlite3, rollback mode, idle", false, LibraryHolder::Program::python, LibraryHolder::Hold::idle,
         QString()},
        {"Python's sqlite3, log mode, idle", true, LibraryHolder::Program::python, LibraryHolder::Hold::idle,
         QString()},
    };
    int n = 0;
    for (const TreeDoorHolder &h : holders) {
        SCOPED_TRACE(h.what);
        if (!LibraryHolder::available(h.program)) {
            std::printf("[ skipped  ] %s: the program is not installed\n", h.what);
            continue;
        }
        const QString folder = root + QStringLiteral("/夹%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/里层")));
        const QString library = folder + QStringLiteral("/里层/别人的.db");
        ASSERT_TRUE(LibraryHolder::makeLibrary(library, h.wal));
        testsupport::writeFile(folder + QStringLiteral("/笔记.txt"), "用户的文件");
        LibraryHolder holder(library, h.program, h.hold, h.firstSql);
        ASSERT_TRUE(holder.holding()) << holder.errors().toStdString();
        const auto before = treeDoorState(folder);

        // The library by its name: the writers' door.
        const QString said = dao::HeldFiles::writeRefusal(library);
        EXPECT_TRUE(said.contains(QStringLiteral("正在使用, 不能覆盖."))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("进程 %1").arg(holder.pid()))) << said.toStdString();
        // The folder above it: one walk, refused with the library and its holder named, nothing removed.
        platform::TreeDoor tree;
        EXPECT_FALSE(tree.walk(folder));
        EXPECT_EQ(tree.error(), EBUSY);
        EXPECT_TRUE(tree.refusal().contains(library)) << tree.refusal().toStdString();
        EXPECT_TRUE(tree.refusal().contains(QStringLiteral("进程 %1").arg(holder.pid())))
            << tree.refusal().toStdString();
        EXPECT_FALSE(tree.remove(true));
        EXPECT_EQ(treeDoorState(folder), before);
        // The holder still reads every row it wrote.
        EXPECT_EQ(holder.ask(QStringLiteral("SELECT count(*) FROM t")), h.firstSql.isEmpty() ? "3" : "6");
    }
}

TEST_F(TreeDoorTest, ALockQueryThatFailsRefusesALibraryWithTheReasonAndNothingElse)
{
    if (!LibraryHolder::available(LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    const QString folder = root + QStringLiteral("/网络盘");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString library = folder + QStringLiteral("/无人打开.db");
    ASSERT_TRUE(LibraryHolder::makeLibrary(library, true));
    const QString notes = folder + QStringLiteral("/笔记.txt");
    testsupport::writeFile(notes, "用户的文件");
    for (const int error : {EINVAL, ENOLCK}) {
        SCOPED_TRACE(error);
        dao::HeldFiles::failLockQueries(error);
        const QString said = dao::HeldFiles::inUseRefusal(library);
        EXPECT_TRUE(said.contains(QStringLiteral("无法确定是否有另一个程序打开着它"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("查询锁失败：这个磁盘不回答文件锁的查询"))) << said.toStdString();
        EXPECT_EQ(dao::HeldFiles::writeRefusal(library), said);
        // A file that is no library is not asked about by locks: it goes.
        EXPECT_EQ(dao::HeldFiles::writeRefusal(notes), QString());
        platform::TreeDoor tree;
        EXPECT_FALSE(tree.walk(folder));
        EXPECT_TRUE(tree.refusal().contains(said)) << tree.refusal().toStdString();
        EXPECT_TRUE(QFileInfo::exists(library));
    }
    // Answered again: a library nobody holds is free, and its folder goes whole.
    dao::HeldFiles::failLockQueries(0);
    EXPECT_EQ(dao::HeldFiles::writeRefusal(library), QString());
    platform::TreeDoor tree;
    ASSERT_TRUE(tree.walk(folder)) << tree.refusal().toStdString();
    EXPECT_TRUE(tree.remove(false)) << tree.refusal().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(TreeDoorTest, NamesThatOnlyLookLikeALibrarysCompanionsAreNotRefused)
{
    if (!LibraryHolder::available(LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    const QString folder = root + QStringLiteral("/相似");
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::writeFile(folder + QStringLiteral("/notes.txt"), "a plain text, no library");
    ASSERT_TRUE(LibraryHolder::makeLibrary(folder + QStringLiteral("/a.mdb"), false));
    // A library whose own name ends as a journal's, with nothing beside it.
    ASSERT_TRUE(LibraryHolder::makeLibrary(folder + QStringLiteral("/b.mdb-journal"), false));
    const struct
    {
        const char *name;
        bool refused;
    } names[] = {
        {"notes.txt-wal", false},
        {"notes.txt-shm", false},
        {"notes.txt-journal", false},
        {"NOTES.TXT-WAL", false},
        {"a.mdb-wal", true},
        {"a.mdb-shm", true},
        {"a.mdb-journal", true},
        {"b.mdb-journal", false},
        {"b.mdb-journal-wal", true},
        // This folder tells case apart: a name differing in case is another file, which no library takes.
        {"a.mdb-WAL", false},
        {"A.MDB-wal", false},
        {"missing.mdb-wal", false},
    };
    for (const auto &c : names) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.name);
        const QString said = dao::HeldFiles::writeRefusal(path);
        EXPECT_EQ(!said.isEmpty(), c.refused) << said.toStdString();
        if (c.refused) {
            EXPECT_TRUE(said.contains(QStringLiteral("的名字"))) << said.toStdString();
        }
    }
    // A folder of such look-alikes, none of them anyone's, goes whole.
    for (const char *name : {"notes.txt-wal", "notes.txt-journal", "NOTES.TXT-WAL"})
        testsupport::writeFile(folder + QLatin1Char('/') + QString::fromLatin1(name), "user's own");
    platform::TreeDoor tree;
    ASSERT_TRUE(tree.walk(folder)) << tree.refusal().toStdString();
    EXPECT_TRUE(tree.remove(false)) << tree.refusal().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(TreeDoorTest, TheDeleteActsOnWhatTheWalkSawAndLeavesWhatCameSince)
{
    const QString folder = root + QStringLiteral("/要删的");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/子")));
    for (const char *name : {"/一.txt", "/子/二.txt", "/换.txt"})
        testsupport::writeFile(folder + QString::fromUtf8(name), "x");
    const struct
    {
        const char *what;
        std::function<void()> between; // what another program does between the walk and the delete
        QStringList stays;
    } cases[] = {
        {"a file added to a sub-folder",
         [&] { testsupport::writeFile(folder + QStringLiteral("/子/新.txt"), "new"); },
         {QStringLiteral("/子/新.txt")}},
        {"a file put in place of one walked",
         [&] {
             const QString other = folder + QStringLiteral("/另一个.tmp");
             testsupport::writeFile(other, "another file under the walked name");
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(folder + QStringLiteral("/换.txt")).constData()),
                       0);
         },
         {QStringLiteral("/换.txt")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/子")));
        for (const char *name : {"/一.txt", "/子/二.txt", "/换.txt"})
            if (!QFileInfo::exists(folder + QString::fromUtf8(name)))
                testsupport::writeFile(folder + QString::fromUtf8(name), "x");
        platform::TreeDoor tree;
        ASSERT_TRUE(tree.walk(folder)) << tree.refusal().toStdString();
        c.between();
        EXPECT_FALSE(tree.remove(true));
        EXPECT_EQ(tree.error(), ENOTEMPTY) << tree.refusal().toStdString();
        EXPECT_FALSE(tree.refusal().isEmpty());
        for (const QString &stays : c.stays)
            EXPECT_TRUE(QFileInfo::exists(folder + stays)) << stays.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/一.txt")));
        QFile::remove(folder + QStringLiteral("/子/新.txt"));
    }
}

// Another program renames an empty folder of its own over a folder the delete has just emptied (a sub-folder, or
// the folder walked itself), in the moment before that folder goes: its folder stays under the name, and the delete
// says the name was swapped.
TEST_F(TreeDoorTest, AFolderRenamedOverAnEmptiedOneStays)
{
    const QString folder = root + QStringLiteral("/要删的");
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the folder walked" : "a sub-folder");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/子")));
        testsupport::writeFile(folder + QStringLiteral("/子/二.txt"), "x");
        const QString swapped = whole ? folder : folder + QStringLiteral("/子");
        const QString theirs = root + QStringLiteral("/别人的");
        ASSERT_TRUE(QDir().mkpath(theirs));
        struct stat mine = {};
        ASSERT_EQ(::stat(QFile::encodeName(theirs).constData(), &mine), 0);
        platform::TreeDoor tree;
        ASSERT_TRUE(tree.walk(folder)) << tree.refusal().toStdString();
        bool renamed = false;
        platform::TreeDoor::setBeforeFolderRemoval([&](const QString &path) {
            if (path == swapped && !renamed)
                renamed = ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(path).constData()) == 0;
        });
        EXPECT_FALSE(tree.remove(true));
        platform::TreeDoor::setBeforeFolderRemoval({});
        ASSERT_TRUE(renamed);
        EXPECT_EQ(tree.error(), ENOTEMPTY) << tree.refusal().toStdString();
        EXPECT_TRUE(tree.refusal().contains(QStringLiteral("在删除前被换掉了"))) << tree.refusal().toStdString();
        struct stat there = {};
        ASSERT_EQ(::stat(QFile::encodeName(swapped).constData(), &there), 0);
        EXPECT_EQ(there.st_ino, mine.st_ino);
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/子/二.txt")));
        QDir(folder).removeRecursively();
    }
}

TEST_F(TreeDoorTest, AWalkLooksAtTheOtherProgramsOpenFilesOnceForAllItsLibraries)
{
    if (!LibraryHolder::available(LibraryHolder::Program::sqliteShell))
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    const QString folder = root + QStringLiteral("/许多书库");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString first = folder + QStringLiteral("/0.db");
    ASSERT_TRUE(LibraryHolder::makeLibrary(first, false));
    for (int i = 1; i < 40; ++i)
        ASSERT_TRUE(QFile::copy(first, folder + QStringLiteral("/%1.db").arg(i)));
    const int before = dao::OpenElsewhere::looks();
    platform::TreeDoor tree;
    ASSERT_TRUE(tree.walk(folder)) << tree.refusal().toStdString();
    EXPECT_EQ(dao::OpenElsewhere::looks() - before, 1);
    // Each question outside a walk's scope is a command of its own, and looks for itself.
    const int single = dao::OpenElsewhere::looks();
    EXPECT_EQ(dao::HeldFiles::writeRefusal(first), QString());
    EXPECT_EQ(dao::OpenElsewhere::looks() - single, 1);
    // A file that is no library costs no look at all.
    const QString notes = folder + QStringLiteral("/笔记.txt");
    testsupport::writeFile(notes, "x");
    const int plain = dao::OpenElsewhere::looks();
    EXPECT_EQ(dao::HeldFiles::writeRefusal(notes), QString());
    EXPECT_EQ(dao::OpenElsewhere::looks(), plain);
}
