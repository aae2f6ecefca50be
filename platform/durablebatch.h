#pragma once
// Writing many files durably without waiting for one disk flush per file. Each file is written under a
// temporary name beside its final one, and its write-back is started as soon as it is written; once a batch is
// due, the batch's own files are synced (many at once, so that the file system commits them together), then
// they are renamed into place and the folders whose names changed are synced. Only what the batch wrote is
// waited for, never the rest of the file system (another program's large copy to the same disk). No file
// stands at its final name before its bytes are on disk, and a killed writer leaves only temporary files,
// which removeStaleParts finds by their name.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace platform {
class OpenedFolder;

class DurableBatch
{
public:
    // A batch is committed once it holds maxFiles files or its first file is maxMs old on the batch clock.
    explicit DurableBatch(int maxFiles = 500, int maxMs = 250);
    ~DurableBatch(); // commits what is left
    DurableBatch(const DurableBatch &) = delete;
    DurableBatch &operator=(const DurableBatch &) = delete;

    // Writes bytes to a temporary file beside `path`. False, with nothing left behind, when it cannot be
    // written whole; `tag` names the file in failures() when a later step fails.
    bool add(const QString &path, const QByteArray &bytes, const QString &tag);

    // The same in two steps, so that the writing can run on another thread: writePart writes the temporary
    // file (and may be called on several threads at once); adopt hands it to this batch. A part never
    // adopted is removed when it is destroyed.
    class Part
    {
    public:
        Part() = default;
        ~Part();
        Part(Part &&other) noexcept;
        Part &operator=(Part &&other) noexcept;
        bool isNull() const { return m_part.isEmpty(); }

    private:
        friend class DurableBatch;
        QString m_path;
        QByteArray m_part;
        // The folder of the final name, opened once: the part is made, renamed and removed in it.
        std::shared_ptr<const OpenedFolder> m_folder;
        dev_t m_dev = 0;
        int m_fd = -1;        // open while the part is written, and after, until its bytes are synced
        bool m_ended = false; // written whole: its write-back is started (or, past the batch's share, done)
        std::atomic<int> *m_held = nullptr; // the batch's count of descriptors kept open, while m_fd counts in it
    };
    Part writePart(const QString &path, const QByteArray &bytes);
    // A part written piece by piece, for contents too large to hold at once: openPart, append as often as
    // needed, then adopt. A failed append leaves the part to be dropped (its file is removed with it).
    Part openPart(const QString &path);
    bool append(Part &part, const char *data, qsizetype size);
    // What happens when a file stands at the final name by the time the part is put in place.
    enum class Existing { Replace, Keep };
    // False, with the part removed, when its last bytes cannot be closed out; the reason is in firstError().
    // With Existing::Keep a file that stands at the name by then stays, and `tag` goes to kept() instead.
    bool adopt(Part part, const QString &tag, Existing existing = Existing::Replace);
    // Marks a folder whose entries changed outside the batch (a folder made in it), to be synced too.
    void touchFolder(const QString &folder);
    // Makes `folder` and every folder above it that is missing, each marked in the folder holding it: false
    // when one cannot be made (a name the door refuses among them, with its words in `refusal`; errno says the
    // disk's cause).
    bool makePath(const QString &folder, QString *refusal = nullptr);

    // A new folder tree written straight under its final names, inside a hidden folder that no one else knows
    // of: no temporary name and no rename per file. beginTree makes the hidden folder beside `path` and
    // answers its path ("" when it cannot be made); writeDirect writes a new file inside it (any thread);
    // adoptTree hands the finished tree to the batch, which flushes it and gives it the name `path`, never
    // over anything standing there. When that fails the tree is removed and `tags`, its files, fail.
    QString beginTree(const QString &path);
    bool writeDirect(const QString &path, const QByteArray &bytes);
    void adoptTree(const QString &hidden, const QString &path, const QStringList &tags);
    // Starts putting the batch in place when it is due, on a thread of its own, while the next batch is
    // written; answers the tags of files of an earlier batch that failed to reach their final names.
    QStringList commitIfDue();
    // Puts everything added in place and flushes the folders, waiting for it; answers the tags of the files
    // that failed (their temporary files are removed), those of a batch still under way included. A regular
    // file at a final name is replaced; anything else there (a folder, a link, a device) makes that file fail.
    // A file whose name could not be flushed after its rename fails too, though it stands whole at its name:
    // a power cut could take the name away again.
    QStringList commit();
    // The tags of Existing::Keep files that were not put in place because their name was taken by then,
    // since the last call.
    QStringList takeKept();
    // Of the tags answered as failed since the last call, those whose files stand whole at their names all the
    // same: only the sync of their folder (or of a folder above it made by the batch) failed, so a power cut may
    // take the names away, or not. Neither placed nor missing: unknown.
    QStringList takeUnsure();
    // Removes the temporary files and hidden trees added since the last commit without putting any in place,
    // for a writer whose result is only whole with all its files; a batch already being put in place is waited
    // for, and the tags of its files that failed are answered.
    QStringList discard();

    // The system's reason of the first write, sync or rename of this batch that failed (0: none failed), for
    // the user's message ("磁盘空间不足").
    int firstError() const { return m_firstError.load(); }
    // Files (tags) put in place by the commits that ended so far, their names synced: what surely stands. Read on
    // any thread.
    qint64 placed() const { return m_placed.load(); }

    // The temporary name of `path` in its folder: ".<name>.zelvane-part-<pid>".
    static QString partPath(const QString &path);
    // Removes the temporary files and hidden trees in folder that writers no longer running left behind (with
    // the journal files of a library built under such a name); answers how many.
    static int removeStaleParts(const QString &folder);

private:
    // A written file whose descriptor is kept open until its bytes are synced: the sync through the descriptor
    // that wrote them reports every write-back error since, which one opened later could miss.
    struct Held
    {
        int fd;
        QByteArray path; // for the test seam of failing disks
    };
    struct Entry
    {
        QString path;
        QByteArray part; // temporary name, file-system encoding
        QString tag;
        dev_t dev;
        bool tree = false;
        QStringList treeTags; // a tree's files
        Existing existing = Existing::Replace;
        std::vector<Held> held;                     // its file's (a tree's files') descriptors, to be synced
        std::shared_ptr<const OpenedFolder> folder; // where the part lies and is renamed (see Part)
    };
    // Removes a part (a file) from the folder it was made in: a link swapped in for that folder's path since
    // leads the removal nowhere else.
    static void dropPart(const Entry &e);
    bool endPart(Part &part);
    // Starts the write-back of a written file and keeps its descriptor, or, past the batch's share of
    // descriptors, syncs it at once and closes it; false, with the error noted, when that fails.
    bool endWrite(int fd, const QByteArray &path, bool &held);
    void release(std::vector<Held> &held);
    bool failedOn(dev_t dev);
    void failOn(dev_t dev, int error);
    QStringList place(std::vector<Entry> entries, std::map<QByteArray, dev_t> touched);
    QStringList takePending();

    std::vector<Entry> m_entries;
    std::map<QByteArray, dev_t> m_touched; // folders whose entries changed outside the batch
    qint64 m_started = 0; // when the batch's first file came, on the batch clock (platform/batchclock.h)
    int m_maxFiles;
    int m_maxMs;
    mode_t m_mode;
    int m_heldCap; // descriptors kept open at most, a share of the process's limit
    std::atomic<int> m_held{0};
    std::mutex m_treeMutex;
    std::map<QByteArray, std::vector<Held>> m_treeFiles;                     // hidden tree → its files written so far
    std::map<QByteArray, std::shared_ptr<const OpenedFolder>> m_treeFolders; // hidden tree → the folder it lies in
    // The folders parts are made in, each opened once and shared by the parts in it while any is alive: a
    // descriptor per folder, not per file.
    std::shared_ptr<const OpenedFolder> folderOf(const QString &path);
    std::mutex m_foldersMutex;
    std::map<QString, std::weak_ptr<const OpenedFolder>> m_folders;
    std::mutex m_failedMutex;
    std::set<dev_t> m_failed; // file systems that reported a write-back error: nothing more is put in place there
    std::future<QStringList> m_pending;
    std::mutex m_keptMutex;
    QStringList m_kept;
    QStringList m_unsure; // under m_keptMutex
    std::atomic<qint64> m_placed{0};
    std::atomic<int> m_firstError{0};
    void noteError(int error);
};
} // namespace platform
