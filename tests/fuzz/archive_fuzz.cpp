// Archives from outside, extracted as the batch windows extract them: nothing lands outside the target, nothing
// is a link, and the count of files written is the count of files there.
#include "fuzztarget.h"

#include "manager/batch/ArchiveExtract.h"
#include "platform/safefilename.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

FUZZ_TARGET(archive)
{
    const QString scratch = QFile::decodeName(fuzz::scratchFolder());
    const QString input = scratch + QStringLiteral("/archive.bin");
    const QString target = scratch + QStringLiteral("/解压");
    QDir(target).removeRecursively();
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
            __builtin_trap();
    }
    batch::ExtractOptions options;
    options.limits.freeSpaceReserve = 0;
    options.limits.ratioFloor = 1 << 20;
    const batch::ExtractResult result = batch::extractArchive(input, target, options);

    int files = 0;
    QDirIterator it(scratch, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.absoluteFilePath() == QFileInfo(input).absoluteFilePath() ||
            entry.absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            continue;
        if (!platform::isInsideFolder(target, entry.absoluteFilePath()) || entry.isSymLink())
            __builtin_trap();
        if (entry.isFile())
            ++files;
    }
    if (result.ok && result.files != files)
        __builtin_trap();
    return 0;
}
