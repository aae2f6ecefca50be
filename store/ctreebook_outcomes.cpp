#include "store/ctreebook.h"

#include "platform/batchclock.h"
#include "store/libraryCopier.h"
#include "store/libraryExporter.h"
#include "store/libraryImporter.h"
#include "store/libraryWriteBatch.h"
#include "store/writerYield.h"

#include <optional>

// Writers answering their outcome directly (they keep it as lastWrite() too). Each starts from "nothing
// stored": a writer that refuses before it writes (no folder, no library) leaves that, never the outcome of
// an earlier call.
namespace {
const QString kNothingWritten = QStringLiteral("没有写入");
// A file import commits its rows together, this many files or this long at a time (on the batch clock,
// platform/batchclock.h): a kill loses at most the last batch, and a long import does not pay one commit per file.
constexpr int kImportBatchFiles = 200;
constexpr qint64 kImportBatchMs = 250;
} // namespace

writeOutcome ctreebook::insertOrUpdateDirsOutcome(QString &path, const QString &gs, qint32 pid, bool aslink)
{
    return importer().insertOrUpdateDirsOutcome(path, gs, pid, aslink);
}

readResult<std::vector<qint32>> ctreebook::importReusedCategories(const QString &path, qint32 pid)
{
    return importer().categoriesReused(path, pid);
}

writeOutcome ctreebook::saveToFileLXOutcome(qint32 pid, QString &path)
{
    libraryExporter exporter(*this);
    const writeOutcome outcome = exporter.saveToFileLXOutcome(pid, path);
    m_exportMissed = exporter.exportMissed();
    return outcome;
}

writeOutcome ctreebook::putNROutcome(qint32 id, QByteArray &bytes)
{
    // A category's content row holds its password: never overwritten by a text, whoever asks.
    const readResult<bool> category = isPathResult(id);
    if (category.isFailed())
        return writeOutcome::of(0, true, category.reason(), false);
    if (category.value())
        return writeOutcome::refused(openLibrary::categoryHoldsNoText());
    clearLastError();
    const bool stored = putNR(id, bytes);
    return m_open.outcomeOfLastError(stored, 1,
                                     bytes.isEmpty() ? QStringLiteral("内容为空") : QStringLiteral("没有这个书项"));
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

writeOutcome ctreebook::insertFilesOutcome(qint32 pid, const QStringList &paths, bool aslink,
                                           const std::function<bool(qsizetype i)> &beforeEach,
                                           const std::function<void(const std::vector<importedFile> &)> &committed)
{
    if (!m_open.m_openOK)
        return writeOutcome::refused(QStringLiteral("书库未打开"));
    // The files are read ahead on workers, as a folder's are; the readers are let go on every way out.
    importer().beginFileList(paths, aslink);
    struct endList
    {
        libraryImporter &importer;
        ~endList() { importer.endFileList(); }
    } endAtEnd{importer()};
    qint64 stored = 0;
    std::vector<importedFile> made;
    // What runs before each file, and each file's own lines, may let messages run, which may close the
    // library or open another file (or the same again) on this object: the close rolled the open batch
    // back, and nothing more is written. The count is of the batches committed to the file begun on.
    const quint64 opening = m_open.generation();
    const auto abandoned = [&]() -> std::optional<writeOutcome> {
        const QString why = m_open.changedSince(opening);
        if (why.isEmpty())
            return std::nullopt;
        made.clear();
        return writeOutcome::of(stored, true, why);
    };
    // The begin waits one busy time-out for another program's write to end (dao::BusyWait::retry).
    const auto beginBatch = [this](std::optional<dao::Transaction> &batch) { batch.emplace(m_open.m_myDB); };
    const QString stopped = QStringLiteral("导入已中止");
    if (m_open.m_importStop)
        return writeOutcome::of(0, true, stopped);
    try {
        std::optional<dao::Transaction> batch;
        beginBatch(batch);
        const auto commitBatch = [&] {
            batch->commit();
            stored += static_cast<qint64>(made.size());
            if (committed)
                committed(made);
            made.clear();
        };
        int inBatch = 0;
        // Another program's turn at the lock after each commit.
        writerYield yield;
        qint64 batchStarted = platform::batchClockMs();
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const bool goOn = !beforeEach || beforeEach(i);
            if (const auto changed = abandoned())
                return *changed;
            if (!goOn) {
                batch.reset();
                return writeOutcome::of(stored, true, QStringLiteral("导入已中止"));
            }
            importer().clearStoppedWaiting();
            const qint32 id = insertFile(pid, paths.at(i), QString(), aslink);
            if (const auto changed = abandoned())
                return *changed;
            // The wait for the file's disk was stopped: what was read before it is committed and counted.
            if (const QString why = importer().stoppedWaiting(); !why.isEmpty()) {
                commitBatch();
                return writeOutcome::of(stored, true, why);
            }
            if (id != 0)
                made.emplace_back(id, paths.at(i));
            if (++inBatch >= kImportBatchFiles || platform::batchClockMs() - batchStarted >= kImportBatchMs) {
                commitBatch();
                // A stop asked meanwhile (by a close or a signal) takes effect here, with the batch committed.
                if (m_open.m_importStop)
                    return writeOutcome::of(stored, true, stopped);
                yield.afterCommit(m_open.m_myDB);
                beginBatch(batch);
                inBatch = 0;
                batchStarted = platform::batchClockMs();
            }
        }
        commitBatch();
        return writeOutcome::of(stored, false);
    } catch (const dao::Error &e) {
        m_open.noteWriteError(e);
        // A batch whose commit failed at its sync may be in the file all the same: its files are neither
        // counted nor given up.
        return writeOutcome::of(stored, true, e.description())
            .withInDoubt(e.mayBeStored() ? static_cast<qint64>(made.size()) : 0);
    }
}
