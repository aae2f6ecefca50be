#pragma once
// Items and folders into an open library: texts, files, contents in memory, categories and whole folders.
//
// Content goes into the stored form through contentCodec and into the tables through the library's record
// writers. Titles are cut to the title width. An item of format "txt" taken from a file or from bytes is
// stored in ANSI (UTF-16 and UTF-8 are converted first); a link item stores its link text in ANSI, no final
// zero. A file is read only when it is a regular file the store can hold; a file refused (too large, a
// format longer than the format field) stores nothing and is reported through the library's showmsg.
// Nothing answers an error. A file larger than contentCodec::streamThreshold() goes into the library piece
// by piece through a scratch file beside it, so memory stays bounded however large the file.
#include "common/clsFilePath.h"
#include "store/contentCodec.h"
#include "store/importAhead.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "store/writerYield.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CompressZIt;
class ctreebook;
class openLibrary;
namespace dao {
class Transaction;
} // namespace dao
namespace platform {
class SpoolFile;
} // namespace platform

class libraryImporter
{
public:
    // library must outlive the importer. letMessagesRun is called between the batches of a folder import
    // and between the files of loadFromFileLX, so the caller's window stays responsive; none runs nothing.
    explicit libraryImporter(openLibrary &library, std::function<void()> letMessagesRun = {});
    explicit libraryImporter(ctreebook &library, std::function<void()> letMessagesRun = {});
    ~libraryImporter();
    libraryImporter(const libraryImporter &) = delete;
    libraryImporter &operator=(const libraryImporter &) = delete;

    // A new "txt" item holding the text's ANSI bytes (attr 32 when attrs is 0); 0 for an empty text.
    qint32 insertText(qint32 pid, const QString &bt, const QString &txtstr, qint32 attrs);
    // A new item made from the file (format gsname, or the file's extension when ""); with aslink an item of
    // format "lnk" holding the path itself. 0 when nothing was stored.
    qint32 insertFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink);
    // Replaces item id's content, attributes and parent (and title, unless onlynr) from the file; id or 0.
    qint32 updateFile(qint32 id, qint32 pid, const QString &fname, const QString &gsname, bool onlynr, bool aslink);
    // Replaces item id's content with bytes[0 .. n); attr 32; the title stays, gsname is written when not "".
    // bytes is left in stored form. id or 0.
    qint32 updateBinData(qint32 id, qint32 pid, QByteArray &bytes, qint32 n, const QString &gsname);
    // Rewrites the item under pid with the file's title and format, else adds one. gsname "" or holding "*"
    // takes the file's extension. The id, 0 when nothing was stored.
    qint32 insertOrUpdateFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink);
    // The same for content in memory (format gs as passed, no text conversion); bytes is left in stored form.
    qint32 insertOrUpdateBin(qint32 pid, const QString &bt, QByteArray &bytes, qint32 n, const QString &gs,
                             qint32 attr);
    // The category titled bt directly under pid, created when missing (attr 16 when 0); 0 on failure.
    qint32 insertPathBT(const QString &bt, qint32 pid, qint32 attr);
    // The child of pid that findPidBT(pid, bt, gs) finds, else a new item of format gs holding plain (empty when
    // plain is), its row and its content row in one commit; 0 on failure.
    qint32 insertNRBT(const QString &bt, qint32 pid, const QString &gs, qint32 attr,
                      const QByteArray &plain = QByteArray());
    // Finds or makes each category of a "/"-separated chain of titles under pid (blank parts skipped); the
    // last one's id, pid itself when there is no part.
    qint32 insertPath(const QString &path, qint32 pid);
    // Sets record id's title (cut to the width); True also when id is missing.
    bool renamePathBT(qint32 id, const QString &bt);
    // Imports the folder as a category under pid (an existing one of that title is reused): its files that
    // match gs through insertOrUpdateFile, in listing order, then each subfolder the same way. Linked
    // folders are not entered. Writes are committed in batches, and window messages run only between
    // batches, so a killed import loses at most its last batch. One trailing '/' of path is removed.
    // Answers the number of items stored (committed); raises the library's updateParent for each folder
    // done. Folders are read by the bytes of their names: a name that is not UTF-8 is read in the ANSI code
    // page for the title, and the file is still opened by its own bytes. Every file left out is reported
    // ("未导入 <path>: <reason>") and counted (importSkipped), and the outermost import ends with a line that
    // counts them. What it stored is also the library's lastWrite().
    qint32 insertOrUpdateDirs(QString &path, const QString &gs, qint32 pid, bool aslink);
    // The same, answering what it stored: "nothing stored" when it refused before writing.
    writeOutcome insertOrUpdateDirsOutcome(QString &path, const QString &gs, qint32 pid, bool aslink);
    // The categories a folder import of path under pid would take again, found as the import finds them (the
    // folders' own bytes listed as the import lists them, their names read as it reads them, cut to the title
    // width and looked up as it looks them up): the folder's own category under pid, and below each such one
    // those of its subfolders, top first. A failure (holding those found before it) when a look-up or a listing
    // below a category taken again cannot be read: what the import would write into is then not known.
    [[nodiscard]] readResult<std::vector<qint32>> categoriesReused(const QString &path, qint32 pid);
    // The files the last folder import left out (pipes, unreadable, empty, too large, ...).
    qint32 importSkipped() const { return m_importSkipped; }
    // A file-list import's files (taken in this order by insertFile) read ahead on workers until endFileList.
    void beginFileList(const QStringList &paths, bool aslink);
    void endFileList();
    // Why the last file read ended the import because its wait for the disk was stopped; "" when it did not.
    QString stoppedWaiting() const { return m_stoppedWaiting; }
    void clearStoppedWaiting() { m_stoppedWaiting.clear(); }
    // The folder's files matching gsname ("" = all), sorted by name, each through insertOrUpdateFile under
    // pid with its own extension; the number of files found (no subfolders).
    qint16 loadFromFileLX(qint32 pid, const QString &pathx, const QString &gsname);

private:
    openLibrary &m_lib;
    std::function<void()> m_letMessagesRun;

    enum class recWriter { insert, update, insertOrUpdate };
    // Makes the stored form of plain (compressed when the format's type allows it) and hands it to the
    // writer; plain is left in stored form. 0 when nothing was stored.
    qint32 storeContent(recWriter writer, qint32 id, qint32 pid, const QString &bt, const QString &gs, bool mayCompress,
                        QByteArray &plain, qint32 attr);
    // Hands a content already in stored form to the writer; 0 when there is none or nothing was stored.
    qint32 writeStored(recWriter writer, qint32 id, qint32 pid, const QString &bt, const QString &gs,
                       const std::optional<contentCodec::StoredContent> &stored, qint32 attr);
    // Reads the file as the writers of a file take it (link text, path or bytes, "txt" converted) and stores
    // it; gs is the resolved format, linkFormat whether it is a link format. The file is opened by native,
    // or by fname's file-system name when native is empty; fname gives the title and the messages. A file
    // that gives nothing to store is reported. A file given by native is a folder walk's, whose caller has
    // left out the open library's files of its folder; any other is asked about here.
    qint32 storeFile(recWriter writer, qint32 id, qint32 pid, const QString &fname, QString gs, bool linkFormat,
                     bool aslink, bool keepTitle, const QByteArray &native = QByteArray());
    // insertOrUpdateFile for a file of a folder being imported, opened by its name's bytes.
    qint32 importFile(qint32 pid, const QString &fname, const QByteArray &native, const QString &gsname, bool aslink);
    qint32 importDirs(QString &path, const QByteArray &native, const QString &gs, qint32 pid, bool aslink);
    qint32 importDirsLevel(const QString &path, const QByteArray &native, const QString &gs, qint32 pid, bool aslink);
    // The regular file native, whole, with its attributes; false with the reason in why.
    static bool readImportFile(const QByteArray &native, const QString &fname, QByteArray &bytes, qint32 &attr,
                               QString &why, clsFilePath &paths);
    // Everything storeFile does before it writes: the file read (or its path, for a link), converted and in
    // stored form. Touches nothing of the library, so workers run it with their own paths and zip objects.
    static importPrepared prepareFile(const QString &fname, const QString &gs, bool linkFormat, bool aslink,
                                      bool compress, const QByteArray &native, clsFilePath &paths, CompressZIt &zip);
    // A large file as prepareFile found it streamable: read piece by piece into its stored form in a scratch
    // file in spoolFolder (beside the library), with its size, CRC and flag in `stored` (its bytes stay empty)
    // and its attributes; false with the reason in why. Touches nothing of the library.
    static bool spoolImportFile(const QByteArray &native, const QString &fname, bool compress,
                                const QString &spoolFolder, platform::SpoolFile &spool,
                                contentCodec::StoredContent &stored, qint32 &attr, QString &why, clsFilePath &paths);
    // Every look at and read of a source happens off this thread, which waits for it taking turns: the window
    // (through the library's import wait) runs its messages, shows the wait and may stop it.
    // A turn of a wait for `what` begun at `begun` (monotonic ms); false once the wait was stopped.
    bool diskTurn(const QString &what, qint64 begun, quint64 generation);
    importAhead::Turn turnFor(const QString &what);
    // After a wait that took turns: the wait's display ends, the batch closed for it begins again.
    void diskWaitEnded();
    // Runs work on a thread of its own and waits for it with turns; false when the wait was stopped (the
    // import then ends, said in stoppedWaiting) or no thread could be had. A work left running must hold
    // everything it touches.
    bool onWorker(const QString &what, std::function<void()> work);
    // The import ends: the wait for the disk was stopped.
    void stopWaiting();
    // A folder's look and listing (from the walk ahead, or read off this thread); false when stopped.
    bool importFolder(const QString &path, const QByteArray &native, const QString &gs, importAhead::Folder &out);
    bool m_diskWaiting = false;     // a wait took a turn
    bool m_diskBatchClosed = false; // the open batch was committed for the wait
    QString m_stoppedWaiting;
    // The folder import's walk ahead, while one runs on more than one thread.
    std::unique_ptr<importAhead> m_importAhead;
    // "未导入 <name>: <why>", counted in importSkipped.
    void reportNotImported(const QString &name, const QString &why);
    qint32 m_importSkipped = 0;
    // The first category directly under pid whose title is exactly title (items of that title are passed
    // over), 0 when there is none.
    readResult<qint32> findCategory(qint32 pid, const QString &title);
    // insertPathBT; with leaveClosed (a folder import) the one found is taken again only when no password of
    // this run keeps it closed: -1 then, nothing written. 0 with the reason in the library's lastError when it
    // cannot be had.
    qint32 takeCategory(const QString &bt, qint32 pid, qint32 attr, bool leaveClosed);
    bool categoriesReusedBelow(const QString &path, const QByteArray &native, qint32 pid, std::vector<qint32> &out,
                               QString &why);
    // Adds a tree row of size 0 under pid with a fresh id (a category when path): the id, 0 on failure.
    qint32 insertTreeRow(qint32 pid, const QString &title, qint32 attr, bool path);
    // A folder import's open batch: rows written since its start, and when it started.
    std::shared_ptr<dao::Transaction> m_importBatch;
    // Another program's turn at the lock after each commit of the folder import.
    writerYield m_importYield;
    int m_importDepth = 0;
    int m_importBatchRows = 0;
    qint64 m_importBatchStart = 0; // when the open batch began, on the batch clock (platform/batchclock.h)
    void beginImportBatch();
    // Commits the batch when it is full or old enough, and then lets window messages run.
    void importBatchStep();
    void endImportBatch();
    // Files of the folder import: written into the open batch, and in batches that committed; only those
    // count as imported. A failed commit or a write the disk refused ends the import with its reason.
    qint32 m_importPending = 0;
    qint32 m_importCommitted = 0;
    qint32 m_importInDoubt = 0; // files of a batch whose commit failed at its sync: perhaps stored
    bool m_importFailed = false;
    QString m_importReason;
    void importFailed(const QString &reason);
    // The opening of the library the folder import started on; once it changed (a handler closed or reopened
    // the library) the import ends: the open batch went with the close, and nothing more is written.
    quint64 m_importGeneration = 0;
    bool importLibraryHolds();
    // True (and the import ends, "导入已中止") once the import was asked to stop: at its start, and after a
    // commit, where what it stored stands.
    bool importStopAsked();
    // The items of one category by title and format, read once per category and batch, so that a folder
    // of many files is not searched again for each one. Valid until window messages run and something is
    // written meanwhile. Held as 64-bit digests of the titles, not the titles: a folder of 100k files then
    // keeps a few MB in two flat tables instead of 200k strings scattered over the heap. A digest only
    // says where to look: a hit is checked against the row itself, and a miss is certain.
    struct importChildren
    {
        qint32 pid = -1;
        QHash<quint64, qint32> byTitleAndFormat; // digest of title and format → first such item
        QHash<quint64, qint32> byTitle;          // digest of title → first item of any format
    };
    static quint64 titleDigest(const QString &bt);
    static quint64 titleFormatDigest(const QString &bt, const QString &gs);
    // True when item id is an item (not a category) under pid titled bt whose format is gs (any when "").
    bool importChildIs(qint32 id, qint32 pid, const QString &bt, const QString &gs);
    std::optional<importChildren> m_importChildren;
    // What findNrBT(pid, bt, gs) answers, from the cache; -1 when the cache cannot be had.
    qint32 importChildLookup(qint32 pid, const QString &bt, const QString &gs);
    void importChildAdded(qint32 pid, qint32 id, const QString &bt, const QString &gs);
    // The connection's change stamp (dao::Database::changeStamp); nothing when it cannot be read.
    std::optional<std::pair<qint64, qint64>> changeStampOrNothing() const;
};
