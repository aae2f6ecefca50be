// The seam of failing disks: the Nth write, sync, truncation or rename under the library file layer and the
// plain-file helpers fails as the system would fail it, the writer answers the failure with the reason, and
// what was there before stays whole. A few cases run for real on a small tmpfs to hold the seam to the kernel.
#include "platform/atomicfile.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Recordset.h"
#include "platform/db/Snapshot.h"
#include "platform/db/TableDef.h"
#include "platform/db/Transaction.h"
#include "platform/durablebatch.h"
#include "platform/iofault.h"
#include "platform/renamenoreplace.h"

#include "smalltmpfs.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {
using platform::IoFault;

void faultMakeTable(const QString &file)
{
    dao::Database db = dao::Database::CreateDatabase(file, QString());
    dao::TableDef t = db.CreateTableDef(QStringLiteral("nr"));
    t.appendField(t.CreateField(QStringLiteral("id"), dao::dbLong));
    t.appendField(t.CreateField(QStringLiteral("nr"), dao::dbLongBinary));
    dao::Index pk = t.CreateIndex(QStringLiteral("primaryKey"));
    pk.Fields = QStringLiteral("+id");
    pk.Primary = pk.Unique = true;
    t.appendIndex(pk);
    db.appendTableDef(t);
}

void addRow(dao::Database &db, int id, const QByteArray &content)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("nr"));
    dao::Transaction tx(db);
    rs.AddNew();
    rs.setValue(QStringLiteral("id"), id);
    rs.AppendChunk(QStringLiteral("nr"), content);
    rs.Update();
    tx.commit();
}

QString integrity(const dao::Database &db)
{
    return db.OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString();
}

qint64 rowCount(const dao::Database &db)
{
    return db.OpenRecordset(QStringLiteral("SELECT count(*) FROM nr")).value(0).toLongLong();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct LibraryCase
{
    const char *name;
    IoFault::Op op;
    int error;
    dao::ErrorCode code;
    const char *reason;
};

} // namespace

// Counting: an armed plan with no failing operation sees each kind only under its own path.
TEST(IoFaultSeam, CountsOperationsUnderItsPathOnly)
{
    QTemporaryDir a, b;
    const QString fa = a.path() + QStringLiteral("/a.mdb"), fb = b.path() + QStringLiteral("/b.mdb");
    faultMakeTable(fa);
    faultMakeTable(fb);
    dao::Database da = dao::Database::OpenDatabase(fa), db = dao::Database::OpenDatabase(fb);
    {
        platform::IoFaultScope scope({IoFault::Write, 0, ENOSPC, true, a.path()});
        addRow(db, 1, QByteArray(5000, 'b'));
        EXPECT_EQ(IoFault::seen(), 0) << "the other library's writes are not counted";
        addRow(da, 1, QByteArray(5000, 'a'));
        EXPECT_GT(IoFault::seen(), 0);
        EXPECT_FALSE(IoFault::fired());
    }
    EXPECT_EQ(IoFault::check(IoFault::Write, fa), 0) << "disarmed";
}

// Every kind of failure under the library file: the write that meets it throws the layer's error with the
// user's reason, nothing of it is kept, the file stays sound, and the next write after the disk recovers works.
TEST(IoFaultSeam, LibraryWritesFailWithTheReasonAndLoseNothingCommitted)
{
    const LibraryCase cases[] = {
        {"write, full", IoFault::Write, ENOSPC, dao::ErrorCode::DiskFull, "磁盘空间不足"},
        {"write, io", IoFault::Write, EIO, dao::ErrorCode::DiskIO, "磁盘读写错误"},
        {"sync, full", IoFault::Sync, ENOSPC, dao::ErrorCode::DiskFull, "磁盘空间不足"},
        {"sync, io", IoFault::Sync, EIO, dao::ErrorCode::DiskIO, "磁盘读写错误"},
        {"truncate, io", IoFault::Truncate, EIO, dao::ErrorCode::DiskIO, "磁盘读写错误"},
        {"truncate, full", IoFault::Truncate, ENOSPC, dao::ErrorCode::DiskFull, "磁盘空间不足"},
        {"sync, read-only", IoFault::Sync, EROFS, dao::ErrorCode::DiskIO, "磁盘只读"},
    };
    for (const LibraryCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/lib.mdb");
        faultMakeTable(file);
        dao::Database db = dao::Database::OpenDatabase(file);
        addRow(db, 1, QByteArray(3000, '1'));
        std::optional<dao::Error> caught;
        {
            platform::IoFaultScope scope({c.op, 1, c.error, true, dir.path()});
            try {
                // Writes reach the file on every commit; syncs and truncations with a checkpoint of the log.
                addRow(db, 2, QByteArray(3000, '2'));
                db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                addRow(db, 3, QByteArray(3000, '3'));
                db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            } catch (const dao::Error &e) {
                caught = e;
            }
            EXPECT_TRUE(IoFault::fired());
        }
        ASSERT_TRUE(caught.has_value()) << "the failure reaches the caller";
        EXPECT_EQ(caught->code(), c.code);
        EXPECT_EQ(caught->description(), QString::fromUtf8(c.reason)) << "the user's words only";
        db.Close();
        dao::Database again = dao::Database::OpenDatabase(file);
        EXPECT_EQ(integrity(again), QStringLiteral("ok"));
        EXPECT_GE(rowCount(again), 1) << "what was committed before stays";
        addRow(again, 10, QByteArray(100, 'x'));
        again.Close();
    }
}

// The atomic file: a failure at its write, flush or rename leaves the old file whole, no temporary file,
// and the reason in the answer.
TEST(IoFaultSeam, AtomicFileKeepsTheOldFileOnEveryFailure)
{
    const struct
    {
        IoFault::Op op;
        int error;
        const char *reason;
    } cases[] = {{IoFault::Write, ENOSPC, "磁盘空间不足"},
                 {IoFault::Sync, EIO, "磁盘读写错误"},
                 {IoFault::Rename, ENOSPC, "磁盘空间不足"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.op));
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/settings.ini");
        testsupport::writeFile(file, "old");
        QString why;
        {
            platform::IoFaultScope scope({c.op, 1, c.error, true, QString()});
            EXPECT_FALSE(platform::writeFileAtomic(file, "new and longer", &why));
        }
        EXPECT_EQ(why, QString::fromUtf8(c.reason));
        EXPECT_EQ(testsupport::readFile(file), QByteArray("old"));
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("settings.ini")});
    }
}

// The durable batch: a failed write refuses the file, a failed flush or rename fails the batch's files; no
// file stands at its final name, no temporary file is left, and the batch tells why.
TEST(IoFaultSeam, DurableBatchNamesItsFailuresAndLeavesNothingBehind)
{
    for (const IoFault::Op op : {IoFault::Write, IoFault::Sync, IoFault::Rename}) {
        SCOPED_TRACE(int(op));
        QTemporaryDir dir;
        QStringList failed;
        int firstError = 0;
        bool added = true;
        {
            platform::IoFaultScope scope({op, 1, ENOSPC, true, QString()});
            platform::DurableBatch batch;
            added = batch.add(dir.path() + QStringLiteral("/a.txt"), "aaaa", QStringLiteral("a"));
            failed = batch.commit();
            firstError = batch.firstError();
        }
        EXPECT_EQ(added, op != IoFault::Write);
        EXPECT_EQ(failed, op == IoFault::Write ? QStringList() : QStringList{QStringLiteral("a")});
        EXPECT_EQ(firstError, ENOSPC);
        EXPECT_EQ(entries(dir.path()), QStringList()) << "neither the file nor its temporary file";
    }
}

// The no-replace rename answers the injected errno and moves nothing.
TEST(IoFaultSeam, RenameFailsWithTheInjectedError)
{
    QTemporaryDir dir;
    const QString from = dir.path() + QStringLiteral("/from"), to = dir.path() + QStringLiteral("/to");
    testsupport::writeFile(from, "x");
    {
        platform::IoFaultScope scope({IoFault::Rename, 1, EIO, false, QString()});
        EXPECT_EQ(platform::renameNoReplace(from, to), EIO);
        EXPECT_EQ(platform::renameNoReplace(from, to), 0) << "not sticky: the next one goes through";
    }
    EXPECT_TRUE(QFileInfo::exists(to));
}

// The same failures from the kernel on a nearly full tmpfs: the library write, the atomic file and the
// durable batch answer them exactly as the seam makes them.
TEST(IoFaultSeam, KernelFullDiskAnswersAsTheSeam)
{
    testsupport::SmallTmpfs fs(600);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs; the seam is only checked against itself here";
    const QString file = fs.path() + QStringLiteral("/lib.mdb");
    faultMakeTable(file);
    {
        dao::Database db = dao::Database::OpenDatabase(file);
        addRow(db, 1, QByteArray(3000, '1'));
        testsupport::writeFile(fs.path() + QStringLiteral("/old.ini"), "old");
        testsupport::leaveRoom(fs.path(), 16 * 1024);
        std::optional<dao::Error> caught;
        try {
            addRow(db, 2, QByteArray(200 * 1024, '2'));
        } catch (const dao::Error &e) {
            caught = e;
        }
        ASSERT_TRUE(caught.has_value());
        EXPECT_EQ(caught->code(), dao::ErrorCode::DiskFull);
        EXPECT_EQ(caught->description(), QStringLiteral("磁盘空间不足"));

        QString why;
        EXPECT_FALSE(
            platform::writeFileAtomic(fs.path() + QStringLiteral("/old.ini"), QByteArray(300 * 1024, 'n'), &why));
        EXPECT_EQ(why, QStringLiteral("磁盘空间不足"));
        EXPECT_EQ(testsupport::readFile(fs.path() + QStringLiteral("/old.ini")), QByteArray("old"));

        platform::DurableBatch batch;
        EXPECT_FALSE(
            batch.add(fs.path() + QStringLiteral("/big.bin"), QByteArray(300 * 1024, 'b'), QStringLiteral("big")));
        EXPECT_EQ(batch.firstError(), ENOSPC);
        EXPECT_EQ(batch.commit(), QStringList());
        db.Close();
    }
    QFile::remove(fs.path() + QStringLiteral("/filler"));
    dao::Database again = dao::Database::OpenDatabase(file);
    EXPECT_EQ(integrity(again), QStringLiteral("ok"));
    EXPECT_EQ(rowCount(again), 1);
    again.Close();
    EXPECT_EQ(entries(fs.path()), (QStringList{QStringLiteral("lib.mdb"), QStringLiteral("old.ini")}));
}

// A full disk the engine meets outside a write (growing the shared index of the log when the library is
// opened) is named a full disk, as the kernel answers it, not an I/O error.
TEST(IoFaultSeam, AFullDiskMetOutsideAWriteIsNamedFull)
{
    testsupport::SmallTmpfs fs(600);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const QString file = fs.path() + QStringLiteral("/lib.mdb");
    faultMakeTable(file);
    testsupport::leaveRoom(fs.path(), 0);
    std::optional<dao::Error> caught;
    try {
        dao::Database db = dao::Database::OpenDatabase(file);
        addRow(db, 1, QByteArray(3000, '1'));
    } catch (const dao::Error &e) {
        caught = e;
    }
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(caught->code(), dao::ErrorCode::DiskFull);
    EXPECT_EQ(caught->description(), QStringLiteral("磁盘空间不足"));
    QFile::remove(fs.path() + QStringLiteral("/filler"));
    dao::Database again = dao::Database::OpenDatabase(file);
    EXPECT_EQ(integrity(again), QStringLiteral("ok"));
}

// Every reason a file operation can give the user is in the user's words, the errno kept for any other.
TEST(IoFaultSeam, EveryReasonIsChinese)
{
    for (const int error : {ENOSPC, EDQUOT, EIO, EROFS, EACCES, EPERM, ENAMETOOLONG, EFBIG, ENOENT, ENOTDIR, EISDIR,
                            EEXIST, EXDEV, EBUSY, EMFILE, ENOMEM, ESTALE, EINVAL, EOVERFLOW}) {
        SCOPED_TRACE(error);
        const QString why = IoFault::reason(error);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(why.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << why.toStdString();
    }
    EXPECT_EQ(IoFault::reason(EOVERFLOW), QStringLiteral("系统错误 %1").arg(EOVERFLOW));
    // A Qt file that failed: the errno of the failed call, not Qt's English text.
    QFile missing(QStringLiteral("/nonexistent-folder/x"));
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(IoFault::reasonOf(missing), QStringLiteral("文件或文件夹不存在"));
}
