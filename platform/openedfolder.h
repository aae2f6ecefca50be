#pragma once
// A folder opened once for a create, replace or folder make at one name in it. Every act (the create, the open,
// the rename, the removal of what a refused create made) is made relative to the folder so opened, and every
// question of the door (dao::HeldFiles) is asked of the entry reached so: a link put in place of the folder's
// path, or of the name, once the folder is open leads nothing anywhere else.
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace platform {
class OpenedFolder
{
public:
    // Opens the folder holding `path` (the links on the way to it followed once, here); its last part is the
    // name acted on.
    explicit OpenedFolder(const QString &path);
    ~OpenedFolder();
    OpenedFolder(const OpenedFolder &) = delete;
    OpenedFolder &operator=(const OpenedFolder &) = delete;

    // 0 when the folder is open; else the errno of its open (ENOENT: no such folder).
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    // The name in the folder, as the disk holds it; and the path as given, for the words.
    const QByteArray &leaf() const { return m_leaf; }
    const QString &path() const { return m_path; }
    // The door for `name` in this folder (by default the name acted on): "" or why not, for the user.
    QString refusal() const;
    QString refusalOf(const QByteArray &name, const QString &shown) const;
    // The door for what was just made or opened at `name` (open as `madeFd`), before anything goes into it.
    QString madeRefusal(int madeFd) const;
    QString madeRefusalOf(const QByteArray &name, int madeFd, const QString &shown) const;
    // Removes the entry `name` when it is still the file or folder `made` (by device and inode), and nothing
    // else: 0, or the errno (ESTALE when something else stands there now).
    int removeMade(const QByteArray &name, const struct stat &made) const;
    // Syncs the folder's names (the test seam of failing disks asked first, for the folder's path): 0, or errno.
    int sync() const;

private:
    QString m_path;
    QString m_folderPath;
    QByteArray m_leaf;
    int m_fd = -1;
    int m_error = 0;
};
} // namespace platform
