#include "store/ctreebook.h"

#include "store/libraryCopier.h"
#include "store/libraryExporter.h"
#include "store/libraryImporter.h"

// Writers answering their outcome directly (they keep it as lastWrite() too). Each starts from "nothing
// stored": a writer that refuses before it writes (no folder, no library) leaves that, never the outcome of
// an earlier call.
namespace {
const QString kNothingWritten = QStringLiteral("没有写入");
} // namespace

writeOutcome ctreebook::insertOrUpdateDirsOutcome(QString &path, const QString &gs, qint32 pid, bool aslink)
{
    return importer().insertOrUpdateDirsOutcome(path, gs, pid, aslink);
}

writeOutcome ctreebook::saveToFileLXOutcome(qint32 pid, QString &path)
{
    libraryExporter exporter(*this);
    const writeOutcome outcome = exporter.saveToFileLXOutcome(pid, path);
    m_exportMissed = exporter.exportMissed();
    return outcome;
}

// The copier answers its outcome itself.
writeOutcome ctreebook::pasteLXToOutcome(qint32 srcID, qint32 desid, ctreebook &desCB)
{
    return copier().pasteLXToOutcome(srcID, desid, desCB);
}

writeOutcome ctreebook::mergeBookToOutcome(ctreebook &desCB)
{
    return copier().mergeBookToOutcome(desCB);
}

writeOutcome ctreebook::dupicateDBOutcome(const QString &dbName, const QString &treetab, const QString &nrtab)
{
    return copier().dupicateDBOutcome(dbName, treetab, nrtab);
}
