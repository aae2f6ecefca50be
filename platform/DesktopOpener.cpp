#include "platform/DesktopOpener.h"

#include <QDesktopServices>
#include <QFile>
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

bool DesktopOpener::isProgram(const QString &path)
{
    static const QStringList kExts = {
        QStringLiteral("desktop"), QStringLiteral("sh"),       QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"),     QStringLiteral("ksh"),      QStringLiteral("tcsh"), QStringLiteral("fish"),
        QStringLiteral("run"),     QStringLiteral("appimage"), QStringLiteral("jar"),  QStringLiteral("war"),
        QStringLiteral("jnlp"),    QStringLiteral("exe"),      QStringLiteral("com"),  QStringLiteral("bat"),
        QStringLiteral("cmd"),     QStringLiteral("msi"),      QStringLiteral("scr"),  QStringLiteral("pif")};
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0 && kExts.contains(name.mid(dot + 1).toLower()))
        return true;
    // Only a regular file is looked into: reading a FIFO could block.
    if (!QFileInfo(path).isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(64);
    return head.startsWith("\x7f"
                           "ELF") ||
           head.startsWith("#!") || head.startsWith("MZ") || head.trimmed().startsWith("[Desktop Entry]");
}

void DesktopOpener::setOpener(Opener opener)
{
    QMutexLocker lock(&g_lock);
    g_opener = std::move(opener);
}
} // namespace platform
