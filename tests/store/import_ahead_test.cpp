// The walk ahead of a folder import when only a few files fit ahead: every file still comes out, in
// listing order, with its own bytes, also when the import passes some by.
#include "testsupport.h"
#include "waitdeadline.h"

#include "store/CompressZIt.h"
#include "store/importAhead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {
// A file's bytes as they are on disk, as the result the walk ahead made for it.
importPrepared aheadReadWhole(const QString &, const importAhead::fileRule &, const QByteArray &native, clsFilePath &,
                              CompressZIt &)
{
    QFile f(QString::fromLocal8Bit(native));
    importPrepared ready;
    if (!f.open(QIODevice::ReadOnly)) {
        ready.result = importPrepared::outcome::refused;
        return ready;
    }
    ready.result = importPrepared::outcome::stored;
    ready.content.emplace();
    ready.content->bytes = f.readAll();
    return ready;
}

importAhead::fileRule aheadTxtRule(const QString &)
{
    importAhead::fileRule rule;
    rule.gs = QStringLiteral("txt");
    return rule;
}

// One file is larger than all the room ahead: it goes alone.
QByteArray aheadBody(int i)
{
    if (i == 300)
        return QByteArray(100000, 'b');
    return QByteArray("file ") + QByteArray::number(i) + QByteArray(i % 7 * 1000, 'x');
}
} // namespace

TEST(ImportAhead, HandsOutEveryFileInOrderWhenOnlyAFewFitAhead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString top = dir.filePath(QStringLiteral("top"));
    constexpr int files = 600;
    for (int i = 0; i < files; ++i)
        testsupport::writeFile(top + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')), aheadBody(i));
    testsupport::writeFile(top + QStringLiteral("/sub/last.txt"), "below");

    // Room for a handful of files: the walk waits for room again and again.
    struct passing
    {
        const char *what;
        int every; // the import passes by every n-th file; 0 takes all
    };
    for (const passing p : {passing{"takes every file", 0}, passing{"passes some by", 5}}) {
        SCOPED_TRACE(p.what);
        const QByteArray native = QFile::encodeName(top);
        importAhead ahead(top, native, QStringLiteral("*"), aheadTxtRule, aheadReadWhole, 3, 6 * 4096);
        importAhead::Entries entries;
        ASSERT_TRUE(ahead.listing(native, entries));
        int taken = 0;
        for (const clsFilePath::folderEntry &e : *entries) {
            if (e.type != clsFilePath::folderEntry::kind::file)
                continue;
            const int i = e.name.mid(1, 4).toInt();
            if (p.every != 0 && i % p.every == 0)
                continue;
            const std::optional<importPrepared> ready =
                ahead.take(native + '/' + e.native, QStringLiteral("txt"), false);
            ASSERT_TRUE(ready.has_value()) << e.name.toStdString();
            ASSERT_TRUE(ready->content.has_value());
            EXPECT_EQ(ready->content->bytes, aheadBody(i)) << e.name.toStdString();
            ++taken;
        }
        EXPECT_EQ(taken, p.every == 0 ? files : files - files / p.every);
        // The subfolder comes after all of them, and its file is still made ahead.
        importAhead::Entries below;
        ASSERT_TRUE(ahead.listing(native + "/sub", below));
        ASSERT_EQ(below->size(), 1u);
        const std::optional<importPrepared> last = ahead.take(native + "/sub/last.txt", QStringLiteral("txt"), false);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->content->bytes, QByteArray("below"));
    }
}

namespace {
// Files the workers made ready, and how many run at once; a worker may be held until enough run together.
struct aheadGate
{
    std::mutex mutex;
    std::condition_variable changed;
    std::set<QByteArray> done;
    int running = 0;
    int mostRunning = 0;
    int holdUntilRunning = 0; // 0: nobody is held

    importPrepared prepare(const QByteArray &native)
    {
        std::unique_lock lock(mutex);
        mostRunning = std::max(mostRunning, ++running);
        changed.notify_all();
        // Bounded, so that a walk ahead that never starts another worker fails instead of hanging.
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return mostRunning >= holdUntilRunning; });
        --running;
        done.insert(native);
        changed.notify_all();
        importPrepared ready;
        ready.result = importPrepared::outcome::nothing;
        return ready;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        holdUntilRunning = 0;
        changed.notify_all();
    }
    bool waitDone(const QByteArray &native)
    {
        std::unique_lock lock(mutex);
        return testsupport::waitOn(
            changed, lock, [&] { return done.count(native) > 0; }, "a prepared file");
    }
};
} // namespace

// Workers are started as the import needs them: one while the reading keeps ahead of the import, more while
// the import waits with every worker busy.
TEST(ImportAhead, StartsMoreWorkersOnlyWhileTheImportWaitsForThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString top = dir.filePath(QStringLiteral("top"));
    for (int i = 0; i < 20; ++i)
        testsupport::writeFile(top + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    const QByteArray native = QFile::encodeName(top);
    constexpr int threads = 4;

    struct pace
    {
        const char *what;
        bool readingKeepsUp;
    };
    for (const pace p : {pace{"the reading keeps up", true}, pace{"the import waits", false}}) {
        SCOPED_TRACE(p.what);
        aheadGate gate;
        // The import waits for the first file while its only worker is held: a second one must start for both
        // to get past the gate.
        gate.holdUntilRunning = p.readingKeepsUp ? 0 : 2;
        importAhead ahead(
            top, native, QStringLiteral("*"), aheadTxtRule,
            [&gate](const QString &, const importAhead::fileRule &, const QByteArray &file, clsFilePath &,
                    CompressZIt &) { return gate.prepare(file); },
            threads, 1 << 20);
        importAhead::Entries entries;
        ASSERT_TRUE(ahead.listing(native, entries));
        for (size_t i = 0; i + 1 < entries->size(); ++i) {
            const clsFilePath::folderEntry &e = (*entries)[i];
            const QByteArray file = native + '/' + e.native;
            // One worker has finished a file once it has made the next one.
            if (p.readingKeepsUp)
                gate.waitDone(native + '/' + (*entries)[i + 1].native);
            const std::optional<importPrepared> ready = ahead.take(file, QStringLiteral("txt"), false);
            ASSERT_TRUE(ready.has_value()) << e.name.toStdString();
            if (!p.readingKeepsUp)
                break;
        }
        if (p.readingKeepsUp)
            EXPECT_EQ(ahead.workersStarted(), 1);
        else
            EXPECT_GE(ahead.workersStarted(), 2);
        gate.release();
    }
}

// A reader held in the disk (here by a gate, as a mount that stopped answering holds it): the import's wait for its
// file takes its turns and ends when a turn says stop, and the walk ahead is let go without waiting for the reader,
// which is counted as left running until it ends on its own.
TEST(ImportAhead, AWaitForAStuckReaderEndsAtATurnAndTheReaderIsLeftToEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString top = dir.filePath(QStringLiteral("top"));
    testsupport::writeFile(top + QStringLiteral("/a.txt"), "a");
    const QByteArray native = QFile::encodeName(top);
    auto gate = std::make_shared<aheadGate>();
    gate->holdUntilRunning = 2; // one reader: held until released
    const int before = importAhead::leftRunning();
    auto ahead = std::make_unique<importAhead>(
        top, native, QStringLiteral("*"), aheadTxtRule,
        [gate](const QString &, const importAhead::fileRule &, const QByteArray &file, clsFilePath &, CompressZIt &) {
            return gate->prepare(file);
        },
        1, 1 << 20);
    importAhead::Folder folder;
    ASSERT_EQ(ahead->folder(native, folder, {}), importAhead::got::had);
    ASSERT_TRUE(folder.looked && folder.listed);
    ASSERT_EQ(folder.entries->size(), 1U);
    int turns = 0;
    bool stopped = false;
    const std::optional<importPrepared> ready = ahead->take(
        native + "/a.txt", QStringLiteral("txt"), false, [&turns] { return ++turns < 3; }, &stopped);
    EXPECT_FALSE(ready.has_value());
    EXPECT_TRUE(stopped);
    EXPECT_EQ(turns, 3);
    importAhead::endOrLeave(std::move(ahead));
    EXPECT_EQ(importAhead::leftRunning(), before + 1) << "the stuck reader was waited for, or not counted";
    gate->release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (importAhead::leftRunning() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(importAhead::leftRunning(), before) << "the reader, once out of the disk, ended";
}
