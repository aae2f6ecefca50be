/*
 * Reads the pictures and icons built into the program's Qt resources by number. readResource
 * registers the resources once, then returns a file's whole bytes, or empty bytes when it cannot
 * be opened. A custom number tries a .jpg first and then an .ico, and an icon group's .ico bytes
 * are decoded into one icon holding each of its images.
 */
#include "ui/ModResource.h"

#include "ui/ModIcoData.h"

#include <QFile>
#include <QPixmap>

// The resources live in a static library: referencing their initialiser keeps the linker from dropping them.
static void initZelvaneResources()
{
    // The static local means registration runs once, on the first read.
    static const bool done = [] {
        Q_INIT_RESOURCE(zelvane);
        return true;
    }();
    (void)done;
}

namespace {
QByteArray readResource(const QString &path)
{
    initZelvaneResources();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
} // namespace

namespace ModResource {
QByteArray customResource(int id)
{
    const QString stem = QStringLiteral(":/custom/%1").arg(id);
    QByteArray bytes = readResource(stem + QStringLiteral(".jpg"));
    if (bytes.isEmpty())
        bytes = readResource(stem + QStringLiteral(".ico"));
    return bytes;
}

QByteArray iconGroupResource(int id)
{
    return readResource(QStringLiteral(":/icongroup/%1.ico").arg(id));
}

QIcon iconGroup(int id)
{
    QIcon icon;
    for (const QImage &image : ModIcoData::decodeFile(iconGroupResource(id)))
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QIcon programIcon()
{
    return iconGroup(1);
}
} // namespace ModResource
