#pragma once
// What stands at a path where a file or folder is about to be written, for the writers that must never
// write through a link or replace a folder.
#include "platform/folderdoor.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <sys/stat.h>

namespace pathentry {
enum class kind { none, file, folder, link, other };

// What stands at a path, a final symbolic link not followed.
inline kind at(const QString &path)
{
    struct stat st;
    const QByteArray p = QFile::encodeName(path);
    if (p.isEmpty() || ::lstat(p.constData(), &st) != 0)
        return kind::none;
    if (S_ISLNK(st.st_mode))
        return kind::link;
    if (S_ISDIR(st.st_mode))
        return kind::folder;
    if (S_ISREG(st.st_mode))
        return kind::file;
    return kind::other;
}

// Makes one folder that is not there, through the folder door (never under a library's journal, log or index
// name); answers whether a real folder stands there afterwards.
inline bool makeFolder(const QString &path, mode_t mode)
{
    const int made = platform::makeFolder(path, mode);
    if (made != 0 && made != EEXIST)
        return false;
    return at(path) == kind::folder;
}
} // namespace pathentry
