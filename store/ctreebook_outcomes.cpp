#include "store/ctreebook.h"

#include "store/libraryExporter.h"
#include "store/libraryImporter.h"

// The writers that report through lastWrite(), answering their outcome directly. Each starts from "nothing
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

writeOutcome ctreebook::pasteLXToOutcome(qint32 srcID, qint32 desid, ctreebook &desCB)
{
    m_lastWrite = writeOutcome::of(0, true, kNothingWritten);
    pasteLXTo(srcID, desid, desCB);
    return m_lastWrite;
}

writeOutcome ctreebook::mergeBookToOutcome(ctreebook &desCB)
{
    m_lastWrite = writeOutcome::of(0, true, kNothingWritten);
    mergeBookTo(desCB);
    return m_lastWrite;
}

writeOutcome ctreebook::dupicateDBOutcome(const QString &dbName, const QString &treetab, const QString &nrtab)
{
    m_lastWrite = writeOutcome::of(0, true, kNothingWritten);
    dupicateDB(dbName, treetab, nrtab);
    return m_lastWrite;
}
