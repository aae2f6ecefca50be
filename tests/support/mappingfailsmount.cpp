/*
 * Mounts a small in-memory FUSE file system with one flat folder, served on a thread of its own.
 * Files can be created, written, renamed, removed and read with ordinary calls, but any read that
 * arrives without a caller's lock owner fails with EIO and is counted. mount() opens /dev/fuse,
 * mounts it over the target, starts serve() and then stats the target, so the kernel's INIT
 * request has been answered before it returns. serve() polls the device and passes each request to
 * MemFs::handle, which writes the answer. mapAllowed records whether the kernel accepted mapping
 * for files in direct mode. release() detaches the mount, aborts the connection, stops and joins
 * the server, and closes the device, in that order.
 */
#include "mappingfailsmount.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace testsupport {
namespace {
// Lets a file opened in direct mode be mapped shared (newer systems); its pages then come through the page cache.
constexpr quint64 kDirectIoAllowMmap = 1ULL << 36;
// The largest write the kernel may send in one request; it also sets max_pages (128 KiB / 4096 =
// 32) and, with 64 KiB of room for headers, the size of the read buffer.
constexpr quint32 kMaxWrite = 128 * 1024;

// One file of the single folder; the mode is replaced by the one given when the file is created.
struct MemFile
{
    std::string name;
    std::vector<char> bytes;
    quint32 mode = S_IFREG | 0644;
};

// Keeps files by node id in a map. The root folder is never in the map, and ids start just after
// FUSE_ROOT_ID, so 0 never names a file.
class MemFs
{
public:
    explicit MemFs(int fd) : m_fd(fd) {}

    // One request in, its answer out; false once the connection is gone.
    bool handle(const char *in, size_t size, std::atomic<bool> &mapAllowed, std::atomic<int> &failedMapped)
    {
        // A request shorter than its header is dropped without an answer, and serving goes on.
        if (size < sizeof(fuse_in_header))
            return true;
        const auto *h = reinterpret_cast<const fuse_in_header *>(in);
        const char *arg = in + sizeof(fuse_in_header);
        switch (h->opcode) {
        case FUSE_INIT: {
            const auto *i = reinterpret_cast<const fuse_init_in *>(arg);
            fuse_init_out o{};
            o.major = FUSE_KERNEL_VERSION;
            o.minor = 39;
            o.max_readahead = i->max_readahead;
            o.max_write = kMaxWrite;
            o.max_background = 16;
            o.congestion_threshold = 12;
            o.time_gran = 1;
            o.max_pages = kMaxWrite / 4096;
            // With FUSE_INIT_EXT, flags2 carries the upper 32 flag bits, so bit 36 of the offer is
            // bit 4 of flags2.
            quint64 offered = i->flags;
            if (i->flags & FUSE_INIT_EXT)
                offered |= static_cast<quint64>(i->flags2) << 32;
            quint64 flags = FUSE_INIT_EXT | FUSE_MAX_PAGES | FUSE_BIG_WRITES;
            if (offered & kDirectIoAllowMmap) {
                flags |= kDirectIoAllowMmap;
                mapAllowed = true;
            }
            // Only flags that are both wanted and offered are answered, split back into low and
            // high halves.
            o.flags = static_cast<quint32>(flags & offered);
            o.flags2 = static_cast<quint32>((flags & offered) >> 32);
            return reply(h, 0, &o, sizeof o);
        }
        case FUSE_LOOKUP: {
            // Names are looked up in the one folder whatever the parent node is.
            const MemFile *f = byName(arg);
            if (!f)
                return reply(h, -ENOENT);
            fuse_entry_out o{};
            o.nodeid = idOf(f);
            fillAttr(o.nodeid, o.attr);
            return reply(h, 0, &o, sizeof o);
        }
        // FORGET and BATCH_FORGET take no answer; an interrupted request is still answered under
        // its own unique id.
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            return true;
        case FUSE_GETATTR:
        case FUSE_SETATTR: {
            if (h->nodeid != FUSE_ROOT_ID && !m_files.count(h->nodeid))
                return reply(h, -ENOENT);
            if (h->opcode == FUSE_SETATTR) {
                const auto *s = reinterpret_cast<const fuse_setattr_in *>(arg);
                // Only a size change is applied, growing with zeros or truncating; other attribute
                // changes are answered with the current attributes.
                if ((s->valid & FATTR_SIZE) && h->nodeid != FUSE_ROOT_ID)
                    m_files[h->nodeid].bytes.resize(s->size);
            }
            fuse_attr_out o{};
            fillAttr(h->nodeid, o.attr);
            return reply(h, 0, &o, sizeof o);
        }
        case FUSE_CREATE: {
            const auto *c = reinterpret_cast<const fuse_create_in *>(arg);
            // The new name follows the fixed create arguments. An existing file is reused unless
            // O_EXCL is set, and O_TRUNC empties it.
            const char *name = arg + sizeof(fuse_create_in);
            MemFile *f = byName(name);
            if (!f) {
                const quint64 id = m_next++;
                m_files[id].name = name;
                f = &m_files[id];
            } else if (c->flags & O_EXCL) {
                return reply(h, -EEXIST);
            }
            f->mode = S_IFREG | (c->mode & 07777);
            if (c->flags & O_TRUNC)
                f->bytes.clear();
            struct
            {
                fuse_entry_out e;
                fuse_open_out o;
            } o{};
            o.e.nodeid = idOf(f);
            fillAttr(o.e.nodeid, o.e.attr);
            o.o.fh = o.e.nodeid;
            // Direct mode sends each read() and write() to the server instead of serving it from
            // the page cache.
            o.o.open_flags = FOPEN_DIRECT_IO;
            return reply(h, 0, &o, sizeof o);
        }
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            if (h->nodeid != FUSE_ROOT_ID && !m_files.count(h->nodeid))
                return reply(h, -ENOENT);
            fuse_open_out o{};
            // The handle is just the node id; reads and writes go by nodeid and never look at it.
            o.fh = h->nodeid;
            o.open_flags = h->opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
            return reply(h, 0, &o, sizeof o);
        }
        case FUSE_READ: {
            const auto *r = reinterpret_cast<const fuse_read_in *>(arg);
            const auto it = m_files.find(h->nodeid);
            if (it == m_files.end())
                return reply(h, -ENOENT);
            // A read in direct mode carries its caller's lock owner; a page asked for by a mapping does not.
            if (!(r->read_flags & FUSE_READ_LOCKOWNER)) {
                // Counted for the test, which can then tell that a mapped page was asked for and
                // refused.
                ++failedMapped;
                return reply(h, -EIO);
            }
            const std::vector<char> &b = it->second.bytes;
            // Reads are clamped to the file: for a 100-byte file, 4096 bytes at offset 64 give
            // from 64 and n 36, and an offset past the end gives an empty answer.
            const size_t from = std::min<size_t>(r->offset, b.size());
            const size_t n = std::min<size_t>(r->size, b.size() - from);
            return reply(h, 0, b.data() + from, n);
        }
        case FUSE_WRITE: {
            const auto *w = reinterpret_cast<const fuse_write_in *>(arg);
            const auto it = m_files.find(h->nodeid);
            if (it == m_files.end())
                return reply(h, -ENOENT);
            std::vector<char> &b = it->second.bytes;
            // A write past the end grows the file with zeros: 10 bytes at 200 in a 100-byte file
            // resize it to 210, with bytes 100 to 199 zero.
            if (b.size() < w->offset + w->size)
                b.resize(w->offset + w->size);
            std::memcpy(b.data() + w->offset, arg + sizeof(fuse_write_in), w->size);
            fuse_write_out o{};
            o.size = w->size;
            return reply(h, 0, &o, sizeof o);
        }
        case FUSE_UNLINK: {
            MemFile *f = byName(arg);
            if (!f)
                return reply(h, -ENOENT);
            m_files.erase(idOf(f));
            return reply(h, 0);
        }
        case FUSE_RENAME:
        case FUSE_RENAME2: {
            // One folder: the names only (a rename over another file replaces it).
            const size_t head = h->opcode == FUSE_RENAME ? sizeof(fuse_rename_in) : sizeof(fuse_rename2_in);
            const char *from = arg + head;
            const char *to = from + std::strlen(from) + 1;
            MemFile *f = byName(from);
            if (!f)
                return reply(h, -ENOENT);
            // A rename onto the file's own name keeps it rather than erasing it.
            if (MemFile *old = byName(to); old && old != f)
                m_files.erase(idOf(old));
            byName(from)->name = to;
            return reply(h, 0);
        }
        case FUSE_READDIR: {
            const auto *r = reinterpret_cast<const fuse_read_in *>(arg);
            std::vector<char> out;
            quint64 index = 0;
            // Entries are numbered from 1 in id order, and each carries its number as off; the
            // kernel passes back the last one it kept as offset, so the next call resumes after
            // it. No "." or ".." entries are listed.
            for (const auto &[id, f] : m_files) {
                ++index;
                if (index <= r->offset)
                    continue;
                const size_t entry = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + f.name.size());
                // The listing stops at the first entry that would not fit in the size asked for.
                if (out.size() + entry > r->size)
                    break;
                const size_t at = out.size();
                out.resize(at + entry, 0);
                auto *d = reinterpret_cast<fuse_dirent *>(out.data() + at);
                d->ino = id;
                d->off = index;
                d->namelen = static_cast<quint32>(f.name.size());
                d->type = DT_REG;
                std::memcpy(out.data() + at + FUSE_NAME_OFFSET, f.name.data(), f.name.size());
            }
            return reply(h, 0, out.data(), out.size());
        }
        case FUSE_STATFS: {
            fuse_statfs_out o{};
            // Fixed figures, enough for callers that check free space.
            o.st.blocks = o.st.bfree = o.st.bavail = 1 << 20;
            o.st.files = o.st.ffree = 1 << 16;
            o.st.bsize = o.st.frsize = 4096;
            o.st.namelen = 255;
            return reply(h, 0, &o, sizeof o);
        }
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_FLUSH:
        case FUSE_FSYNC:
        case FUSE_FSYNCDIR:
        case FUSE_ACCESS:
            return reply(h, 0);
        case FUSE_DESTROY:
            // The answer is written first; then false ends serve().
            reply(h, 0);
            return false;
        default:
            return reply(h, -ENOSYS);
        }
    }

private:
    bool reply(const fuse_in_header *h, int error, const void *data = nullptr, size_t size = 0)
    {
        // An error answer carries only the header, and len covers the header plus any payload.
        std::vector<char> out(sizeof(fuse_out_header) + (error == 0 ? size : 0));
        auto *o = reinterpret_cast<fuse_out_header *>(out.data());
        o->len = static_cast<quint32>(out.size());
        o->error = error;
        o->unique = h->unique;
        if (error == 0 && size > 0)
            std::memcpy(out.data() + sizeof(fuse_out_header), data, size);
        // A request the system gave up on meanwhile (ENOENT) is no failure of the server.
        return ::write(m_fd, out.data(), out.size()) >= 0 || errno == ENOENT;
    }
    MemFile *byName(const char *name)
    {
        for (auto &[id, f] : m_files)
            if (f.name == name)
                return &f;
        return nullptr;
    }
    quint64 idOf(const MemFile *f) const
    {
        for (const auto &[id, g] : m_files)
            if (&g == f)
                return id;
        return 0;
    }
    void fillAttr(quint64 id, fuse_attr &a)
    {
        a.ino = id;
        a.uid = ::getuid();
        a.gid = ::getgid();
        a.blksize = 4096;
        if (id == FUSE_ROOT_ID) {
            a.mode = S_IFDIR | 0755;
            a.nlink = 2;
            return;
        }
        // Callers check that the id exists first; operator[] would otherwise add an empty file.
        const MemFile &f = m_files[id];
        a.mode = f.mode;
        a.nlink = 1;
        a.size = f.bytes.size();
        // Counted in 512-byte units, rounded up: 1000 bytes give 2.
        a.blocks = (a.size + 511) / 512;
    }

    int m_fd;
    std::map<quint64, MemFile> m_files;
    quint64 m_next = FUSE_ROOT_ID + 1;
};
} // namespace

bool MappingFailsMount::mount(const QString &target)
{
    // A mount already made by this object is dropped first.
    release();
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        m_why = QStringLiteral("/dev/fuse: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The options hand the open device to the kernel and name this process's user and group as the
    // mount's owner.
    const QByteArray options = QByteArrayLiteral("fd=") + QByteArray::number(fd) +
                               ",rootmode=40000,user_id=" + QByteArray::number(::getuid()) +
                               ",group_id=" + QByteArray::number(::getgid());
    const QByteArray where = QFile::encodeName(target);
    if (::mount("zelvane-nomap", where.constData(), "fuse.zelvanenomap", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
        // The reason is kept in m_why for the test's message, and the device is closed because
        // nothing will read it.
        m_why = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_target = target;
    // Cleared before the thread starts, since serve() checks it on its first loop.
    m_stop = false;
    m_server = std::thread([this] { serve(); });
    // The first call waits for the system's greeting to be answered: what it allows is known after it.
    struct stat st;
    // This stat blocks until serve() answers INIT, so the server thread must already be running.
    if (::stat(where.constData(), &st) != 0) {
        m_why = QStringLiteral("stat: ") + QString::fromLocal8Bit(std::strerror(errno));
        release();
        return false;
    }
    // The FUSE connection's number under /sys/fs/fuse/connections is the minor of the mount's
    // device; release() uses it to abort.
    m_connection = static_cast<long>(minor(st.st_dev));
    return true;
}

void MappingFailsMount::serve()
{
    MemFs fs(m_fd);
    // Room for the largest write plus its headers, so a single read takes a whole request.
    std::vector<char> buffer(kMaxWrite + 64 * 1024);
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The 50 ms timeout lets the loop see m_stop at least that often, even when no request
        // comes.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n < 0) {
            // ENOENT is a request the kernel dropped while it was being read; it is skipped like
            // EINTR and EAGAIN.
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT)
                continue;
            return; // ENODEV: unmounted
        }
        if (!fs.handle(buffer.data(), static_cast<size_t>(n), m_mapAllowed, m_failedMapped))
            return;
    }
}

void MappingFailsMount::release()
{
    // Nothing is mounted, so a second call does nothing.
    if (m_fd < 0)
        return;
    ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
    // Aborted, so that a file still open on it fails rather than waits for a server that is ending.
    if (m_connection >= 0) {
        QFile abort(QStringLiteral("/sys/fs/fuse/connections/%1/abort").arg(m_connection));
        if (abort.open(QIODevice::WriteOnly))
            abort.write("1");
    }
    // Stopping and joining come before close so that the server thread never reads a descriptor
    // that has been closed or reused.
    m_stop = true;
    if (m_server.joinable())
        m_server.join();
    ::close(m_fd);
    m_fd = -1;
}
} // namespace testsupport
