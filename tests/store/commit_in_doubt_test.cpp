// Commits that fail at their sync, in the writers of passwords and of copies between libraries: what the commit
// held may be in the file at the next open (its log frames reached the disk) or not. The writer counts only what
// surely stands and names the rest in doubt; a password whose change is in doubt is neither the old one nor the
// new one until the library is opened again. Each case is read back as a crash at that moment leaves the file
// and after a normal close.
#include "crashcopy.h"
#include "libfixture.h"

#include "platform/batchclock.h"
#include "platform/iofault.h"
#include "store/libraryCopier.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;
using platform::IoFault;

namespace {
// The library at path as a crash now would leave it: the file and its log, copied into folder.
QString inDoubtCrashCopy(const QString &path, const QString &folder)
{
    return testsupport::libraryAsACrashLeavesIt(path, folder + QStringLiteral("/crash.mdb"));
}

// Which password id's row holds in the file at path: "old", "new", "none" or "other".
QString inDoubtPasswordIn(const QString &path, qint32 id)
{
    ctreebook b;
    EXPECT_TRUE(b.openDB(path));
    qint32 cid = id;
    const readResult<QString> mark = b.getPasswdResult(cid, true);
    EXPECT_FALSE(mark.isFailed()) << "a fresh opening reads the mark again";
    if (mark.value() == QLatin1String("ok"))
        return QStringLiteral("none");
    return b.verifyPasswd(id, QStringLiteral("旧口令"))   ? QStringLiteral("old")
           : b.verifyPasswd(id, QStringLiteral("新口令")) ? QStringLiteral("new")
                                                          : QStringLiteral("other");
}
} // namespace

TEST(CommitInDoubt, APasswordChangeWhoseSyncFailedIsNeitherPasswordUntilTheLibraryIsOpenedAgain)
{
    for (const bool sticky : {false, true}) {
        for (const bool clearAll : {false, true}) {
            SCOPED_TRACE(testing::Message() << (clearAll ? "unpasswordedAllPath" : "putPasswd")
                                            << (sticky ? ", the disk failing from then on" : ", one failed sync"));
            QTemporaryDir dir;
            ctreebook b;
            openNewLibrary(b, dir);
            const QString path = b.myDBName();
            addCategory(b, 2, 1, QStringLiteral("保密"));
            addItem(b, 3, 2, QStringLiteral("日记"), QStringLiteral("txt"), QByteArray("secret"));
            addCategory(b, 4, 1, QStringLiteral("也保密"));
            for (qint32 id : {1, 2, 4}) {
                qint32 cid = id;
                ASSERT_TRUE(b.putPasswd(QStringLiteral("旧口令"), cid));
            }
            qint32 id = 2;
            writeOutcome w;
            {
                platform::IoFaultScope scope({IoFault::Sync, 1, EIO, sticky, dir.path()});
                w = clearAll ? libraryLocks(b).unpasswordedAllPathOutcome()
                             : libraryLocks(b).putPasswdOutcome(QStringLiteral("新口令"), id);
                EXPECT_TRUE(IoFault::fired());
            }
            EXPECT_FALSE(w.complete());
            EXPECT_EQ(w.count(), 0);
            EXPECT_EQ(w.inDoubt(), clearAll ? 3 : 1);
            EXPECT_EQ(w.reason(), QStringLiteral("磁盘读写错误"));
            // Neither password is taken in this opening: the category and what lies in it stay closed, with the
            // reason, even after its password was given.
            for (const qint32 doubted : clearAll ? QList<qint32>{1, 2, 4} : QList<qint32>{2}) {
                qint32 cid = doubted;
                const readResult<QString> mark = b.getPasswdResult(cid);
                EXPECT_TRUE(mark.isFailed()) << doubted;
                EXPECT_EQ(mark.reason(), libraryLocks::inDoubtReason());
                EXPECT_FALSE(b.verifyPasswd(doubted, QStringLiteral("旧口令")));
                EXPECT_FALSE(b.verifyPasswd(doubted, QStringLiteral("新口令")));
            }
            b.setPasswdCheckOK(2);
            EXPECT_TRUE(b.isBelowLockedCategory(3).value());
            EXPECT_TRUE(b.lockedCategoriesAboveResult(3).value().contains(2));
            // A crash now: the log's frames are replayed, the change stands. A normal close instead: the old one.
            const QString crashed = inDoubtCrashCopy(path, dir.filePath(QStringLiteral("crash")));
            b.closeDB();
            EXPECT_EQ(inDoubtPasswordIn(crashed, 2), clearAll ? QStringLiteral("none") : QStringLiteral("new"));
            EXPECT_EQ(inDoubtPasswordIn(path, 2), QStringLiteral("old"));
            // The next opening reads the file again and takes what it holds.
            ASSERT_TRUE(b.openDB(path));
            qint32 cid = 2;
            EXPECT_FALSE(b.getPasswdResult(cid).isFailed());
            EXPECT_TRUE(b.verifyPasswd(2, QStringLiteral("旧口令")));
            b.closeDB();
        }
    }
}

TEST(CommitInDoubt, ACopyWhoseBatchSyncFailedCountsWhatStandsAndNamesTheBatch)
{
    // The batch clock stands still: the copy is one batch however slow the machine is.
    platform::setBatchClock([] { return qint64(0); });
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "mergeBookToOutcome" : "pasteLXToOutcome");
        QTemporaryDir dir;
        ctreebook src, dst;
        openNewLibrary(src, dir, QStringLiteral("src.mdb"));
        addCategory(src, 2, 1, QStringLiteral("大类"));
        for (int i = 0; i < 20; ++i)
            addItem(src, 10 + i, 2, QStringLiteral("书%1").arg(i), QStringLiteral("txt"), textOf(500));
        QTemporaryDir targetDir;
        openNewLibrary(dst, targetDir, QStringLiteral("dst.mdb"));
        const QString target = dst.myDBName();
        QStringList lines;
        QObject::connect(&src, &ctreebook::showmsg,
                         [&lines](qintptr &, const QString &text, bool &) { lines << text; });
        writeOutcome w;
        {
            platform::IoFaultScope scope({IoFault::Sync, 1, EIO, true, targetDir.path()});
            w = merge ? libraryCopier(src).mergeBookToOutcome(dst) : libraryCopier(src).pasteLXToOutcome(2, 1, dst);
            EXPECT_TRUE(IoFault::fired());
        }
        EXPECT_FALSE(w.complete());
        EXPECT_EQ(w.count(), 0);
        EXPECT_EQ(w.inDoubt(), 21) << "the one batch of the copy";
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), QStringLiteral("复制没有完成: 磁盘读写错误, 已存入 0 条记录。最后一批 21 "
                                               "条记录是否已保存不能确定，请重新打开书库查看。"));
        const QString crashed = inDoubtCrashCopy(target, targetDir.filePath(QStringLiteral("crash")));
        dst.closeDB();
        for (const QString &state : {crashed, target}) {
            ctreebook b;
            ASSERT_TRUE(b.openDB(state));
            const qint64 stored = count(b, QStringLiteral("SELECT count(*) FROM tree")) - 1;
            // Shown ≤ stored ≤ shown + in doubt; after the crash the batch stands.
            EXPECT_TRUE(stored == (state == crashed ? 21 : 0)) << stored;
        }
    }
}

// Every reader of an item's content refuses one in or below a category whose password change is in doubt (the
// library's own: every item), with the reason, while the items of other categories read as before; the next
// opening reads them all again.
TEST(CommitInDoubt, NoReaderHandsOutTheContentOfACategoryKeptClosedUntilTheNextOpening)
{
    for (const qint32 doubted : {2, 1}) {
        SCOPED_TRACE(doubted == 1 ? "the library's password" : "a category's password");
        QTemporaryDir dir;
        ctreebook b;
        openNewLibrary(b, dir);
        const QString path = b.myDBName();
        addCategory(b, 2, 1, QStringLiteral("保密"));
        addItem(b, 3, 2, QStringLiteral("日记"), QStringLiteral("txt"), QByteArray("secret"));
        addCategory(b, 4, 2, QStringLiteral("更深"));
        addItem(b, 5, 4, QStringLiteral("信"), QStringLiteral("txt"), textOf(70000));
        addCategory(b, 6, 1, QStringLiteral("公开"));
        addItem(b, 7, 6, QStringLiteral("告示"), QStringLiteral("txt"), QByteArray("open"));
        qint32 id = doubted;
        {
            platform::IoFaultScope scope({IoFault::Sync, 1, EIO, false, dir.path()});
            ASSERT_EQ(libraryLocks(b).putPasswdOutcome(QStringLiteral("新口令"), id).inDoubt(), 1);
        }
        const QString reason = libraryLocks::inDoubtReason();
        QTemporaryDir out, other;
        ctreebook target;
        openNewLibrary(target, other, QStringLiteral("target.mdb"));
        // Each way the store reads a content: whether it handed the content out, and what it said.
        struct way
        {
            const char *name;
            std::function<QPair<bool, QString>(qint32)> read;
        };
        const std::vector<way> ways = {
            {"getNRResult",
             [&](qint32 item) {
                 QByteArray bytes;
                 const readResult<qint32> r = libraryRecords(b).getNRResult(item, bytes);
                 return qMakePair(r.ok() && !bytes.isEmpty(), r.reason());
             }},
            {"getNRfullResult",
             [&](qint32 item) {
                 QByteArray bytes;
                 QString gs;
                 bool readed = false;
                 QDateTime dt;
                 qint32 pid = 0, crc = 0;
                 const readResult<qint32> r = libraryRecords(b).getNRfullResult(item, bytes, gs, readed, dt, pid, crc);
                 return qMakePair(r.ok() && !bytes.isEmpty(), r.reason());
             }},
            {"getNRStored",
             [&](qint32 item) {
                 contentCodec::StoredContent row;
                 QString gs;
                 const bool got = b.getNRStored(item, row, gs);
                 return qMakePair(got && !row.bytes.isEmpty(), got ? QString() : b.lastError());
             }},
            {"getNRStart",
             [&](qint32 item) {
                 contentCodec::StoredContent row;
                 QString gs;
                 bool whole = false;
                 libraryRecords::StoredRowPlace place;
                 const bool got = b.getNRStart(item, 64, row, gs, whole, place);
                 return qMakePair(got && !row.bytes.isEmpty(), got ? QString() : b.lastError());
             }},
            {"getRecByID2",
             [&](qint32 item) {
                 const bool got = b.getRecByID2(item);
                 return qMakePair(got, got ? QString() : b.lastError());
             }},
            {"saveToFile",
             [&](qint32 item) {
                 QStringList said;
                 const QMetaObject::Connection c = QObject::connect(
                     &b, &ctreebook::showmsg, [&said](qintptr &, const QString &text, bool &) { said << text; });
                 QString to = out.path();
                 const bool saved = b.saveToFile(item, to);
                 QObject::disconnect(c);
                 return qMakePair(saved, said.isEmpty() ? QString() : said.last());
             }},
            {"pasteLXToOutcome",
             [&](qint32 item) {
                 const writeOutcome w = b.pasteLXToOutcome(item, 1, target);
                 return qMakePair(w.count() > 0, w.reason());
             }},
        };
        for (const way &w : ways) {
            SCOPED_TRACE(w.name);
            for (const qint32 item : {3, 5}) {
                const QPair<bool, QString> got = w.read(item);
                EXPECT_FALSE(got.first) << "item " << item << " handed out";
                EXPECT_TRUE(got.second.contains(reason)) << "item " << item << ": " << got.second.toStdString();
            }
            EXPECT_EQ(w.read(7).first, doubted != 1) << "an item outside the category";
        }
        b.closeDB();
        ASSERT_TRUE(b.openDB(path));
        for (const way &w : ways)
            for (const qint32 item : {3, 5, 7})
                EXPECT_TRUE(w.read(item).first) << w.name << ", item " << item << " after the next opening";
    }
}
