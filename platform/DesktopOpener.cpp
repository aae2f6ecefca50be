#include "platform/DesktopOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

namespace platform {
namespace {
QMutex g_lock;
DesktopOpener::Opener g_opener;
} // namespace

bool DesktopOpener::openFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    Opener opener;
    {
        QMutexLocker lock(&g_lock);
        opener = g_opener;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

bool DesktopOpener::openUrl(const QUrl &url)
{
    static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                         QStringLiteral("mailto")};
    if (!url.isValid() || !kSchemes.contains(url.scheme().toLower()))
        return false;
    Opener opener;
    {
        QMutexLocker lock(&g_lock);
        opener = g_opener;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void DesktopOpener::setOpener(Opener opener)
{
    QMutexLocker lock(&g_lock);
    g_opener = std::move(opener);
}
} // namespace platform
