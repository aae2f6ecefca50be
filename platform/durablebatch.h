#pragma once
// Writing many files durably without one disk flush per file. Each file is written under a temporary name
// beside its final one; once a batch is due, every file system it was written to is flushed once, then the
// files are renamed into place and the file systems flushed again for the folders. No file stands at its
// final name before its bytes are on disk, and a killed writer leaves only temporary files, which
// removeStaleParts finds by their name.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace platform {
class DurableBatch
{
public:
    // A batch is committed once it holds maxFiles files or its first file is maxMs old.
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
        dev_t m_dev = 0;
        int m_fd = -1; // open while a part is written piece by piece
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
    // Marks a folder whose entries changed outside the batch (a folder made in it), to be flushed too.
    void touchFolder(const QString &folder);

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
    // Removes the temporary files and hidden trees added since the last commit without putting any in place,
    // for a writer whose result is only whole with all its files; a batch already being put in place is waited
    // for, and the tags of its files that failed are answered.
    QStringList discard();

    // The system's reason of the first write, flush or rename of this batch that failed (0: none failed), for
    // the user's message ("磁盘空间不足").
    int firstError() const { return m_firstError.load(); }

    // The temporary name of `path` in its folder: ".<name>.zelvane-part-<pid>".
    static QString partPath(const QString &path);
    // Removes the temporary files and hidden trees in folder that writers no longer running left behind (with
    // the journal files of a library built under such a name); answers how many.
    static int removeStaleParts(const QString &folder);

private:
    struct Entry
    {
        QString path;
        QByteArray part; // temporary name, file-system encoding
        QString tag;
        dev_t dev;
        bool tree = false;
        QStringList treeTags; // a tree's files
        Existing existing = Existing::Replace;
    };
    // A descriptor on each file system written to, opened before anything was written there: flushing
    // through it reports every write-back error on that file system since (never one from before).
    bool watch(dev_t dev, int fdToDup, const QByteArray &folder);
    bool closePart(Part &part);
    bool flush(dev_t dev);
    QStringList place(std::vector<Entry> entries);
    QStringList takePending();

    std::vector<Entry> m_entries;
    std::set<dev_t> m_touched; // file systems of folders made outside the batch
    QElapsedTimer m_age;
    int m_maxFiles;
    int m_maxMs;
    mode_t m_mode;
    std::mutex m_watchMutex;
    std::map<dev_t, int> m_watch;            // file system → descriptor on it
    std::map<dev_t, QByteArray> m_watchPath; // file system → a path on it, for the test seam of failing disks
    std::set<dev_t> m_failed; // file systems that reported a write-back error: nothing more is put in place there
    std::future<QStringList> m_pending;
    std::mutex m_keptMutex;
    QStringList m_kept;
    std::atomic<int> m_firstError{0};
    void noteError(int error);
};
} // namespace platform
