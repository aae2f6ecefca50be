#include "platform/folderdoor.h"

#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/diskname.h"
#include "platform/iofault.h"
#include "platform/openedfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int makeFolder(const QString &path, mode_t mode, QString *refusal)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    if (path.isEmpty())
        return ENOENT;
    // Made where it is judged: in the folder opened once, its name asked about there, and the folder made
    // judged by what it is before anything goes into it.
    const OpenedFolder folder(path);
    if (folder.error())
        return folder.error();
    const auto refuse = [refusal](const QString &why) {
        if (refusal)
            *refusal = why;
        return EBUSY;
    };
    if (const QString why = folder.refusal(); !why.isEmpty())
        return refuse(why);
    if (::mkdirat(folder.fd(), folder.leaf().constData(), mode) != 0)
        return errno;
    const int made = ::openat(folder.fd(), folder.leaf().constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made < 0) {
        // Something else stands at the name already: what this call made is no longer there to judge or take back.
        const int e = errno;
        return refuse(QStringLiteral("<%1> 在建立之后被换成了别的东西：").arg(path) + IoFault::reason(e));
    }
    struct stat st = {};
    const int statError = ::fstat(made, &st) == 0 ? 0 : errno;
    const QString why = statError ? IoFault::reason(statError) : folder.madeRefusal(made);
    ::close(made); // a path descriptor: its close has nothing to report
    if (why.isEmpty())
        return 0;
    // Only the folder this call made is taken back, and only while it is still that folder (and empty).
    if (!statError)
        if (const int e = folder.removeMade(folder.leaf(), st))
            return refuse(why + QStringLiteral("；已建立的目录 <%1> 未能删除：").arg(path) + IoFault::reason(e));
    return refuse(why);
}

QString folderMakeRefusal(const QString &folder)
{
    QStringList missing; // the highest first
    for (QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());;) {
        struct stat st;
        if (::lstat(pathOnDisk(f).constData(), &st) == 0)
            break;
        missing.prepend(f);
        const QString parent = QFileInfo(f).path();
        if (parent == f)
            break;
        f = parent;
    }
    for (const QString &f : std::as_const(missing))
        if (const QString why = dao::HeldFiles::writeRefusal(f); !why.isEmpty())
            return why;
    return QString();
}

} // namespace platform
