// While a connection has a library open, nothing else the process does with the library's files takes the
// engine's locks away: another program then still sees the index in use and never rebuilds it under us.
#include "heldlocks.h"
#include "platform/db/BusyWait.h"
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

#include <cstdio>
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

namespace {
qint64 rawCount(const QString &file)
{
    sqlite3 *db = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

QByteArray heldDigestOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The rows a connection finds, or -1 (and the failure) when it cannot read them.
qint64 countOrFailure(const std::function<qint64()> &count)
{
    try {
        return count();
    } catch (const dao::Error &e) {
        ADD_FAILURE() << e.description().toStdString();
        return -1;
    }
}

// The rows another connection finds in the library now: the one that would lose what the index no longer lists.
qint64 freshCount(const QString &library)
{
    return countOrFailure([&library] {
        dao::Database fresh = dao::Database::OpenDatabaseReadOnly(library);
        return heldCount(fresh);
    });
}
} // namespace

// Another library whose log or index is a link (symbolic or hard) to the open library's: opened through the
// database layer or by the engine alone (after a second connection of the open library closed, so that the engine
// keeps a descriptor of it), it is refused, and the open library keeps its committed rows and its locks.
TEST(DaoHeldFiles, ALibraryWhoseLogOrIndexIsALinkToTheOpenLibrarysIsRefused)
{
    struct
    {
        const char *suffix;
        bool symbolic;
        bool raw;
    } cases[] = {
        {"-shm", true, false}, {"-shm", false, false}, {"-wal", true, false}, {"-wal", false, false},
        {"-shm", true, true},  {"-shm", false, true},  {"-wal", true, true},  {"-wal", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.symbolic ? "a symbolic" : "a hard") + " link B.mdb" + c.suffix +
                     (c.raw ? ", the engine's own open" : ", through the database layer"));
        HeldLibrary lib;
        for (int i = 0; i < 5; ++i)
            lib.db.Execute(QStringLiteral("INSERT INTO t VALUES (10)"));
        const qint64 rows = heldCount(lib.db);
        ASSERT_EQ(rows, 6);
        const QString other = lib.dir.filePath(QStringLiteral("B.mdb"));
        {
            dao::Database b = dao::Database::CreateDatabase(other, QString());
            b.Execute(QStringLiteral("CREATE TABLE t(x)"));
            b.Execute(QStringLiteral("INSERT INTO t VALUES (1), (2), (3)"));
        }
        for (const char *s : {"-wal", "-shm"})
            QFile::remove(other + QString::fromLatin1(s));
        const QString link = other + QString::fromLatin1(c.suffix);
        const QString target = lib.path + QString::fromLatin1(c.suffix);
        ASSERT_TRUE(c.symbolic
                        ? QFile::link(target, link)
                        : ::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0);
        const QByteArray otherBytes = heldDigestOf(other);
        const QString locks = lockLines(lib.path);
        if (c.raw) {
            ASSERT_EQ(rawCount(lib.path), rows); // a second connection, closed again
            EXPECT_EQ(rawOpenAsLibrary(other) & 0xff, SQLITE_CANTOPEN);
        } else {
            try {
                dao::Database opened = dao::Database::OpenDatabase(other);
                ADD_FAILURE() << "opened, with " << countOrFailure([&opened] { return heldCount(opened); }) << " rows";
            } catch (const dao::Error &e) {
                EXPECT_EQ(e.code(), dao::ErrorCode::HeldHere);
                EXPECT_TRUE(e.description().contains(QStringLiteral("链接")) && e.description().contains(lib.path))
                    << e.description().toStdString();
            }
        }
        const qint64 kept = countOrFailure([&lib] { return heldCount(lib.db); });
        const qint64 keptFresh = freshCount(lib.path);
        std::printf("[rows] %s link B.mdb%s, %s: the open library's rows %lld before, %lld after (%lld read anew)\n",
                    c.symbolic ? "symbolic" : "hard", c.suffix, c.raw ? "engine's open" : "database layer",
                    static_cast<long long>(rows), static_cast<long long>(kept), static_cast<long long>(keptFresh));
        EXPECT_EQ(kept, rows);
        EXPECT_EQ(keptFresh, rows);
        EXPECT_EQ(lockLines(lib.path), locks);
        EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
        EXPECT_EQ(heldDigestOf(other), otherBytes);
        EXPECT_EQ(countOrFailure([&lib] {
                      dao::Snapshot check = lib.db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"));
                      return check.value(0).toString() == QLatin1String("ok") ? 1 : 0;
                  }),
                  1);
        // B itself is whole once the link is gone.
        EXPECT_TRUE(QFile::remove(link)) << "the link was taken away";
        EXPECT_EQ(freshCount(other), 3);
    }
}

// The engine takes a descriptor it kept from a closed connection of the library (while another holds locks on it)
// for any name of the same file, opening nothing: a hard link of the open library is refused all the same.
TEST(DaoHeldFiles, ADescriptorKeptFromAClosedConnectionLetsNoHardLinkIn)
{
    HeldLibrary lib;
    lib.db.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
    const QString hard = lib.dir.filePath(QStringLiteral("硬链接.mdb"));
    ASSERT_EQ(::link(QFile::encodeName(lib.path).constData(), QFile::encodeName(hard).constData()), 0);
    const int descriptors = testsupport::openDescriptorsOn(lib.path);
    ASSERT_EQ(rawCount(lib.path), 2);
    ASSERT_GT(testsupport::openDescriptorsOn(lib.path), descriptors) << "the engine kept no descriptor to reuse";
    const QString locks = lockLines(lib.path);
    EXPECT_EQ(rawOpenAsLibrary(hard) & 0xff, SQLITE_CANTOPEN);
    EXPECT_EQ(rawCount(hard), -1);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(hard + QString::fromLatin1(suffix))) << suffix;
    EXPECT_EQ(lockLines(lib.path), locks);
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    // The library's own name takes the kept descriptor as before.
    EXPECT_EQ(rawCount(lib.path), 2);
    lib.db.Execute(QStringLiteral("INSERT INTO t VALUES (3)"));
    EXPECT_EQ(freshCount(lib.path), 3);
}

// A journal left beside the open library (the engine keeps none in log mode) is named as what it is, at once:
// the further open neither waits for the lock this program holds itself nor blames another program.
TEST(DaoHeldFiles, AStrayJournalBesideTheOpenLibraryIsNamedAtOnce)
{
    HeldLibrary lib;
    int steps = 0;
    dao::BusyWait::setWaiter(
        [&steps](qint64, int) {
            ++steps;
            return false; // slept by the wait itself
        },
        {});
    const QString journal = lib.path + QStringLiteral("-journal");
    const struct
    {
        const char *what;
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {"a journal with a header", QByteArray(4096, 'j'), true},
        {"a journal whose first byte is zero", QByteArray(1, '\0') + QByteArray(4095, 'j'), false},
        {"an empty journal", QByteArray(), false},
    };
    for (const auto &c : cases) {
        testsupport::writeFile(journal, c.bytes);
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (readOnly ? ", read-only" : ", to write"));
            try {
                dao::Database again =
                    readOnly ? dao::Database::OpenDatabaseReadOnly(lib.path) : dao::Database::OpenDatabase(lib.path);
                EXPECT_FALSE(c.refused) << "opened";
                EXPECT_EQ(heldCount(again), 1);
            } catch (const dao::Error &e) {
                EXPECT_TRUE(c.refused) << e.description().toStdString();
                EXPECT_EQ(e.code(), dao::ErrorCode::HeldHere);
                EXPECT_TRUE(e.description().contains(journal) &&
                            e.description().contains(QStringLiteral("回滚日志文件")) &&
                            e.description().contains(QStringLiteral("移到别处")))
                    << e.description().toStdString();
                EXPECT_FALSE(e.description().contains(QStringLiteral("其他程序"))) << e.description().toStdString();
            }
        }
        EXPECT_EQ(heldDigestOf(journal), c.bytes) << "the journal was touched";
    }
    EXPECT_EQ(steps, 0) << "waited";
    ASSERT_TRUE(QFile::remove(journal));
    EXPECT_EQ(freshCount(lib.path), 1);
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
}
