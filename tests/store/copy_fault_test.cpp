// Copies between libraries on a disk that fails: pasteLXTo, mergeBookTo and the whole-library copy under a
// write, sync or rename that fails at every point (or a dense sample of them). Afterwards both libraries pass
// the engine's check and the project's verify, the source holds all it held, the count answered is the
// number of records the target's file really holds, and the failure comes back with its reason.
#include "libfixture.h"
#include "libraryfixture.h"

#include "platform/iofault.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;
using libraryfixture::expectSound;
using libraryfixture::noise;
using platform::IoFault;

namespace {
qint64 treeRows(const QString &path)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path));
    return count(b, QStringLiteral("SELECT count(*) FROM tree"));
}

struct faultKind
{
    const char *name;
    IoFault::Op op;
    int error;
    bool sticky;
    const char *reason;
};

const faultKind kKinds[] = {
    {"disk full", IoFault::Write, ENOSPC, true, "磁盘空间不足"},
    {"one failed write", IoFault::Write, EIO, false, "磁盘读写错误"},
};

// The failure points to try of `total`: every one up to 40, else 40 spread over all of them with the
// first and the last.
QList<int> samplePoints(int total)
{
    QList<int> out;
    if (total <= 40) {
        for (int n = 1; n <= total; ++n)
            out << n;
        return out;
    }
    for (int k = 0; k < 40; ++k)
        out << 1 + int(qint64(total - 1) * k / 39);
    return out;
}

class CopyFault : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString srcPath, dstTemplate, targetDir;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Source: 大类 (2) with 30 items of 20 KB, one with a note; a second top-level category 其他 (40).
        ctreebook src;
        openNewLibrary(src, dir, QStringLiteral("src.mdb"));
        srcPath = src.myDBName();
        addCategory(src, 2, 1, QStringLiteral("大类"));
        for (int i = 0; i < 30; ++i)
            addItem(src, 10 + i, 2, QStringLiteral("书%1").arg(i), QStringLiteral("txt"), noise(20 * 1024, i + 1));
        exec(src, QStringLiteral("INSERT INTO note(id, Note2) VALUES(12, '读书笔记')"));
        addCategory(src, 40, 1, QStringLiteral("其他"));
        addItem(src, 41, 40, QStringLiteral("附"), QStringLiteral("txt"), noise(8 * 1024, 99));
        src.closeDB();
        // Target: 收件 (2) with three items: four records of its own.
        ctreebook dst;
        openNewLibrary(dst, dir, QStringLiteral("dst.mdb"));
        dstTemplate = dst.myDBName();
        addCategory(dst, 2, 1, QStringLiteral("收件"));
        for (int i = 0; i < 3; ++i)
            addItem(dst, 3 + i, 2, QStringLiteral("旧%1").arg(i), QStringLiteral("txt"), textOf(3000));
        dst.closeDB();
        targetDir = dir.filePath(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkpath(targetDir));
    }

    // More records than one write batch holds: 多 (100) with 700 one-byte items (200…899).
    void addManyItems()
    {
        ctreebook src;
        ASSERT_TRUE(src.openDB(srcPath));
        dao::Transaction t(src.myDB());
        addCategory(src, 100, 1, QStringLiteral("多"));
        for (int i = 0; i < 700; ++i)
            addItem(src, 200 + i, 100, QStringLiteral("小%1").arg(i), QStringLiteral("txt"), QByteArray("x"));
        t.commit();
    }

    // A fresh copy of the target library in a folder of its own, where the faults are armed.
    QString freshTarget()
    {
        const QString path = targetDir + QStringLiteral("/dst.mdb");
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        EXPECT_TRUE(QFile::copy(dstTemplate, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // Runs `copy` (source object, target object) once to count the target's writes of the kind, then once
    // per failure point; checks every run.
    void everyFailurePoint(const faultKind &kind, qint64 wholeCopy,
                           const std::function<qint32(ctreebook &, ctreebook &)> &copy)
    {
        const qint64 srcBefore = treeRows(srcPath);
        int total = 0;
        {
            ctreebook src, dst;
            ASSERT_TRUE(src.openDB(srcPath));
            ASSERT_TRUE(dst.openDB(freshTarget()));
            platform::IoFaultScope scope({kind.op, 0, kind.error, kind.sticky, targetDir});
            EXPECT_EQ(copy(src, dst), wholeCopy);
            EXPECT_TRUE(src.lastWrite().complete());
            total = IoFault::seen();
        }
        ASSERT_GT(total, 0);
        int fired = 0, partial = 0;
        for (const int n : samplePoints(total)) {
            SCOPED_TRACE(n);
            const QString target = freshTarget();
            const qint64 before = treeRows(target);
            qint32 answered = 0;
            writeOutcome outcome;
            QStringList lines;
            bool didFire = false;
            {
                ctreebook src, dst;
                ASSERT_TRUE(src.openDB(srcPath));
                ASSERT_TRUE(dst.openDB(target));
                QObject::connect(&src, &ctreebook::showmsg,
                                 [&lines](qintptr &, const QString &text, bool &) { lines << text; });
                platform::IoFaultScope scope({kind.op, n, kind.error, kind.sticky, targetDir});
                answered = copy(src, dst);
                outcome = src.lastWrite();
                didFire = IoFault::fired();
            }
            const qint64 stored = treeRows(target) - before;
            EXPECT_EQ(answered, stored) << "the answer counts what the file holds";
            EXPECT_EQ(outcome.count(), stored);
            if (didFire && stored < wholeCopy) {
                ++fired;
                partial += stored > 0 ? 1 : 0;
                EXPECT_FALSE(outcome.complete());
                EXPECT_EQ(outcome.outcome(), writeOutcome::failed);
                EXPECT_TRUE(outcome.reason().startsWith(QString::fromUtf8(kind.reason)))
                    << outcome.reason().toStdString();
                EXPECT_FALSE(lines.filter(QStringLiteral("共导入")).size() > 0) << "no closing line of a whole copy";
                EXPECT_TRUE(lines.last().startsWith(QStringLiteral("复制没有完成: ") + QString::fromUtf8(kind.reason)))
                    << lines.last().toStdString();
            } else {
                EXPECT_EQ(stored, wholeCopy) << "a failure the engine got past leaves a whole copy";
                EXPECT_TRUE(outcome.complete());
            }
            expectSound(target);
            EXPECT_EQ(treeRows(srcPath), srcBefore);
        }
        EXPECT_GT(fired, 0);
        RecordProperty(kind.name, QStringLiteral("%1 points, %2 failed, %3 in part")
                                      .arg(samplePoints(total).size())
                                      .arg(fired)
                                      .arg(partial)
                                      .toStdString());
    }
};
} // namespace

// The case: a category of 30 items copied into a target whose disk fills up: never a count of
// records that are not there, and a partial copy is a readable subtree.
TEST_F(CopyFault, PasteAnswersOnlyWhatTheTargetHolds)
{
    for (const faultKind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        everyFailurePoint(kind, 31, [](ctreebook &src, ctreebook &dst) { return src.pasteLXTo(2, 2, dst); });
    }
}

TEST_F(CopyFault, MergeAnswersOnlyWhatTheTargetHolds)
{
    for (const faultKind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        everyFailurePoint(kind, 33, [](ctreebook &src, ctreebook &dst) { return src.mergeBookTo(dst); });
    }
}

// More records than one batch holds: a failure in a later batch keeps the batches committed before it, and
// the count says exactly those.
TEST_F(CopyFault, ALaterBatchFailingKeepsTheCommittedOnesCounted)
{
    addManyItems();
    everyFailurePoint(kKinds[0], 33 + 701, [](ctreebook &src, ctreebook &dst) { return src.mergeBookTo(dst); });
}

// The read-back a move waits for: a whole copy reads back, a copy cut short or changed does not.
TEST_F(CopyFault, ReadBackTellsAWholeCopyFromAPartOne)
{
    ctreebook src, dst;
    ASSERT_TRUE(src.openDB(srcPath));
    ASSERT_TRUE(dst.openDB(freshTarget()));
    ASSERT_EQ(src.pasteLXTo(2, 2, dst), 31);
    const qint32 top = src.lastCopyTopId();
    ASSERT_GT(top, 0);
    EXPECT_TRUE(src.copyReadsBack(2, dst, top));
    exec(dst, QStringLiteral("DELETE FROM nr WHERE id = (SELECT max(id) FROM nr)"));
    EXPECT_FALSE(src.copyReadsBack(2, dst, top)) << "an item without its content";
    exec(dst, QStringLiteral("DELETE FROM tree WHERE id = (SELECT max(id) FROM tree)"));
    EXPECT_FALSE(src.copyReadsBack(2, dst, top)) << "an item missing";
}

// The whole-library copy (the driver's copy): a failure anywhere leaves no library and no work file at the
// target's name, and says why.
TEST_F(CopyFault, WholeLibraryCopyLeavesNothingHalfMade)
{
    const QString target = targetDir + QStringLiteral("/copy.mdb");
    int total = 0;
    {
        ctreebook src;
        ASSERT_TRUE(src.openDB(srcPath));
        platform::IoFaultScope scope({IoFault::Write, 0, ENOSPC, true, targetDir});
        ASSERT_TRUE(src.dupicateDB(target, QString(), QString()));
        total = IoFault::seen();
    }
    ASSERT_GT(total, 0);
    const qint64 srcRows = treeRows(srcPath);
    for (const IoFault::Op op : {IoFault::Write, IoFault::Sync, IoFault::Rename}) {
        for (const int n : op == IoFault::Write ? samplePoints(total) : QList<int>{1, 2}) {
            SCOPED_TRACE(QStringLiteral("op %1 at %2").arg(int(op)).arg(n).toStdString());
            QDir(targetDir).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(targetDir));
            ctreebook src;
            ASSERT_TRUE(src.openDB(srcPath));
            bool ok = false, didFire = false;
            {
                platform::IoFaultScope scope({op, n, ENOSPC, true, targetDir});
                ok = src.dupicateDB(target, QString(), QString());
                didFire = IoFault::fired();
            }
            const QStringList left =
                QDir(targetDir).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral(".mdb"));
            if (didFire && src.lastWrite().inDoubt() > 0) {
                // The copy took its name but the name could not be synced: it stands whole, and may or may not
                // after a power cut. Said to be unknown, never a copy that failed.
                EXPECT_FALSE(ok);
                EXPECT_EQ(op, IoFault::Sync);
                EXPECT_EQ(src.lastWrite().inDoubt(), srcRows);
                EXPECT_EQ(treeRows(target), srcRows);
            } else if (didFire) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(src.lastWrite().outcome(), writeOutcome::failed);
                EXPECT_FALSE(src.lastWrite().reason().isEmpty());
                EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
            } else {
                EXPECT_TRUE(ok);
                EXPECT_EQ(treeRows(target), srcRows);
            }
            EXPECT_EQ(treeRows(srcPath), srcRows);
        }
    }
}

// The disk fails while a given record of a subtree is copied (the first, one in the middle, the last of 701,
// more than one batch holds): the count answered is what a new connection finds in the target, the records
// from the failing one on are not there, and the reason is the disk's, also in lastError().
TEST_F(CopyFault, ADiskFailingAtOneRecordLeavesTheCountTheFileHolds)
{
    addManyItems();
    struct failingRecord
    {
        const char *name;
        int record; // counted in copy order from 1
        int error;
        const char *reason;
    };
    const failingRecord cases[] = {
        {"first record, disk full", 1, ENOSPC, "磁盘空间不足"},
        {"middle record, disk full", 351, ENOSPC, "磁盘空间不足"},
        {"middle record, I/O error", 351, EIO, "磁盘读写错误"},
        {"last record, disk full", 701, ENOSPC, "磁盘空间不足"},
    };
    for (const failingRecord &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = freshTarget();
        const qint64 before = treeRows(target);
        writeOutcome outcome;
        QString lastError;
        bool didFire = false;
        {
            ctreebook src, dst;
            ASSERT_TRUE(src.openDB(srcPath));
            ASSERT_TRUE(dst.openDB(target));
            int started = 0;
            QObject::connect(&src, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
                if (text.startsWith(QStringLiteral("正在转出: ")) && ++started == c.record)
                    IoFault::arm({IoFault::Write, 1, c.error, true, targetDir});
            });
            outcome = src.pasteLXToOutcome(100, 2, dst);
            didFire = IoFault::fired();
            IoFault::disarm();
            lastError = src.lastError();
            ASSERT_GE(started, c.record);
        }
        ASSERT_TRUE(didFire);
        const qint64 stored = treeRows(target) - before;
        EXPECT_EQ(outcome.count(), stored) << "the answer counts what the file holds";
        EXPECT_LT(stored, c.record) << "nothing from the failing record on";
        if (c.record == 1) {
            EXPECT_EQ(outcome.outcome(), writeOutcome::failed);
        }
        if (c.record > 500) {
            EXPECT_EQ(outcome.outcome(), writeOutcome::failed);
            EXPECT_GT(outcome.count(), 0) << "a committed batch stays counted";
        }
        EXPECT_FALSE(outcome.complete());
        EXPECT_TRUE(outcome.reason().startsWith(QString::fromUtf8(c.reason))) << outcome.reason().toStdString();
        EXPECT_EQ(lastError, outcome.reason());
        expectSound(target);
    }
}

// The source's disk fails while a copied category's children are listed: they are not copied, and the copy
// says so with the disk's reason instead of answering a whole copy of the category alone.
TEST_F(CopyFault, ChildrenThatCannotBeListedMakeTheCopyIncomplete)
{
    {
        ctreebook src;
        ASSERT_TRUE(src.openDB(srcPath));
        // Without a note table the category's listing is the first read of the source after its row is copied.
        exec(src, QStringLiteral("DROP TABLE note"));
    }
    const QString target = freshTarget();
    const qint64 before = treeRows(target);
    writeOutcome outcome;
    bool didFire = false;
    {
        ctreebook src, dst;
        ASSERT_TRUE(src.openDBReadOnly(srcPath));
        ASSERT_TRUE(dst.openDB(target));
        QObject::connect(&src, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
            if (text != QStringLiteral("正在转出: 大类......"))
                return;
            // Another program's write makes the source read its file afresh.
            ctreebook other;
            ASSERT_TRUE(other.openDB(srcPath));
            ASSERT_GT(other.insertText(40, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
            other.closeDB();
            IoFault::arm({IoFault::Read, 1, EIO, true, srcPath});
        });
        outcome = src.pasteLXToOutcome(2, 2, dst);
        didFire = IoFault::fired();
        IoFault::disarm();
    }
    ASSERT_TRUE(didFire);
    const qint64 stored = treeRows(target) - before;
    EXPECT_EQ(outcome.count(), stored);
    EXPECT_LT(stored, 31);
    EXPECT_EQ(outcome.outcome(), writeOutcome::failed);
    EXPECT_TRUE(outcome.reason().startsWith(QStringLiteral("磁盘读写错误"))) << outcome.reason().toStdString();
    expectSound(target);
}
