#include "common/clsFilePath.h"

#include "platform/InternetShortcut.h"
#include "platform/ShellLink.h"

#include <QFileInfo>

namespace {
// The extension as the link members compare it: after the last dot of the last component, lower-cased.
QString linkExt(const QString &file)
{
    return QFileInfo(file).suffix().toLower();
}
} // namespace

bool clsFilePath::isURL(const QString &path)
{
    return path.toLower().contains(u"http:");
}

QString clsFilePath::getPathLink(const QString &file)
{
    const QString ext = linkExt(file);
    if (ext == u"lnk") {
        platform::ShellLink link;
        if (!link.load(file))
            return {};
        return link.targetPath + QChar(0) + link.workingDirectory;
    }
    if (ext == u"url") {
        platform::InternetShortcut shortcut;
        if (!shortcut.load(file))
            return {};
        return shortcut.url;
    }
    return {};
}

QString clsFilePath::linkTextOf(const QString &ext, const QByteArray &bytes)
{
    const QString e = ext.toLower();
    if (e == u"lnk") {
        platform::ShellLink link;
        if (!link.parse(bytes))
            return {};
        return link.targetPath + QChar(0) + link.workingDirectory;
    }
    if (e == u"url") {
        platform::InternetShortcut shortcut;
        if (!shortcut.parse(bytes))
            return {};
        return shortcut.url;
    }
    return {};
}

QString clsFilePath::getLinkPath(const QString &linkText, QString &workingDir)
{
    const qsizetype nul = linkText.indexOf(QChar(0));
    if (nul < 0) {
        workingDir.clear();
        return linkText;
    }
    workingDir = linkText.mid(nul + 1);
    return linkText.left(nul);
}

bool clsFilePath::createPathLink(const QString &file, const QString &kind, const QString &linkText, QString *error,
                                 bool *nameInDoubt)
{
    if (nameInDoubt)
        *nameInDoubt = false;
    if (kind == u"link" || kind == u"lnk") {
        // Saving over an existing shortcut keeps what the link text does not say (arguments, icon, and the
        // working folder when the text has none), as the shell's own shortcut object does.
        platform::ShellLink link;
        link.load(file);
        QString workingDir;
        link.targetPath = getLinkPath(linkText, workingDir);
        if (linkText.contains(QChar(0)))
            link.workingDirectory = workingDir;
        return link.save(file, error, nameInDoubt);
    }
    if (kind == u"url") {
        platform::InternetShortcut shortcut;
        shortcut.url = linkText;
        return shortcut.save(file, error, nameInDoubt);
    }
    return true;
}
