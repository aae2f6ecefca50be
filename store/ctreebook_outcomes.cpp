#include "store/ctreebook.h"

#include "store/libraryCopier.h"

// Writers answering their outcome directly (they keep it as lastWrite() too). Each starts from "nothing
// stored": a writer that refuses before it writes (no folder, no library) leaves that, never the outcome of
// an earlier call.
namespace {
const QString kNothingWritten = QStringLiteral("没有写入");
} // namespace

writeOutcome ctreebook::insertOrUpdateDirsOutcome(QString &path, const QString &gs, qint32 pid, bool aslink)
{
    m_lastWrite = writeOutcome::of(0, true, kNothingWritten);
    insertOrUpdateDirs(path, gs, pid, aslink);
    return m_lastWrite;
}

writeOutcome ctreebook::saveToFileLXOutcome(qint32 pid, QString &path)
{
    m_lastWrite = writeOutcome::of(0, true, path.isEmpty() ? QStringLiteral("没有指定文件夹") : kNothingWritten);
    saveToFileLX(pid, path);
    return m_lastWrite;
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
