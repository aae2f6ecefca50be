#include "platform/db/readahead.h"

#include "platform/db/HeldFiles.h"

#include "platform/iofault.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

// A layer over the system's file layer of SQLite that reads library files ahead when they are read in order.
//
// The engine reads one page per system call; a large item's pages mostly lie close together in the file
// (a row's leaf page and its overflow pages a few pages apart, not always in rising order), so a read near
// the one before, or near the window, fetches a window of the file around it in one call, and the next reads
// are answered from it. A window starts a few pages before the read: a read a few pages behind the last one
// still falls into it. The window only lives while the file cannot change under it: it is dropped on
// every lock or unlock (of the file and of its shared-memory index, which begin and end transactions), on
// every write, truncation, sync and file control through this handle. Within a read transaction the pages
// the engine reads from the database file are not written by anyone (a checkpoint only copies pages the
// reader takes from the log, and a rollback-journal writer waits for the reader's lock). A file cut short by
// another program reads short, as without the layer: the engine reports it, nothing is mapped that could
// fault.
//
// Every read, write, truncation and sync of every file the engine opens (the library, its journal or log) asks
// the test seam of platform/iofault first, so that tests can make the disk fail under any reader or writer.
namespace dao {
namespace {
constexpr int kWindow = 128 * 1024;
// A run starts with a small window that doubles while the reads go on in order: a short item (a few pages)
// costs no more than its pages, a long one soon reads in whole windows.
constexpr int kFirstWindow = 16 * 1024;
// A read this close to where the last one ended, or to the window, continues the run.
constexpr sqlite3_int64 kNear = 16 * 1024;
// How far behind a read its window starts, at most.
constexpr int kBack = 16 * 1024;
constexpr const char *kName = "zelvane-readahead";

sqlite3_vfs *g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

struct File
{
    sqlite3_file base;       // what the engine sees: our methods
    sqlite3_file *real;      // the system layer's file, allocated right after this struct
    bool mainDb;             // windows are kept for the main database file only
    const char *name;        // the file's path (the engine keeps it until the close); null for a temporary file
    sqlite3_int64 lastEnd;   // where the last read ended; -1 unknown
    sqlite3_int64 winOffset; // the window's place in the file
    int winSize;             // bytes in the window; 0 none
    int nextWindow;          // the size of the next window of this run
    sqlite3_int64 knownSize; // the file's size as last asked in this window's lifetime; -1 not asked
    // kWindow bytes, taken on the first run and kept until the close; never zero-filled: only the winSize
    // bytes a read put there are ever copied out.
    std::unique_ptr<char[]> window;
};

File *asFile(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

void drop(File *f)
{
    f->winSize = 0;
    f->lastEnd = -1;
    f->nextWindow = kFirstWindow;
    f->knownSize = -1;
}

int xClose(sqlite3_file *pf)
{
    File *f = asFile(pf);
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    f->window.~unique_ptr();
    return rc;
}

// The last failure of a read, write, sync, truncation or growth on this thread: the result code the engine was given
// and the system's errno behind it. A connection is used by one thread at a time, and the engine reports a
// failure on the thread it met it.
thread_local int t_failedRc = 0;
thread_local int t_failedErrno = 0;

int noteFailure(int rc, int error)
{
    if (rc != SQLITE_OK) {
        t_failedRc = rc;
        t_failedErrno = error;
    }
    return rc;
}

// The errno the system layer kept for the file's last failed call.
int lastErrno(File *f)
{
    int error = 0;
    if (f->real->pMethods->xFileControl(f->real, SQLITE_FCNTL_LAST_ERRNO, &error) != SQLITE_OK)
        return 0;
    return error;
}

// A read of the system layer, straight into the engine's buffer. A failure other than a short read (the engine
// zero-fills that one and decides) keeps its errno for takeFileError.
int readThrough(File *f, void *out, int amount, sqlite3_int64 offset)
{
    const int rc = f->real->pMethods->xRead(f->real, out, amount, offset);
    if (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ)
        return rc;
    return noteFailure(rc, lastErrno(f));
}

// The system layer's answer to a read the kernel failed with `error`: a failing device (EIO and its kin) as a
// file system that is damaged, anything else as a failed read.
int readFailure(int error)
{
    switch (error) {
    case EIO:
    case ERANGE:
    case ENXIO:
    case ENODEV:
        return SQLITE_IOERR_CORRUPTFS;
    default:
        return SQLITE_IOERR_READ;
    }
}

bool near(sqlite3_int64 offset, sqlite3_int64 from, sqlite3_int64 to)
{
    return offset >= from - kNear && offset <= to + kNear;
}

int xRead(sqlite3_file *pf, void *out, int amount, sqlite3_int64 offset)
{
    File *f = asFile(pf);
    if (const int e = platform::IoFault::check(platform::IoFault::Read, f->name)) {
        drop(f);
        return noteFailure(readFailure(e), e);
    }
    if (!f->mainDb || amount <= 0 || amount > kWindow / 2)
        return readThrough(f, out, amount, offset);
    if (f->winSize > 0 && offset >= f->winOffset && offset + amount <= f->winOffset + f->winSize) {
        std::memcpy(out, f->window.get() + (offset - f->winOffset), static_cast<size_t>(amount));
        f->lastEnd = offset + amount;
        return SQLITE_OK;
    }
    // A read close to the last one or to the window continues a run; a read elsewhere (an index page) is read
    // alone and leaves the window for the run to come back to.
    const bool inRun = (f->lastEnd >= 0 && near(offset, f->lastEnd, f->lastEnd)) ||
                       (f->winSize > 0 && near(offset, f->winOffset, f->winOffset + f->winSize));
    f->lastEnd = offset + amount;
    if (!inRun) {
        f->nextWindow = kFirstWindow;
        return readThrough(f, out, amount, offset);
    }
    if (!f->window)
        f->window.reset(new (std::nothrow) char[kWindow]);
    if (!f->window) // no memory for a window: the page alone, as without the layer
        return readThrough(f, out, amount, offset);
    // The system layer zero-fills and answers SHORT_READ past the end: the window stays within the size. The
    // size is asked again only when a read reaches past it (the file grew); a file cut short since reads short
    // below, and the page is read alone then.
    if (f->knownSize < offset + amount) {
        sqlite3_int64 size = 0;
        if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK)
            return readThrough(f, out, amount, offset);
        f->knownSize = size;
        if (offset + amount > size)
            return readThrough(f, out, amount, offset);
    }
    // The window reaches a little behind the read as well: the engine comes back a few pages for a row's
    // overflow pages after its leaf page.
    const int back = std::min(f->nextWindow / 4, kBack);
    const int block = std::max(f->nextWindow, amount + back);
    const sqlite3_int64 start = std::max<sqlite3_int64>(offset - back, 0);
    const int want = static_cast<int>(std::min<sqlite3_int64>(block, f->knownSize - start));
    f->nextWindow = std::min(f->nextWindow * 2, kWindow);
    // The bytes the old window already holds at the new one's start are moved, not read again.
    int kept = 0;
    if (f->winSize > 0 && start >= f->winOffset && start < f->winOffset + f->winSize) {
        kept = static_cast<int>(std::min<sqlite3_int64>(f->winOffset + f->winSize - start, want));
        std::memmove(f->window.get(), f->window.get() + (start - f->winOffset), static_cast<size_t>(kept));
    }
    f->winSize = 0;
    const int rc = f->real->pMethods->xRead(f->real, f->window.get() + kept, want - kept, start + kept);
    if (rc != SQLITE_OK) {
        // Short (cut since) or failed: the page itself, as the engine asked. When that fails as well, the first
        // failure's errno is the one reported: the second call's only repeats it, or says less.
        const int first = rc == SQLITE_IOERR_SHORT_READ ? 0 : lastErrno(f);
        f->knownSize = -1;
        const int again = f->real->pMethods->xRead(f->real, out, amount, offset);
        if (again == SQLITE_OK || again == SQLITE_IOERR_SHORT_READ)
            return again;
        return noteFailure(again, first != 0 ? first : lastErrno(f));
    }
    f->winOffset = start;
    f->winSize = want;
    std::memcpy(out, f->window.get() + (offset - start), static_cast<size_t>(amount));
    return SQLITE_OK;
}

// The engine's answer to an injected failure, as the system layer gives it for the same errno: a full disk
// only for a write, an I/O error for a sync or a truncation whatever the errno.
int injected(int error, int ioCode)
{
    const bool full = ioCode == SQLITE_IOERR_WRITE && (error == ENOSPC || error == EDQUOT);
    return noteFailure(full ? SQLITE_FULL : ioCode, error);
}

int xWrite(sqlite3_file *pf, const void *in, int amount, sqlite3_int64 offset)
{
    File *f = asFile(pf);
    drop(f);
    if (const int e = platform::IoFault::check(platform::IoFault::Write, f->name))
        return injected(e, SQLITE_IOERR_WRITE);
    const int rc = f->real->pMethods->xWrite(f->real, in, amount, offset);
    return rc == SQLITE_OK ? rc : noteFailure(rc, lastErrno(f));
}

int xTruncate(sqlite3_file *pf, sqlite3_int64 size)
{
    File *f = asFile(pf);
    drop(f);
    if (const int e = platform::IoFault::check(platform::IoFault::Truncate, f->name))
        return injected(e, SQLITE_IOERR_TRUNCATE);
    const int rc = f->real->pMethods->xTruncate(f->real, size);
    return rc == SQLITE_OK ? rc : noteFailure(rc, lastErrno(f));
}

int xSync(sqlite3_file *pf, int flags)
{
    File *f = asFile(pf);
    drop(f);
    if (const int e = platform::IoFault::check(platform::IoFault::Sync, f->name))
        return injected(e, SQLITE_IOERR_FSYNC);
    const int rc = f->real->pMethods->xSync(f->real, flags);
    return rc == SQLITE_OK ? rc : noteFailure(rc, lastErrno(f));
}

int xFileSize(sqlite3_file *pf, sqlite3_int64 *size)
{
    File *f = asFile(pf);
    return f->real->pMethods->xFileSize(f->real, size);
}

int xLock(sqlite3_file *pf, int level)
{
    File *f = asFile(pf);
    drop(f);
    return f->real->pMethods->xLock(f->real, level);
}

int xUnlock(sqlite3_file *pf, int level)
{
    File *f = asFile(pf);
    drop(f);
    return f->real->pMethods->xUnlock(f->real, level);
}

int xCheckReservedLock(sqlite3_file *pf, int *out)
{
    File *f = asFile(pf);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int xFileControl(sqlite3_file *pf, int op, void *arg)
{
    File *f = asFile(pf);
    drop(f);
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int xSectorSize(sqlite3_file *pf)
{
    File *f = asFile(pf);
    return f->real->pMethods->xSectorSize(f->real);
}

int xDeviceCharacteristics(sqlite3_file *pf)
{
    File *f = asFile(pf);
    return f->real->pMethods->xDeviceCharacteristics(f->real);
}

int xShmMap(sqlite3_file *pf, int region, int size, int extend, void volatile **out)
{
    File *f = asFile(pf);
    drop(f);
    const int rc = f->real->pMethods->xShmMap(f->real, region, size, extend, out);
    // The system layer keeps no errno for the index file: the growth's own is still errno here.
    const int error = errno;
    return (rc & 0xff) == SQLITE_IOERR ? noteFailure(rc, error) : rc;
}

int xShmLock(sqlite3_file *pf, int offset, int n, int flags)
{
    File *f = asFile(pf);
    drop(f);
    return f->real->pMethods->xShmLock(f->real, offset, n, flags);
}

void xShmBarrier(sqlite3_file *pf)
{
    File *f = asFile(pf);
    f->real->pMethods->xShmBarrier(f->real);
}

int xShmUnmap(sqlite3_file *pf, int deleteFlag)
{
    File *f = asFile(pf);
    drop(f);
    return f->real->pMethods->xShmUnmap(f->real, deleteFlag);
}

int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *pf, int flags, int *outFlags)
{
    File *f = asFile(pf);
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    std::memset(f->real, 0, static_cast<size_t>(g_base->szOsFile));
    f->base.pMethods = nullptr;
    const int rc = g_base->xOpen(g_base, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        // The system layer closes what it could not open; the engine then calls no method of ours.
        return rc;
    }
    new (&f->window) std::unique_ptr<char[]>();
    f->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->name = name;
    f->winOffset = 0;
    drop(f);
    f->base.pMethods = &g_methods;
    return SQLITE_OK;
}

// The rest of the file layer is the system's own.
int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return g_base->xDelete(g_base, name, syncDir);
}
int xAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_base->xAccess(g_base, name, flags, out);
}
int xFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return g_base->xFullPathname(g_base, name, n, out);
}
void *xDlOpen(sqlite3_vfs *, const char *name)
{
    return g_base->xDlOpen(g_base, name);
}
void xDlError(sqlite3_vfs *, int n, char *out)
{
    g_base->xDlError(g_base, n, out);
}
void (*xDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}
void xDlClose(sqlite3_vfs *, void *handle)
{
    g_base->xDlClose(g_base, handle);
}
int xRandomness(sqlite3_vfs *, int n, char *out)
{
    return g_base->xRandomness(g_base, n, out);
}
int xSleep(sqlite3_vfs *, int us)
{
    return g_base->xSleep(g_base, us);
}
int xCurrentTime(sqlite3_vfs *, double *out)
{
    return g_base->xCurrentTime(g_base, out);
}
int xGetLastError(sqlite3_vfs *, int n, char *out)
{
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_base->xCurrentTimeInt64(g_base, out);
}
} // namespace

int takeFileError(int rc)
{
    const int error = t_failedRc == rc ? t_failedErrno : 0;
    t_failedRc = t_failedErrno = 0;
    return error;
}

int takeReadError()
{
    const bool read = t_failedRc == SQLITE_IOERR_READ || t_failedRc == SQLITE_IOERR_CORRUPTFS;
    return read ? takeFileError(t_failedRc) : 0;
}

const char *readAheadVfs()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // The engine's memory statistics take one process-wide lock for every allocation and free of every
        // connection: the workers of a search or an export, each on a connection of its own, queue on it.
        // Nothing here reads those statistics. It must be set before the engine starts (the look-up below
        // starts it); once another caller has started it, the call answers SQLITE_MISUSE and the statistics
        // stay on, which only costs speed.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        // Before the first connection: the engine's locks must not be lost to another part of the program.
        HeldFiles::install();
        g_base = sqlite3_vfs_find(nullptr);
        if (!g_base || g_base->iVersion < 2)
            return;
        g_methods = sqlite3_io_methods{};
        // Version 2: the shared-memory calls of the log, no memory-mapped reads.
        g_methods.iVersion = 2;
        g_methods.xClose = xClose;
        g_methods.xRead = xRead;
        g_methods.xWrite = xWrite;
        g_methods.xTruncate = xTruncate;
        g_methods.xSync = xSync;
        g_methods.xFileSize = xFileSize;
        g_methods.xLock = xLock;
        g_methods.xUnlock = xUnlock;
        g_methods.xCheckReservedLock = xCheckReservedLock;
        g_methods.xFileControl = xFileControl;
        g_methods.xSectorSize = xSectorSize;
        g_methods.xDeviceCharacteristics = xDeviceCharacteristics;
        g_methods.xShmMap = xShmMap;
        g_methods.xShmLock = xShmLock;
        g_methods.xShmBarrier = xShmBarrier;
        g_methods.xShmUnmap = xShmUnmap;
        g_vfs = sqlite3_vfs{};
        g_vfs.iVersion = 2;
        g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_base->szOsFile;
        g_vfs.mxPathname = g_base->mxPathname;
        g_vfs.zName = kName;
        g_vfs.xOpen = xOpen;
        g_vfs.xDelete = xDelete;
        g_vfs.xAccess = xAccess;
        g_vfs.xFullPathname = xFullPathname;
        g_vfs.xDlOpen = xDlOpen;
        g_vfs.xDlError = xDlError;
        g_vfs.xDlSym = xDlSym;
        g_vfs.xDlClose = xDlClose;
        g_vfs.xRandomness = xRandomness;
        g_vfs.xSleep = xSleep;
        g_vfs.xCurrentTime = xCurrentTime;
        g_vfs.xGetLastError = xGetLastError;
        g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        ok = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
    });
    return ok ? kName : nullptr;
}
} // namespace dao
