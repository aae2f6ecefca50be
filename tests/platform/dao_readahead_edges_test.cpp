// The read-ahead file layer answers every read with exactly the file's bytes, wherever the read falls against
// its window (inside, across its end, behind its start, past the file's end, larger than a window, after the
// file grew or was cut short), and a failed read is still reported with its errno even when the bytes wanted
// are already in the window; when the system fails the window and then the page, the first failure's errno is
// the one reported.
#include "platform/db/readahead.h"
#include "platform/iofault.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/types.h>
#include <unistd.h>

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

QByteArray readAheadEdgesBytes(int size, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = static_cast<char>(rng());
    return b;
}

bool readAheadEdgesWrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The system's read under the engine's own file layer, failing the next calls with the errnos queued here, as
// a disk that goes away would; the others are the real call.
std::vector<int> g_readAheadEdgesErrnos;
int g_readAheadEdgesCalls = 0;
ssize_t readAheadEdgesPread(int fd, void *buf, size_t n, off_t offset)
{
    ++g_readAheadEdgesCalls;
    if (!g_readAheadEdgesErrnos.empty()) {
        errno = g_readAheadEdgesErrnos.front();
        g_readAheadEdgesErrnos.erase(g_readAheadEdgesErrnos.begin());
        return -1;
    }
    return ::pread(fd, buf, n, offset);
}

// Puts readAheadEdgesPread under the system layer for the length of a scope.
class ReadAheadEdgesFailingReads
{
public:
    ReadAheadEdgesFailingReads()
    {
        base = sqlite3_vfs_find(nullptr);
        if (base && base->iVersion >= 3 && base->xGetSystemCall(base, "pread64"))
            installed = base->xSetSystemCall(base, "pread64",
                                             reinterpret_cast<sqlite3_syscall_ptr>(&readAheadEdgesPread)) == SQLITE_OK;
        g_readAheadEdgesErrnos.clear();
        g_readAheadEdgesCalls = 0;
    }
    ~ReadAheadEdgesFailingReads()
    {
        if (installed)
            base->xSetSystemCall(base, "pread64", nullptr);
        g_readAheadEdgesErrnos.clear();
    }
    sqlite3_vfs *base = nullptr;
    bool installed = false;
};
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
        // As the system layer answers a device's EIO.
        EXPECT_EQ(h.read(got, 4096, 8192), SQLITE_IOERR_CORRUPTFS);
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(dao::takeReadError(), EIO);
    // The disk answers again: the same pages, read anew.
    ASSERT_EQ(h.read(got, 4096, 8192), SQLITE_OK);
    EXPECT_TRUE(got == bytes.mid(8192, 4096));
    ASSERT_EQ(h.read(got, 4096, 12288), SQLITE_OK);
    EXPECT_TRUE(got == bytes.mid(12288, 4096));
}

// A row's leaf page comes first and its overflow pages a few pages behind it, not always in rising order; reads
// go back and forth across a window's ends. Each read answers the file's bytes, and the file is read in few
// calls: a window that began at the read would miss the pages just behind it.
TEST(DaoReadAheadEdges, ReadsThatStepBackBehindTheWindowAnswerTheFilesBytesInFewCalls)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.mdb"));
    constexpr int kSize = 1400 * 1024;
    constexpr int kPage = 4096;
    const QByteArray bytes = readAheadEdgesBytes(kSize, 11);
    ASSERT_TRUE(readAheadEdgesWrite(path, bytes));
    ReadAheadEdgesFailingReads counting;
    if (!counting.installed)
        GTEST_SKIP() << "the system layer's read cannot be replaced here";
    ReadAheadEdgesHandle h(path);
    ASSERT_TRUE(h.opened);
    // Items of four pages, each read leaf first: page 4 of the item, then pages 1, 2 and 3 (the overflow chain).
    std::vector<int> pages;
    for (int item = 0; item < 60; ++item)
        for (const int p : {3, 0, 1, 2})
            pages.push_back(2 + item * 4 + p);
    QByteArray got;
    for (const int page : pages) {
        SCOPED_TRACE(page);
        ASSERT_EQ(h.read(got, kPage, qint64(page) * kPage), SQLITE_OK);
        ASSERT_TRUE(got == bytes.mid(page * kPage, kPage));
    }
    // 240 pages: a call for each page, or one for most pages as the old window did, is far more.
    EXPECT_LE(g_readAheadEdgesCalls, 20);
    // The direct reads of the overflow chain, a few bytes into a page, and one behind the window's start.
    const struct
    {
        const char *what;
        qint64 offset;
        int amount;
    } cases[] = {
        {"a page's content after its 4-byte link", 300 * kPage + 4, kPage - 4},
        {"the page before it", 299 * kPage + 4, kPage - 4},
        {"three pages back", 297 * kPage, kPage},
        {"forward again past the window", 320 * kPage, kPage},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(h.read(got, c.amount, c.offset), SQLITE_OK);
        EXPECT_TRUE(got == bytes.mid(c.offset, c.amount));
    }
}

// The layer keeps the file's size while its window lives; the file changes under a handle that holds no lock
// (another program's writes). A file that grew is read to its new end; in one cut short, reads beyond the
// window read short past the new end and whole below it.
TEST(DaoReadAheadEdges, AFileThatGrewOrWasCutShortUnderTheHandleReadsAsItIsNow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.mdb"));
    constexpr int kPage = 4096;
    const QByteArray first = readAheadEdgesBytes(64 * 1024, 3);
    ASSERT_TRUE(readAheadEdgesWrite(path, first));
    ReadAheadEdgesHandle h(path);
    ASSERT_TRUE(h.opened);
    QByteArray got;
    // A run up to the old end: the window holds the last pages.
    for (qint64 offset = 40 * 1024; offset < first.size(); offset += kPage)
        ASSERT_EQ(h.read(got, kPage, offset), SQLITE_OK);
    const QByteArray grown = first + readAheadEdgesBytes(64 * 1024, 4);
    ASSERT_TRUE(readAheadEdgesWrite(path, grown));
    for (qint64 offset = first.size(); offset < grown.size(); offset += kPage) {
        SCOPED_TRACE(offset);
        ASSERT_EQ(h.read(got, kPage, offset), SQLITE_OK);
        EXPECT_TRUE(got == grown.mid(offset, kPage));
    }
    // A fresh handle reads the start (its window and the size it keeps), then the file is cut to six pages: a
    // window reaching past the new end reads short and the page is read alone; past the end reads short.
    ReadAheadEdgesHandle again(path);
    ASSERT_TRUE(again.opened);
    ASSERT_EQ(again.read(got, kPage, 0), SQLITE_OK);
    ASSERT_EQ(again.read(got, kPage, kPage), SQLITE_OK);
    const QByteArray cut = grown.left(6 * kPage);
    ASSERT_TRUE(readAheadEdgesWrite(path, cut));
    for (const int page : {4, 5}) {
        SCOPED_TRACE(page);
        ASSERT_EQ(again.read(got, kPage, qint64(page) * kPage), SQLITE_OK);
        EXPECT_TRUE(got == cut.mid(page * kPage, kPage));
    }
    ASSERT_EQ(again.read(got, kPage, 6 * kPage), SQLITE_IOERR_SHORT_READ);
    EXPECT_TRUE(got == QByteArray(kPage, '\0'));
}

// The system fails reads under the layer. The errno kept for the engine's report is the first failure's: the
// window's read fails first, the page's read after it only repeats the failure or says less. A window that
// fails while the page then reads leaves no failure behind to be reported later.
TEST(DaoReadAheadEdges, AFailedReadIsReportedWithTheFirstFailuresErrno)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.mdb"));
    const QByteArray bytes = readAheadEdgesBytes(256 * 1024, 9);
    ASSERT_TRUE(readAheadEdgesWrite(path, bytes));
    ReadAheadEdgesFailingReads failing;
    if (!failing.installed)
        GTEST_SKIP() << "the system layer's read cannot be replaced here";
    const struct
    {
        const char *what;
        bool afterARead; // a read just before: the next one reads a window
        std::vector<int> errnos;
        int rc;
        int reported;
    } cases[] = {
        {"window then page fail", true, {ESTALE, EBADF}, SQLITE_IOERR_READ, ESTALE},
        {"window fails, the page reads", true, {ENOMEM}, SQLITE_OK, 0},
        {"a lone page fails", false, {ENOTCONN}, SQLITE_IOERR_READ, ENOTCONN},
        // The system layer's own answer to a failing device: a damaged file system, with the device's errno.
        {"a lone page fails on the device", false, {EIO}, SQLITE_IOERR_CORRUPTFS, EIO},
        {"window and page fail on the device", true, {EIO, EIO}, SQLITE_IOERR_CORRUPTFS, EIO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dao::takeReadError(); // nothing left from before
        ReadAheadEdgesHandle h(path);
        ASSERT_TRUE(h.opened);
        QByteArray got;
        if (c.afterARead) {
            ASSERT_EQ(h.read(got, 4096, 0), SQLITE_OK);
        }
        g_readAheadEdgesErrnos = c.errnos;
        EXPECT_EQ(h.read(got, 4096, 4096), c.rc);
        EXPECT_TRUE(g_readAheadEdgesErrnos.empty()) << "not every queued failure was met";
        g_readAheadEdgesErrnos.clear();
        EXPECT_EQ(dao::takeReadError(), c.reported);
        if (c.rc == SQLITE_OK) {
            EXPECT_TRUE(got == bytes.mid(4096, 4096));
        }
        // The disk answers again: the same bytes.
        ASSERT_EQ(h.read(got, 4096, 8192), SQLITE_OK);
        EXPECT_TRUE(got == bytes.mid(8192, 4096));
    }
}
