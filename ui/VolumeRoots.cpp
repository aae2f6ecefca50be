#include "ui/VolumeRoots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace ModPublic {
QStringList volumeRoots()
{
    QStringList roots{QStringLiteral("/")};
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QLatin1String("/"))
        roots << home + QLatin1Char('/');
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        QString root = volume.rootPath();
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        // Files bound into the tree (a container's /etc/hosts) are mount points too, but no volume to browse.
        if (!roots.contains(root) && QFileInfo(root).isDir())
            roots << root;
    }
    return roots;
}

QString mountRootOf(const QString &path)
{
    // The kernel's own table: reading it touches none of the mounted volumes.
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return QString();
    const QString within = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    QString longest;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        // Spaces, tabs, newlines and backslashes in a mount point are written as octal escapes.
        QByteArray point;
        const QByteArray &raw = fields.at(1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw.at(i) == '\\' && i + 3 < raw.size()) {
                bool ok = false;
                const int code = raw.mid(i + 1, 3).toInt(&ok, 8);
                if (ok) {
                    point += char(code);
                    i += 3;
                    continue;
                }
            }
            point += raw.at(i);
        }
        QString root = QFile::decodeName(point);
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        if (root != QLatin1String("/") && within.startsWith(root) && root.size() > longest.size())
            longest = root;
    }
    return longest;
}
} // namespace ModPublic
