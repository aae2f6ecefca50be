// Files written in batches: each stands at its final name only once its batch is put in place, batches are
// put in place in order while the next one is written, and a file that cannot take its place is answered
// once, by a later call, with nothing of it left behind.
#include "platform/durablebatch.h"

#include "platform/iofault.h"

#include "powercut.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
QStringList filesBelow(const QString &folder)
{
    QStringList all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(folder).relativeFilePath(it.next());
    all.sort();
    return all;
}

QByteArray bytesOf(int i)
{
    return QByteArray::number(i) + QByteArray(1000 + i, char('a' + i % 26));
}
} // namespace

// Several batches of three files each, some of them due while the one before is still being put in place:
// every file ends up whole at its name; the files whose names are taken by a folder are answered exactly
// once, and their temporary files are gone.
TEST(DurableBatch, BatchesTakeTheirPlaceInOrderAndFailuresComeBackOnce)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sub")));
    const QSet<int> blocked{4, 11};
    for (const int i : blocked)
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sub/%1.txt").arg(i)));

    QStringList failed;
    {
        platform::DurableBatch batch(3, 60000);
        for (int i = 0; i < 14; ++i) {
            const QString path = root + QStringLiteral("/sub/%1.txt").arg(i);
            platform::DurableBatch::Part part = batch.writePart(path, bytesOf(i));
            ASSERT_FALSE(part.isNull()) << i;
            EXPECT_FALSE(QFileInfo::exists(path) && QFileInfo(path).isFile()) << "not before its batch: " << i;
            batch.adopt(std::move(part), QString::number(i));
            failed += batch.commitIfDue();
        }
        failed += batch.commit();
        EXPECT_EQ(batch.commit(), QStringList()) << "nothing is answered twice";
    }
    failed.sort();
    EXPECT_EQ(failed, (QStringList{"11", "4"}));
    QStringList expected;
    for (int i = 0; i < 14; ++i) {
        if (blocked.contains(i))
            continue;
        const QString name = QStringLiteral("sub/%1.txt").arg(i);
        expected << name;
        EXPECT_EQ(testsupport::readFile(root + QLatin1Char('/') + name), bytesOf(i)) << i;
    }
    expected.sort();
    EXPECT_EQ(filesBelow(root), expected) << "no temporary file stays";
}

// Parts are written on several threads at once, into a folder made meanwhile, and adopted here.
TEST(DurableBatch, PartsWrittenOnManyThreadsAllTakeTheirPlace)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    constexpr int kThreads = 8, kEach = 40;
    platform::DurableBatch batch(25, 60000);
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("made")));
    batch.touchFolder(root);
    std::vector<std::vector<platform::DurableBatch::Part>> parts(kThreads);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&, t] {
            for (int k = 0; k < kEach; ++k) {
                const int i = t * kEach + k;
                parts[static_cast<size_t>(t)].push_back(
                    batch.writePart(root + QStringLiteral("/made/%1").arg(i), bytesOf(i)));
            }
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        ASSERT_TRUE(t->wait(60000));
    QStringList failed;
    for (auto &list : parts)
        for (auto &part : list) {
            ASSERT_FALSE(part.isNull());
            batch.adopt(std::move(part), QString());
            failed += batch.commitIfDue();
        }
    failed += batch.commit();
    EXPECT_EQ(failed, QStringList());
    const QStringList files = filesBelow(root);
    ASSERT_EQ(files.size(), kThreads * kEach);
    for (int i = 0; i < kThreads * kEach; ++i)
        EXPECT_EQ(testsupport::readFile(root + QStringLiteral("/made/%1").arg(i)), bytesOf(i)) << i;
}

// A part never adopted leaves nothing behind.
TEST(DurableBatch, APartNotAdoptedIsRemoved)
{
    QTemporaryDir dir;
    platform::DurableBatch batch;
    {
        platform::DurableBatch::Part part = batch.writePart(dir.filePath(QStringLiteral("x.txt")), "x");
        ASSERT_FALSE(part.isNull());
        EXPECT_EQ(filesBelow(dir.path()).size(), 1);
    }
    EXPECT_EQ(filesBelow(dir.path()), QStringList());
    EXPECT_EQ(batch.commit(), QStringList());
}

// A tree written straight under its final names: nothing stands at its name until the commit; then the tree
// takes the name whole when the name is free, and when anything stands there the tree is removed, every file
// of it is answered as failed, and what stands there is left as it was.
TEST(DurableBatchTree, ATreeTakesItsNameWholeOrNotAtAll)
{
    struct Case
    {
        const char *name;
        const char *inTheWay; // "", "folder" or "file": what another writer puts at the name meanwhile
    };
    for (const Case &c : {Case{"free", ""}, Case{"taken by a folder", "folder"}, Case{"taken by a file", "file"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString final = dir.filePath(QStringLiteral("书"));
        platform::DurableBatch batch;
        const QString hidden = batch.beginTree(final);
        ASSERT_FALSE(hidden.isEmpty());
        EXPECT_TRUE(QFileInfo(hidden).fileName().startsWith(QLatin1Char('.')));
        ASSERT_TRUE(QDir().mkdir(hidden + QStringLiteral("/子")));
        EXPECT_TRUE(batch.writeDirect(hidden + QStringLiteral("/a.txt"), bytesOf(1)));
        EXPECT_TRUE(batch.writeDirect(hidden + QStringLiteral("/子/b.txt"), bytesOf(2)));
        EXPECT_FALSE(batch.writeDirect(hidden + QStringLiteral("/a.txt"), bytesOf(3))) << "a name is written once";
        EXPECT_EQ(testsupport::readFile(hidden + QStringLiteral("/a.txt")), bytesOf(1));
        EXPECT_FALSE(QFileInfo::exists(final));
        if (QByteArray(c.inTheWay) == "folder")
            testsupport::writeFile(final + QStringLiteral("/other.txt"), "other");
        else if (QByteArray(c.inTheWay) == "file")
            testsupport::writeFile(final, "other");
        batch.adoptTree(hidden, final, {QStringLiteral("a"), QStringLiteral("b")});
        EXPECT_FALSE(QFileInfo::exists(final + QStringLiteral("/a.txt"))) << "named only by the commit";
        const QStringList failed = batch.commit();
        EXPECT_FALSE(QFileInfo::exists(hidden));
        if (QByteArray(c.inTheWay).isEmpty()) {
            EXPECT_EQ(failed, QStringList());
            EXPECT_EQ(filesBelow(dir.path()), (QStringList{"书/a.txt", "书/子/b.txt"}));
            EXPECT_EQ(testsupport::readFile(final + QStringLiteral("/子/b.txt")), bytesOf(2));
            EXPECT_EQ(batch.firstError(), EEXIST) << "the refused second write is noted";
        } else {
            EXPECT_EQ(failed, (QStringList{"a", "b"}));
            const QStringList left = filesBelow(dir.path());
            EXPECT_EQ(left, QByteArray(c.inTheWay) == "file" ? QStringList{"书"} : QStringList{"书/other.txt"});
        }
    }
}

// A disk that fails the flush before the rename: the tree never takes its name and every file of it fails,
// with the disk's reason.
TEST(DurableBatchTree, ATreeWhoseFlushFailsIsNotNamed)
{
    QTemporaryDir dir;
    const QString final = dir.filePath(QStringLiteral("t"));
    platform::DurableBatch batch;
    const QString hidden = batch.beginTree(final);
    ASSERT_FALSE(hidden.isEmpty());
    ASSERT_TRUE(batch.writeDirect(hidden + QStringLiteral("/a.txt"), bytesOf(1)));
    batch.adoptTree(hidden, final, {QStringLiteral("a")});
    QStringList failed;
    {
        platform::IoFaultScope scope({platform::IoFault::Sync, 1, ENOSPC, true, dir.path()});
        failed = batch.commit();
    }
    EXPECT_EQ(failed, QStringList{QStringLiteral("a")});
    EXPECT_EQ(filesBelow(dir.path()), QStringList());
    EXPECT_EQ(batch.firstError(), ENOSPC);
}

// The sync of the folders after the renames fails: every file of the batch, a tree's included, stands whole at
// its name but is answered as failed, since a power cut could still take its name away.
TEST(DurableBatch, FilesWhoseNamesCouldNotBeFlushedAreAnsweredAsFailed)
{
    int syncs = 0;
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the last sync fails" : "counting the syncs");
        QTemporaryDir dir;
        platform::DurableBatch batch;
        ASSERT_TRUE(batch.add(dir.filePath(QStringLiteral("a.txt")), bytesOf(1), QStringLiteral("a")));
        ASSERT_TRUE(batch.add(dir.filePath(QStringLiteral("b.txt")), bytesOf(2), QStringLiteral("b")));
        const QString tree = dir.filePath(QStringLiteral("t"));
        const QString hidden = batch.beginTree(tree);
        ASSERT_FALSE(hidden.isEmpty());
        ASSERT_TRUE(batch.writeDirect(hidden + QStringLiteral("/c.txt"), bytesOf(3)));
        batch.adoptTree(hidden, tree, {QStringLiteral("c")});
        QStringList failed;
        {
            // The files' bytes are synced first, the folder that got their names last.
            platform::IoFaultScope scope({platform::IoFault::Sync, fail ? syncs : 0, EIO, true, dir.path()});
            failed = batch.commit();
            EXPECT_EQ(platform::IoFault::fired(), fail);
            if (!fail)
                syncs = platform::IoFault::seen();
        }
        failed.sort();
        EXPECT_EQ(failed, fail ? (QStringList{"a", "b", "c"}) : QStringList());
        EXPECT_EQ(batch.firstError(), fail ? EIO : 0);
        EXPECT_EQ(filesBelow(dir.path()), (QStringList{"a.txt", "b.txt", "t/c.txt"}));
        EXPECT_EQ(testsupport::readFile(dir.filePath(QStringLiteral("t/c.txt"))), bytesOf(3));
    }
    EXPECT_EQ(syncs, 5) << "three files, the tree's folder and the folder holding the names";
}

// What the system itself answers: a real sync that fails, of a file's bytes before any name is given or of the
// folder after the renames, fails the batch's files with the system's errno.
TEST(DurableBatch, ASyncTheSystemFailsFailsTheFiles)
{
    QTemporaryDir dir;
    const QStringList names{"a.txt", "b.txt", "c.txt"};
    const auto run = [&](const QString &out, int nth, int &seen) {
        EXPECT_TRUE(QDir().mkpath(out));
        platform::DurableBatch batch;
        for (int i = 0; i < names.size(); ++i)
            EXPECT_TRUE(batch.add(out + QLatin1Char('/') + names[i], bytesOf(i), names[i]));
        testsupport::SyncFailure failure(out, nth, EIO);
        QStringList failed = batch.commit();
        seen = failure.seen();
        failed.sort();
        return std::make_pair(failed, batch.firstError());
    };
    int total = 0;
    ASSERT_EQ(run(dir.filePath(QStringLiteral("count")), 1000, total).first, QStringList());
    ASSERT_EQ(total, 4) << "each file, then the folder";
    struct Case
    {
        const char *name;
        int nth;
        bool named; // the files stand at their names (whole, but not counted)
    };
    for (const Case &c : {Case{"a file's bytes", 2, false}, Case{"the folder's names", 4, true}}) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QString::fromLatin1(c.name));
        int seen = 0;
        const auto [failed, error] = run(out, c.nth, seen);
        EXPECT_EQ(failed, names);
        EXPECT_EQ(error, EIO);
        EXPECT_EQ(filesBelow(out), c.named ? names : QStringList()) << "and no temporary file is left";
    }
}

// Files put in place in two batches, one replacing a file and one in folders made for it: under every model of
// what a power cut keeps, no final name ever holds part of a file, and once the commit answered every file is
// whole. Only the batch's own files and folders are synced, never the whole file system.
TEST(DurableBatch, CommittedFilesSurviveEveryCutWithoutSyncingTheFileSystem)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    testsupport::writeFile(out + QStringLiteral("/sub/b.txt"), "old b");
    const QStringList names{"a.txt", "sub/b.txt", "sub/c.txt", "new/deeper/d.txt"};
    testsupport::PowerCutRecorder recorder(out);
    {
        platform::DurableBatch batch(2, 60000);
        QStringList failed;
        for (int i = 0; i < names.size(); ++i) {
            const QString path = out + QLatin1Char('/') + names[i];
            ASSERT_TRUE(batch.makePath(QFileInfo(path).path()));
            ASSERT_TRUE(batch.add(path, bytesOf(i), names[i]));
            failed += batch.commitIfDue();
        }
        failed += batch.commit();
        EXPECT_EQ(failed, QStringList());
        recorder.mark(QStringLiteral("done"));
    }
    recorder.stop();
    int fileSyncs = 0, fileSystemSyncs = 0;
    for (const testsupport::FileCall &c : recorder.calls()) {
        fileSyncs += c.kind == testsupport::FileCall::Sync;
        fileSystemSyncs += c.kind == testsupport::FileCall::SyncAll;
    }
    EXPECT_EQ(fileSystemSyncs, 0);
    EXPECT_EQ(fileSyncs, names.size());
    for (const testsupport::CutState &s : recorder.cutStates()) {
        SCOPED_TRACE(s.describe().toStdString());
        for (int i = 0; i < names.size(); ++i) {
            const auto it = s.files.find(names[i].toUtf8());
            if (s.passed(QStringLiteral("done"))) {
                ASSERT_NE(it, s.files.end()) << names[i].toStdString();
                EXPECT_EQ(it->second, bytesOf(i)) << names[i].toStdString();
            } else if (it != s.files.end()) {
                EXPECT_TRUE(it->second == bytesOf(i) || (i == 1 && it->second == "old b")) << names[i].toStdString();
            }
        }
    }
}

// Hidden trees a writer left when it was killed are removed with everything in them, links inside removed
// and never followed; those of a writer still running stay.
TEST(DurableBatchTree, StaleTreesAreRemovedWholeAndLiveOnesStay)
{
    QTemporaryDir dir, outside;
    testsupport::writeFile(outside.filePath(QStringLiteral("keep.txt")), "keep");
    const QString stale = dir.filePath(QStringLiteral(".书.zelvane-part-%1").arg(testsupport::endedPid()));
    const QString live = dir.filePath(QStringLiteral(".书.zelvane-part-%1").arg(::getppid()));
    testsupport::writeFile(stale + QStringLiteral("/子/a.txt"), "half");
    ASSERT_TRUE(QFile::link(outside.path(), stale + QStringLiteral("/link")));
    testsupport::writeFile(live + QStringLiteral("/a.txt"), "being written");
    EXPECT_EQ(platform::DurableBatch::removeStaleParts(dir.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(live + QStringLiteral("/a.txt")));
    EXPECT_EQ(testsupport::readFile(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("keep"));
}

// A part written piece by piece is whole at its name; a file that appears at the name meanwhile is replaced
// or kept as the part asks, and a kept one is answered by takeKept, not as a failure.
TEST(DurableBatch, StreamedPartsReplaceOrKeepAFileThatAppearedMeanwhile)
{
    for (const auto existing : {platform::DurableBatch::Existing::Replace, platform::DurableBatch::Existing::Keep}) {
        const bool keep = existing == platform::DurableBatch::Existing::Keep;
        SCOPED_TRACE(keep);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/f.txt");
        platform::DurableBatch batch;
        platform::DurableBatch::Part part = batch.openPart(path);
        ASSERT_FALSE(part.isNull());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(batch.append(part, bytesOf(i).constData(), bytesOf(i).size()));
        testsupport::writeFile(path, "there first");
        ASSERT_TRUE(batch.adopt(std::move(part), QStringLiteral("f"), existing));
        EXPECT_EQ(batch.commit(), QStringList());
        EXPECT_EQ(batch.takeKept(), keep ? QStringList{QStringLiteral("f")} : QStringList());
        EXPECT_EQ(testsupport::readFile(path), keep ? QByteArray("there first") : bytesOf(0) + bytesOf(1) + bytesOf(2));
        EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("f.txt")});
    }
}
