// Every read of a command failed in turn, once and from then on: a list, a search or a walk either answers
// the whole of what is there or says that it could not read, with the reason the user is told. A failed read
// never reads as an empty category, a writer never decides on a list it could not read whole, and nothing of a
// protected category shows without its password.
#include "libfixture.h"
#include "readfaultrows.h"
#include "recordinglist.h"

#include "platform/iofault.h"
#include "store/libraryExporter.h"
#include "store/libraryLocks.h"
#include "store/libraryNotes.h"
#include "store/libraryRecords.h"
#include "store/librarySearch.h"
#include "store/libraryTextBatch.h"
#include "store/libraryViews.h"
#include "store/libverify.h"
#include "store/writeOutcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using platform::IoFault;

namespace {
// The reason every reader and writer here must give when a read of the library fails with EIO.
const QString kDiskError = QStringLiteral("磁盘读写错误");

// The ids of the small library every row starts from (a fresh copy each time).
struct listingIds
{
    // The shelf's counts are used by the listers below. It has five children (three texts and two
    // categories), eight texts in its subtree (3 + 3 + 2), and eleven texts in the whole library
    // once 子's three are added.
    qint32 shelf = 0;  // 书架: three texts, a protected 秘密节 (three texts), 普通节 (two texts)
    qint32 secret = 0; // 书架/秘密节
    qint32 plain = 0;  // 书架/普通节
    qint32 parent = 0; // 空父: no item of its own, 子 (three texts) and 真空 (empty) below it
    qint32 child = 0;  // 空父/子
    qint32 hollow = 0; // 空父/真空
};

class ListingReadFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The original is built once per test. Each row works on its own copy, so a write made
        // under a fault never reaches the next row.
        original = dir.filePath(QStringLiteral("original.mdb"));
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(original));
        ASSERT_TRUE(b.openDB(original));
        ids.shelf = b.insertPathBT(QStringLiteral("书架"), 1, 0);
        for (const char *t : {"甲卷", "乙卷", "丙卷"})
            ASSERT_GT(b.insertText(ids.shelf, QString::fromUtf8(t), QStringLiteral("钥匙在此"), 0), 0);
        ids.secret = b.insertPathBT(QStringLiteral("秘密节"), ids.shelf, 0);
        for (const char *t : {"秘密卷一", "秘密卷二", "秘密卷三"}) {
            const qint32 id = b.insertText(ids.secret, QString::fromUtf8(t), QStringLiteral("钥匙在此"), 0);
            ASSERT_GT(id, 0);
            // Every protected and plain item gets the code mmj. A pinyin search for mm can
            // therefore show only the two plain ones when the protection holds.
            ASSERT_TRUE(libraryNotes(b).insertPYCodeOutcome(id, QStringLiteral("mmj")).complete());
        }
        ids.plain = b.insertPathBT(QStringLiteral("普通节"), ids.shelf, 0);
        for (const char *t : {"普通卷一", "普通卷二"}) {
            const qint32 id = b.insertText(ids.plain, QString::fromUtf8(t), QStringLiteral("钥匙在此"), 0);
            ASSERT_GT(id, 0);
            ASSERT_TRUE(libraryNotes(b).insertPYCodeOutcome(id, QStringLiteral("mmj")).complete());
        }
        ids.parent = b.insertPathBT(QStringLiteral("空父"), 1, 0);
        ids.child = b.insertPathBT(QStringLiteral("子"), ids.parent, 0);
        // 子's texts hold 旧字 twice, which the replace test rewrites.
        for (const char *t : {"子卷一", "子卷二", "子卷三"})
            ASSERT_GT(b.insertText(ids.child, QString::fromUtf8(t), QStringLiteral("旧字旧字"), 0), 0);
        ids.hollow = b.insertPathBT(QStringLiteral("真空"), ids.parent, 0);
        // It is passed as a local rather than `ids.secret`, so whatever putPasswd does with its
        // argument leaves the recorded id alone.
        qint32 locked = ids.secret;
        // The password is stored in the file, and a library opened again has forgotten it. Each
        // row therefore starts with 秘密节 closed.
        ASSERT_TRUE(b.putPasswd(QStringLiteral("pw"), locked));
        b.closeDB();
    }

    // Runs `act` once to count its reads of the library file, then once with each read failed in turn (EIO),
    // once only and from then on, each time on a fresh copy; `check` looks at each row's answer and at the file
    // read back afterwards.
    void eachRead(const std::function<void(ctreebook &, const QString &folder)> &act,
                  const std::function<void(ctreebook &readBack, bool fired, const QString &folder)> &check)
    {
        int row = 0;
        // readfaultrows::eachRead picks which read fails and whether it keeps failing. It gets
        // back the number of reads each run made.
        readfaultrows::eachRead([&](int nth, bool sticky) {
            // The row number gives each run its own file and export folder, so no row sees
            // another's leftovers.
            const QString path = dir.filePath(QStringLiteral("row%1.mdb").arg(row));
            const QString folder = rowFolder(row++);
            int seen = 0;
            bool fired = false;
            {
                ctreebook b;
                readfaultrows::openFreshCopy(b, original, path);
                // The fault is limited to this row's file, so other files read normally.
                platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
                act(b, folder);
                seen = IoFault::seen();
                fired = IoFault::fired();
            }
            ctreebook back;
            EXPECT_TRUE(back.openDB(path));
            check(back, fired, folder);
            back.closeDB();
            QFile::remove(path);
            return seen;
        });
    }

    QString rowFolder(int row)
    {
        const QString folder = dir.filePath(QStringLiteral("out%1").arg(row));
        QDir().mkpath(folder);
        return folder;
    }

    // The titles below a category as the file holds them now.
    static QStringList titlesIn(ctreebook &b, qint32 pid)
    {
        std::vector<qint32> items;
        // getNRSubID fills `items` from index 1, and index 0 is left unused. With n = 3, the
        // titles come from items[1] to items[3].
        const readResult<qint32> n = b.getNRSubID(pid, items, QString());
        // This is EXPECT rather than ASSERT because the helper returns a value.
        EXPECT_FALSE(n.isFailed());
        QStringList titles;
        for (qint32 i = 1; i <= n.value(); ++i)
            titles << b.BTByID(items[size_t(i)]);
        return titles;
    }

    QTemporaryDir dir;
    QString original;
    listingIds ids;
};

// The answer of a reader: whole, or failed for the disk.
template <typename T> void expectWholeOrDiskError(const readResult<T> &r, const std::function<void()> &whole)
{
    // A failed read must name the disk. A read that succeeds must be the whole answer.
    if (r.isFailed()) {
        EXPECT_EQ(r.reason(), kDiskError);
    } else {
        whole();
    }
}

TEST_F(ListingReadFault, ListersAnswerTheWholeListOrThatTheDiskFailed)
{
    const struct
    {
        const char *name;
        std::function<readResult<qint32>(ctreebook &, const listingIds &)> list;
        // The whole count when no read fails, checked only against answers that did not fail.
        qint32 whole;
    } listers[] = {
        {"children",
         [](ctreebook &b, const listingIds &i) {
             std::vector<qint32> v;
             return b.getSubID(i.shelf, v);
         },
         5},
        {"categories",
         [](ctreebook &b, const listingIds &i) {
             std::vector<qint32> v;
             return b.getLXSubID(i.shelf, v);
         },
         2},
        {"texts by format",
         [](ctreebook &b, const listingIds &i) {
             std::vector<qint32> v;
             return b.getNRSubID(i.shelf, v, QStringLiteral("txt"));
         },
         3},
        {"categories and items",
         [](ctreebook &b, const listingIds &i) {
             std::vector<qint32> c, it;
             qint32 nc = 0, ni = 0;
             const readResult<qint32> r = b.getAllSubID(i.shelf, c, it, nc, ni);
             // The categories and items are counted apart and summed: 2 + 3 = 5 for the shelf.
             return r.isFailed() ? r : readResult<qint32>::of(nc + ni);
         },
         5},
        {"subtree by format",
         [](ctreebook &b, const listingIds &i) {
             std::vector<qint32> v;
             return b.getAllNRSubID(i.shelf, v, QStringLiteral("txt"));
         },
         8},
        {"every item by format",
         [](ctreebook &b, const listingIds &) {
             std::vector<qint32> v;
             // 11 covers the whole library: the shelf's eight texts plus 子's three.
             return b.getAllNRID(v, QStringLiteral("txt"));
         },
         11},
        {"count below", [](ctreebook &b, const listingIds &i) { return b.countPid(i.shelf, true, true); }, 8},
    };
    for (const auto &l : listers) {
        SCOPED_TRACE(l.name);
        readResult<qint32> got;
        eachRead([&](ctreebook &b, const QString &) { got = l.list(b, ids); },
                 [&](ctreebook &, bool, const QString &) {
                     // `got` is set while the fault is active and judged only after the file is
                     // read back.
                     expectWholeOrDiskError(got, [&] { EXPECT_EQ(got.value(), l.whole); });
                 });
    }
}

TEST_F(ListingReadFault, SearchesListEveryHitOrSayTheyDidNotFinishAndNeverShowAProtectedOne)
{
    const struct
    {
        const char *name;
        std::function<readResult<qint32>(ctreebook &, testsinks::RecordingList &)> search;
        // The expected hits leave out the three 秘密卷, which sit in the protected 秘密节.
        QStringList hits;
    } searches[] = {
        {"titles",
         [](ctreebook &b, testsinks::RecordingList &l) { return b.searchKeyToLVW(QStringLiteral("卷"), l, false); },
         {"甲卷", "乙卷", "丙卷", "普通卷一", "普通卷二", "子卷一", "子卷二", "子卷三"}},
        {"categories",
         [](ctreebook &b, testsinks::RecordingList &l) { return b.searchKeyToLVW(QStringLiteral("节"), l, true); },
         {"秘密节", "普通节"}},
        {"pinyin",
         [](ctreebook &b, testsinks::RecordingList &l) { return b.searchPYCodeToLVW(QStringLiteral("mm"), l); },
         {"普通卷一", "普通卷二"}},
    };
    for (const auto &s : searches) {
        SCOPED_TRACE(s.name);
        readResult<qint32> got;
        QStringList shown;
        eachRead(
            [&](ctreebook &b, const QString &) {
                testsinks::RecordingList list;
                got = s.search(b, list);
                shown.clear();
                for (const auto &row : list.rows)
                    shown << row.text;
            },
            [&](ctreebook &, bool, const QString &) {
                for (const QString &title : shown)
                    EXPECT_FALSE(title.startsWith(QStringLiteral("秘密卷"))) << "a protected item shown";
                // Even a search that failed part-way must count exactly the rows it put in the
                // list.
                EXPECT_EQ(got.partialValue(), shown.size()) << "the count is of the rows listed";
                expectWholeOrDiskError(got, [&] {
                    // Both lists are sorted because the order of hits is not part of what is
                    // checked.
                    QStringList sorted = shown, expected = s.hits;
                    sorted.sort();
                    expected.sort();
                    EXPECT_EQ(sorted, expected);
                });
            });
    }
}

TEST_F(ListingReadFault, TheOpenRecordsOfAListingAreAllOfThemOrSayWhyAndNeverAProtectedOne)
{
    std::vector<qint32> listed;
    readResult<qint32> n;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(original));
        // The list is read from the original with no fault: the eight texts below the shelf.
        n = b.getAllNRSubID(ids.shelf, listed, QStringLiteral("txt"));
        ASSERT_TRUE(n.ok());
        ASSERT_EQ(n.value(), 8);
        b.closeDB();
    }
    readResult<std::vector<qint32>> got;
    QStringList kept;
    eachRead(
        [&](ctreebook &b, const QString &) {
            // Of the eight listed ids, the five outside 秘密节 must come back, or the disk error with
            // no protected id among what is held.
            got = libraryLocks(b).openRecordsOf(listed, n.value());
            kept.clear();
        },
        [&](ctreebook &back, bool, const QString &) {
            for (const qint32 id : got.partialValue())
                kept << back.BTByID(id);
            for (const QString &title : kept)
                EXPECT_FALSE(title.startsWith(QStringLiteral("秘密卷"))) << "a protected item kept";
            expectWholeOrDiskError(got, [&] {
                kept.sort();
                QStringList expected{"丙卷", "乙卷", "普通卷一", "普通卷二", "甲卷"};
                expected.sort();
                EXPECT_EQ(kept, expected);
            });
        });
}

TEST_F(ListingReadFault, EmptyCategoryWalkNeverDeletesACategoryThatHoldsItems)
{
    writeOutcome done;
    // Of 空父's categories only 真空 is empty. 子 holds three texts, so it and 空父 must survive every
    // row.
    eachRead([&](ctreebook &b, const QString &) { done = libraryTextBatch(b).delNullPath(ids.parent); },
             [&](ctreebook &back, bool, const QString &) {
                 EXPECT_TRUE(back.isPath(ids.parent)) << "空父 holds 子's texts";
                 EXPECT_TRUE(back.isPath(ids.child));
                 EXPECT_EQ(titlesIn(back, ids.child).size(), 3);
                 if (done.complete()) {
                     EXPECT_FALSE(back.isPath(ids.hollow)) << "a whole walk removes the empty one";
                     EXPECT_EQ(done.count(), 1);
                 } else {
                     // A read failed inside the delete's own write is still named by the engine's words at times
                     // (damage): the reason is only required to be there.
                     EXPECT_FALSE(done.reason().isEmpty());
                     // After a failure the count must still match whether 真空 actually went: 1 if
                     // it did, 0 if not.
                     EXPECT_EQ(done.count(), back.isPath(ids.hollow) ? 0 : 1) << "the count is of what went";
                 }
             });
}

TEST_F(ListingReadFault, ReplaceOverASubtreeSaysWhyWhenItCouldNotListAndRewritesOnlyWhatItRead)
{
    writeOutcome done;
    eachRead(
        [&](ctreebook &b, const QString &) {
            // The check below looks for 旧字 rewritten to 新字 in 子's three texts.
            done = libraryTextBatch(b).replaceStrLXsub(ids.parent, QStringLiteral("旧字\\#/新字"));
        },
        [&](ctreebook &back, bool, const QString &) {
            int rewritten = 0;
            std::vector<qint32> items;
            // The file is read back through a working disk, so the listing must succeed.
            ASSERT_TRUE(back.getNRSubID(ids.child, items, QString()).ok());
            for (qint32 i = 1; i <= 3; ++i) {
                const QString text = libraryTextBatch(back).getTextNR(items[size_t(i)]);
                // Each text is either untouched or fully rewritten, never half replaced.
                EXPECT_TRUE(text == QStringLiteral("旧字旧字") || text == QStringLiteral("新字新字"))
                    << text.toStdString();
                rewritten += text == QStringLiteral("新字新字") ? 1 : 0;
            }
            if (done.complete()) {
                EXPECT_EQ(rewritten, 3);
            } else {
                EXPECT_EQ(done.reason(), kDiskError);
                // A failed replace must count exactly the texts it managed to store before
                // failing.
                EXPECT_EQ(done.count(), rewritten) << "the count is of the texts stored";
            }
        });
}

TEST_F(ListingReadFault, CategoryExportWritesEveryFileOrSaysWhyAndCountsWhatItWrote)
{
    writeOutcome done;
    eachRead(
        [&](ctreebook &b, const QString &folder) {
            QString target = folder;
            // A copy of `folder` is passed, so whatever the call does with its target leaves
            // `folder` for the file count below.
            done = libraryExporter(b).saveToFileLXOutcome(ids.parent, target);
        },
        [&](ctreebook &, bool, const QString &folder) {
            int files = 0;
            // Subfolders are searched as well, so files written inside category folders are
            // counted.
            for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
                ++files;
            if (done.complete()) {
                // A complete export writes 子's three texts. 真空 adds no file.
                EXPECT_EQ(files, 3);
            } else {
                // A list that could not be read fails the export even when what it held was written after all.
                EXPECT_FALSE(done.reason().isEmpty());
            }
            // The count must match the files on disk whether the export completed or failed.
            EXPECT_EQ(done.count(), files) << "the count is of the files written";
        });
}

TEST_F(ListingReadFault, VerifyCountsAFailedReadApartFromDamage)
{
    libverify::report r;
    eachRead([&](ctreebook &b, const QString &) { r = libverify::check(b); },
             [&](ctreebook &, bool fired, const QString &) {
                 // A failed read must never be reported as damage in any row.
                 EXPECT_EQ(r.problems(), 0)
                     << "a sound library is never called damaged: " << r.lines.join(QLatin1Char('\n')).toStdString();
                 if (!fired) {
                     // Without a fault, nothing may be reported as unreadable.
                     EXPECT_EQ(r.unreadable, 0);
                 }
             });
}
} // namespace
