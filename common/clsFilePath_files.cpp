#include "common/ShownOrder.h"
#include "common/clsFilePath.h"
#include "common/vbstring.h"

#include "common/vbnum.h"
#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/diskname.h"
#include "platform/filesync.h"
#include "platform/folderdoor.h"
#include "platform/iofault.h"
#include "platform/openedfolder.h"
#include "platform/pump.h"
#include "platform/renamenoreplace.h"
#include "platform/treedoor.h"
#include "platform/writeopen.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QChar kDirSep = QLatin1Char('/');

// What a directory entry is for the walks: a regular file or a link to one is a file; a real folder is a
// folder; a link to a folder, a dangling link, a pipe or a device is neither.
enum class Kind { File, Folder, Other };

struct Entry
{
    QString name;
    Kind kind = Kind::Other;
    qint64 size = 0; // of the file (a link's target)
};

QByteArray encoded(const QString &path)
{
    return platform::pathOnDisk(path);
}

bool lstatOf(const QString &path, struct stat &st)
{
    const QByteArray p = encoded(path);
    return !p.isEmpty() && ::lstat(p.constData(), &st) == 0;
}

bool statOf(const QString &path, struct stat &st)
{
    const QByteArray p = encoded(path);
    return !p.isEmpty() && ::stat(p.constData(), &st) == 0;
}

bool lexists(const QString &path)
{
    struct stat st;
    return lstatOf(path, st);
}

bool isRealFolder(const QString &path)
{
    struct stat st;
    return lstatOf(path, st) && S_ISDIR(st.st_mode);
}

bool ownerMayWrite(const struct stat &st)
{
    return (st.st_mode & S_IWUSR) != 0;
}

QString withoutTrailingSeps(const QString &path)
{
    qsizetype n = path.size();
    while (n > 0 && path.at(n - 1) == kDirSep)
        --n;
    return path.left(n);
}

QString lastPart(const QString &path)
{
    return path.mid(path.lastIndexOf(kDirSep) + 1);
}

// The folder to open for a folder argument: "/" and "//" are the root, whose children join as "/name".
QString folderToOpen(const QString &argument)
{
    const QString base = withoutTrailingSeps(argument);
    if (base.isEmpty() && !argument.isEmpty())
        return QStringLiteral("/");
    return base;
}

QString joined(const QString &base, const QString &name)
{
    return base + kDirSep + name;
}

Kind kindOf(int dirFd, const char *name, const struct stat &lst, qint64 &size)
{
    if (S_ISDIR(lst.st_mode))
        return Kind::Folder;
    if (S_ISREG(lst.st_mode)) {
        size = lst.st_size;
        return Kind::File;
    }
    if (S_ISLNK(lst.st_mode)) {
        struct stat st;
        if (::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
            size = st.st_size;
            return Kind::File;
        }
    }
    return Kind::Other;
}

// Calls visit with the folder's descriptor and each name in it but "." and "..", with the type the listing
// gives (DT_UNKNOWN when it gives none), in the order the system gives. False when the folder cannot be
// opened or a read fails partway (the names before it were visited).
bool eachEntry(const QByteArray &path,
               const std::function<void(int dirFd, const char *name, unsigned char type)> &visit)
{
    DIR *dir = path.isEmpty() ? nullptr : ::opendir(path.constData());
    if (!dir)
        return false;
    const int fd = ::dirfd(dir);
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            visit(fd, d->d_name, d->d_type);
    }
    ::closedir(dir);
    return ok;
}

// The entries of a folder, sorted by their upper-cased names as the listings show them. False when the
// folder cannot be read; a link to a folder is read as given by the caller.
bool listFolder(const QString &folder, std::vector<Entry> &out)
{
    out.clear();
    const bool ok = eachEntry(encoded(folder), [&out](int fd, const char *name, unsigned char) {
        Entry e;
        e.name = platform::nameFromDisk(QByteArray(name));
        struct stat lst;
        if (::fstatat(fd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0)
            e.kind = kindOf(fd, name, lst, e.size);
        out.push_back(std::move(e));
    });
    std::vector<std::pair<QString, Entry>> keyed;
    keyed.reserve(out.size());
    for (Entry &e : out)
        keyed.emplace_back(e.name.toUpper(), std::move(e));
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    out.clear();
    for (auto &k : keyed)
        out.push_back(std::move(k.second));
    return ok;
}

// "*" matches every name, "" the names without a dot, anything else the pattern "*." + ext, without case.
class ExtFilter
{
public:
    explicit ExtFilter(const QString &ext)
        : m_all(ext == QLatin1String("*")), m_noDot(ext.isEmpty()),
          m_re(m_all || m_noDot ? QString()
                                : QRegularExpression::wildcardToRegularExpression(QStringLiteral("*.") + ext),
               QRegularExpression::CaseInsensitiveOption)
    {}
    bool matches(const QString &name) const
    {
        if (m_all)
            return true;
        if (m_noDot)
            return !name.contains(QLatin1Char('.'));
        return m_re.match(name).hasMatch();
    }

private:
    bool m_all;
    bool m_noDot;
    QRegularExpression m_re;
};

int countKind(const QString &folderArg, Kind kind)
{
    std::vector<Entry> entries;
    if (!listFolder(folderToOpen(folderArg), entries))
        return 0;
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.kind == kind; }));
}

// Fills the 1-based `names` from `found`, leaving it alone when nothing was found; returns the count.
int toNames(const QStringList &found, vb::Array1<QString> &names)
{
    if (found.isEmpty())
        return 0;
    vb::redim(names, static_cast<int>(found.size()));
    for (qsizetype i = 0; i < found.size(); ++i)
        names[i + 1] = found.at(i);
    return static_cast<int>(found.size());
}

// Walks the tree below `folder`, never through links; `files` counts files or else folders.
qint64 totalBelow(const QString &folder, const QString &base, bool files)
{
    std::vector<Entry> entries;
    if (!listFolder(folder, entries))
        return 0;
    qint64 n = 0;
    for (const Entry &e : entries)
        if (e.kind == (files ? Kind::File : Kind::Folder))
            ++n;
    for (const Entry &e : entries) {
        if (e.kind != Kind::Folder)
            continue;
        const QString sub = joined(base, e.name);
        n += totalBelow(sub, sub, files);
        platform::pumpMessages();
    }
    return n;
}

double sizeBelow(const QString &folder, const QString &base)
{
    std::vector<Entry> entries;
    if (!listFolder(folder, entries))
        return 0;
    double total = 0;
    for (const Entry &e : entries) {
        if (e.kind == Kind::File)
            total += static_cast<double>(e.size);
        else if (e.kind == Kind::Folder)
            total += sizeBelow(joined(base, e.name), joined(base, e.name));
    }
    return total;
}

int clampCount(qint64 n)
{
    return static_cast<int>(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

// Deletes a real folder and everything in it: one walk asks the door of every file inside (held here, another
// program's library) and the delete acts on exactly what it walked. `why` gets the cause of a refusal or of what
// stayed.
bool removeTree(const QString &folder, bool force, QString *why = nullptr)
{
    platform::TreeDoor tree;
    const bool gone = tree.walk(folder) && tree.remove(force);
    if (!gone) {
        if (why)
            *why = tree.refusal();
        errno = tree.error();
    }
    return gone;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True (errno EBUSY) when any of the paths is a file of a library this program has open, or a folder holding one.
bool refusedAsHeld(std::initializer_list<QString> paths)
{
    for (const QString &p : paths) {
        if (!p.isEmpty() && !clsFilePath::heldRefusal(p).isEmpty()) {
            errno = EBUSY;
            return true;
        }
    }
    return false;
}

// True (errno EBUSY) when `source`, to be read, is a file of a library this program has open or a folder holding
// one: only the engine reads those. A name of a companion's form, or another program's library, is the door's for
// writes, moves and deletes; reading it changes nothing.
bool refusedAsHeldSource(const QString &source)
{
    if (!source.isEmpty() && (!dao::HeldFiles::heldWriteRefusal(source).isEmpty() ||
                              (isRealFolder(source) && dao::HeldFiles::holdsBelow(source)))) {
        errno = EBUSY;
        return true;
    }
    return false;
}

// Copies a file's bytes, permissions and modification time. The copy is written beside the target and
// renamed into place, so a failed copy never leaves a half-written target; an existing target is replaced
// only with overwrite, and never when its owner may not write it.
bool copyOneFile(const QString &source, const QString &target, bool overwrite)
{
    if (refusedAsHeldSource(source) || refusedAsHeld({target}))
        return false;
    struct stat src;
    if (!statOf(source, src) || !S_ISREG(src.st_mode))
        return false;
    struct stat dst;
    if (lstatOf(target, dst)) {
        if (!overwrite || S_ISDIR(dst.st_mode))
            return false;
        struct stat resolved;
        if (statOf(target, resolved) && (sameFile(src, resolved) || !ownerMayWrite(resolved)))
            return false;
    }
    QFile in;
    if (!platform::openToRead(in, source))
        return false;
    const qsizetype slash = target.lastIndexOf(kDirSep);
    const QString folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : target.left(slash));
    // A short name of its own: the target's name may already be as long as the file system allows.
    QTemporaryFile out(joined(folder, QStringLiteral(".zelvane-copy.XXXXXX")));
    if (!out.open())
        return false;
    QByteArray buffer;
    for (;;) {
        buffer = in.read(1 << 20);
        if (buffer.isEmpty())
            break;
        if (out.write(buffer) != buffer.size())
            return false;
    }
    if (in.error() != QFileDevice::NoError || !out.flush())
        return false;
    const int fd = out.handle();
    ::fchmod(fd, src.st_mode & 0777);
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    ::futimens(fd, times);
    // The bytes are on disk before the copy takes its name: a power cut never leaves an empty file there, nor
    // one that replaced the old target.
    if (platform::IoFault::check(platform::IoFault::Sync, out.fileName()) != 0 || ::fdatasync(fd) != 0)
        return false;
    const QByteArray tmp = encoded(out.fileName());
    const int rc = overwrite ? (::rename(tmp.constData(), encoded(target).constData()) == 0 ? 0 : errno)
                             : platform::renameNoReplace(out.fileName(), target);
    if (rc != 0)
        return false; // the temporary file removes itself
    out.setAutoRemove(false);
    return true;
}

// One entry of a folder being copied, other than a folder.
bool copyEntry(const QString &source, const QString &target, bool overwrite)
{
    struct stat lst;
    if (!lstatOf(source, lst) || S_ISDIR(lst.st_mode))
        return false;
    if (S_ISREG(lst.st_mode))
        return copyOneFile(source, target, overwrite);
    if (S_ISLNK(lst.st_mode)) {
        struct stat st;
        if (statOf(source, st) && S_ISREG(st.st_mode))
            return copyOneFile(source, target, overwrite);
        // A link to a folder (or nowhere) is copied as the same link, never walked through.
        QByteArray link(static_cast<qsizetype>(lst.st_size > 0 ? lst.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(encoded(source).constData(), link.data(), static_cast<size_t>(link.size()));
        if (n < 0 || n >= link.size())
            return false;
        link.truncate(n);
        // Made where it is judged, in the target's folder opened once: never at a name of a library's.
        const platform::OpenedFolder folder(target);
        if (folder.error() != 0 || !folder.refusal().isEmpty())
            return false;
        const QByteArray &leaf = folder.leaf();
        struct stat existing;
        if (::fstatat(folder.fd(), leaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!overwrite || !S_ISLNK(existing.st_mode))
                return false;
            if (folder.removeMade(leaf, existing) != 0) // that link, and nothing put there since
                return false;
        }
        if (::symlinkat(link.constData(), folder.fd(), leaf.constData()) != 0)
            return false;
        struct stat made;
        if (::fstatat(folder.fd(), leaf.constData(), &made, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (folder.refusal().isEmpty())
            return true;
        // Only the link this copy made goes; one it cannot take back fails the copy all the same.
        (void)folder.removeMade(leaf, made);
        return false;
    }
    return true; // pipes, sockets and devices hold no content to copy
}

// Copies the folder `source` as `tree` walked it (every file in it judged by the door) to `target`.
bool copyTree(const platform::TreeDoor &tree, const QString &source, const QString &target, bool overwrite)
{
    const auto folderAt = [](const QString &from, const QString &to) {
        struct stat src;
        if (!statOf(from, src) || !S_ISDIR(src.st_mode))
            return false;
        struct stat dst;
        if (lstatOf(to, dst))
            return S_ISDIR(dst.st_mode);
        return platform::makeFolder(to, (src.st_mode & 0777) | S_IRWXU) == 0;
    };
    if (!folderAt(source, target))
        return false;
    bool ok = true;
    tree.visit([&](const QString &relative, platform::TreeDoor::Kind kind) {
        const QString from = joined(source, relative);
        const QString to = joined(target, relative);
        ok = kind == platform::TreeDoor::Kind::folder ? folderAt(from, to) : copyEntry(from, to, overwrite);
        return ok;
    });
    return ok;
}

// True when `inner` is `outer` or lies below it, both taken as real locations on disk.
bool isSameOrBelow(const QString &outer, const QString &inner)
{
    const QString o = QFileInfo(outer).canonicalFilePath();
    if (o.isEmpty())
        return false;
    // The inner path may not exist yet: resolve its nearest existing folder.
    QString probe = inner;
    QString rest;
    while (!probe.isEmpty() && QFileInfo(probe).canonicalFilePath().isEmpty()) {
        const qsizetype slash = probe.lastIndexOf(kDirSep);
        if (slash < 0) {
            rest = probe + (rest.isEmpty() ? QString() : kDirSep + rest);
            probe = QStringLiteral(".");
            break;
        }
        rest = probe.mid(slash + 1) + (rest.isEmpty() ? QString() : kDirSep + rest);
        probe = slash == 0 ? QStringLiteral("/") : probe.left(slash);
    }
    QString i = QFileInfo(probe).canonicalFilePath();
    if (i.isEmpty())
        return false;
    if (!rest.isEmpty())
        i = (i == QLatin1String("/") ? QString() : i) + kDirSep + rest;
    return i == o || i.startsWith(o == QLatin1String("/") ? o : o + kDirSep);
}

// Renames without replacing; across file systems copies and then deletes the source. A copy that fails
// removes what it made, so the source is never lost and the target never half there. A folder is walked first,
// every file in it asked of the door; across file systems the copy and the delete act on that walk.
bool moveEntry(const QString &source, const QString &target)
{
    if (source.isEmpty() || target.isEmpty() || !lexists(source))
        return false;
    platform::TreeDoor tree;
    const bool folder = isRealFolder(source);
    if (folder && !tree.walk(source)) {
        errno = tree.error();
        return false;
    }
    if (refusedAsHeld({folder ? QString() : source, target}))
        return false;
    const int rc = platform::renameNoReplace(source, target);
    if (rc == 0)
        return true;
    if (rc != EXDEV || lexists(target))
        return false;
    struct stat lst;
    if (!lstatOf(source, lst))
        return false;
    if (folder) {
        if (!S_ISDIR(lst.st_mode) || isSameOrBelow(source, target))
            return false;
        // The copy, its folders included, is on disk before the source goes.
        if (!copyTree(tree, source, target, false) || platform::syncTree(target) != 0) {
            if (isRealFolder(target))
                removeTree(target, true);
            return false;
        }
        return tree.remove(true);
    }
    if (S_ISLNK(lst.st_mode) || S_ISREG(lst.st_mode)) {
        if (S_ISLNK(lst.st_mode) ? !copyEntry(source, target, false) : !copyOneFile(source, target, false))
            return false;
        if (platform::syncTree(target) != 0 || ::unlink(encoded(source).constData()) != 0) {
            ::unlink(encoded(target).constData());
            return false;
        }
        return true;
    }
    return false;
}

// A target that names an existing folder receives the file under its own name.
QString fileTarget(const QString &source, QString target)
{
    if (!target.isEmpty() && !target.endsWith(kDirSep)) {
        struct stat st;
        if (statOf(target, st) && S_ISDIR(st.st_mode))
            target += kDirSep;
    }
    if (target.endsWith(kDirSep))
        target += lastPart(source);
    return target;
}
} // namespace

int clsFilePath::getAllFnameInPath(const QString &folder, const QString &ext, vb::Array1<QString> &names, bool keepPath)
{
    const QString base = justPath(folder);
    std::vector<Entry> entries;
    if (!listFolder(folderToOpen(folder), entries))
        return 0;
    const ExtFilter filter(ext);
    int count = 0;
    for (const Entry &e : entries) {
        if (e.kind != Kind::File || e.name.startsWith(QLatin1Char('.')) || !filter.matches(e.name))
            continue;
        ++count;
        vb::redimPreserve(names, count);
        names[count] = keepPath ? joined(base, e.name) : e.name;
    }
    return count;
}

bool clsFilePath::folderEntries(const QByteArray &folder, const QString &ext, std::vector<folderEntry> &out)
{
    out.clear();
    const ExtFilter filter(ext);
    const bool ok = eachEntry(folder, [&out, &filter](int fd, const char *name, unsigned char type) {
        folderEntry e;
        e.native = QByteArray(name);
        // A name written on another system may not be UTF-8: it is read in the ANSI code page, as it was made.
        e.name = platform::nameFromDisk(e.native);
        struct stat lst;
        // The listing's own type says what a file or a folder is: a folder of 100k files is not looked at
        // 100k times more before its import can begin. Links and the rest are looked at.
        if (type == DT_REG) {
            e.type = folderEntry::kind::file;
        } else if (type == DT_DIR) {
            e.type = folderEntry::kind::folder;
        } else if (::fstatat(fd, name, &lst, AT_SYMLINK_NOFOLLOW) != 0) {
            e.what = QStringLiteral("无法读取");
        } else {
            qint64 size = 0;
            switch (kindOf(fd, name, lst, size)) {
            case Kind::File:
                e.type = folderEntry::kind::file;
                break;
            case Kind::Folder:
                e.type = folderEntry::kind::folder;
                break;
            case Kind::Other: {
                struct stat st;
                if (!S_ISLNK(lst.st_mode))
                    e.what = S_ISFIFO(lst.st_mode) ? QStringLiteral("管道") : QStringLiteral("不是普通文件");
                else if (::fstatat(fd, name, &st, 0) != 0)
                    e.what = QStringLiteral("链接的目标不存在");
                else if (S_ISDIR(st.st_mode))
                    e.what = QStringLiteral("目录的链接");
                else
                    e.what = QStringLiteral("链接的目标不是普通文件");
                break;
            }
            }
        }
        if (e.type != folderEntry::kind::folder && !filter.matches(e.name))
            return;
        out.push_back(std::move(e));
    });
    ShownOrder::sortByName(out);
    return ok;
}

int clsFilePath::AllFiles(QString &folder, vb::Array1<QString> &names, bool fullPath)
{
    const QString dir = folderToOpen(folder);
    folder = justPath(folder);
    std::vector<Entry> entries;
    if (!listFolder(dir, entries))
        return 0;
    QStringList found;
    for (const Entry &e : entries)
        if (e.kind == Kind::File)
            found << (fullPath ? joined(folder, e.name) : e.name);
    return toNames(found, names);
}

int clsFilePath::getAllPathInPath(QString &folder, vb::Array1<QString> &names, bool fullpathname)
{
    const QString dir = folderToOpen(folder);
    if (folder.endsWith(kDirSep))
        folder.chop(1);
    std::vector<Entry> entries;
    if (!listFolder(dir, entries))
        return 0;
    const QString base = justPath(folder);
    QStringList found;
    for (const Entry &e : entries)
        if (e.kind == Kind::Folder)
            found << (fullpathname ? joined(base, e.name) : e.name);
    return toNames(found, names);
}

int clsFilePath::subFilecount(const QString &folder)
{
    return countKind(folder, Kind::File);
}

int clsFilePath::subPathCount(const QString &folder)
{
    return countKind(folder, Kind::Folder);
}

int clsFilePath::pathTotalsubFiles(const QString &folder)
{
    return clampCount(totalBelow(folderToOpen(folder), justPath(folder), true));
}

int clsFilePath::pathTotalsubPaths(const QString &folder)
{
    return clampCount(totalBelow(folderToOpen(folder), justPath(folder), false));
}

double clsFilePath::pathTotalSize(const QString &folder)
{
    return sizeBelow(folderToOpen(folder), justPath(folder));
}

int32_t clsFilePath::filesize(const QString &file)
{
    struct stat st;
    if (!statOf(file, st) || !S_ISREG(st.st_mode) || st.st_size > std::numeric_limits<int32_t>::max())
        return -1;
    return static_cast<int32_t>(st.st_size);
}

bool clsFilePath::fileExist(const QString &file)
{
    struct stat st;
    return statOf(file, st) && !S_ISDIR(st.st_mode);
}

bool clsFilePath::pathExist(const QString &folder)
{
    struct stat st;
    return statOf(folder, st) && S_ISDIR(st.st_mode);
}

bool clsFilePath::fileOrPathExist(const QString &path)
{
    struct stat st;
    return statOf(path, st);
}

bool clsFilePath::pathIsNull(const QString &folder)
{
    if (!pathExist(folder))
        return true;
    std::vector<Entry> entries;
    if (!listFolder(folderToOpen(folder), entries))
        return false;
    return entries.empty();
}

int32_t clsFilePath::getFileAttr(const QString &path)
{
    struct stat st;
    if (!statOf(path, st))
        return -1;
    int32_t attr = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    if (!ownerMayWrite(st))
        attr |= 0x01;
    if (lastPart(justPath(path)).startsWith(QLatin1Char('.')))
        attr |= 0x02;
    return attr;
}

bool clsFilePath::createPath(const QString &path)
{
    const QStringList parts = path.split(kDirSep);
    // An absolute path starts at the root, which is never made; a relative one at the working folder.
    QString running;
    bool first = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = vb::Trim(parts.at(i));
        if (i == 0 && path.startsWith(kDirSep))
            continue;
        if (part.isEmpty())
            continue;
        running = first && !path.startsWith(kDirSep) ? part : running + kDirSep + part;
        first = false;
        if (pathExist(running))
            continue;
        // Every level passes the door: no folder is made under a library's journal, log or index name.
        if (const int e = platform::makeFolder(running, 0777); e != 0 && !(e == EEXIST && pathExist(running)))
            return false;
    }
    return true;
}

bool clsFilePath::createNullFile(const QString &file)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    if (file.isEmpty() || refusedAsHeld({file}))
        return false;
    // No truncation: an existing file keeps its content. By the file the name leads to, so that a link to a
    // library's journal or waiters' file makes nothing there; non-blocking so that a pipe cannot hang us.
    const int fd = platform::openForWrite(file, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool clsFilePath::createFilex(const QString &file)
{
    return createNullFile(file);
}

QString clsFilePath::heldRefusal(const QString &path)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    // What the file is to the open library (itself by another name, its log, index, journal, waiters' file), also
    // where a link under the name leads to one of those, there or not.
    if (const QString held = platform::linkedWriteRefusal(path); !held.isEmpty())
        return held;
    // A folder: every file inside it, by one walk (held here, another program's library, or a look that failed).
    // The root is never deleted, moved or copied whole: it is not walked for the answer.
    if (!withoutTrailingSeps(path).isEmpty() && isRealFolder(path)) {
        platform::TreeDoor tree;
        if (!tree.walk(path))
            return tree.refusal();
    }
    return QString();
}

bool clsFilePath::delFile(const QString &file, bool force)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    if (refusedAsHeld({file}))
        return false;
    struct stat st;
    if (!statOf(file, st) || S_ISDIR(st.st_mode))
        return false;
    if (!force && !ownerMayWrite(st))
        return false;
    if (const int e = platform::IoFault::check(platform::IoFault::Unlink, file)) {
        errno = e;
        return false;
    }
    if (::unlink(encoded(file).constData()) != 0)
        return false;
    return !lexists(file);
}

bool clsFilePath::deletePath(QString &folder, bool force, QString *why)
{
    folder = justPath(folder);
    // "" is what is left of "/": the root is never deleted.
    if (folder.isEmpty() || !pathExist(folder))
        return false;
    struct stat lst;
    if (!lstatOf(folder, lst))
        return false;
    if (S_ISLNK(lst.st_mode)) {
        // A linked folder: the link goes, what it points to stays.
        ::unlink(encoded(folder).constData());
        return !lexists(folder);
    }
    const bool ok = removeTree(folder, force, why);
    return ok && !lexists(folder);
}

bool clsFilePath::copyFile(const QString &source, const QString &target, bool overwritefiles)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    return copyOneFile(source, fileTarget(source, target), overwritefiles);
}

bool clsFilePath::moveFileToPath(const QString &file, const QString &target)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    if (isRealFolder(file))
        return false;
    return moveEntry(file, fileTarget(file, target));
}

bool clsFilePath::copyPath(const QString &source, const QString &target, bool overwritefiles)
{
    // A source given with a trailing '/' is the same folder and keeps its name in the copy.
    const QString from = justPath(source);
    if (from.isEmpty() || !pathExist(from) || !pathExist(target))
        return false;
    const QString into = justPath(target);
    const QString to = into + kDirSep + lastPart(from);
    // A folder copied into itself would grow without end.
    if (isSameOrBelow(from, to))
        return false;
    platform::TreeDoor tree;
    if (!tree.walk(from)) {
        errno = tree.error();
        return false;
    }
    return copyTree(tree, from, to, overwritefiles);
}

bool clsFilePath::movePath(const QString &oldFolder, const QString &newFolder)
{
    const QString from = justPath(oldFolder);
    if (from.isEmpty() || !pathExist(from))
        return false;
    QString to = newFolder;
    if (to.endsWith(kDirSep))
        to += lastPart(from);
    return moveEntry(from, to);
}

bool clsFilePath::renameFile(const QString &oldFile, const QString &newFile)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    return moveEntry(oldFile, newFile);
}

bool clsFilePath::renamePath(const QString &oldFolder, const QString &newFolder)
{
    return moveEntry(oldFolder, newFolder);
}

bool clsFilePath::changeFileExt(const QString &file, const QString &ext)
{
    // A bare name stays in the working folder with its new extension.
    const QString folder = getFilePathName(file);
    return renameFile(file, folder + getFileTitleName(file, false) + QLatin1Char('.') + ext);
}

int32_t clsFilePath::convTnum(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        const qlonglong v = value.toLongLong();
        return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()
                   ? 0
                   : static_cast<int32_t>(v);
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        return v > static_cast<qulonglong>(std::numeric_limits<int32_t>::max()) ? 0 : static_cast<int32_t>(v);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return vb::CLng(value.toDouble()).value_or(0);
    case QMetaType::QString:
        return vb::CLng(value.toString()).value_or(0);
    default:
        return value.canConvert<QString>() ? vb::CLng(value.toString()).value_or(0) : 0;
    }
}

QString clsFilePath::convTx(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return vb::Trim(value.toString());
    }
}
