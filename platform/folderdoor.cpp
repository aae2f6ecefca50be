#include "platform/folderdoor.h"

#include "platform/db/HeldFiles.h"
#include "platform/diskname.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

namespace platform {

int makeFolder(const QString &path, mode_t mode, QString *refusal)
{
    const QByteArray native = pathOnDisk(path);
    if (native.isEmpty())
        return ENOENT;
    if (const QString why = dao::HeldFiles::writeRefusal(path); !why.isEmpty()) {
        if (refusal)
            *refusal = why;
        return EBUSY;
    }
    return ::mkdir(native.constData(), mode) == 0 ? 0 : errno;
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
