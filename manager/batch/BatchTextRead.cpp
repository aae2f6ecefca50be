#include "manager/batch/BatchTextRead.h"

#include "common/clsFilePath.h"
#include "platform/diskname.h"
#include "platform/iofault.h"

#include <sys/stat.h>

#include <cerrno>

namespace BatchTextRead {
bool isPage(const QString &path)
{
    const QString ext = clsFilePath().getFileExtName(path);
    return ext == QStringLiteral("html") || ext == QStringLiteral("htm") || ext == QStringLiteral("shtml");
}

Text read(const QString &path, bool pageByName)
{
    Text out;
    // The loaders answer "" for a file they cannot read as for an empty one: the file is looked at first, so that
    // a file gone or a disk that fails is told apart from an empty text.
    if (const int fault = platform::IoFault::check(platform::IoFault::Read, path)) {
        out.error = fault;
        return out;
    }
    const QByteArray disk = platform::pathOnDisk(path);
    struct stat st = {};
    if (disk.isEmpty()) {
        out.error = ENOENT;
        return out;
    }
    if (::stat(disk.constData(), &st) != 0) {
        out.error = errno != 0 ? errno : EIO;
        return out;
    }
    if (S_ISDIR(st.st_mode)) {
        out.error = EISDIR;
        return out;
    }
    clsFilePath fp;
    out.text = pageByName && isPage(path) ? fp.loadHtmToTxt(path) : fp.loadTxtFileWithConv(path);
    return out;
}
} // namespace BatchTextRead
