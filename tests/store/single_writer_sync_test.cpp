// The library's single writers (a bookmark, a note, a text saved, a record updated, a conversion, deletes,
// inserts, the library's duplicate) when a disk sync fails: every sync of the write fails in turn, once or from
// then on, and the library is then read as a crash at that moment would leave it and after a normal close. What
// the writer answered as stored is in the file, and what it did not count is there only when it said it may be:
// shown <= stored <= shown + in doubt, so a write that stands is never answered as a plain failure.
#include "../platform/rawsqlite.h"
#include "libraryfixture.h"
#include "support/qtprint.h"
#include "testsupport.h"

#include "common/clsFilePath.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/ctreebook.h"
#include "store/libraryBookmarks.h"
#include "store/libraryNotes.h"
#include "store/writeOutcome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

using platform::IoFault;

namespace {
// Text stored through platform::toAnsi by the text writers and compared back as those same bytes
// by textIs.
const QString kNewText = QStringLiteral("床前明月光，疑是地上霜。举头望明月，低头思故乡。");

// One writer under test: its name for the trace, an optional setup, the write itself and a count
// of how much of the write a library file holds.
struct SingleWriter
{
    const char *name;
    // Run before the fault is armed: what the write needs in the library (a bookmark to rename).
    std::function<void(ctreebook &, const libraryfixture::Library &)> prepare;
    // Runs the write on the open library; `folder` is the library's folder, where a writer may put
    // files of its own. The outcome's count is what the writer answers as stored, its in-doubt
    // part what may be stored besides.
    std::function<writeOutcome(ctreebook &, const libraryfixture::Library &, const QString &folder)> write;
    // How many of the records the write was to store the library at `path` holds, read afresh.
    std::function<qint64(const QString &path, const libraryfixture::Library &)> stored;
};

// Every run keeps its library under the same name, so a folder alone names it.
QString libraryIn(const QString &folder)
{
    return folder + QStringLiteral("/lib.mdb");
}

// Reads the library at `path` with a connection of its own; `read` answers the count.
qint64 readBack(const QString &path, const std::function<qint64(ctreebook &)> &read)
{
    // A ctreebook of its own, so the count comes from the file and not from the writer's instance.
    ctreebook b;
    if (!b.openDB(path)) {
        ADD_FAILURE() << "the library does not open: " << b.lastError().toStdString();
        // -1 marks a library that did not open; the failure is already recorded.
        return -1;
    }
    const qint64 n = read(b);
    b.closeDB();
    return n;
}

qint64 bookmarkAt(const QString &path, const QString &name, qint32 id)
{
    return readBack(path, [&](ctreebook &b) {
        const readResult<qint32> at = libraryBookmarks(b).IDByBookmarkResult(name);
        EXPECT_FALSE(at.isFailed());
        // 1 when the name leads to `id`, else 0.
        return at.value() == id ? 1 : 0;
    });
}

qint64 gone(const QString &path, const std::vector<qint32> &ids)
{
    return readBack(path, [&](ctreebook &b) {
        qint64 n = 0;
        for (const qint32 id : ids)
            n += b.BTByIDResult(id).isNotThere() ? 1 : 0;
        return n;
    });
}

qint64 textIs(const QString &path, qint32 id, const QString &text)
{
    return readBack(path, [&](ctreebook &b) {
        QByteArray bytes;
        EXPECT_FALSE(b.getNRResult(id, bytes).isFailed());
        // The text is compared as the bytes toAnsi gives, the form in which it was written.
        return bytes == platform::toAnsi(text) ? 1 : 0;
    });
}

qint64 categoryNamed(const QString &path, const QString &title)
{
    return readBack(path, [&](ctreebook &b) {
        // Looks for a category of that title right below the root (id 1); any positive id counts
        // it as made.
        const readResult<qint32> found = b.findPidPath(1, title);
        EXPECT_FALSE(found.isFailed());
        return found.value() > 0 ? 1 : 0;
    });
}

std::vector<qint32> everyRecord(const libraryfixture::Library &lib)
{
    // The eleven records of the fixture library below its root.
    return {lib.literature, lib.novels,   lib.novel,   lib.poems,    lib.poem,  lib.secret,
            lib.diary,      lib.pictures, lib.picture, lib.picture2, lib.readme};
}

// After a write without a fault, each entry's stored count must equal the count its write
// answered: 1 for most, and for the deletes and the duplicate the number of records that must be
// gone or copied.
const SingleWriter kWriters[] = {
    {"bookmark added",
     {},
     [](ctreebook &b, const libraryfixture::Library &lib, const QString &) {
         return libraryBookmarks(b).addBookmarkOutcome(lib.novel, 12, QStringLiteral("读到这里"), false);
     },
     [](const QString &path, const libraryfixture::Library &lib) {
         return bookmarkAt(path, QStringLiteral("读到这里"), lib.novel);
     }},
    {"bookmark renamed",
     [](ctreebook &b, const libraryfixture::Library &lib) {
         // Runs before the fault is armed, so the mark to rename exists in every run.
         ASSERT_TRUE(libraryBookmarks(b).addBookmarkOutcome(lib.poem, 3, QStringLiteral("旧名"), false).complete());
     },
     [](ctreebook &b, const libraryfixture::Library &, const QString &) {
         return libraryBookmarks(b).renameBookmarkOutcome(QStringLiteral("旧名"), QStringLiteral("新名"));
     },
     [](const QString &path, const libraryfixture::Library &lib) {
         return bookmarkAt(path, QStringLiteral("新名"), lib.poem);
     }},
    {"bookmark deleted",
     [](ctreebook &b, const libraryfixture::Library &lib) {
         ASSERT_TRUE(libraryBookmarks(b).addBookmarkOutcome(lib.poem, 3, QStringLiteral("要删的"), false).complete());
     },
     [](ctreebook &b, const libraryfixture::Library &, const QString &) {
         return libraryBookmarks(b).delBookmarkOutcome(QStringLiteral("要删的"));
     },
     [](const QString &path, const libraryfixture::Library &) {
         return bookmarkAt(path, QStringLiteral("要删的"), 0); // no mark of that name: 0
     }},
    {"text note",
     {},
     [](ctreebook &b, const libraryfixture::Library &lib, const QString &) {
         return libraryNotes(b).insertNode2Outcome(lib.novel, QStringLiteral("脂批：此回中凡用梦用幻等字"));
     },
     [](const QString &path, const libraryfixture::Library &lib) {
         return readBack(path, [&](ctreebook &b) {
             return b.getNode2Result(lib.novel).value() == QStringLiteral("脂批：此回中凡用梦用幻等字") ? 1 : 0;
         });
     }},
    {"note link",
     {},
     [](ctreebook &b, const libraryfixture::Library &lib, const QString &) {
         return libraryNotes(b).insertBookLinkOutcome(lib.novel, lib.poem, 2);
     },
     [](const QString &path, const libraryfixture::Library &lib) {
         return readBack(path,
                         [&](ctreebook &b) { return b.getBookLinkResult(lib.novel, 2).value() == lib.poem ? 1 : 0; });
     }},
    {"text saved",
     {},
     [](ctreebook &b, const libraryfixture::Library &lib, const QString &) {
         QByteArray bytes = platform::toAnsi(kNewText);
         return b.putNROutcome(lib.poem, bytes);
     },
     [](const QString &path, const libraryfixture::Library &lib) { return textIs(path, lib.poem, kNewText); }},
    {"long text saved in pieces",
     {},
     [](ctreebook &b, const libraryfixture::Library &lib, const QString &) {
         // The text goes in two pieces, the first 9 bytes and then the rest; both puts must
         // succeed, and a false from the first skips the second.
         return b.putNRPiecesOutcome(lib.poem, [](const ctreebook::PlainPut &put, QString &) {
             const QByteArray bytes = platform::toAnsi(kNewText);
             return put(bytes.constData(), 9) && put(bytes.constData() + 9, bytes.size() - 9);
         });
     },
     [](const QString &path, const libraryfixture::Library &lib) { return textIs(path, lib.poem, kNewText); }},
    {"document stored back (record update)",
     {},
     [](ctreebook &b, const libraryfixture::Library &lib, const QString &folder) {
         const QString file = folder + QStringLiteral("/改过的.txt");
         testsupport::writeFile(file, platform::toAnsi(kNewText));
         // Cleared first so that lastMayBeStored speaks of this update only.
         b.openLib().clearLastError();
         // updateFile answers the record's id on success; the answer becomes a writeOutcome:
         // stored, in doubt when the library says the write may be stored, or not stored with the
         // error.
         if (b.updateFile(lib.poem, lib.poems, file, QString(), true, false) == lib.poem)
             return writeOutcome::of(1, false);
         return b.openLib().lastMayBeStored() ? writeOutcome::unknown(1, b.lastError())
                                              : writeOutcome::of(0, true, b.lastError());
     },
     [](const QString &path, const libraryfixture::Library &lib) { return textIs(path, lib.poem, kNewText); }},
    {"web page made text",
     [](ctreebook &b, const libraryfixture::Library &) {
         QByteArray page = platform::toAnsi(QStringLiteral("<html><body><p>网页</p></body></html>"));
         // An htm record under the root for the write to convert; its size is the page's byte
         // count.
         ASSERT_GT(b.insertOrUpdateBin(1, QStringLiteral("网页"), page, static_cast<qint32>(page.size()),
                                       QStringLiteral("htm"), 32),
                   0);
     },
     [](ctreebook &b, const libraryfixture::Library &, const QString &) {
         // The page is found by its title and the htm format under the root.
         return b.HtmToTxtOutcome(b.findPidBT(1, QStringLiteral("网页"), QStringLiteral("htm")).value());
     },
     [](const QString &path, const libraryfixture::Library &) {
         return readBack(path, [](ctreebook &b) {
             // Looked up with no format given, since the conversion is to change it to txt.
             const readResult<qint32> page = b.findPidBT(1, QStringLiteral("网页"), QString());
             return page.value() > 0 && b.gsByid(page.value()) == QStringLiteral("txt") ? 1 : 0;
         });
     }},
    {"title changed",
     {},
     [](ctreebook &b, const libraryfixture::Library &lib, const QString &) {
         return b.changeBTOutcome(lib.poem, QStringLiteral("静夜思（新）"));
     },
     [](const QString &path, const libraryfixture::Library &lib) {
         return readBack(path,
                         [&](ctreebook &b) { return b.BTByID(lib.poem) == QStringLiteral("静夜思（新）") ? 1 : 0; });
     }},
    {"category made (a new id)",
     {},
     [](ctreebook &b, const libraryfixture::Library &, const QString &) {
         qint32 id = 0;
         // The new id comes back in `id`; the stored count finds the category by its title
         // instead.
         return b.insertPathBTOutcome(QStringLiteral("新书类"), 1, 16, id);
     },
     [](const QString &path, const libraryfixture::Library &) {
         return categoryNamed(path, QStringLiteral("新书类"));
     }},
    {"item deleted",
     {},
     [](ctreebook &b, const libraryfixture::Library &lib, const QString &) {
         return b.deleteNRRecWithBTOutcome(lib.poem);
     },
     [](const QString &path, const libraryfixture::Library &lib) { return gone(path, {lib.poem}); }},
    {"category deleted with its items",
     {},
     [](ctreebook &b, const libraryfixture::Library &lib, const QString &) { return b.deletePathOutcome(lib.novels); },
     [](const QString &path, const libraryfixture::Library &lib) {
         // Both the category and its item must be gone, so a whole write counts 2.
         return gone(path, {lib.novels, lib.novel});
     }},
    {"everything below the root deleted",
     {},
     [](ctreebook &b, const libraryfixture::Library &, const QString &) { return b.deleteBelowRootOutcome(); },
     [](const QString &path, const libraryfixture::Library &lib) { return gone(path, everyRecord(lib)); }},
    {"library duplicated",
     {},
     [](ctreebook &b, const libraryfixture::Library &, const QString &folder) {
         // The duplicate goes next to the library in the run's folder, so the crash copy of that
         // folder carries it along.
         return b.dupicateDBOutcome(folder + QStringLiteral("/副本.mdb"), QStringLiteral("tree"), QStringLiteral("nr"));
     },
     [](const QString &path, const libraryfixture::Library &lib) {
         const QString copy = QFileInfo(path).path() + QStringLiteral("/副本.mdb");
         // No duplicate file counts as nothing stored.
         if (!QFileInfo::exists(copy))
             return qint64(0);
         // Every tree row is copied: the root and the records.
         return readBack(copy, [&](ctreebook &b) {
             // A whole duplicate counts 12: the root plus the eleven records.
             qint64 n = b.BTByIDResult(1).ok() ? 1 : 0;
             for (const qint32 id : everyRecord(lib))
                 n += b.BTByIDResult(id).ok() ? 1 : 0;
             return n;
         });
     }},
};

// The files of `from` as a crash leaves them now (what the system holds, written or not to the disk), in `to`.
void copyAsACrashLeavesIt(const QString &from, const QString &to)
{
    // Called before the library is closed, so the copy has whatever the write left in the library
    // file and its log at that point.
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        if (name.endsWith(QStringLiteral("-shm")))
            continue; // the index of the log is rebuilt from the log
        // Hidden files are copied too, so a log file beside the library comes along.
        ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name)) << name.toStdString();
    }
}

struct Tally
{
    // Totals over all runs: writes answered complete, failed without doubt or in doubt, and the
    // reopenings of in-doubt runs that found more stored than shown (each run reads two states, so
    // one run can add two).
    int runs = 0, done = 0, failed = 0, unknown = 0, unknownStored = 0;
};
} // namespace

TEST(SingleWriterSync, AWriteWhoseSyncFailedIsInDoubtNeverAFailureOfWhatStands)
{
    QTemporaryDir dir;
    // The library is built once here and copied into a new folder for each run, so every run
    // starts from the same files.
    const QString templateFolder = dir.filePath(QStringLiteral("template"));
    QDir().mkpath(templateFolder);
    const libraryfixture::Library lib = libraryfixture::makeLibrary(libraryIn(templateFolder));
    int run = 0;
    Tally tally;
    // Copies the template into a folder named by the label and the next run number; `run` then
    // also names the matching crash copy.
    const auto fresh = [&](const QString &label) {
        const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(label).arg(++run));
        QDir().mkpath(folder);
        for (const QString &name : QDir(templateFolder).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(QFile::copy(templateFolder + u'/' + name, folder + u'/' + name));
        return folder;
    };
    for (const SingleWriter &writer : kWriters) {
        SCOPED_TRACE(writer.name);
        // A failed sync of the commit, and a failed read, also one after the row is written (the read-back of
        // the row): the write may stand after either.
        for (const IoFault::Op op : {IoFault::Sync, IoFault::Read}) {
            SCOPED_TRACE(op == IoFault::Sync ? "sync" : "read");
            // The operations the write makes when the disk does not fail, and what it stores then.
            int seen = 0;
            qint64 whole = 0;
            {
                const QString folder = fresh(QStringLiteral("count"));
                ctreebook b;
                ASSERT_TRUE(b.openDB(libraryIn(folder)));
                if (writer.prepare)
                    writer.prepare(b, lib);
                writeOutcome done;
                {
                    // A counting pass with no error given: IoFault::seen() then tells how many
                    // operations of this kind the write made.
                    platform::IoFaultScope counting({op, 0, 0, true, folder});
                    done = writer.write(b, lib, folder);
                    seen = IoFault::seen();
                }
                // Without a fault the write must be complete; its count is what a whole write
                // stores, and the file read back must agree.
                ASSERT_TRUE(done.complete()) << done.reason().toStdString();
                whole = done.count();
                b.closeDB();
                EXPECT_EQ(writer.stored(libraryIn(folder), lib), whole);
            }
            ASSERT_GT(whole, 0);
            // A write that stores something must sync at least once; a writer may make no counted
            // read, and then the read pass has no points.
            if (op == IoFault::Sync) {
                ASSERT_GT(seen, 0);
            }
            // Every operation in turn, or as many as 24 spread over them.
            std::vector<int> points;
            // Up to 24 operations are each failed in turn; above that, 24 points are spread up to
            // the last: for 50 operations k = 1 gives (50 + 23) / 24 = 3 and k = 24 gives 1223 /
            // 24 = 50.
            for (int k = 1; k <= std::min(seen, 24); ++k)
                points.push_back(seen <= 24 ? k : (k * seen + 23) / 24);
            for (const int nth : points) {
                for (const bool fromThenOn : {false, true}) {
                    // A read failing from then on fails the reopening too: reads fail once.
                    if (fromThenOn && op == IoFault::Read)
                        continue;
                    SCOPED_TRACE(QStringLiteral("operation %1 of %2 failing %3")
                                     .arg(nth)
                                     .arg(seen)
                                     .arg(fromThenOn ? QStringLiteral("from then on") : QStringLiteral("once"))
                                     .toStdString());
                    const QString folder = fresh(QStringLiteral("run"));
                    const QString crashed = dir.filePath(QStringLiteral("crash-%1").arg(run));
                    writeOutcome done;
                    {
                        ctreebook b;
                        ASSERT_TRUE(b.openDB(libraryIn(folder)));
                        if (writer.prepare)
                            writer.prepare(b, lib);
                        // Fails the nth operation of the chosen kind with EIO, once or for that
                        // one and every later one.
                        IoFault::arm({op, nth, EIO, fromThenOn, folder});
                        done = writer.write(b, lib, folder);
                        IoFault::disarm();
                        // For a lasting fault the failure is armed again from the next operation,
                        // so the close below meets it too.
                        if (fromThenOn)
                            IoFault::arm({op, 1, EIO, true, folder});
                        // The crash copy is taken before the close, so it shows the files as the
                        // write left them.
                        copyAsACrashLeavesIt(folder, crashed);
                        // A disk that stays failing fails the close's own syncs too.
                        b.closeDB();
                        IoFault::disarm();
                    }
                    // shown is what the writer answered as stored, unsure what it said may be
                    // stored besides.
                    const qint64 shown = done.count();
                    const qint64 unsure = done.inDoubt();
                    ++tally.runs;
                    if (done.complete())
                        ++tally.done;
                    else if (unsure > 0)
                        ++tally.unknown;
                    else
                        ++tally.failed;
                    // A write not answered as stored gives its reason.
                    if (!done.complete()) {
                        EXPECT_FALSE(done.reason().isEmpty());
                    }
                    // Both the crash copy and the closed library must keep shown <= stored <=
                    // shown + unsure and be a sound library.
                    for (const auto &[state, path] : {std::pair{"as a crash leaves it", libraryIn(crashed)},
                                                      std::pair{"after a close", libraryIn(folder)}}) {
                        SCOPED_TRACE(state);
                        const qint64 stored = writer.stored(path, lib);
                        EXPECT_LE(shown, stored) << done.reason().toStdString();
                        EXPECT_LE(stored, shown + unsure)
                            << "stored but answered as not stored: " << done.reason().toStdString();
                        // Counts the in-doubt answers that the file shows to have stood.
                        if (unsure > 0 && stored > shown)
                            ++tally.unknownStored;
                        libraryfixture::expectSound(path);
                    }
                }
            }
        }
    }
    std::cout << "[ table ] " << tally.runs << " runs: " << tally.done << " done, " << tally.failed << " failed, "
              << tally.unknown << " in doubt (" << tally.unknownStored << " reopenings found the write there)\n";
    // At least one run over all writers must come out in doubt, so that answer is exercised.
    EXPECT_GT(tally.unknown, 0);
}

// The conversion of a library of the older layout, every sync failing in turn: a conversion answered as not done
// has left the file as it was, unless it was said to be unknown.
TEST(SingleWriterSync, AConversionWhoseSyncFailedIsUnknownNeverAFailureOfWhatStands)
{
    QTemporaryDir dir;
    int run = 0;
    const auto oldLibrary = [&] {
        const QString folder = dir.filePath(QStringLiteral("old%1").arg(++run));
        QDir().mkpath(folder);
        const QString lib = folder + QStringLiteral("/old.mdb");
        // A library of the older layout written by raw SQL: tree and nr tables and no note table.
        rawsqlite::rawSql(lib, "CREATE TABLE tree(id INTEGER PRIMARY KEY, pid INTEGER DEFAULT 0, bt TEXT(50) "
                               "DEFAULT '', path INTEGER NOT NULL DEFAULT 0, size INTEGER DEFAULT 0, attr INTEGER "
                               "DEFAULT 0, dt REAL, readed INTEGER NOT NULL DEFAULT 0);"
                               "CREATE TABLE nr(id INTEGER PRIMARY KEY, zed INTEGER NOT NULL DEFAULT 0, size INTEGER "
                               "DEFAULT 0, nr BLOB, gs TEXT(6) DEFAULT '', crc INTEGER DEFAULT 0);");
        return lib;
    };
    // Converted: identified as a library of this layout, with its note table.
    const auto converted = [](const QString &lib) {
        clsFilePath fp;
        return fp.isZELVFile(lib) && fp.dbContainTab(lib, QStringLiteral("note")) ? 1 : 0;
    };
    int syncs = 0;
    {
        const QString lib = oldLibrary();
        platform::IoFaultScope counting({IoFault::Sync, 0, 0, true, QFileInfo(lib).path()});
        // Counting pass: how many syncs a conversion makes when none fails.
        ASSERT_TRUE(ctreebook().convertToNewVer(lib));
        syncs = IoFault::seen();
    }
    ASSERT_GT(syncs, 0);
    int unknown = 0;
    // Each sync in turn fails, once and from then on, each time on a new old library.
    for (int nth = 1; nth <= syncs; ++nth) {
        for (const bool fromThenOn : {false, true}) {
            SCOPED_TRACE(
                QStringLiteral("sync %1 of %2, from then on %3").arg(nth).arg(syncs).arg(fromThenOn).toStdString());
            const QString lib = oldLibrary();
            const QString crashed = dir.filePath(QStringLiteral("crash%1").arg(run));
            ctreebook converter;
            bool done = false;
            {
                // The fault holds only while the conversion runs.
                platform::IoFaultScope scope({IoFault::Sync, nth, EIO, fromThenOn, QFileInfo(lib).path()});
                done = converter.convertToNewVer(lib);
            }
            // The conversion is in doubt only when it answered not done and the library says the
            // change may be stored.
            const bool unsure = !done && converter.openLib().lastMayBeStored();
            unknown += unsure ? 1 : 0;
            // The crash copy is taken after the fault is lifted, while the converter still exists.
            copyAsACrashLeavesIt(QFileInfo(lib).path(), crashed);
            for (const QString &path : {crashed + QStringLiteral("/old.mdb"), lib}) {
                const int stored = converted(path);
                // 1 when converted; the bound done <= converted <= done + unsure means a
                // conversion found in the file was answered as done or in doubt.
                EXPECT_LE(done ? 1 : 0, stored) << path.toStdString();
                EXPECT_LE(stored, (done ? 1 : 0) + (unsure ? 1 : 0))
                    << "converted but answered as not: " << converter.lastError().toStdString();
            }
        }
    }
    // Each sync gives two runs, once and from then on.
    std::cout << "[ table ] conversion: " << 2 * syncs << " runs, " << unknown << " in doubt\n";
}
