#include "platform/diskname.h"

#include "platform/db/HeldFiles.h"

#include "platform/codepage.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
bool present(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}
} // namespace

QString nameFromDisk(const QByteArray &name)
{
    return QByteArrayView(name).isValidUtf8() ? QString::fromUtf8(name) : fromAnsi(name);
}

QByteArray pathOnDisk(const QString &path)
{
    const QByteArray utf8 = QFile::encodeName(path);
    if (path.isEmpty() || present(utf8) || errno != ENOENT)
        return utf8;
    // Rare: only a path that is not there as written is looked at component by component.
    const QStringList parts = path.split(QLatin1Char('/'));
    QByteArray built;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            built += '/';
        const QString &part = parts.at(i);
        if (part.isEmpty())
            continue;
        const QByteArray asUtf8 = QFile::encodeName(part);
        if (present(built + asUtf8)) {
            built += asUtf8;
            continue;
        }
        const QByteArray asAnsi = toAnsi(part);
        if (!QByteArrayView(asAnsi).isValidUtf8() && present(built + asAnsi)) {
            built += asAnsi;
            continue;
        }
        // Not there in either form (a name yet to be made): the rest is written as given.
        built += asUtf8;
    }
    return built;
}

bool openToRead(QFile &file, const QString &path)
{
    const QByteArray bytes = pathOnDisk(path);
    if (bytes.isEmpty())
        return false;
    // Non-blocking, so that a pipe cannot hang the open; reads of a regular file are not affected. A file of a
    // library this program has open is read through the engine only.
    const int fd = dao::HeldFiles::openUnlessHeld(bytes, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
} // namespace platform
