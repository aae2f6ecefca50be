// Every writer that answers a writeOutcome, on a disk that fails at each of its writes in turn: the outcome
// it answers says nothing or a part stored, with "磁盘空间不足", and its count is what the file really holds
// afterwards, read back from the file by another connection; once no write fails it says all was stored.
#include "libfixture.h"

#include "platform/db/Transaction.h"
#include "platform/iofault.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/libraryTextBatch.h"
#include "store/writeOutcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace libfixture;
using platform::IoFault;

namespace {
// Where a case's writes fail: the library the writer works on, the other library (the target of a copy), or
// the new library a whole-library copy makes (its copy log beside it is no part of what it stores).
enum class outcomeDisk { library, target, newLibrary };

// One writer under test. The test checks done.count() against stored at every failure point, so
// write and stored must count in the same unit: record rows, 0 or 1 for a content check, or the
// rows a copy added.
struct outcomeCase
{
    const char *name;
    // Picks the path handed to the fault scope: libDir for library, targetDir for target, and the
    // file targetDir/new.mdb for newLibrary.
    outcomeDisk disk;
    // The call, on the library and the target, both open.
    std::function<writeOutcome(ctreebook &lib, ctreebook &target, const QString &targetDir)> write;
    // What the call stored, read back from the closed files (library, target folder).
    std::function<qint64(const QString &lib, const QString &targetDir)> stored;
    // The writer commits in steps, so some failure point leaves a part stored.
    bool canBePartial;
};

// Counts on a read-only connection opened after the writer's connections are closed, so the number
// shows what reached the file. A file that is not there counts 0, the count a whole-library copy
// that never made its file must then answer.
qint64 outcomeReadBack(const QString &path, const QString &sql)
{
    if (!QFileInfo::exists(path))
        return 0;
    ctreebook b;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_TRUE(b.openDBReadOnly(path));
    return count(b, sql);
}

// 1 when item id's content in the closed library passes the check, 0 otherwise.
qint64 outcomeContentIs(const QString &path, qint32 id, const std::function<bool(const QByteArray &)> &check)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path));
    // The 0 or 1 lets a content check be multiplied or summed with other read-backs to match a
    // writer's count.
    return check(contentOf(b, id)) ? 1 : 0;
}

// Records of the target that the fixture did not put there (its own four ids are 1 to 4).
qint64 outcomeNewTargetRows(const QString &targetDir)
{
    // The path matches the target copy that freshRun makes in each run's target folder.
    return outcomeReadBack(targetDir + QStringLiteral("/dst.mdb"),
                           QStringLiteral("SELECT count(*) FROM tree WHERE id > 4"));
}

// Item 6 is stored with exactly these bytes, so the code-page case counts 1 once the stored
// content is no longer equal to them.
const QByteArray kOutcomeUtf8Text = QStringLiteral("UTF-8 文本 text").toUtf8();

// A text in the stored form the record writers take.
contentCodec::StoredContent outcomeStored(const QByteArray &plain)
{
    CompressZIt zip;
    // The bytes, size, crc and zed of the stored form are passed unchanged to the record writers
    // below.
    return *contentCodec::encode(plain, true, zip);
}

// Adds a 3000-byte text under category 2 with attribute 32. The id is set only when the outcome is
// complete and stays 0 on any failure, as the check below requires.
writeOutcome outcomeInsertRec(ctreebook &lib, const QString &title)
{
    const contentCodec::StoredContent c = outcomeStored(textOf(3000, "New text. "));
    qint32 id = 0;
    const writeOutcome done =
        lib.insertRecOutcome(2, title, QStringLiteral("txt"), c.bytes, c.size, c.crc, c.zed, 32, id);
    EXPECT_EQ(id > 0, done.complete());
    return done;
}

// Each case's read-back counts the one thing its writer counts: a record row, a text that passes a
// check, or the records added to the target.
QList<outcomeCase> outcomeCases()
{
    // Turns a count query into a read-back on the library alone, ignoring the target folder.
    const auto inLib = [](const char *sql) {
        return [query = QString::fromUtf8(sql)](const QString &lib, const QString &) {
            return outcomeReadBack(lib, query);
        };
    };
    // A read-back for one item: 1 when its stored content contains part, else 0.
    const auto contentHas = [](qint32 id, const char *part) {
        return [id, part](const QString &lib, const QString &) {
            return outcomeContentIs(lib, id, [part](const QByteArray &c) { return c.contains(part); });
        };
    };
    return {
        {"add an item", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) { return outcomeInsertRec(lib, QStringLiteral("新书")); },
         inLib("SELECT count(*) FROM tree t JOIN nr n ON n.id = t.id WHERE t.bt = '新书' AND t.pid = 2"), false},
        {"rewrite an item", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             const contentCodec::StoredContent c = outcomeStored(textOf(3000, "New text. "));
             return lib.updateRecOutcome(4, 2, QStringLiteral("改写"), QString(), c.bytes, c.size, c.crc, c.zed, 32);
         },
         [contentHas](const QString &lib, const QString &t) {
             // The product is 1 only when both the title and the text changed, so a record stored
             // by halves counts 0.
             return outcomeReadBack(lib, QStringLiteral("SELECT count(*) FROM tree WHERE id = 4 AND bt = '改写'")) *
                    contentHas(4, "New text")(lib, t);
         },
         false},
        {"add or rewrite: rewrite", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             const contentCodec::StoredContent c = outcomeStored(textOf(3000, "New text. "));
             qint32 id = 0;
             // Item 3 (书, txt) already exists under 2, so a complete call takes the rewrite path
             // and answers id 3. A failed one leaves id at 0.
             const writeOutcome done = lib.insertOrUpdateRecOutcome(2, QStringLiteral("书"), QStringLiteral("txt"),
                                                                    c.bytes, c.size, c.crc, c.zed, 32, id);
             EXPECT_EQ(id, done.complete() ? 3 : 0);
             return done;
         },
         contentHas(3, "New text"), false},
        {"add or rewrite: add", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             const contentCodec::StoredContent c = outcomeStored(textOf(3000, "New text. "));
             qint32 id = 0;
             // No item 又一 exists under 2, so this call takes the add path.
             return lib.insertOrUpdateRecOutcome(2, QStringLiteral("又一"), QStringLiteral("txt"), c.bytes, c.size,
                                                 c.crc, c.zed, 32, id);
         },
         inLib("SELECT count(*) FROM tree t JOIN nr n ON n.id = t.id WHERE t.bt = '又一'"), false},
        {"change attributes", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             qint32 stored = 0;
             // Item 3 starts with attribute 32. OR-ing in 0x200 gives 32 | 512 = 544, the value
             // the read-back looks for.
             const writeOutcome done = lib.changeAttrOutcome(3, 0x200, stored);
             EXPECT_EQ(stored, done.complete() ? (32 | 0x200) : 0);
             return done;
         },
         inLib("SELECT count(*) FROM tree WHERE id = 3 AND attr = 544"), false},
        {"category under a category", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             qint32 subId = 0;
             // A complete call leaves a category row 子类 under 20, and only then is subId set.
             const writeOutcome done = lib.changeToSubPathOutcome(20, QStringLiteral("子类"), subId);
             EXPECT_EQ(subId > 0, done.complete());
             return done;
         },
         inLib("SELECT count(*) FROM tree WHERE pid = 20 AND bt = '子类' AND path"), false},
        // A few texts are committed in one batch: they stand together or not at all.
        {"replace in a category's texts", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             // The two texts of category 2 are read back and summed, so a batch that stood counts
             // 2 and one that did not counts 0.
             return lib.replaceStrLXOutcome(2, QStringLiteral("books\\#/tomes"));
         },
         [contentHas](const QString &lib, const QString &t) {
             return contentHas(3, "tomes")(lib, t) + contentHas(4, "tomes")(lib, t);
         },
         false},
        {"replace in a subtree's texts", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             // There are two pairs, one per line, each split by \#/. Old becomes New in item 3
             // ("Old books."), and after becomes behind in item 5 ("Text after blanks"). Subtree 1
             // holds both items.
             return lib.replaceStrLXsubOutcome(1, QStringLiteral("Old\\#/New\r\nafter\\#/behind"));
         },
         [contentHas](const QString &lib, const QString &t) {
             return contentHas(3, "New books")(lib, t) + contentHas(5, "behind")(lib, t);
         },
         false},
        {"merge texts, deleting them", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             qint32 merged = 0;
             QStringList notDeleted;
             // Items 3 and 4 are merged into 合并 under 20, with the sources deleted. The merged
             // text is the one record counted, so the count is 1 exactly when merged is set.
             const writeOutcome done = lib.combineNROutcome({0, 3, 4}, 2, 20, QStringLiteral("合并"), true, true,
                                                            merged, nullptr, &notDeleted);
             EXPECT_EQ(merged > 0, done.count() == 1);
             // Once the merged text is stored, only a source left where it was makes it a part.
             if (merged > 0) {
                 EXPECT_EQ(notDeleted.isEmpty(), done.complete());
             }
             return done;
         },
         inLib("SELECT count(*) FROM tree WHERE pid = 20 AND bt = '合并'"), true},
        {"copy a small subtree", outcomeDisk::target,
         [](ctreebook &lib, ctreebook &target, const QString &) { return lib.pasteLXToOutcome(2, 2, target); },
         [](const QString &, const QString &t) { return outcomeNewTargetRows(t); }, false},
        {"copy a subtree of more than one batch", outcomeDisk::target,
         [](ctreebook &lib, ctreebook &target, const QString &) { return lib.pasteLXToOutcome(30, 2, target); },
         [](const QString &, const QString &t) { return outcomeNewTargetRows(t); }, true},
        {"merge a library", outcomeDisk::target,
         [](ctreebook &lib, ctreebook &target, const QString &) { return lib.mergeBookToOutcome(target); },
         [](const QString &, const QString &t) { return outcomeNewTargetRows(t); }, true},
        {"copy the whole library", outcomeDisk::newLibrary,
         [](ctreebook &lib, ctreebook &, const QString &t) {
             // This is the same file the newLibrary fault names, so only writes to the new library
             // fail, while files beside it are written normally.
             return lib.dupicateDBOutcome(t + QStringLiteral("/new.mdb"), QString(), QString());
         },
         [](const QString &, const QString &t) {
             // When no new.mdb was made this counts 0. A failed copy must answer that same count.
             return outcomeReadBack(t + QStringLiteral("/new.mdb"), QStringLiteral("SELECT count(*) FROM tree"));
         },
         false},
        {"move an item", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) { return lib.changePidOutcome(4, 20); },
         inLib("SELECT count(*) FROM tree WHERE id = 4 AND pid = 20"), false},
        {"rename", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             return lib.renamePathBTOutcome(2, QStringLiteral("新名"));
         },
         inLib("SELECT count(*) FROM tree WHERE id = 2 AND bt = '新名'"), false},
        {"change a format", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) { return lib.changeGSOutcome(3, QStringLiteral("DOC")); },
         inLib("SELECT count(*) FROM nr WHERE id = 3 AND gs = 'doc'"), false},
        {"new category", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             qint32 id = 0;
             // Makes 新类 under the root (1). The id is set only when the category is made.
             const writeOutcome made = lib.insertPathBTOutcome(QStringLiteral("新类"), 1, 16, id);
             EXPECT_EQ(id > 0, made.complete());
             return made;
         },
         inLib("SELECT count(*) FROM tree WHERE bt = '新类' AND path"), false},
        {"delete an item", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) { return lib.deleteNRRecWithBTOutcome(4); },
         inLib("SELECT 1 - count(*) FROM tree WHERE id = 4"), false},
        {"delete a subtree", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) { return lib.deletePathOutcome(2); },
         inLib("SELECT 3 - count(*) FROM tree WHERE id IN (2, 3, 4)"), false},
        {"remove empty categories", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) { return lib.delNullPathOutcome(1); },
         inLib("SELECT 3 - count(*) FROM tree WHERE id IN (21, 22, 23)"), true},
        {"replace in a text", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) {
             // Item 3 was written from "Old books. " text, so the pair turns books into tomes
             // there.
             return lib.s_replaceStrNROutcome(3, QStringLiteral("books\\#/tomes"));
         },
         [](const QString &lib, const QString &) {
             return outcomeContentIs(lib, 3, [](const QByteArray &c) { return c.contains("tomes"); });
         },
         false},
        {"leading blank lines", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) { return lib.deletePreNullLineOutcome(5); },
         [](const QString &lib, const QString &) {
             // Item 5 begins with two CRLFs and two spaces, and the check passes once its content
             // begins at "Text".
             return outcomeContentIs(lib, 5, [](const QByteArray &c) { return c.startsWith("Text"); });
         },
         false},
        {"blank rows", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) { return libraryTextBatch(lib).joinRowsNR(5); },
         [](const QString &lib, const QString &) {
             // The row join is run through a libraryTextBatch on the same connection. Its check
             // needs the text kept and the leading CRLF gone.
             return outcomeContentIs(
                 lib, 5, [](const QByteArray &c) { return c.contains("Text after blanks") && !c.startsWith("\r\n"); });
         },
         false},
        {"UTF-8 to the code page", outcomeDisk::library,
         [](ctreebook &lib, ctreebook &, const QString &) { return lib.utf82ansi2Outcome(6); },
         [](const QString &lib, const QString &) {
             return outcomeContentIs(lib, 6, [](const QByteArray &c) { return c != kOutcomeUtf8Text; });
         },
         false},
    };
}

// Both libraries are built once in SetUp. Every failure point then works on fresh copies from
// freshRun, so a run that failed never feeds the next.
class WriterOutcomeFault : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Paths of the untouched libraries. They are only copied from, and no case opens them for
    // writing.
    QString pristineLib, pristineTarget;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The library: 类 (2) with two texts (3, 4); 其他 (20); three empty categories (21, 22 under 21, 23);
        // a text with leading blank lines (5) and a UTF-8 one (6); 大 (30) with 520 small texts, more than one
        // batch of a copy.
        ctreebook lib;
        openNewLibrary(lib, dir, QStringLiteral("lib.mdb"));
        pristineLib = lib.myDBName();
        addCategory(lib, 2, 1, QStringLiteral("类"));
        addItem(lib, 3, 2, QStringLiteral("书"), QStringLiteral("txt"), textOf(3000, "Old books. "));
        addItem(lib, 4, 2, QStringLiteral("另"), QStringLiteral("txt"), textOf(2000));
        addCategory(lib, 20, 1, QStringLiteral("其他"));
        addCategory(lib, 21, 1, QStringLiteral("空一"));
        addCategory(lib, 22, 21, QStringLiteral("空二"));
        addCategory(lib, 23, 1, QStringLiteral("空三"));
        addItem(lib, 5, 20, QStringLiteral("空行"), QStringLiteral("txt"), QByteArray("\r\n\r\n  Text after blanks"));
        addItem(lib, 6, 20, QStringLiteral("编码"), QStringLiteral("txt"), kOutcomeUtf8Text);
        addCategory(lib, 30, 1, QStringLiteral("大"));
        {
            // One transaction holds the 520 inserts, so they are committed together in one step.
            dao::Transaction t(lib.myDB());
            for (int i = 0; i < 520; ++i)
                addItem(lib, 100 + i, 30, QStringLiteral("小%1").arg(i), QStringLiteral("txt"), textOf(40));
            t.commit();
        }
        // Closed before any copy is taken, so the file is copied with no connection still open on
        // it.
        lib.closeDB();
        // The target: 收件 (2) with two items: four records of its own.
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("t"))));
        ctreebook target;
        openNewLibrary(target, dir, QStringLiteral("t/dst.mdb"));
        pristineTarget = target.myDBName();
        addCategory(target, 2, 1, QStringLiteral("收件"));
        addItem(target, 3, 2, QStringLiteral("甲"), QStringLiteral("txt"), textOf(500));
        addItem(target, 4, 2, QStringLiteral("乙"), QStringLiteral("txt"), textOf(500));
        // The target also stays closed, for the same reason.
        target.closeDB();
    }

    // Fresh copies of both libraries in their own folders under run/.
    void freshRun(QString &libDir, QString &targetDir)
    {
        QDir run(dir.filePath(QStringLiteral("run")));
        // Removing run/ first drops the previous failure point's files, including any new.mdb a
        // whole-library copy left behind.
        run.removeRecursively();
        libDir = run.filePath(QStringLiteral("lib"));
        targetDir = run.filePath(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkpath(libDir));
        ASSERT_TRUE(QDir().mkpath(targetDir));
        ASSERT_TRUE(QFile::copy(pristineLib, libDir + QStringLiteral("/lib.mdb")));
        ASSERT_TRUE(QFile::copy(pristineTarget, targetDir + QStringLiteral("/dst.mdb")));
    }
};
} // namespace

TEST_F(WriterOutcomeFault, EachWriterAnswersWhatItStoredAtEveryFailurePoint)
{
    for (const outcomeCase &c : outcomeCases()) {
        // sawPart records whether any failed run answered a nonzero count. finished records
        // whether some run went by with no fault fired.
        bool sawPart = false, finished = false;
        // Every write point up to 40, then ever wider steps: a batched copy writes many hundred times.
        for (int nth = 1; nth < 20000 && !finished; nth += nth <= 40 ? 1 : nth / 8) {
            // Past 40 the loop steps by nth/8. For example 40, 41, 46, 51, 57 and so on, each step
            // about an eighth larger, up to 20000.
            SCOPED_TRACE(QStringLiteral("%1, write %2 fails").arg(QString::fromUtf8(c.name)).arg(nth).toStdString());
            QString libDir, targetDir;
            freshRun(libDir, targetDir);
            const QString libPath = libDir + QStringLiteral("/lib.mdb");
            writeOutcome done;
            bool fired = false;
            {
                ctreebook lib, target;
                ASSERT_TRUE(lib.openDB(libPath));
                ASSERT_TRUE(target.openDB(targetDir + QStringLiteral("/dst.mdb")));
                // Writes outside the chosen folder or file still succeed, so only the disk the
                // case stores to runs out of space.
                const QString faulted = c.disk == outcomeDisk::library  ? libDir
                                        : c.disk == outcomeDisk::target ? targetDir
                                                                        : targetDir + QStringLiteral("/new.mdb");
                {
                    // From the nth write under faulted onward, every write fails with ENOSPC (the
                    // sticky flag), like a disk that stays full.
                    platform::IoFaultScope scope({IoFault::Write, nth, ENOSPC, true, faulted});
                    done = c.write(lib, target, targetDir);
                    // If no fault fired, the call made fewer than nth writes under the faulted
                    // path and ran to its end.
                    fired = IoFault::fired();
                }
                // Both connections close before the read-back, so the read-back sees only what
                // reached the files.
                lib.closeDB();
                target.closeDB();
            }
            const qint64 stored = c.stored(libPath, targetDir);
            // This holds on success and on failure alike: a failed call must count what it really
            // left stored, not 0 and not its target.
            EXPECT_EQ(done.count(), stored) << "the count is what the file holds";
            // A run with no fault fired is the last one for this case: the call must have stored
            // everything, and the loop stops.
            if (!fired) {
                EXPECT_TRUE(done.complete()) << done.reason().toStdString();
                EXPECT_GT(stored, 0) << "the call stores something when the disk does not fail";
                finished = true;
                continue;
            }
            EXPECT_FALSE(done.complete()) << "a failed write is never answered as stored";
            // The disk-full error is expected to come back to the caller as this reason, whatever
            // the write point.
            EXPECT_EQ(done.reason(), QStringLiteral("磁盘空间不足"));
            EXPECT_EQ(done.outcome(), writeOutcome::failed);
            // Any failed run with a nonzero count proves the writer can leave a part stored.
            sawPart = sawPart || done.count() > 0;
        }
        EXPECT_TRUE(finished) << c.name << ": the call finishes once no write fails";
        // A case marked as never partial fails here if any failed run answered a nonzero count. A
        // case marked partial fails if no run did.
        EXPECT_EQ(sawPart, c.canBePartial) << c.name;
    }
}

// Refusals store nothing and say why without stopping a run of edits; an outcome never carries an earlier
// call's failure.
TEST_F(WriterOutcomeFault, RefusalsSayWhyAndDoNotStopARun)
{
    QString libDir, targetDir;
    freshRun(libDir, targetDir);
    ctreebook lib;
    // All the refusals share this one open connection, so each call runs right after the one
    // before it.
    ASSERT_TRUE(lib.openDB(libDir + QStringLiteral("/lib.mdb")));
    struct refusal
    {
        const char *name;
        std::function<writeOutcome()> write;
        const char *reason;
    };
    // Built from the fixture: 2 is 类, holding items 3 and 4, and 9999 is no record. Each call is
    // refused before it writes.
    const refusal cases[] = {
        {"move into itself", [&] { return lib.changePidOutcome(2, 2); }, "不能移动到自己或自己的子类"},
        {"move under its own item", [&] { return lib.changePidOutcome(2, 3); }, "不能移动到自己或自己的子类"},
        {"move under nothing", [&] { return lib.changePidOutcome(3, 9999); }, "书项不存在"},
        {"delete a category alone", [&] { return lib.deleteNRRecWithBTOutcome(2); }, "书类下还有内容"},
        {"text batch on a category", [&] { return lib.deletePreNullLineOutcome(2); }, "不是文本"},
        {"empty an item", [&] { return lib.delNullPathOutcome(3); }, "不是书类"},
    };
    for (const refusal &r : cases) {
        SCOPED_TRACE(r.name);
        const writeOutcome done = r.write();
        EXPECT_EQ(done.outcome(), writeOutcome::failed);
        EXPECT_EQ(done.count(), 0);
        // A refusal is not a write cut short, so interrupted stays false even though the outcome
        // is failed.
        EXPECT_FALSE(done.interrupted());
        EXPECT_EQ(done.reason(), QString::fromUtf8(r.reason));
    }
    // A title for a record that is not there stores nothing and is no failure; neither is a text that
    // needs no change.
    EXPECT_TRUE(lib.changeBTOutcome(9999, QStringLiteral("无")).complete());
    // Called a second time because complete() and count() are checked on separate calls. An absent
    // record still counts 0.
    EXPECT_EQ(lib.changeBTOutcome(9999, QStringLiteral("无")).count(), 0);
    // Item 3 was written without leading blank lines, so the strip has nothing to change.
    const writeOutcome unchanged = lib.deletePreNullLineOutcome(3);
    EXPECT_TRUE(unchanged.complete());
    // A count of 0 with a complete outcome separates "nothing to do" from a refusal, which answers
    // failed.
    EXPECT_EQ(unchanged.count(), 0);
}
