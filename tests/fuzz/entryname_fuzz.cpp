// Entry names of archives and compiled help files, read as UTF-8 and as the ANSI code page: a name the path
// check lets through is relative, climbs nowhere and stays inside the target folder.
#include "fuzztarget.h"

#include "manager/batch/ArchiveExtract.h"
#include "platform/codepage.h"
#include "platform/safefilename.h"

FUZZ_TARGET(entryname)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const QString &name : {QString::fromUtf8(bytes), platform::fromAnsi(bytes)}) {
        const QString path = batch::safeEntryPath(name);
        if (path.isEmpty())
            continue;
        if (path.startsWith(u'/') || path.contains(QChar(0)) || path.split(u'/').contains(QStringLiteral("..")))
            __builtin_trap();
        if (!platform::isInsideFolder(QStringLiteral("/目标"), QStringLiteral("/目标/") + path))
            __builtin_trap();
    }
    return 0;
}
