/*
 * Normalises an entry name to a relative path below the target folder, or answers "" for a name it
 * refuses.
 */
#include "manager/batch/unpack/EntryPath.h"

#include <QStringList>

namespace batch {

QString safeEntryPath(const QString &name)
{
    if (name.contains(QChar(0)))
        return {};
    QString path = name;
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/'))
        return {};
    QStringList parts;
    // Doubled and trailing slashes leave no empty parts, so "a//./b/" becomes "a/b".
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..")
            return {};
        if (part == u".")
            continue;
        // "C:" leading a name is a Windows drive: as absolute as "/".
        if (parts.isEmpty() && part.size() == 2 && part[1] == u':' && part[0].isLetter())
            return {};
        parts << part;
    }
    return parts.join(u'/');
}

} // namespace batch
