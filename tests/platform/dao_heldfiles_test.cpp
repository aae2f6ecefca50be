// While a connection has a library open, nothing else the process does with the library's files takes the
// engine's locks away: another program then still sees the index in use and never rebuilds it under us.
#include "heldlocks.h"
#include "platform/db/Database.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/Snapshot.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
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
