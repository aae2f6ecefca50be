/*
 * Lists folders by their raw bytes with opendir and readdir, and looks at each entry through
 * fstatat on the open folder's descriptor. Each entry keeps both its byte name and its shown name,
 * so deeper folders are opened by bytes while paths for the user are built from shown names. A
 * nonzero answer from platform::IoFault::check is treated as an errno, before the folder is opened
 * and before each entry is looked at. totals builds on the same reader, walking every depth with
 * an explicit stack.
 */
#include "ui/FolderWalk.h"

#include "platform/diskname.h"
#include "platform/iofault.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Reads one open folder; the names' bytes joined to `base` name the folders below.
int folderWalkRead(const QByteArray &path, const QString &shown, std::vector<FolderWalk::Entry> &out)
{
    out.clear();
    // A fault reported here ends the read before anything is opened, with out left empty.
    if (const int fault = platform::IoFault::check(platform::IoFault::List, shown))
        return fault;
    // An empty disk path is reported as ENOENT rather than passed to opendir.
    DIR *dir = path.isEmpty() ? nullptr : ::opendir(path.constData());
    if (!dir)
        return path.isEmpty() ? ENOENT : errno;
    const int fd = ::dirfd(dir);
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure, so errno is cleared first; it stays
        // 0 at a normal end.
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d) {
            error = errno;
            break;
        }
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        FolderWalk::Entry e;
        e.native = QByteArray(d->d_name);
        e.name = platform::nameFromDisk(e.native);
        struct stat lst;
        if (const int fault = platform::IoFault::check(platform::IoFault::Look,
                                                       shown.endsWith(u'/') ? shown + e.name : shown + u'/' + e.name)) {
            e.error = fault;
        } else if (::fstatat(fd, d->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0) {
            e.error = errno;
        } else if (S_ISDIR(lst.st_mode)) {
            e.kind = FolderWalk::Entry::Kind::folder;
        } else if (S_ISREG(lst.st_mode)) {
            e.kind = FolderWalk::Entry::Kind::file;
            e.size = lst.st_size;
        } else if (S_ISLNK(lst.st_mode)) {
            // A link counts as the file it leads to; a link to a folder is not walked into.
            struct stat st;
            // A link to a folder, or one that leads nowhere, stays of kind other with no error.
            if (::fstatat(fd, d->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
                e.kind = FolderWalk::Entry::Kind::file;
                e.size = st.st_size;
            }
        }
        // Entries that could not be looked at are kept too, with their errno and kind other.
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    return error;
}

QString folderWalkJoined(const QString &base, const QString &name)
{
    return base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
}

QByteArray folderWalkJoined(const QByteArray &base, const QByteArray &name)
{
    return base.endsWith('/') ? base + name : base + '/' + name;
}
} // namespace

int FolderWalk::list(const QString &folder, std::vector<Entry> &out)
{
    return folderWalkRead(platform::pathOnDisk(folder), folder, out);
}

FolderWalk::Totals FolderWalk::totals(const QString &folder, const std::function<bool(qint64 seen)> &goOn)
{
    Totals t;
    struct Pending
    {
        QByteArray native;
        QString shown;
    };
    // A stack rather than recursion: a tree of any depth is walked.
    std::vector<Pending> pending{{platform::pathOnDisk(folder), folder}};
    std::vector<Entry> entries;
    qint64 seen = 0;
    while (!pending.empty()) {
        // Taking from the back makes the walk depth first: the last subfolder pushed is read next.
        const Pending at = std::move(pending.back());
        pending.pop_back();
        const int error = folderWalkRead(at.native, at.shown, entries);
        // Only the first failure is kept; the walk goes on, so the totals count whatever could
        // still be read.
        if (error != 0 && t.error == 0) {
            t.error = error;
            t.failedAt = at.shown;
        }
        for (const Entry &e : entries) {
            ++seen;
            if (e.error != 0 && t.error == 0) {
                t.error = e.error;
                t.failedAt = folderWalkJoined(at.shown, e.name);
            }
            if (e.kind == Entry::Kind::file) {
                ++t.files;
                t.bytes += static_cast<double>(e.size);
            } else if (e.kind == Entry::Kind::folder) {
                ++t.folders;
                // Byte path and shown path are joined in step, so the subfolder is opened by its
                // bytes and named by its shown name.
                pending.push_back({folderWalkJoined(at.native, e.native), folderWalkJoined(at.shown, e.name)});
            }
        }
        // seen counts entries across all folders read so far: a root with 3 entries, then a
        // subfolder with 2, asks goOn with 3 and then 5.
        if (goOn && !goOn(seen)) {
            t.stopped = true;
            break;
        }
    }
    return t;
}
