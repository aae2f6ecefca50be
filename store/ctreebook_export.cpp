/*
 * Runs exports through a libraryExporter made over this object. After the tree export it copies
 * the exporter's exportMissed() value into m_exportMissed, because the exporter is gone once the
 * call returns.
 */
#include "store/ctreebook.h"

#include "store/libraryExporter.h"

qint32 ctreebook::saveToFileLX(qint32 pid, QString &path)
{
    libraryExporter exporter(*this);
    const qint32 met = exporter.saveToFileLX(pid, path);
    m_exportMissed = exporter.exportMissed();
    return met;
}

bool ctreebook::saveToFile(qint32 id, QString &path)
{
    return libraryExporter(*this).saveToFile(id, path);
}

writeOutcome ctreebook::saveToFileOutcome(qint32 id, QString &path)
{
    return libraryExporter(*this).saveToFileOutcome(id, path);
}
