#pragma once
// Reading ahead of a folder import.
//
// The import itself walks the folder tree on the calling thread and writes every row, message and progress
// line there, in listing order, through the one connection. This object walks the same tree on a thread of
// its own, a step ahead: it lists each folder once (the import takes that listing, so both see the same
// entries in the same order) and hands each file to a worker that reads it and makes its stored form. The
// import then takes each file's result instead of reading it itself. Anything the walk ahead does not have
// (a folder the import skipped, a file whose format or compression rule changed meanwhile) is simply read
// by the import as before, so the results never depend on the walk ahead. The files ahead are bounded by
// their bytes and their number, so memory stays flat however large the tree.
//
// The import's thread never waits here without a turn: every wait for the walk or a worker calls the import's
// turn between short slices (its window runs its messages and shows the wait there), and a turn that says stop
// ends the wait. A walk or worker stuck in a call to a disk that does not answer is then left to end on its own
// (endOrLeave), never waited for by the import's thread.
#include "common/clsFilePath.h"
#include "store/contentCodec.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class CompressZIt;

// One file of an import made ready to be written: what the writer needs, or why nothing is written.
struct importPrepared
{
    enum class outcome {
        stored,   // content holds the stored form
        refused,  // not imported, for the reason in why
        nothing,  // nothing to store, nothing to report
        tooLarge, // more than the store takes: refused by the writer
        streamed  // too large to hold: the writer reads it piece by piece itself
    };
    outcome result = outcome::nothing;
    QString why;
    std::optional<contentCodec::StoredContent> content;
    qint32 attr = 32;
};

class importAhead
{
public:
    // The format and compression rule a file of the import gets, from its name.
    struct fileRule
    {
        QString gs;
        bool refused = false; // for its format, before anything is read
        bool linkFormat = false;
        bool compress = false;
    };
    using RuleOf = std::function<fileRule(const QString &fname)>;
    // Runs on a worker with the worker's own file utility and codec objects.
    using Prepare = std::function<importPrepared(const QString &fname, const fileRule &rule, const QByteArray &native,
                                                 clsFilePath &paths, CompressZIt &zip)>;

    // Walks the tree below the folder (path for names, native for opening) with the import's extension
    // pattern, using up to `threads` workers, at most maxBytes of files ahead. One worker starts at once; another
    // only when the import has to wait for a file while every worker is busy, so a small import or one whose
    // writes are slower than the reading starts no threads it would not use.
    importAhead(const QString &path, const QByteArray &native, const QString &ext, RuleOf ruleOf, Prepare prepare,
                int threads, qint64 maxBytes);
    // Reads the files of a list (names, and their bytes for opening) ahead of an import that takes them in that
    // order: nothing is listed.
    importAhead(std::vector<std::pair<QString, QByteArray>> files, RuleOf ruleOf, Prepare prepare, int threads,
                qint64 maxBytes);
    ~importAhead(); // stops the walk and the workers; what they hold is dropped
    importAhead(const importAhead &) = delete;
    importAhead &operator=(const importAhead &) = delete;

    // One folder's entries, shared by the walk ahead and the import: a folder of many thousand files is held
    // once, not once for each of them.
    using Entries = std::shared_ptr<const std::vector<clsFilePath::folderEntry>>;
    // Everything the import asks of a folder's disk: the folder itself, its entries, and the names of the open
    // library's files in it (dao::HeldFiles::heldNamesIn, when installed).
    struct Folder
    {
        bool looked = false; // the folder itself could be looked at (stat)
        int lookError = 0;
        bool readOnly = false;
        bool listed = false; // its listing could be read
        int listError = 0;
        Entries entries = std::make_shared<const std::vector<clsFilePath::folderEntry>>();
        QList<QByteArray> held;
    };
    // All of that, asked here.
    static Folder folderHere(const QByteArray &folder, const QString &ext);
    // Called by the import's thread between the slices of a wait, with nothing locked; false: stop waiting.
    using Turn = std::function<bool()>;
    enum class got { had, notHad, stopped };
    // The folder as the walk ahead found it, waited for with turns; notHad when the walk ahead has it not (the
    // import then asks the disk itself, elsewhere than on its thread).
    got folder(const QByteArray &folder, Folder &out, const Turn &turn);
    // The folder's listing as clsFilePath::folderEntries gives it (errno set on failure), taken from the walk
    // ahead; listed here when the walk ahead has none. out is never null.
    bool listing(const QByteArray &folder, Entries &out);
    // The folder listed here, the same way.
    static bool listHere(const QByteArray &folder, const QString &ext, Entries &out);
    // The file's result when the walk ahead made it under the same rule; nothing, and the import reads
    // the file itself, otherwise.
    // With a turn, a wait that the turn stopped answers nothing and sets *stopped.
    std::optional<importPrepared> take(const QByteArray &native, const QString &gs, bool compress,
                                       const Turn &turn = {}, bool *stopped = nullptr);
    // The workers started so far.
    int workersStarted();

    // Ends the walk ahead without waiting for the disk: at once when none of its threads is inside a call to the
    // disk, otherwise on a thread of its own that lets it go once they are out (a mount that does not answer may
    // hold them for ever). Nothing it made is taken after this.
    static void endOrLeave(std::unique_ptr<importAhead> ahead);
    // Walks ahead (and other import workers) left stuck in the disk and not yet ended.
    static int leftRunning();
    // Counts a worker of the import's own that may be left stuck: while held, leftRunning counts it.
    static std::shared_ptr<void> countRunning();
    // Tests: runs on the walk's thread before it looks at anything, and on each worker of the import's own before
    // its read (beforeRead), so that a test can make a mount hang after the import began; {} ends.
    static void setBeforeRead(std::function<void()> hook);
    static void beforeRead();

private:
    // Brackets a call of a walk or worker to the disk; false (nothing entered) once stopping.
    bool enterDisk();
    void leaveDisk();
    // Waits on m_ready until pred holds, calling turn between slices; false when the turn said stop.
    bool waitReady(std::unique_lock<std::mutex> &lock, const std::function<bool()> &pred, const Turn &turn);
    struct job
    {
        QString fname;
        QByteArray native;
        fileRule rule;
        qint64 bytes = 0;
        bool finished = false;
        bool dropped = false; // passed by the import: not worth reading
        std::optional<importPrepared> result;
    };

    void start(int threads);
    void walk(const std::stop_token &stop);
    // Hands one file out to the workers, waiting for room; false once stopping.
    bool handOut(const QString &fname, const QByteArray &native, const std::stop_token &stop);
    void work(const std::stop_token &stop);
    // Starts one more worker when there may be more; the caller holds the lock.
    void addWorker();
    bool canAddWorker() const;
    // Drops every file handed out but not taken; the caller holds the lock.
    void dropQueued();
    // Half of the files or bytes ahead are taken: the walk, waiting for room, refills; the caller holds the lock.
    bool lowWater() const;
    bool walkMayRefill() const;

    QString m_path;
    QByteArray m_native;
    QString m_ext;
    RuleOf m_ruleOf;
    Prepare m_prepare;
    qint64 m_maxBytes;
    bool m_listed = false; // a list of files, not a folder to walk
    std::vector<std::pair<QString, QByteArray>> m_files;

    // Each waiter has a condition of its own and is woken only when it can go on: a wake-up of a thread that
    // finds nothing to do costs two context switches, and with one condition for all, every file woke them all.
    std::mutex m_mutex;
    std::condition_variable m_work;  // workers: a file to read, or stop
    std::condition_variable m_room;  // the walk: room for the next file, or stop
    std::condition_variable m_ready; // the import: a listing or a file handed out, the file awaited done, or stop
    const job *m_awaited = nullptr;  // the file the import waits for
    QHash<QByteArray, Folder> m_listings;
    int m_inDisk = 0;                         // walk and workers inside a call to the disk
    std::deque<std::shared_ptr<job>> m_queue; // in walk order, not yet taken
    std::deque<std::shared_ptr<job>> m_todo;  // not yet started
    qint64 m_inFlight = 0;
    bool m_walkDone = false;
    bool m_walkWaiting = false; // the walk waits for room
    bool m_stopping = false;
    int m_maxWorkers = 1;
    int m_idleWorkers = 0; // started and not reading a file
    std::jthread m_walk;
    std::vector<std::jthread> m_workers; // started by the import's thread only
};
