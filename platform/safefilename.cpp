/*
 * Makes names the file system takes, and says whether a path lies under a folder. Both work on the
 * text alone.
 */
#include "platform/safefilename.h"

#include <QDir>
#include <QFileInfo>

namespace platform {
QString safeFileName(const QString &name, int maxBytes)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // NUL is below 0x20, so it becomes '_' with the other control characters.
        out += (u == '/' || u < 0x20 || u == 0x7F) ? QChar('_') : c;
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    if (maxBytes < 1)
        maxBytes = 1;
    // Drops one UTF-16 unit at a time from the end, or a whole surrogate pair. Example: "é" with
    // maxBytes 1 is 2 UTF-8 bytes, so it is cut to "", which the check below turns into "_".
    while (out.toUtf8().size() > maxBytes) {
        qsizetype cut = out.size() - 1;
        if (cut > 0 && out.at(cut).isLowSurrogate() && out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    // Cutting can leave "" or "..", as "..x" at 2 bytes does, so this check is repeated after the
    // cut.
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    return out;
}

bool isInsideFolder(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The trailing slash keeps "/a/bc" from counting as inside "/a/b". The size test demands at
    // least one character past that slash. QFileInfo's absolute path follows no links.
    if (!base.endsWith('/'))
        base += '/';
    return target.startsWith(base) && target.size() > base.size();
}
} // namespace platform
