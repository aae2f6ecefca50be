/*
 * Forwards record and file imports to the importer() helper, which works on this object's open
 * library. The *Outcome variants clear the last error first and then run the same import. They
 * then build a writeOutcome from that error and a success test on the returned id or count, so an
 * error left by an earlier call cannot colour the result.
 */
#include "store/ctreebook.h"

#include "store/libraryImporter.h"

qint32 ctreebook::insertText(qint32 pid, const QString &bt, const QString &txtstr, qint32 attrs)
{
    return importer().insertText(pid, bt, txtstr, attrs);
}

qint32 ctreebook::insertFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink)
{
    return importer().insertFile(pid, fname, gsname, aslink);
}

qint32 ctreebook::updateFile(qint32 id, qint32 pid, const QString &fname, const QString &gsname, bool onlynr,
                             bool aslink)
{
    return importer().updateFile(id, pid, fname, gsname, onlynr, aslink);
}

writeOutcome ctreebook::updateFileOutcome(qint32 id, qint32 pid, const QString &fname, const QString &gsname,
                                          bool onlynr, bool aslink)
{
    m_open.clearLastError();
    const qint32 stored = importer().updateFile(id, pid, fname, gsname, onlynr, aslink);
    // Success is judged as stored > 0, so an import that returns 0 or a negative value counts as
    // failed.
    return m_open.outcomeOfLastError(stored > 0, 1, QString());
}

qint32 ctreebook::updateBinData(qint32 id, qint32 pid, QByteArray &bytes, qint32 n, const QString &gsname)
{
    return importer().updateBinData(id, pid, bytes, n, gsname);
}

writeOutcome ctreebook::updateBinDataOutcome(qint32 id, qint32 pid, QByteArray &bytes, qint32 n, const QString &gsname)
{
    m_open.clearLastError();
    const qint32 stored = importer().updateBinData(id, pid, bytes, n, gsname);
    return m_open.outcomeOfLastError(stored > 0, 1, QString());
}

qint32 ctreebook::insertOrUpdateFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink)
{
    return importer().insertOrUpdateFile(pid, fname, gsname, aslink);
}

qint32 ctreebook::insertOrUpdateBin(qint32 pid, const QString &bt, QByteArray &bytes, qint32 n, const QString &gs,
                                    qint32 attr)
{
    return importer().insertOrUpdateBin(pid, bt, bytes, n, gs, attr);
}

qint32 ctreebook::insertPathBT(const QString &bt, qint32 pid, qint32 attr)
{
    return importer().insertPathBT(bt, pid, attr);
}

qint32 ctreebook::insertNRBT(const QString &bt, qint32 pid, const QString &gs, qint32 attr)
{
    return importer().insertNRBT(bt, pid, gs, attr);
}

writeOutcome ctreebook::insertNRBTOutcome(const QString &bt, qint32 pid, const QString &gs, qint32 attr, qint32 &id,
                                          const QByteArray &plain)
{
    m_open.clearLastError();
    // id is written to the caller before the outcome is built, so it holds the importer's result
    // whatever the outcome says. plain is passed on here, while insertNRBT above calls the
    // importer without it.
    id = importer().insertNRBT(bt, pid, gs, attr, plain);
    return m_open.outcomeOfLastError(id > 0, 1, QStringLiteral("书库未打开"));
}

qint32 ctreebook::insertPath(const QString &path, qint32 pid)
{
    return importer().insertPath(path, pid);
}

bool ctreebook::renamePathBT(qint32 id, const QString &bt)
{
    return importer().renamePathBT(id, bt);
}

qint32 ctreebook::insertOrUpdateDirs(QString &path, const QString &gs, qint32 pid, bool aslink)
{
    return importer().insertOrUpdateDirs(path, gs, pid, aslink);
}

qint32 ctreebook::importSkipped() const
{
    // importSkipped is const and does not create an importer: when m_open.m_importer is null it
    // reports 0.
    return m_open.m_importer ? m_open.m_importer->importSkipped() : 0;
}

qint16 ctreebook::loadFromFileLX(qint32 pid, const QString &pathx, const QString &gsname)
{
    return importer().loadFromFileLX(pid, pathx, gsname);
}

writeOutcome ctreebook::putNRPiecesOutcome(qint32 id, const PlainPieces &pieces, const PutProgress &progress)
{
    // putNRPiecesOutcome bypasses the importer and goes straight to m_open.
    return m_open.putNRPiecesOutcome(id, pieces, progress);
}
