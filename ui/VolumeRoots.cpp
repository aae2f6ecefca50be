#include "ui/VolumeRoots.h"

#include <QDir>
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
} // namespace ModPublic
