/*
 * Checks a folder tree and then deletes it only as it was checked. walk opens the folder and each
 * subfolder by descriptor without following links. It records each entry's device, inode, kind,
 * change time and owner-write bit in a Node tree, and refuses the whole tree when the engine holds
 * a file in it or an entry is refused. visit and remove act only after a successful walk. remove
 * reopens each recorded folder relative to its parent and deletes an entry only while it still
 * matches what was recorded. fail keeps the first refusal's words and errno for the caller.
 */
#include "platform/treedoor.h"

#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/diskname.h"
#include "platform/iofault.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// O_NOFOLLOW fails on a link and O_DIRECTORY on a non-folder, so every folder opened is the one
// its name itself names.
constexpr int kTreeFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Test hook set by setBeforeFolderRemoval. It runs just before the last identity look, so a test
// can swap a folder in at that moment.
std::function<void(const QString &)> g_treeBeforeFolderRemoval;

// Whether `name` in the folder open at `fd` is still the folder walked (dev, ino), looked at just before it goes:
// an emptied folder can have another folder renamed over it while what it held was being deleted. 0 when it is;
// else ENOTEMPTY (another stands there) or the errno of the look.
int treeStillWalkedFolder(int fd, const QByteArray &name, dev_t dev, ino_t ino, const QString &path)
{
    if (g_treeBeforeFolderRemoval)
        g_treeBeforeFolderRemoval(path);
    struct stat now = {};
    if (::fstatat(fd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // Device, inode and folder kind must all still match. Anything else is reported as ENOTEMPTY,
    // which callers turn into the swapped words.
    return now.st_dev == dev && now.st_ino == ino && S_ISDIR(now.st_mode) ? 0 : ENOTEMPTY;
}

TreeDoor::Kind treeKindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return TreeDoor::Kind::folder;
    if (S_ISREG(mode))
        return TreeDoor::Kind::file;
    if (S_ISLNK(mode))
        return TreeDoor::Kind::link;
    return TreeDoor::Kind::other;
}

// Builds only the path shown in the words; every act uses a descriptor and a disk name.
QString treeJoined(const QString &folder, const QByteArray &name)
{
    return folder + QLatin1Char('/') + nameFromDisk(name);
}

// The names in the folder open at `fd`, but "." and ".."; errno on a read that failed.
int treeNames(int fd, std::vector<QByteArray> &names)
{
    // fdopendir takes the descriptor it is given and closedir closes it. Working on a duplicate
    // keeps the caller's fd open for the fstatat and openat that follow.
    const int own = ::dup(fd);
    if (own < 0)
        return errno;
    DIR *dir = ::fdopendir(own);
    if (!dir) {
        const int e = errno;
        ::close(own);
        return e;
    }
    int error = 0;
    for (;;) {
        // Cleared so that a null from readdir tells the end (errno still 0) from a failed read.
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d) {
            error = errno;
            break;
        }
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names.emplace_back(d->d_name);
    }
    ::closedir(dir);
    return error;
}

bool treeSame(const struct stat &st, dev_t dev, ino_t ino)
{
    return st.st_dev == dev && st.st_ino == ino;
}

} // namespace

// Later failures do not overwrite the first one, since removeChildren goes on after a failure.
// Always false, so callers can return it or assign it to their result.
bool TreeDoor::fail(const QString &words, int error)
{
    if (m_refusal.isEmpty()) {
        m_refusal = words;
        m_error = error;
    }
    return false;
}

bool TreeDoor::walk(const QString &folder)
{
    m_folder = folder;
    m_native = pathOnDisk(folder);
    // State is reset first, so a failed walk leaves m_walked false and visit and remove then do
    // nothing.
    m_root = Node();
    m_walked = false;
    m_refusal.clear();
    m_error = 0;
    struct stat lst = {};
    // lstat reports a link at the path as a link; it is then refused as not a folder rather than
    // followed.
    if (m_native.isEmpty() || ::lstat(m_native.constData(), &lst) != 0) {
        const int e = m_native.isEmpty() ? ENOENT : errno;
        return fail(e == ENOENT ? QStringLiteral("目录<%1>不存在").arg(folder)
                                : QStringLiteral("查看目录<%1>失败：").arg(folder) + IoFault::reason(e),
                    e);
    }
    if (!S_ISDIR(lst.st_mode))
        return fail(QStringLiteral("<%1>不是目录").arg(folder), ENOTDIR);
    // A folder holding a file the engine has open here, by that file's own name.
    if (dao::HeldFiles::holdsBelow(folder))
        return fail(dao::HeldFiles::folderRefusal(folder), EBUSY);
    const int fd = ::open(m_native.constData(), kTreeFolderFlags);
    if (fd < 0) {
        const int e = errno;
        return fail(QStringLiteral("打开目录<%1>失败：").arg(folder) + IoFault::reason(e), e);
    }
    struct stat st = {};
    // lstat and open look the name up twice. Matching device and inode shows the opened folder is
    // the one checked; otherwise nothing has been changed yet.
    if (::fstat(fd, &st) != 0 || !treeSame(st, lst.st_dev, lst.st_ino)) {
        ::close(fd);
        return fail(QStringLiteral("目录<%1>在查看时被换掉了，未做任何改动").arg(folder), ENOTEMPTY);
    }
    m_root.dev = st.st_dev;
    m_root.ino = st.st_ino;
    m_root.kind = Kind::folder;
    // Kept for remove: a read-only root is refused without force and made writable with it.
    m_root.ownerMayWrite = (st.st_mode & S_IWUSR) != 0;
    // One look at the other programs' open files for the whole tree.
    const dao::OpenElsewhere::Scope oneLook;
    const bool ok = walkFolder(fd, m_root, folder);
    ::close(fd);
    m_walked = ok;
    return ok;
}

bool TreeDoor::walkFolder(int fd, Node &node, const QString &path)
{
    std::vector<QByteArray> names;
    // The names are read once. An entry added after this listing is not in the tree, so remove
    // never deletes it.
    if (const int e = treeNames(fd, names))
        return fail(QStringLiteral("读取目录<%1>失败：").arg(path) + IoFault::reason(e), e);
    node.children.reserve(names.size());
    for (QByteArray &name : names) {
        Node child;
        child.name = std::move(name);
        const QString childPath = treeJoined(path, child.name);
        struct stat st = {};
        // AT_SYMLINK_NOFOLLOW records a link as itself, never its target.
        if (::fstatat(fd, child.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone since the listing: nothing of it to act on
            {
                const int e = errno;
                return fail(QStringLiteral("查看<%1>失败：").arg(childPath) + IoFault::reason(e), e);
            }
        }
        child.dev = st.st_dev;
        child.ino = st.st_ino;
        // The change time moves on any change to the inode (a write, a chmod, a new link).
        // removeChildren compares it to catch a file altered in place under the same inode.
        child.changed = st.st_ctim;
        child.kind = treeKindOf(st.st_mode);
        child.ownerMayWrite = (st.st_mode & S_IWUSR) != 0;
        if (child.kind == Kind::folder) {
            const int sub = ::openat(fd, child.name.constData(), kTreeFolderFlags);
            if (sub < 0) {
                const int e = errno;
                return fail(QStringLiteral("打开目录<%1>失败：").arg(childPath) + IoFault::reason(e), e);
            }
            struct stat subSt = {};
            // The same device and inode proof as for the root, made for every subfolder before its
            // names are read.
            const bool same = ::fstat(sub, &subSt) == 0 && treeSame(subSt, st.st_dev, st.st_ino);
            const bool ok =
                same ? walkFolder(sub, child, childPath)
                     : fail(QStringLiteral("目录<%1>在查看时被换掉了，未做任何改动").arg(childPath), ENOTEMPTY);
            ::close(sub);
            if (!ok)
                return false;
        } else if (const QString why = dao::HeldFiles::walkedEntryRefusal(fd, child.name.constData(), st, childPath);
                   !why.isEmpty()) {
            // Files, links and other entries are put to the engine's door. The first refusal stops
            // the whole walk and is worded under the root folder's name.
            return fail(QStringLiteral("目录<%1>里有不能随它删除、移动、改名或复制的文件：").arg(m_folder) + why,
                        EBUSY);
        }
        // Entries that vanished between the listing and their look were skipped above and are
        // never recorded.
        node.children.push_back(std::move(child));
    }
    return true;
}

void TreeDoor::visit(const std::function<bool(const QString &relative, Kind kind)> &each) const
{
    // Depth-first, with each folder given before its contents. Example: a root holding folder a
    // (with b inside) and file c yields "a", "a/b", "c". A false from each stops the whole visit.
    const std::function<bool(const Node &, const QString &)> down = [&](const Node &node, const QString &prefix) {
        for (const Node &child : node.children) {
            const QString relative = prefix.isEmpty() ? nameFromDisk(child.name) : treeJoined(prefix, child.name);
            if (!each(relative, child.kind))
                return false;
            if (child.kind == Kind::folder && !down(child, relative))
                return false;
        }
        return true;
    };
    if (m_walked)
        down(m_root, QString());
}

// Goes on past failures to delete as much as still matches, and answers false if any entry stayed.
// A folder whose contents did not all go is itself left.
bool TreeDoor::removeChildren(int fd, const Node &node, const QString &path, bool force)
{
    bool whole = true;
    for (const Node &child : node.children) {
        const QString childPath = treeJoined(path, child.name);
        struct stat st = {};
        if (::fstatat(fd, child.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone already
            {
                const int e = errno;
                whole = fail(QStringLiteral("查看<%1>失败：").arg(childPath) + IoFault::reason(e), e);
            }
            continue;
        }
        // Only what was walked and judged goes: a name swapped since stays, and its folder with it. For a file this
        // look and its removal act in the same opened folder with no call between them; the system removes only by
        // name, so a rename over the name in that instant is the one gap left, as in every writer's removal of
        // what it made (OpenedFolder::removeMade). A folder is looked at again once emptied, just before it goes.
        const bool changed = child.kind != Kind::folder &&
                             (st.st_ctim.tv_sec != child.changed.tv_sec || st.st_ctim.tv_nsec != child.changed.tv_nsec);
        // Device and inode, kind, and for a non-folder its change time must all equal what the
        // walk recorded.
        if (!treeSame(st, child.dev, child.ino) || treeKindOf(st.st_mode) != child.kind || changed) {
            whole = fail(QStringLiteral("<%1>在删除前被换掉了，未删除").arg(childPath), ENOTEMPTY);
            continue;
        }
        // Without force, a read-only file or folder is refused. A link's own mode bits are not
        // looked at.
        if (!force && !child.ownerMayWrite && child.kind != Kind::link) {
            whole = fail(QStringLiteral("<%1>是只读的").arg(childPath), EACCES);
            continue;
        }
        if (child.kind == Kind::folder) {
            const int sub = ::openat(fd, child.name.constData(), kTreeFolderFlags);
            struct stat subSt = {};
            // Reopened by name without following links and matched to the recorded identity before
            // anything inside it is touched.
            if (sub < 0 || ::fstat(sub, &subSt) != 0 || !treeSame(subSt, child.dev, child.ino)) {
                const int e = sub < 0 ? errno : ENOTEMPTY;
                if (sub >= 0)
                    ::close(sub);
                whole = fail(QStringLiteral("打开目录<%1>失败：").arg(childPath) + IoFault::reason(e), e);
                continue;
            }
            // Only reached with force, since the read-only case was refused above without it.
            // Owner write is added so the names inside can be unlinked.
            if (!child.ownerMayWrite)
                ::fchmod(sub, subSt.st_mode | S_IWUSR);
            const bool inner = removeChildren(sub, child, childPath, force);
            ::close(sub);
            // Something inside stayed, so its folder stays too and no rmdir is tried.
            if (!inner) {
                whole = false;
                continue;
            }
            // Looked at again after emptying, since another folder may have been renamed over this
            // name meanwhile.
            if (const int e = treeStillWalkedFolder(fd, child.name, child.dev, child.ino, childPath)) {
                whole = fail(e == ENOTEMPTY ? QStringLiteral("<%1>在删除前被换掉了，未删除").arg(childPath)
                                            : QStringLiteral("查看<%1>失败：").arg(childPath) + IoFault::reason(e),
                             e);
                continue;
            }
            // AT_REMOVEDIR removes only an empty folder, so a name added inside since the emptying
            // keeps it.
            if (::unlinkat(fd, child.name.constData(), AT_REMOVEDIR) != 0) {
                const int e = errno;
                whole = fail(QStringLiteral("删除目录<%1>失败：").arg(childPath) + IoFault::reason(e), e);
            }
        } else if (::unlinkat(fd, child.name.constData(), 0) != 0) {
            {
                const int e = errno;
                whole = fail(QStringLiteral("删除<%1>失败：").arg(childPath) + IoFault::reason(e), e);
            }
        }
    }
    return whole;
}

void TreeDoor::setBeforeFolderRemoval(std::function<void(const QString &path)> hook)
{
    g_treeBeforeFolderRemoval = std::move(hook);
}

// Without a successful walk there is nothing recorded to match, so nothing is removed and no
// refusal is set.
bool TreeDoor::remove(bool force)
{
    if (!m_walked)
        return false;
    m_refusal.clear();
    m_error = 0;
    if (!force && !m_root.ownerMayWrite)
        return fail(QStringLiteral("目录<%1>是只读的").arg(m_folder), EACCES);
    // The folder walked, reached from the one above it: removed only while its name still leads to it.
    const qsizetype slash = m_native.lastIndexOf('/');
    // Examples: "/a/b" gives parent "/a" and leaf "b"; "/b" gives "/" and "b"; a bare "b" gives
    // "." and "b".
    const QByteArray above = slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : m_native.left(slash));
    const QByteArray leaf = m_native.mid(slash + 1);
    // The parent is opened by its path. The root is then reached from it by leaf name, without
    // following links, and matched to the walked identity.
    const int up = ::open(above.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) {
        const int e = errno;
        return fail(QStringLiteral("打开目录<%1>失败：").arg(QFile::decodeName(above)) + IoFault::reason(e), e);
    }
    const int fd = ::openat(up, leaf.constData(), kTreeFolderFlags);
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !treeSame(st, m_root.dev, m_root.ino)) {
        const int e = fd < 0 ? errno : ENOTEMPTY;
        if (fd >= 0)
            ::close(fd);
        ::close(up);
        return fail(QStringLiteral("目录<%1>在删除前被换掉了，未删除").arg(m_folder), e);
    }
    // As for subfolders: a read-only root gets owner write only under force, since without force
    // it was refused above.
    if (!m_root.ownerMayWrite)
        ::fchmod(fd, st.st_mode | S_IWUSR);
    const bool whole = removeChildren(fd, m_root, m_folder, force);
    ::close(fd);
    bool gone = false;
    if (whole) {
        // Same last identity look as for subfolders, made from the parent just before the root's
        // rmdir.
        if (const int e = treeStillWalkedFolder(up, leaf, m_root.dev, m_root.ino, m_folder)) {
            ::close(up);
            return fail(e == ENOTEMPTY ? QStringLiteral("目录<%1>在删除前被换掉了，未删除").arg(m_folder)
                                       : QStringLiteral("查看<%1>失败：").arg(m_folder) + IoFault::reason(e),
                        e);
        }
        // A name added since the walk keeps the folder: rmdir removes only an empty one.
        gone = ::unlinkat(up, leaf.constData(), AT_REMOVEDIR) == 0;
        // rmdir of a folder that is not empty may answer EEXIST or ENOTEMPTY; both become
        // ENOTEMPTY here.
        const int e = errno == EEXIST ? ENOTEMPTY : errno;
        if (!gone)
            fail(e == ENOTEMPTY ? QStringLiteral("目录<%1>中有删除开始后新放入的文件，它们和目录都留着").arg(m_folder)
                                : QStringLiteral("删除目录<%1>失败：").arg(m_folder) + IoFault::reason(e),
                 e);
    }
    ::close(up);
    // True only when the root itself is gone. A partial removal answers false, with the first
    // refusal kept.
    return gone;
}

} // namespace platform
