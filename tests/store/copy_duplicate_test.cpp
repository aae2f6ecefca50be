// Duplicating a whole library into another file.
#include "cutcheck.h"
#include "libfixture.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/iofault.h"
#include "store/libraryCopier.h"
#include "store/storehooks.h"
#include "support/otherprogramlock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
// Rows of a table that one file has and the other lacks, both ways; every value compared as stored.
qint64 differingRows(const QString &a, const QString &b, const QString &table, const QString &columns)
{
    dao::Database db = dao::Database::OpenDatabase(a);
    db.Execute(QStringLiteral("ATTACH DATABASE ? AS other"), {b});
    qint64 n = 0;
    for (const auto &[x, y] : {std::pair{QStringLiteral("main"), QStringLiteral("other")},
                               std::pair{QStringLiteral("other"), QStringLiteral("main")}}) {
        dao::Snapshot s =
            db.OpenRecordset(QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM %2.%3 EXCEPT SELECT %1 FROM %4.%3)")
                                 .arg(columns, x, table, y));
        n += s.value(0).toLongLong();
    }
    db.Execute(QStringLiteral("DETACH DATABASE other"));
    db.Close();
    return n;
}

const QString kTreeColumns = QStringLiteral("id, pid, bt, path, size, attr, readed, dt, typeof(dt)");

class Duplicate : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook src;
    QString srcPath, dstPath;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openNewLibrary(src, dir, QStringLiteral("src.mdb"));
        srcPath = dir.filePath(QStringLiteral("src.mdb"));
        dstPath = dir.filePath(QStringLiteral("copy.mdb"));
        addCategory(src, 2, 1, QStringLiteral("C"));
        addItem(src, 3, 2, QStringLiteral("a"), QStringLiteral("txt"), textOf(3000));
        addItem(src, 4, 2, QStringLiteral("b"), QStringLiteral("jpg"), textOf(100, "\x01\x02"));
        // Attributes beyond 16 bits, and a protected category with its password row.
        exec(src, QStringLiteral("UPDATE tree SET attr=? WHERE id=4"), {0x20020});
        addCategory(src, 5, 1, QStringLiteral("locked"));
        exec(src, QStringLiteral("UPDATE tree SET attr=? WHERE id=5"), {16 | 0x1000});
        addContentRow(src, 5, QString(), QByteArray("$argon2id$stand-in"), false);
        exec(src, QStringLiteral("INSERT INTO note(id, link1, link2, link3, Note1, gs, Note2, pycode) "
                                 "VALUES(3, 4, 0, 0, X'0102', 'doc', 'text note', 'py')"));
        exec(src, QStringLiteral("INSERT INTO bookmark(id, bookmarkName, bookID, bookPos) VALUES(7, 'mark', 3, 120)"));
        ASSERT_TRUE(src.setLibraryType(8192));
        // Dates finer than a millisecond, as another writer may store them: the copy keeps every bit.
        exec(src, QStringLiteral("UPDATE tree SET dt = 45123.123456789012 + id / 7.0"));
    }

    void expectEqualFiles()
    {
        EXPECT_EQ(differingRows(srcPath, dstPath, QStringLiteral("tree"), kTreeColumns), 0);
        EXPECT_EQ(differingRows(srcPath, dstPath, QStringLiteral("nr"), QStringLiteral("*")), 0);
        EXPECT_EQ(differingRows(srcPath, dstPath, QStringLiteral("note"), QStringLiteral("*")), 0);
        EXPECT_EQ(differingRows(srcPath, dstPath, QStringLiteral("bookmark"), QStringLiteral("*")), 0);
        ctreebook copy;
        ASSERT_TRUE(copy.openDB(dstPath));
        EXPECT_TRUE(copy.isTestPaperLibrary());
        EXPECT_TRUE(copy.isZELVFile(dstPath));
    }
};
} // namespace

TEST_F(Duplicate, ANewFileHoldsTheSameRowsAndType)
{
    EXPECT_TRUE(src.dupicateDB(dstPath, QString(), QString())) << src.lastError().toStdString();
    expectEqualFiles();

    // The log: two empty lines, a line per tree row, a line per content row.
    QFile log(dir.filePath(QStringLiteral("copy.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("\r\n\r\n   1\r\n   2\r\n   3\r\n   4\r\n   5\r\n    3\r\n    4\r\n    5\r\n"));
}

// The work file is filled without syncs and synced once, whole, before it takes the target's name: what
// stands there is one whole library in its usual write-ahead mode, and nothing of the work is left.
TEST_F(Duplicate, ANewCopyIsOneWholeLibraryInItsUsualMode)
{
    ASSERT_TRUE(src.dupicateDB(dstPath, QString(), QString())) << src.lastError().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("copy.mdb*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("copy.mdb")});
    dao::Database db = dao::Database::OpenDatabase(dstPath);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("PRAGMA journal_mode")).value(0).toString(), QStringLiteral("wal"));
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(), QStringLiteral("ok"));
    db.Close();
    expectEqualFiles();
}

// A library whose tables are shaped otherwise than a new library's (a column another program added) is copied
// row by row into a new library's shape, not in its own.
TEST_F(Duplicate, ASourceShapedOtherwiseIsCopiedIntoANewLibrarysShape)
{
    exec(src, QStringLiteral("ALTER TABLE tree ADD COLUMN extra TEXT DEFAULT 'x'"));
    EXPECT_TRUE(src.dupicateDB(dstPath, QString(), QString())) << src.lastError().toStdString();
    expectEqualFiles();
    dao::Database db = dao::Database::OpenDatabase(dstPath);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT count(*) FROM pragma_table_info('tree') WHERE name = 'extra'"))
                  .value(0)
                  .toLongLong(),
              0);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(), QStringLiteral("ok"));
    db.Close();
}

TEST_F(Duplicate, AnExistingLibraryIsReplacedNotesAndBookmarksIncluded)
{
    {
        ctreebook other;
        openNewLibrary(other, dir, QStringLiteral("copy.mdb"));
        for (qint32 id = 2; id <= 12; ++id)
            addItem(other, id, 1, QStringLiteral("old %1").arg(id), QStringLiteral("txt"), textOf(50));
        exec(other, QStringLiteral("INSERT INTO note(id, Note2) VALUES(4, 'would attach to b')"));
        exec(other, QStringLiteral("INSERT INTO bookmark(bookmarkName, bookID, bookPos) VALUES('stale', 12, 1)"));
        ASSERT_TRUE(other.setLibraryType(16384));
    }
    EXPECT_TRUE(src.dupicateDB(dstPath, QString(), QString())) << src.lastError().toStdString();
    expectEqualFiles();
}

TEST_F(Duplicate, TheOpenFileItselfIsRefused)
{
    const qint64 rows = count(src, QStringLiteral("SELECT count(*) FROM tree"));
    EXPECT_FALSE(src.dupicateDB(srcPath, QString(), QString()));
    // The same file under another name.
    const QString linkPath = dir.filePath(QStringLiteral("alias.mdb"));
    ASSERT_TRUE(QFile::link(srcPath, linkPath));
    EXPECT_FALSE(src.dupicateDB(linkPath, QString(), QString()));
    const QString hardPath = dir.filePath(QStringLiteral("hard.mdb"));
    ASSERT_EQ(::link(QFile::encodeName(srcPath).constData(), QFile::encodeName(hardPath).constData()), 0);
    EXPECT_FALSE(src.dupicateDB(hardPath, QString(), QString()));
    EXPECT_EQ(count(src, QStringLiteral("SELECT count(*) FROM tree")), rows);
    EXPECT_EQ(count(src, QStringLiteral("SELECT count(*) FROM nr")), 3);
}

TEST_F(Duplicate, ARowThatCannotBeCopiedMakesTheAnswerFalse)
{
    // A title that does not load: the row is not copied, the others are, and the answer says so.
    exec(src, QStringLiteral("UPDATE tree SET bt=NULL WHERE id=2"));
    EXPECT_FALSE(src.dupicateDB(dstPath, QString(), QString()));
    ctreebook copy;
    ASSERT_TRUE(copy.openDB(dstPath));
    EXPECT_EQ(count(copy, QStringLiteral("SELECT count(*) FROM tree")), 4);
    EXPECT_EQ(count(copy, QStringLiteral("SELECT count(*) FROM nr")), 3);
}

TEST_F(Duplicate, TheLogNeverReplacesOrWritesThroughWhatIsThere)
{
    struct logCase
    {
        const char *what;
        std::function<void(const QString &txt)> prepare;
    };
    const QString victim = dir.filePath(QStringLiteral("victim"));
    const QString through = dir.filePath(QStringLiteral("made-through-link"));
    const std::vector<logCase> cases{
        {"a file of the user's",
         [](const QString &txt) {
             QFile f(txt);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("mine");
         }},
        {"a link to a file of the user's",
         [&](const QString &txt) {
             QFile f(victim);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("mine");
             f.close();
             ASSERT_TRUE(QFile::link(victim, txt));
         }},
        {"a link to nothing yet", [&](const QString &txt) { ASSERT_TRUE(QFile::link(through, txt)); }},
    };
    for (const logCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString txt = dir.filePath(QStringLiteral("copy.txt"));
        c.prepare(txt);
        // The next name is taken too: the log goes to the one after it.
        {
            QFile second(dir.filePath(QStringLiteral("copy (2).txt")));
            ASSERT_TRUE(second.open(QIODevice::WriteOnly));
            second.write("also mine");
        }
        const QFileInfo before(txt);
        EXPECT_TRUE(src.dupicateDB(dstPath, QString(), QString())) << src.lastError().toStdString();

        const QFileInfo after(txt);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        if (before.isSymLink()) {
            EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        } else {
            EXPECT_EQ(after.size(), 4);
        }
        QFile v(victim);
        if (v.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(v.readAll(), QByteArray("mine"));
        }
        EXPECT_FALSE(QFileInfo::exists(through));
        QFile second(dir.filePath(QStringLiteral("copy (2).txt")));
        ASSERT_TRUE(second.open(QIODevice::ReadOnly));
        EXPECT_EQ(second.readAll(), QByteArray("also mine"));
        QFile log(dir.filePath(QStringLiteral("copy (3).txt")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().startsWith("\r\n\r\n   1\r\n"));

        for (const QString &name : {QStringLiteral("copy.txt"), QStringLiteral("copy (2).txt"),
                                    QStringLiteral("copy (3).txt"), QStringLiteral("victim")})
            QFile::remove(dir.filePath(name));
    }
}

TEST_F(Duplicate, AKilledCopyLeavesTheTargetAsItWas)
{
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing target" : "new target");
        if (existing) {
            ctreebook other;
            openNewLibrary(other, dir, QStringLiteral("copy.mdb"));
            addItem(other, 2, 1, QStringLiteral("old"), QStringLiteral("txt"), textOf(50));
        }
        // No library is open across the fork: a child forked without exec would start with the parent's engine.
        src.closeDB();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The copying process dies the hard way while it writes the content rows.
            ctreebook copier;
            if (!copier.openDB(srcPath))
                ::_exit(3);
            QObject::connect(&copier, &ctreebook::showmsg, [](qintptr &, const QString &text, bool &) {
                if (text.startsWith(QStringLiteral("正在保存数据表")))
                    ::kill(::getpid(), SIGKILL);
            });
            copier.dupicateDB(dstPath, QString(), QString());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_TRUE(src.openDB(srcPath)) << src.lastError().toStdString();

        if (!existing) {
            EXPECT_FALSE(QFileInfo::exists(dstPath));
        } else {
            ctreebook target;
            ASSERT_TRUE(target.openDB(dstPath));
            EXPECT_EQ(count(target, QStringLiteral("SELECT count(*) FROM tree")), 2);
            EXPECT_EQ(target.BTByID(2), QStringLiteral("old"));
            EXPECT_EQ(contentOf(target, 2), textOf(50));
        }
        // The next copy still goes through, beside what the killed one left.
        EXPECT_TRUE(src.dupicateDB(dstPath, QString(), QString())) << src.lastError().toStdString();
        expectEqualFiles();
        QFile::remove(dstPath);
    }
}

TEST_F(Duplicate, ATargetOpenHereIsNotReplaced)
{
    ctreebook other;
    openNewLibrary(other, dir, QStringLiteral("copy.mdb"));
    addItem(other, 2, 1, QStringLiteral("old"), QStringLiteral("txt"), textOf(50));
    EXPECT_FALSE(src.dupicateDB(dstPath, QString(), QString()));
    EXPECT_EQ(other.BTByID(2), QStringLiteral("old"));
    EXPECT_EQ(count(other, QStringLiteral("SELECT count(*) FROM tree")), 2);
    // Nothing of the attempt is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral("copy.mdb.*")}, QDir::Files), QStringList());
}

// A stop asked while the engine copies a large table is seen inside that table's one statement: the copy reads little
// more of the source, takes no name and leaves nothing beside it, so that a stopped run lets its name go at once.
TEST_F(Duplicate, AStopInsideALargeTableEndsTheCopyThere)
{
    // 1,600 contents of 6,000 bytes: their pages are most of what a copy reads of the source.
    exec(src,
         QStringLiteral("INSERT INTO nr(id, zed, size, nr, gs, crc) WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL "
                        "SELECT i + 1 FROM n WHERE i < 1699) SELECT i, 0, 6000, randomblob(6000), 'bin', 0 FROM n"));
    QString why;
    const std::optional<libraryCopier::duplicateSource> source =
        libraryCopier(src).duplicateSourceOf(QStringLiteral("tree"), QStringLiteral("nr"), &why);
    ASSERT_TRUE(source) << why.toStdString();
    // The pages of the source a copy reads, counted under the disk's seam.
    const auto readsOf = [&source](const libraryCopier::duplicateSteps &steps, const QString &target,
                                   writeOutcome &done, QString &error) {
        const platform::IoFaultScope counting({platform::IoFault::Read, 0, 0, true, source->file});
        done = libraryCopier::duplicateInto(*source, target, steps, &error);
        return platform::IoFault::seen();
    };
    writeOutcome done;
    QString error;
    const int whole = readsOf({}, dir.filePath(QStringLiteral("whole.mdb")), done, error);
    ASSERT_TRUE(done.complete()) << error.toStdString();
    ASSERT_GT(whole, 500);

    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    libraryCopier::duplicateSteps stopped;
    stopped.stopWhy = [whole] { return platform::IoFault::seen() >= whole / 3 ? QStringLiteral("已中止") : QString(); };
    const int read = readsOf(stopped, dstPath, done, error);
    EXPECT_FALSE(done.complete());
    EXPECT_FALSE(done.mayHaveStood());
    EXPECT_EQ(error, QStringLiteral("已中止"));
    EXPECT_LT(read, whole / 2) << "pages of the source read after the stop";
    EXPECT_FALSE(QFile::exists(dstPath));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// A copy refused at the end (another program holds the target) leaves nothing of its run: no work file, no log.
TEST_F(Duplicate, ARefusedCopyLeavesNoLogBehind)
{
    {
        ctreebook other;
        openNewLibrary(other, dir, QStringLiteral("copy.mdb"));
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    testsupport::OtherProgramLock holder(dstPath);
    ASSERT_EQ(holder.failure(), QString());
    const writeOutcome done = src.dupicateDBOutcome(dstPath, QString(), QString());
    EXPECT_FALSE(done.complete());
    EXPECT_FALSE(done.reason().isEmpty());
    holder.release();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// A power cut at any moment of a copy into a new file leaves no library or the whole copy under the target's
// name; once the copy answered true, the whole copy.
TEST_F(Duplicate, APowerCutLeavesNoCopyOrTheWholeOne)
{
    QTemporaryDir target;
    const QString copy = target.filePath(QStringLiteral("copy.mdb"));
    testsupport::PowerCutRecorder recorder(target.path());
    ASSERT_TRUE(src.dupicateDB(copy, QString(), QString())) << src.lastError().toStdString();
    recorder.mark(QStringLiteral("done"));
    recorder.stop();
    QString whole;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDBReadOnly(copy));
        whole = snapshotOf(b);
    }
    int withCopy = 0;
    for (const testsupport::CutState &s : recorder.cutStates()) {
        SCOPED_TRACE(s.describe().toStdString());
        const std::optional<QString> rows = rowsAfterCut(s, "copy.mdb");
        ASSERT_TRUE(rows.has_value() || !s.passed(QStringLiteral("done")));
        if (rows) {
            EXPECT_EQ(*rows, whole);
            ++withCopy;
        }
    }
    EXPECT_GT(withCopy, 0);
}
