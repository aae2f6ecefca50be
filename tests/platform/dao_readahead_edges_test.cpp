// The read-ahead file layer answers every read with exactly the file's bytes, wherever the read falls against
// its window (inside, across its end, past the file's end, larger than a window), and a failed read is still
// reported with its errno even when the bytes wanted are already in the window.
#include "platform/db/readahead.h"
#include "platform/iofault.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstddef>
#include <random>
#include <vector>

namespace {
// One main-database handle of the layer on a plain file, opened and closed as the engine does.
class ReadAheadEdgesHandle
{
public:
    explicit ReadAheadEdgesHandle(const QString &path)
    {
        vfs = sqlite3_vfs_find(dao::readAheadVfs());
        if (!vfs)
            return;
        name = sqlite3_create_filename(QFile::encodeName(path).constData(), "", "", 0, nullptr);
        mem.resize(static_cast<size_t>(vfs->szOsFile) / sizeof(std::max_align_t) + 1);
        file = reinterpret_cast<sqlite3_file *>(mem.data());
        int outFlags = 0;
        opened = vfs->xOpen(vfs, name, file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &outFlags) == SQLITE_OK;
    }
    ~ReadAheadEdgesHandle()
    {
        if (opened)
            file->pMethods->xClose(file);
        sqlite3_free_filename(name);
    }
    int read(QByteArray &out, int amount, qint64 offset)
    {
        out = QByteArray(amount, '\x5a'); // not zero: a short read's zero-fill shows
        return file->pMethods->xRead(file, out.data(), amount, offset);
    }

    sqlite3_vfs *vfs = nullptr;
    sqlite3_filename name = nullptr;
    std::vector<std::max_align_t> mem;
    sqlite3_file *file = nullptr;
    bool opened = false;
};

QByteArray readAheadEdgesBytes(int size)
{
    std::mt19937 rng(7);
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = static_cast<char>(rng());
    return b;
}
} // namespace

TEST(DaoReadAheadEdges, EveryReadAnswersTheFilesBytesWhereverItFallsAgainstTheWindow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.mdb"));
    constexpr int kSize = 300 * 1024 + 100;
    const QByteArray bytes = readAheadEdgesBytes(kSize);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), kSize);
    }
    ReadAheadEdgesHandle h(path);
    ASSERT_TRUE(h.opened);
    // In this order on one handle: each read's place depends on the windows the reads before it left.
    struct Case
    {
        const char *what;
        qint64 offset;
        int amount;
    };
    const Case cases[] = {
        {"first page, no run yet", 0, 4096},
        {"continues: a first window from here", 4096, 4096},
        {"inside the window", 8192, 4096},
        {"inside, unaligned and small", 9000, 100},
        {"across the window's end", 4096 + 16 * 1024 - 2048, 4096},
        {"inside the next, doubled window", 4096 + 16 * 1024 + 8192, 4096},
        {"the window's last byte", 4096 + 16 * 1024 - 2048 + 32 * 1024 - 1, 1},
        {"just after the window", 4096 + 16 * 1024 - 2048 + 32 * 1024, 4096},
        {"larger than a window", 0, 200 * 1024},
        {"a jump back, not in order", 40960, 4096},
        {"a run towards the file's end", 40960 + 4096, 4096},
        {"the window clipped at the file's end", kSize - 4096 - 3000, 4096},
        {"the last whole bytes", kSize - 3000, 3000},
        {"far back again", 12288, 8192},
        {"continues", 20480, 8192},
        {"continues into bytes never read", 28672, 8192},
    };
    QByteArray got;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(h.read(got, c.amount, c.offset), SQLITE_OK);
        EXPECT_TRUE(got == bytes.mid(c.offset, c.amount));
    }
    // Past the end, from inside a run and from nowhere: the bytes there, zeros after, and a short read.
    ASSERT_EQ(h.read(got, 4096, kSize - 12288), SQLITE_OK);
    ASSERT_EQ(h.read(got, 4096, kSize - 8192), SQLITE_OK);
    for (const qint64 offset : {qint64(kSize - 4000), qint64(kSize - 1000), qint64(kSize + 4096)}) {
        SCOPED_TRACE(offset);
        ASSERT_EQ(h.read(got, 4096, offset), SQLITE_IOERR_SHORT_READ);
        const QByteArray there = bytes.mid(offset, 4096);
        EXPECT_TRUE(got == there + QByteArray(4096 - there.size(), '\0'));
    }
}

TEST(DaoReadAheadEdges, AFailedReadIsReportedEvenWhenItsBytesAreInTheWindow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.mdb"));
    const QByteArray bytes = readAheadEdgesBytes(256 * 1024);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    ReadAheadEdgesHandle h(path);
    ASSERT_TRUE(h.opened);
    QByteArray got;
    ASSERT_EQ(h.read(got, 4096, 0), SQLITE_OK);
    ASSERT_EQ(h.read(got, 4096, 4096), SQLITE_OK); // a window from 4096 now holds the next pages
    {
        platform::IoFault::Plan plan;
        plan.op = platform::IoFault::Read;
        plan.nth = 1;
        plan.error = EIO;
        plan.sticky = false;
        platform::IoFaultScope fault(plan);
        EXPECT_EQ(h.read(got, 4096, 8192), SQLITE_IOERR_READ);
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(dao::takeFileError(SQLITE_IOERR_READ), EIO);
    // The disk answers again: the same pages, read anew.
    ASSERT_EQ(h.read(got, 4096, 8192), SQLITE_OK);
    EXPECT_TRUE(got == bytes.mid(8192, 4096));
    ASSERT_EQ(h.read(got, 4096, 12288), SQLITE_OK);
    EXPECT_TRUE(got == bytes.mid(12288, 4096));
}
