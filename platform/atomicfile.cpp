#include "platform/atomicfile.h"

#include <QFile>
#include <QSaveFile>

#include <utility>

namespace platform {
bool readFileBounded(const QString &path, qint64 maxSize, QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxSize)
        return false;
    QByteArray read = f.read(maxSize + 1);
    if (read.size() > maxSize)
        return false;
    bytes = std::move(read);
    return true;
}

bool writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
} // namespace platform
