// Writers that decide on a read, on a disk that fails that read: each read the call makes is failed in turn, once
// and from then on, on a fresh copy of the library. A read that fails stops the write with the disk's reason;
// it is never taken for "nothing there" (an empty library merged as done, a move into the category's own
// subtree, a document replaced without asking, a question bank copied as an ordinary library).
#include "libfixture.h"

#include "platform/iofault.h"
#include "store/libformat.h"
#include "store/libraryTextBatch.h"
#include "store/writeOutcome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace libfixture;
using platform::IoFault;

namespace {
const QString kWrfDiskReason = QStringLiteral("磁盘读写错误");

qint64 wrfTreeRows(const QString &path)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path));
    return count(b, QStringLiteral("SELECT count(*) FROM tree"));
}

// Items of the file that have no content row: a copy must never leave one behind.
qint64 wrfItemsWithoutContent(const QString &path)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path));
    return count(b, QStringLiteral("SELECT count(*) FROM tree WHERE path=0 AND id NOT IN (SELECT id FROM nr)"));
}

// A fresh copy of `from` at `to` (no log beside it), so that every run starts from the same file.
QString wrfFreshCopy(const QString &from, const QString &to)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(to + QLatin1String(suffix));
    EXPECT_TRUE(QFile::copy(from, to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return to;
}

// Another program's write makes `b` read the file afresh at its next read, past its page cache: then every
// read of the call goes to the disk. It adds one item under the root.
void wrfChangedElsewhere(const QString &path)
{
    ctreebook other;
    ASSERT_TRUE(other.openDB(path));
    ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
}

struct wrfTally
{
    int runs = 0, failed = 0, toldDisk = 0;
};

// Runs `once` with the reads under `folder` counted, then once per read failing (transient, then sticky).
// `once` makes its fresh copy, opens it, arms the plan it is given around the call alone, and checks the file;
// it answers whether the call reported a failure and with which reason.
void wrfEveryRead(const QString &folder, const std::function<std::pair<bool, QString>(const IoFault::Plan &)> &once,
                  wrfTally &tally)
{
    int total = 0;
    {
        SCOPED_TRACE("counting run");
        const auto [failed, reason] = once({IoFault::Read, 0, EIO, false, folder});
        ASSERT_FALSE(failed) << reason.toStdString();
        total = IoFault::seen();
    }
    ASSERT_GT(total, 0) << "the call read nothing from the disk";
    for (const bool sticky : {false, true}) {
        for (int k = 1; k <= total; ++k) {
            SCOPED_TRACE(
                QStringLiteral("read %1 of %2 fails%3").arg(k).arg(total).arg(sticky ? ", sticky" : "").toStdString());
            const auto [failed, reason] = once({IoFault::Read, k, EIO, sticky, folder});
            ++tally.runs;
            if (failed) {
                ++tally.failed;
                EXPECT_FALSE(reason.isEmpty());
                tally.toldDisk += reason.startsWith(kWrfDiskReason) ? 1 : 0;
            }
        }
    }
}

class WriterReadFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *sub : {"src", "dst", "lib"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
    }
    QString at(const char *rel) const { return dir.filePath(QString::fromUtf8(rel)); }

    QTemporaryDir dir;
};
} // namespace

// 合并 of a whole library: a top list that cannot be read merges nothing and says why; a merge that says it is
// done holds every record of the source.
TEST_F(WriterReadFault, AMergeWhoseSourceCannotBeReadIsNeverDone)
{
    const QString srcTemplate = at("a.mdb");
    {
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(srcTemplate));
        ASSERT_TRUE(b.openDB(srcTemplate));
        addCategory(b, 2, 1, QStringLiteral("大类"));
        for (int i = 0; i < 5; ++i)
            addItem(b, 10 + i, 2, QStringLiteral("书%1").arg(i), QStringLiteral("txt"), textOf(3000 + i));
        addCategory(b, 40, 1, QStringLiteral("其他"));
        addItem(b, 41, 40, QStringLiteral("附"), QStringLiteral("txt"), textOf(500));
    }
    const QString dstTemplate = at("dst.mdb");
    {
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(dstTemplate));
        ASSERT_TRUE(maker.openDB(dstTemplate));
    }
    // What a whole merge adds: the records below the root, and the one each run's other program adds.
    const qint64 whole = 9;
    wrfTally tally;
    wrfEveryRead(
        at("src"),
        [&](const IoFault::Plan &plan) -> std::pair<bool, QString> {
            const QString src = wrfFreshCopy(srcTemplate, at("src/a.mdb"));
            const QString target = wrfFreshCopy(dstTemplate, at("dst/b.mdb"));
            const qint64 before = wrfTreeRows(target);
            writeOutcome done;
            QStringList lines;
            {
                ctreebook a, b;
                EXPECT_TRUE(a.openDB(src));
                EXPECT_TRUE(b.openDB(target));
                wrfChangedElsewhere(src);
                QObject::connect(&a, &ctreebook::showmsg,
                                 [&lines](qintptr &, const QString &text, bool &) { lines << text; });
                platform::IoFaultScope scope(plan);
                done = a.mergeBookToOutcome(b);
            }
            const qint64 stored = wrfTreeRows(target) - before;
            EXPECT_EQ(done.count(), stored) << "the count is what the target's file holds";
            EXPECT_EQ(wrfItemsWithoutContent(target), 0) << "an item arrived without its content";
            if (done.complete()) {
                EXPECT_EQ(stored, whole) << "a merge said to be done holds the whole source";
            } else {
                EXPECT_FALSE(lines.isEmpty());
                EXPECT_TRUE(lines.last().contains(done.reason())) << lines.last().toStdString();
            }
            EXPECT_EQ(wrfTreeRows(src), whole + 1) << "the source keeps all it held";
            return {!done.complete(), done.reason()};
        },
        tally);
    EXPECT_GT(tally.failed, 0);
    EXPECT_GT(tally.toldDisk, 0);
}

// A category moved below itself: the guard's way up that cannot be read moves nothing, and the tree has no loop.
TEST_F(WriterReadFault, AMoveIntoItsOwnSubtreeIsRefusedWhenTheWayUpCannotBeRead)
{
    const QString tmpl = at("tree.mdb");
    {
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(tmpl));
        ASSERT_TRUE(b.openDB(tmpl));
        // The way up from 丙 to 甲 crosses pages of the file: each step of it is a read of its own.
        dao::Transaction t(b.myDB());
        addCategory(b, 2, 1, QStringLiteral("甲"));
        addCategory(b, 300, 2, QStringLiteral("乙"));
        addCategory(b, 600, 300, QStringLiteral("丙"));
        addItem(b, 601, 600, QStringLiteral("书"), QStringLiteral("txt"), textOf(200));
        for (qint32 id = 3; id < 600; ++id) {
            if (id != 300)
                addCategory(b, id, 1, QStringLiteral("填充的书类 %1 ").arg(id).repeated(4));
        }
        t.commit();
    }
    wrfTally tally;
    wrfEveryRead(
        at("lib"),
        [&](const IoFault::Plan &plan) -> std::pair<bool, QString> {
            const QString path = wrfFreshCopy(tmpl, at("lib/t.mdb"));
            writeOutcome moved;
            {
                ctreebook b;
                EXPECT_TRUE(b.openDB(path));
                wrfChangedElsewhere(path);
                platform::IoFaultScope scope(plan);
                moved = b.changePidOutcome(2, 600);
            }
            EXPECT_FALSE(moved.complete());
            EXPECT_EQ(moved.count(), 0);
            ctreebook back;
            EXPECT_TRUE(back.openDBReadOnly(path));
            EXPECT_EQ(back.pidByID(2), 1) << "the category stays where it was";
            // A refusal for the loop (the read went through) is no failed read.
            const bool failedRead = moved.reason() != QStringLiteral("不能移动到自己或自己的子类");
            return {failedRead, moved.reason()};
        },
        tally);
    EXPECT_GT(tally.failed, 0);
    EXPECT_GT(tally.toldDisk, 0);
}

// 合并 into a title that is there already: the user is asked before it is replaced; a look that cannot be read
// stores nothing and says why, and the document the user would have kept stays as it was.
TEST_F(WriterReadFault, AMergeNeverReplacesADocumentWithoutAsking)
{
    const QString tmpl = at("texts.mdb");
    {
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(tmpl));
        ASSERT_TRUE(b.openDB(tmpl));
        addCategory(b, 2, 1, QStringLiteral("书架"));
        addItem(b, 10, 2, QStringLiteral("甲"), QStringLiteral("txt"), QByteArray("first part"));
        addItem(b, 11, 2, QStringLiteral("乙"), QStringLiteral("txt"), QByteArray("second part"));
        addItem(b, 12, 2, QStringLiteral("合集"), QStringLiteral("txt"), QByteArray("the one kept"));
    }
    wrfTally tally;
    wrfEveryRead(
        at("lib"),
        [&](const IoFault::Plan &plan) -> std::pair<bool, QString> {
            const QString path = wrfFreshCopy(tmpl, at("lib/m.mdb"));
            writeOutcome done;
            int asked = 0;
            {
                ctreebook b;
                EXPECT_TRUE(b.openDB(path));
                wrfChangedElsewhere(path);
                qint32 merged = 0;
                const std::vector<qint32> ids{0, 10, 11};
                platform::IoFaultScope scope(plan);
                done = libraryTextBatch(b).combineNR(
                    ids, 2, 2, QStringLiteral("合集"), false, false,
                    [&asked] {
                        ++asked;
                        return false; // keep the existing document
                    },
                    merged);
            }
            EXPECT_EQ(done.complete(), asked == 1) << "done only when the user kept the document";
            EXPECT_EQ(done.count(), 0);
            ctreebook back;
            EXPECT_TRUE(back.openDBReadOnly(path));
            EXPECT_EQ(contentOf(back, 12), QByteArray("the one kept"));
            EXPECT_EQ(count(back, QStringLiteral("SELECT count(*) FROM tree WHERE bt = ?"), {QStringLiteral("合集")}),
                      1);
            return {!done.complete(), done.reason()};
        },
        tally);
    EXPECT_GT(tally.failed, 0);
    EXPECT_GT(tally.toldDisk, 0);
}

// The whole-library copy of a question bank: a type that cannot be read copies nothing, never an ordinary
// library.
TEST_F(WriterReadFault, AWholeLibraryCopyKeepsTheLibraryTypeOrIsNotMade)
{
    const QString bankTemplate = at("bank.mdb");
    {
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(bankTemplate));
        ASSERT_TRUE(b.openDB(bankTemplate));
        ASSERT_TRUE(b.setLibraryType(libformat::kTestPaperLibrary));
        addCategory(b, 2, 1, QStringLiteral("题库"));
        addItem(b, 3, 2, QStringLiteral("第一题"), QStringLiteral("txt"), textOf(400));
    }
    const QString target = at("dst/copy.mdb");
    wrfTally tally;
    wrfEveryRead(
        at("src"),
        [&](const IoFault::Plan &plan) -> std::pair<bool, QString> {
            QDir(at("dst")).removeRecursively();
            EXPECT_TRUE(QDir().mkpath(at("dst")));
            const QString src = wrfFreshCopy(bankTemplate, at("src/bank.mdb"));
            writeOutcome done;
            {
                ctreebook b;
                EXPECT_TRUE(b.openDB(src));
                wrfChangedElsewhere(src);
                platform::IoFaultScope scope(plan);
                done = b.dupicateDBOutcome(target, QString(), QString());
            }
            if (done.complete()) {
                ctreebook copy;
                EXPECT_TRUE(copy.openDBReadOnly(target));
                const readResult<bool> bank = copy.isTestPaperLibraryResult();
                EXPECT_TRUE(bank.ok() && bank.value()) << "the copy is a question bank too";
                EXPECT_EQ(count(copy, QStringLiteral("SELECT count(*) FROM tree")), 4);
            } else {
                const QStringList left = QDir(at("dst")).entryList(QDir::Files | QDir::Hidden);
                EXPECT_TRUE(left.filter(QStringLiteral(".mdb")).isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
            }
            return {!done.complete(), done.reason()};
        },
        tally);
    EXPECT_GT(tally.failed, 0);
}

// The readers the writers above decide on, in their whole shape: found, not there, or could not be read.
TEST_F(WriterReadFault, TheGuardsTellAFailedReadFromNo)
{
    const QString path = at("lib/g.mdb");
    ctreebook b;
    ASSERT_TRUE(b.createBookMDB(path));
    ASSERT_TRUE(b.openDB(path));
    addCategory(b, 2, 1, QStringLiteral("甲"));
    addCategory(b, 3, 2, QStringLiteral("乙"));
    addCategory(b, 7, 1, QStringLiteral("丁"));
    addItem(b, 4, 3, QStringLiteral("书"), QStringLiteral("txt"), textOf(100));
    EXPECT_TRUE(b.isMyChildResult(2, 4).value());
    EXPECT_TRUE(b.isMyChildResult(7, 4).isNotThere());
    EXPECT_TRUE(b.isMyBrotherResult(2, 7).value());
    EXPECT_TRUE(b.isMyBrotherResult(3, 7).isNotThere());
    EXPECT_TRUE(b.btExist(3, QStringLiteral("书"), QStringLiteral("txt")).value());
    EXPECT_TRUE(b.btExist(3, QStringLiteral("书"), QStringLiteral("htm")).isNotThere());
    EXPECT_TRUE(b.isPathResult(3).value());
    EXPECT_TRUE(b.isPathResult(4).ok());
    EXPECT_FALSE(b.isPathResult(4).value());
    EXPECT_TRUE(b.isPathResult(99).isNotThere());
    {
        // Another program's write makes the next reads go to the disk.
        ctreebook other;
        ASSERT_TRUE(other.openDB(path));
        ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
    }
    platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, at("lib")});
    for (const readResult<bool> &r : {b.isMyChildResult(2, 4), b.isMyBrotherResult(2, 7),
                                      b.btExist(3, QStringLiteral("书"), QStringLiteral("txt")), b.isPathResult(3)}) {
        EXPECT_TRUE(r.isFailed());
        EXPECT_EQ(r.reason(), kWrfDiskReason);
        EXPECT_FALSE(r.partialValue());
    }
}

// The read-back a move waits for before it deletes its source: a read that failed on either side, or on both
// alike, never shows the copy whole.
TEST_F(WriterReadFault, AMovesReadBackNeverCountsReadsThatFailedAsMatching)
{
    const QString srcModel = at("src/model.mdb"), dstModel = at("dst/model.mdb");
    qint32 top = 0;
    {
        ctreebook src, dst;
        ASSERT_TRUE(src.createBookMDB(srcModel));
        ASSERT_TRUE(dst.createBookMDB(dstModel));
        ASSERT_TRUE(src.openDB(srcModel));
        ASSERT_TRUE(dst.openDB(dstModel));
        addCategory(src, 2, 1, QStringLiteral("甲"));
        addCategory(src, 3, 2, QStringLiteral("乙"));
        addItem(src, 4, 3, QStringLiteral("书"), QStringLiteral("txt"), textOf(20000));
        addItem(src, 5, 2, QStringLiteral("信"), QStringLiteral("txt"), textOf(300));
        ASSERT_EQ(src.pasteLXTo(2, 1, dst), 4);
        top = src.lastCopyTopId();
        ASSERT_GT(top, 0);
        ASSERT_TRUE(src.copyReadsBack(2, dst, top));
    }
    int failedRuns = 0;
    for (const bool sticky : {false, true}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(QStringLiteral("read %1 fails%2").arg(k).arg(sticky ? ", sticky" : "").toStdString());
            ctreebook src, dst;
            ASSERT_TRUE(src.openDB(wrfFreshCopy(srcModel, at("src/run.mdb"))));
            ASSERT_TRUE(dst.openDB(wrfFreshCopy(dstModel, at("dst/run.mdb"))));
            wrfChangedElsewhere(at("src/run.mdb"));
            wrfChangedElsewhere(at("dst/run.mdb"));
            bool whole = false, fired = false;
            {
                platform::IoFaultScope scope({IoFault::Read, k, EIO, sticky, dir.path()});
                whole = src.copyReadsBack(2, dst, top);
                fired = IoFault::fired();
            }
            if (!fired) {
                EXPECT_TRUE(whole);
                break;
            }
            ++failedRuns;
            EXPECT_FALSE(whole) << "a copy shown whole on a read that failed";
            ASSERT_LT(k, 500);
        }
    }
    EXPECT_GT(failedRuns, 2);
}

// A category's content row holds its password: a text saved for it is refused by the writers themselves, and a
// read that fails on the way stores nothing either.
TEST_F(WriterReadFault, ATextNeverOverwritesACategorysPassword)
{
    const QString model = at("lib/model.mdb");
    const QString password = QStringLiteral("芝麻开门");
    {
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(model));
        ASSERT_TRUE(b.openDB(model));
        addCategory(b, 2, 1, QStringLiteral("保密"));
        qint32 id = 2;
        ASSERT_TRUE(b.putPasswd(password, id));
    }
    const auto writers = {0, 1};
    for (const int pieces : writers) {
        for (const bool sticky : {false, true}) {
            for (int k = 0;; ++k) {
                SCOPED_TRACE(QStringLiteral("%1, read %2 fails%3")
                                 .arg(pieces ? "in pieces" : "whole")
                                 .arg(k)
                                 .arg(sticky ? ", sticky" : "")
                                 .toStdString());
                const QString path = wrfFreshCopy(model, at("lib/run.mdb"));
                writeOutcome saved;
                bool fired = false;
                {
                    ctreebook b;
                    ASSERT_TRUE(b.openDB(path));
                    wrfChangedElsewhere(path);
                    platform::IoFaultScope scope({IoFault::Read, k, EIO, sticky, at("lib")});
                    QByteArray bytes("overwritten");
                    if (pieces) {
                        saved = b.putNRPiecesOutcome(
                            2, [](const ctreebook::PlainPut &put, QString &) { return put("overwritten", 11); });
                    } else {
                        saved = b.putNROutcome(2, bytes);
                    }
                    fired = IoFault::fired();
                }
                EXPECT_FALSE(saved.complete());
                if (k == 0) {
                    EXPECT_EQ(saved.reason(), QStringLiteral("书类不存放文字"));
                }
                ctreebook check;
                ASSERT_TRUE(check.openDB(path));
                EXPECT_TRUE(check.verifyPasswd(2, password)) << "the password was overwritten";
                if (k > 0 && !fired)
                    break;
                ASSERT_LT(k, 100);
            }
        }
    }
}
