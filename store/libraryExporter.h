#pragma once
// Items and categories of an open library out to disk.
//
// A category becomes a folder named after its title, an item the file title.format, holding its plain
// content (a link item: a shortcut file made from its link text). Every name made from a title or a
// format is a safe file name; a name taken already in the same export gets " (2)", " (3)", …; a file
// that was there before is replaced; nothing is written through a symbolic link or outside the folder.
// A folder export writes each file under a temporary name beside its own (".<name>.zelvane-part-<pid>")
// and renames it into place only once it is on disk, in batches; the temporary files a killed export
// left are removed by the next export into that folder. A content too large to hold is inflated piece by
// piece straight from the library into its file, and takes its name only once every byte came out whole.
// Progress, failures and damage go out through the library's showmsg.
//
// Given a wait (setDiskWait), every look, folder, write, sync and rename at the target runs on a thread of its own
// (store/diskErrands) while this thread, which alone reads the library, takes turns: a target whose disk stops
// answering holds the export's wait, never the window, and a stop ends the export there, counting only the files
// that surely stand at their names and saying those that may.
#include "store/writeOutcome.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ctreebook;
class diskErrands;
class importDiskWait;
class openLibrary;
namespace platform {
class DurableBatch;
} // namespace platform
namespace orderedWork {
class Pool;
} // namespace orderedWork

class libraryExporter
{
public:
    // library must outlive the exporter.
    explicit libraryExporter(openLibrary &library);
    explicit libraryExporter(ctreebook &library);

    // Writes category pid with everything below it into path; the number of items met (also those that
    // gave no file); 0 when path is "" or cannot be made. One trailing '/' of path is removed. What it
    // really wrote (files on disk) is also the library's lastWrite().
    qint32 saveToFileLX(qint32 pid, QString &path);
    // The same, answering what it wrote: "nothing stored" when it refused before writing.
    writeOutcome saveToFileLXOutcome(qint32 pid, QString &path);
    // Items of the last saveToFileLX that were not written: those that failed and, for an export of the
    // root, the items the library holds that cannot be reached from it (a missing or looping parent).
    qint32 exportMissed() const { return m_exportMissed; }
    // Writes item id into path; True when its file was written (or it is empty and needs none).
    bool saveToFile(qint32 id, QString &path);
    // The same, answering what it wrote: done, failed with the reason, or may stand when the file is whole at
    // its name but its folder (or a folder made for it) could not be synced.
    writeOutcome saveToFileOutcome(qint32 id, QString &path);
    // The window's wait for the target's disk (store/importDiskWait.h); nullptr (the default): the disk is
    // touched here. It must outlive the export.
    void setDiskWait(importDiskWait *wait) { m_diskWait = wait; }

private:
    openLibrary &m_lib;
    importDiskWait *m_diskWait = nullptr;
    qint32 m_exportMissed = 0;
    struct exportRun
    {
        qint32 failed = 0;         // items that gave no file
        qint32 inDoubt = 0;        // files whole at their names whose folder could not be synced
        QString doubtReason;       // why the first of them may not stand
        QString failReason;        // why the first item that gave no file failed
        QString folderInDoubt;     // why a folder made for the files may not stand (its sync failed)
        QString readError;         // why the library could not be read, the first time it could not
        QString folderError;       // why a category's folder could not be made (its items are not written)
        QString root;              // the folder the export was asked for; nothing is written outside it
        QSet<QString> taken;       // paths this export has made, so later namesakes get a number
        QSet<QString> madeFolders; // folders this export made itself
        QSet<qint32> visited;      // categories already written (parent links come from the file)
        // A new folder is written as a hidden tree that takes its name once its files are on disk.
        struct tree
        {
            QString hidden, path;
            QStringList titles; // of the items whose files it holds
        };
        std::vector<tree> trees;
        QHash<QString, size_t> treeOf;           // folder inside a hidden tree → its tree
        QSet<QString> sweptForTrees;             // folders cleared of trees a killed export left
        platform::DurableBatch *batch = nullptr; // files of a folder export, flushed to disk in batches
        orderedWork::Pool *pool = nullptr;       // inflates and writes a folder export's files on the workers
        // The opening of the library the export began on; once it changed, why, and nothing more is read.
        quint64 opening = 0;
        QString stopped;
        // With a disk wait: the thread the disk is touched on, whether its wait was stopped, and what the counts
        // of a stopped export need: files written outside the batch, files handed to the batch, and those of them
        // the batch answered for (failed, or whole but unsure).
        std::shared_ptr<diskErrands> errands;
        std::shared_ptr<platform::DurableBatch> batchHeld;
        bool diskStopped = false;
        bool stuckWriting = false; // the stopped errand was writing a file at its name
        qint64 singles = 0;
        qint64 handed = 0;
        qint64 batchAnswered = 0;
        qint64 poolWaitBegun = -1; // when this thread began to wait for the workers' files, -1: it does not
    };
    // Runs fn at the target's disk: here without a disk wait, else on the run's errand thread while this one takes
    // turns. False once the wait was stopped (now or before; fn may run later or not at all) or no thread could be
    // had: the run's `stopped` then says why. fn must own what it uses.
    bool onDisk(exportRun &run, const QString &what, std::function<void()> fn, bool writing = false);
    template <class T>
    std::optional<T> atDisk(exportRun &run, const QString &what, std::function<T()> fn, bool writing = false)
    {
        auto out = std::make_shared<std::optional<T>>();
        if (!onDisk(
                run, what, [out, fn = std::move(fn)] { *out = fn(); }, writing))
            return std::nullopt;
        return std::move(*out);
    }
    // A wait's turn: the window runs its messages and shows the wait. False: stop.
    bool diskTurn(exportRun &run, const QString &what, qint64 begun);
    // The wait for the workers' files is over: the window's wait is told.
    void poolWaitEnded(exportRun &run);
    // Hands what the run still holds of the disk (its pool, its batch, a part) to the errand thread, in order
    // after whatever is stuck there: nothing of it is ended here.
    void leaveToDisk(exportRun &run, std::function<void()> holder);
    // A folder export's item: its row read here, inflated and written beside its name on a worker, put in
    // the batch and reported here, in order.
    void exportQueued(qint32 id, const QString &folder, exportRun &run);
    // A line of a folder export, in its place among the items' lines.
    void exportSay(exportRun &run, const QString &text);
    // Loads item id's content row into the library's buffer; false when it has none or it could not be read,
    // the reason then (its first in the run) in why and run.readError.
    bool exportLoadRow(qint32 id, exportRun &run, QString &why);
    // True when id is an item whose kind and title were read (the title in title); false for a category, a
    // record gone, or a read that failed (its reason in why and, the first of the run, in run.readError).
    bool exportableItem(qint32 id, exportRun &run, QString &title, QString &why);
    qint32 exportLevel(qint32 pid, const QString &folder, exportRun &run);
    // Writes one item into folder; False when no file could be written for it. Reports its lines.
    bool exportItem(qint32 id, const QString &folder, exportRun &run, bool reportSuccess);
    // folder/<safe name>, numbered when this export has used the name; "" when it would leave the root.
    QString exportPath(const QString &folder, const QString &title, const QString &ext, bool withExt, exportRun &run);
    // A content row too large to read whole: where its value is and what it must give; nothing for a smaller
    // row, a link (written from its text), a missing row or a failed look-up.
    struct largeRow
    {
        qint64 rowid = 0;
        qint64 size = 0;
        bool zed = false;
        qint32 crc = 0;
        QString gs;
    };
    std::optional<largeRow> largeContentRow(qint32 id);
    // Writes a large row's content to `file` through the batch, piece by piece, under a temporary name that
    // is only adopted once every byte came out whole; false with the reason in why (damage is reported here).
    bool exportStreamed(qint32 id, const largeRow &row, const QString &file, const QString &tag,
                        const std::shared_ptr<platform::DurableBatch> &batch, exportRun &run, QString &why);
    // exportItem's way for a large row.
    bool exportLargeItem(qint32 id, const QString &title, const largeRow &row, const QString &file, exportRun &run,
                         bool reportSuccess);
    // Reports how an item's file ended (written, in doubt, or failed with `why`) and counts it in the run;
    // answers whether it was surely written.
    bool exportEnded(exportRun &run, const QString &title, const QString &file, bool written, bool unsure,
                     const QString &why, bool reportSuccess);
    // Puts the run's batched files in place (all of them with force, else when the batch is due) and reports
    // the items whose files did not get there.
    void exportCommit(exportRun &run, bool force);
};
