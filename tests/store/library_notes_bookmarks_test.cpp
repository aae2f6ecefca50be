// The notes and bookmarks area classes used on their own: each writer answers what it stored, and a refusal
// or a failing disk is "nothing stored" with the reason the user is told, never a bare False.
#include "libfixture.h"
#include "writercases.h"

#include "platform/iofault.h"
#include "store/libraryBookmarks.h"
#include "store/libraryNotes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace libfixture;
using platform::IoFault;

namespace {
// One writer call run against a fresh copy of the library. An empty `refusal` means the call must
// store exactly one thing, and only those cases are also run against a full disk.
struct areaWriteCase
{
    const char *name;
    // Returns the writer's writeOutcome as it is, so the test reads the outcome, the count and the
    // reason from that one value.
    std::function<writeOutcome(ctreebook &)> write;
    QString refusal; // "" when the call stores
};

// Each refusal sits beside a call to the same writer that stores, so a writer that refuses
// everything fails one case and a writer that refuses nothing fails another. " 旧书签" has a leading
// space and must still be refused as a taken name.
QList<areaWriteCase> areaWriteCases()
{
    return {
        {"text note", [](ctreebook &b) { return libraryNotes(b).insertNode2Outcome(3, QStringLiteral("新")); }, {}},
        {"file note",
         [](ctreebook &b) {
             return libraryNotes(b).insertNode1Outcome(4, QByteArray(900, 'n'), QStringLiteral("doc"));
         },
         {}},
        {"link", [](ctreebook &b) { return libraryNotes(b).insertBookLinkOutcome(3, 4, 1); }, {}},
        {"link number 4", [](ctreebook &b) { return libraryNotes(b).insertBookLinkOutcome(3, 4, 4); },
         QStringLiteral("链接序号只能是 1 到 3")},
        {"new bookmark",
         [](ctreebook &b) { return libraryBookmarks(b).addBookmarkOutcome(4, 5, QStringLiteral("新"), false); },
         {}},
        {"taken bookmark name",
         [](ctreebook &b) { return libraryBookmarks(b).addBookmarkOutcome(4, 5, QStringLiteral(" 旧书签"), false); },
         QStringLiteral("书签名已存在")},
        {"blank bookmark name",
         [](ctreebook &b) { return libraryBookmarks(b).addBookmarkOutcome(4, 5, QStringLiteral("  "), true); },
         QStringLiteral("书签名为空")},
        {"rename",
         [](ctreebook &b) {
             // The rename and delete cases depend on 旧书签 being in the library that
             // WriterLibraryTest prepares. 没有 is a name that library lacks.
             return libraryBookmarks(b).renameBookmarkOutcome(QStringLiteral("旧书签"), QStringLiteral("改"));
         },
         {}},
        {"rename a missing bookmark",
         [](ctreebook &b) {
             return libraryBookmarks(b).renameBookmarkOutcome(QStringLiteral("没有"), QStringLiteral("改"));
         },
         QStringLiteral("没有这个书签")},
        {"delete", [](ctreebook &b) { return libraryBookmarks(b).delBookmarkOutcome(QStringLiteral("旧书签")); }, {}},
        {"delete a missing bookmark",
         [](ctreebook &b) { return libraryBookmarks(b).delBookmarkOutcome(QStringLiteral("没有")); },
         QStringLiteral("没有这个书签")},
    };
}

// Uses WriterLibraryTest's `dir` and `lib`. Each case writes only to its own copy, so the
// fixture's library stays as it was prepared.
class NotesBookmarksAreas : public WriterLibraryTest
{
protected:
    // A fresh copy of the library for each case, so one case's write does not change the next one's start.
    QString freshCopy()
    {
        const QString copy = dir.filePath(QStringLiteral("case.mdb"));
        // QFile::copy does not overwrite an existing file, so the copy left by the previous case
        // is removed first. Its -wal and -shm side files go with it, so they are never paired with
        // the new copy.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(copy + QLatin1String(suffix));
        // This is EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE(QFile::copy(lib, copy));
        return copy;
    }
};
} // namespace

TEST_F(NotesBookmarksAreas, EachWriterAnswersWhatItStoredOrWhyNot)
{
    for (const areaWriteCase &c : areaWriteCases()) {
        SCOPED_TRACE(c.name);
        ctreebook b;
        ASSERT_TRUE(b.openDB(freshCopy()));
        // The snapshot is taken before the write so a refusal can be checked as changing nothing
        // at all.
        const QString before = snapshotOf(b);
        const writeOutcome w = c.write(b);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(w.outcome(), writeOutcome::done);
            EXPECT_EQ(w.count(), 1);
            EXPECT_TRUE(w.reason().isEmpty());
            b.closeDB();
            continue;
        }
        EXPECT_EQ(w.outcome(), writeOutcome::failed);
        EXPECT_EQ(w.count(), 0);
        EXPECT_EQ(w.reason(), c.refusal);
        // A refusal must be decided before the engine is asked, so the engine must have recorded
        // no error.
        EXPECT_TRUE(b.lastError().isEmpty()) << "a refusal is no engine failure";
        EXPECT_EQ(snapshotOf(b), before);
        b.closeDB();
    }
}

TEST_F(NotesBookmarksAreas, AFullDiskIsNothingStoredWithItsReason)
{
    for (const areaWriteCase &c : areaWriteCases()) {
        // Refused calls are skipped because they never reach the disk, so a write fault would not
        // fire for them.
        if (!c.refusal.isEmpty())
            continue;
        SCOPED_TRACE(c.name);
        ctreebook b;
        ASSERT_TRUE(b.openDB(freshCopy()));
        const QString before = snapshotOf(b);
        writeOutcome w;
        {
            // Writes under the test folder fail with ENOSPC only inside this block, so the
            // snapshot and close below run on a working disk.
            platform::IoFaultScope scope({IoFault::Write, 1, ENOSPC, true, dir.path()});
            w = c.write(b);
            // Without this check, a writer that never wrote would pass the test without anything
            // being tried.
            ASSERT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(w.outcome(), writeOutcome::failed);
        EXPECT_EQ(w.count(), 0);
        // Every writer must give the same disk-full reason, whatever it was storing.
        EXPECT_EQ(w.reason(), QStringLiteral("磁盘空间不足"));
        EXPECT_EQ(snapshotOf(b), before);
        b.closeDB();
    }
}

// `b` is never opened, so every call in this test runs with no library.
TEST(NotesBookmarksAreasClosed, WithoutALibraryWritersStoreNothingAndSayWhy)
{
    ctreebook b;
    const writeOutcome note = libraryNotes(b).insertNode2Outcome(3, QStringLiteral("注"));
    EXPECT_EQ(note.outcome(), writeOutcome::failed);
    EXPECT_FALSE(note.reason().isEmpty());
    const writeOutcome mark = libraryBookmarks(b).addBookmarkOutcome(3, 1, QStringLiteral("签"), false);
    EXPECT_EQ(mark.outcome(), writeOutcome::failed);
    EXPECT_FALSE(mark.reason().isEmpty());
    // With no library open, the readers must answer "not there" rather than fail.
    EXPECT_TRUE(libraryNotes(b).getNode2Result(3).isNotThere());
    EXPECT_TRUE(libraryBookmarks(b).IDByBookmarkResult(QStringLiteral("签")).isNotThere());
}
