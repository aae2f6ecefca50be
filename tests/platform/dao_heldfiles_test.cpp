// While a connection has a library open, nothing else the process does with the library's files takes the
// engine's locks away: another program then still sees the index in use and never rebuilds it under us.
#include "heldlocks.h"
#include "platform/db/Database.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/Snapshot.h"
#include "platform/db/WaitAnnouncement.h"
#include "platform/db/WaitWatch.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct HeldLibrary
{
    QTemporaryDir dir;
    QString path;
    dao::Database db;

    HeldLibrary()
    {
        path = dir.filePath(QStringLiteral("我的书库.mdb"));
        db = dao::Database::CreateDatabase(path, QString());
        db.Execute(QStringLiteral("CREATE TABLE t(x)"));
        db.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    }
};

qint64 heldCount(const dao::Database &db)
{
    dao::Snapshot s = db.OpenRecordset(QStringLiteral("SELECT count(*) FROM t"));
    return s.Eof() ? -1 : s.value(0).toLongLong();
}

// Another program reading the library once, as the browser or the command-line shell would.
QString otherProgramCount(const QString &path)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-readonly"), path, QStringLiteral("select count(*) from t")});
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(shell.readAllStandardError());
    return QString::fromLatin1(shell.readAllStandardOutput()).trimmed();
}

struct ForeignAccess
{
    const char *what;
    std::function<void(const QString &)> touch;
};

const ForeignAccess kForeignAccesses[] = {
    {"a plain open and close",
     [](const QString &f) {
         const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ::close(fd);
     }},
    {"a whole read through QFile",
     [](const QString &f) {
         QFile file(f);
         ASSERT_TRUE(file.open(QIODevice::ReadOnly));
         file.readAll();
     }},
    {"a type look-up that sniffs content",
     [](const QString &f) { QMimeDatabase().mimeTypeForFile(f, QMimeDatabase::MatchContent); }},
    {"a picture decoder asked what the file is", [](const QString &f) { QImageReader(f).canRead(); }},
};

} // namespace

TEST(DaoHeldFiles, EngineLayerIsInstalled)
{
    HeldLibrary lib;
    EXPECT_TRUE(dao::HeldFiles::installed());
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
}

TEST(DaoHeldFiles, ForeignOpensOfEachFileKeepTheEngineLocks)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    HeldLibrary lib;
    const QString shm = lib.path + QStringLiteral("-shm");
    for (const ForeignAccess &access : kForeignAccesses) {
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString file = lib.path + QString::fromLatin1(suffix);
            SCOPED_TRACE(std::string(access.what) + " of <library>" + suffix);
            ASSERT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
            access.touch(file);
            EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
            // Another program that opens the library now finds the index in use and leaves it as it is.
            struct stat before = {}, after = {};
            ASSERT_EQ(::stat(QFile::encodeName(shm).constData(), &before), 0);
            EXPECT_EQ(otherProgramCount(lib.path), QString::number(heldCount(lib.db)));
            ASSERT_EQ(::stat(QFile::encodeName(shm).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
            lib.db.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
        }
    }
    dao::Snapshot check = lib.db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"));
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
    EXPECT_EQ(heldCount(lib.db), 1 + 3 * qint64(std::size(kForeignAccesses)));
}

// All connections of one process to one file share the locks the engine counts per file: they must neither
// block each other wrongly nor keep a lock once the last of them is gone.
TEST(DaoHeldFiles, SeveralConnectionsShareOneFileSoundly)
{
    HeldLibrary lib;
    dao::Database reader = dao::Database::OpenDatabaseReadOnly(lib.path);
    dao::Database second = dao::Database::OpenDatabase(lib.path);
    EXPECT_EQ(heldCount(reader), 1);
    second.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(heldCount(reader), 2);
    EXPECT_EQ(heldCount(lib.db), 2);
    // The first connection goes; the others keep their hold.
    lib.db.Close();
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    reader.Close();
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    second.Execute(QStringLiteral("INSERT INTO t VALUES (3)"));
    EXPECT_EQ(heldCount(second), 3);
    // A writer opened after a read-only connection still writes.
    dao::Database readOnlyFirst = dao::Database::OpenDatabaseReadOnly(lib.path);
    second.Close();
    dao::Database writerAfter = dao::Database::OpenDatabase(lib.path);
    writerAfter.Execute(QStringLiteral("INSERT INTO t VALUES (4)"));
    EXPECT_EQ(heldCount(readOnlyFirst), 4);
    readOnlyFirst.Close();
    writerAfter.Close();
    // Nothing is left open or locked once the last connection is closed.
    EXPECT_TRUE(testsupport::ownLocksOn(lib.path).isEmpty());
    EXPECT_EQ(testsupport::openDescriptorsOn(lib.path), 0);
    EXPECT_FALSE(dao::HeldFiles::holds(lib.path));
}

TEST(DaoHeldFiles, NamesTheLibraryItsCompanionsAndNothingElse)
{
    HeldLibrary lib;
    const QString other = lib.dir.filePath(QStringLiteral("别的.txt"));
    QFile(other).open(QIODevice::WriteOnly);
    const QString link = lib.dir.filePath(QStringLiteral("链接.mdb"));
    ASSERT_TRUE(QFile::link(lib.path, link));
    const struct
    {
        QString path;
        bool held;
    } cases[] = {
        {lib.path, true},
        {lib.path + QStringLiteral("-wal"), true},
        {lib.path + QStringLiteral("-shm"), true},
        {lib.path + QStringLiteral("-journal"), true}, // not there now, but the engine may make it
        {lib.path + QStringLiteral(".waiters"), true}, // the side file waiters lock
        {link, true},
        {other, false},
        {lib.path + QStringLiteral(".bak"), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dao::HeldFiles::holds(c.path), c.held) << c.path.toStdString();
    QStringList inFolder = dao::HeldFiles::heldIn(lib.dir.path());
    inFolder.sort();
    QStringList expected = {lib.path, lib.path + QStringLiteral("-shm"), lib.path + QStringLiteral("-wal")};
    expected.sort();
    EXPECT_EQ(inFolder, expected);
    EXPECT_TRUE(dao::HeldFiles::holdsBelow(QFileInfo(lib.dir.path()).path()));
    EXPECT_FALSE(dao::HeldFiles::holdsBelow(lib.dir.filePath(QStringLiteral("sub"))));
    lib.db.Close();
    EXPECT_FALSE(dao::HeldFiles::holds(lib.path));
    EXPECT_TRUE(dao::HeldFiles::heldIn(lib.dir.path()).isEmpty());
}

namespace {
// The engine's own answer on `file` opened as a database: SQLITE_OK once it read its schema.
int rawOpenAsLibrary(const QString &file)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

QString lockLines(const QString &library)
{
    QStringList out;
    for (const char *suffix : {"", "-shm"})
        for (const testsupport::FileLock &l : testsupport::ownLocksOn(library + QString::fromLatin1(suffix)))
            out << QStringLiteral("%1%2 %3 %4-%5")
                       .arg(QString::fromLatin1(suffix), l.kind, l.write ? QStringLiteral("W") : QStringLiteral("R"))
                       .arg(l.start)
                       .arg(l.end);
    out.sort();
    return out.join(QStringLiteral(", "));
}
} // namespace

// A library's log, index or journal opened as a library (a probe, a typed name, the engine called directly) is
// refused before the engine locks or unlocks anything on it: the library keeps every lock it had, a writer's
// included, and its commit goes through.
TEST(DaoHeldFiles, ALibrarysOwnFilesAreNeverOpenedAsALibrary)
{
    HeldLibrary lib;
    for (const bool writing : {false, true}) {
        if (writing) {
            lib.db.Execute(QStringLiteral("BEGIN IMMEDIATE"));
            lib.db.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
            ASSERT_TRUE(testsupport::holdsLockOn(lib.path + QStringLiteral("-shm"), 120)) << "no writer's lock";
        }
        for (const char *suffix : {"-shm", "-wal", "-journal"}) {
            const QString file = lib.path + QString::fromLatin1(suffix);
            if (!QFileInfo::exists(file))
                testsupport::writeFile(file, QByteArray(4096, 'j')); // a journal the engine no longer has
            SCOPED_TRACE(std::string(suffix) + (writing ? " while a write is under way" : ""));
            const QString before = lockLines(lib.path);
            try {
                dao::Database::OpenDatabaseReadOnly(file);
                ADD_FAILURE() << "opened as a library";
            } catch (const dao::Error &e) {
                EXPECT_EQ(e.code(), dao::ErrorCode::HeldHere);
                EXPECT_TRUE(e.description().contains(QStringLiteral("是本程序打开着的书库的文件")))
                    << e.description().toStdString();
            }
            if (std::string(suffix) != "-journal") { // the engine holds no journal of a library in log mode
                EXPECT_EQ(rawOpenAsLibrary(file) & 0xff, SQLITE_CANTOPEN);
            }
            EXPECT_EQ(lockLines(lib.path), before);
            EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
        }
        if (writing)
            lib.db.Execute(QStringLiteral("COMMIT"));
    }
    QFile::remove(lib.path + QStringLiteral("-journal"));
    EXPECT_EQ(heldCount(lib.db), 2);
    dao::Snapshot check = lib.db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"));
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
}

// A library in rollback mode holds its journal while it writes: that file is refused as a library too.
TEST(DaoHeldFiles, AHeldJournalIsNotOpenedAsALibrary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rollback.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=PERSIST; CREATE TABLE t(x); BEGIN; INSERT INTO t VALUES(1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QString journal = path + QStringLiteral("-journal");
    ASSERT_TRUE(dao::HeldFiles::holds(journal));
    ASSERT_TRUE(testsupport::openDescriptorsOn(journal) > 0) << "the engine holds no journal";
    EXPECT_EQ(rawOpenAsLibrary(journal) & 0xff, SQLITE_CANTOPEN);
    EXPECT_TRUE(dao::HeldFiles::libraryOpenRefusal(journal).contains(QStringLiteral("是本程序打开着的书库的文件")));
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The same library by another name: a link or a relative path shares it; a hard link, whose log and index would
// be other files, is refused with the reason and leaves nothing beside it.
TEST(DaoHeldFiles, AnotherNameSharesTheLibraryOrIsRefusedWithTheReason)
{
    HeldLibrary lib;
    const QString link = lib.dir.filePath(QStringLiteral("链接.mdb"));
    ASSERT_TRUE(QFile::link(lib.path, link));
    dao::Database throughLink = dao::Database::OpenDatabase(link);
    throughLink.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(heldCount(lib.db), 2);
    throughLink.Close();

    const QString hard = lib.dir.filePath(QStringLiteral("硬链接.mdb"));
    ASSERT_EQ(::link(QFile::encodeName(lib.path).constData(), QFile::encodeName(hard).constData()), 0);
    const QString before = lockLines(lib.path);
    for (const bool readOnly : {false, true}) {
        try {
            readOnly ? dao::Database::OpenDatabaseReadOnly(hard) : dao::Database::OpenDatabase(hard);
            ADD_FAILURE() << "opened through the hard link";
        } catch (const dao::Error &e) {
            EXPECT_EQ(e.code(), dao::ErrorCode::HeldHere);
            EXPECT_TRUE(e.description().contains(QStringLiteral("硬链接")) && e.description().contains(lib.path))
                << e.description().toStdString();
        }
    }
    EXPECT_EQ(rawOpenAsLibrary(hard) & 0xff, SQLITE_CANTOPEN);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(hard + QString::fromLatin1(suffix))) << suffix;
    EXPECT_EQ(lockLines(lib.path), before);
    lib.db.Execute(QStringLiteral("INSERT INTO t VALUES (3)"));
    EXPECT_EQ(heldCount(lib.db), 3);
    // Once the library is closed the other name is a library like any.
    lib.db.Close();
    dao::Database alone = dao::Database::OpenDatabaseReadOnly(hard);
    EXPECT_EQ(heldCount(alone), 3);
}

// A child forked while the parent has the library open is another lock owner: it cannot take the writer's lock
// the parent took after the fork, and the parent's commit stands.
TEST(DaoHeldFiles, AForkedChildSharesNoLockWithItsParent)
{
    HeldLibrary lib;
    EXPECT_EQ(heldCount(lib.db), 1);
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = 0;
        if (::read(go[0], &c, 1) != 1)
            ::_exit(10);
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(lib.path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ::_exit(11);
        sqlite3_busy_timeout(db, 0);
        const int begin = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        int code = (begin & 0xff) == SQLITE_BUSY ? 0 : 12;
        if (begin == SQLITE_OK &&
            sqlite3_exec(db, "INSERT INTO t VALUES (99); COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            code = 13; // wrote beside the parent's writer
        sqlite3_close(db);
        (void)!::write(done[1], &c, 1);
        ::_exit(code);
    }
    lib.db.Execute(QStringLiteral("BEGIN IMMEDIATE"));
    lib.db.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
    char c = 1;
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10/11: the child could not open it, 12: no busy answer, 13: it wrote";
    lib.db.Execute(QStringLiteral("COMMIT"));
    EXPECT_EQ(heldCount(lib.db), 2);
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    dao::Snapshot check = lib.db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"));
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
}

// The side file a waiting program locks is opened without following a link planted under its name: the link's
// target is neither made nor locked, and nobody is taken for a waiter.
TEST(DaoHeldFiles, TheWaitersSideFileFollowsNoLink)
{
    HeldLibrary lib;
    const QString side = dao::WaitAnnouncement::sideFile(lib.path);
    const QString elsewhere = lib.dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(elsewhere, side));
    {
        const dao::WaitAnnouncement waiting(lib.path);
        EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "made through the link";
        EXPECT_FALSE(dao::WaitWatch(lib.path).someoneWaits());
    }
    testsupport::writeFile(elsewhere, "x");
    {
        const dao::WaitAnnouncement waiting(lib.path);
        EXPECT_TRUE(testsupport::ownLocksOn(elsewhere).isEmpty()) << "locked through the link";
    }
    // A real side file works as before.
    ASSERT_TRUE(QFile::remove(side));
    const dao::WaitAnnouncement waiting(lib.path);
    EXPECT_TRUE(dao::WaitWatch(lib.path).someoneWaits());
}
