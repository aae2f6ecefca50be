#pragma once
// Reads the files of one folder on a worker thread and hands them to the window thread in batches, one batch per
// turn of the event loop, so that no folder (100,000 files, a slow or a hung mount) holds the window: the window
// thread itself never opens, lists or stats the folder.
//
// A new list() drops whatever the earlier read still has to say, also a read that hangs in the system: its
// thread ends on its own once the system answers, and its answers never reach the window. A read of a folder
// whose dropped read is still stuck before its first rows takes that one up again instead of a thread of its
// own; the threads are bounded (ListingThreads), a read beyond the bound waits for one to end. Batches and the end
// are handed over outside any long command (LongCommand::afterCommand), one per turn, the first as soon as the
// worker has read a few names.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

class FileListLoader : public QObject
{
public:
    // One file of the folder (a link to a file included), as the worker found it.
    struct File
    {
        QString name;         // as shown: UTF-8, or the ANSI code page for a name written in it
        bool statted = false; // size and time were read
        qint64 size = 0;
        qint64 modified = 0; // seconds since the epoch
        // The name's width and height as shown (FileListModel::nameMeasure), in pixels; -1 when not measured.
        int nameWidth = -1;
        int nameHeight = -1;
        // The font they were measured in (FileListModel's count of the fonts set).
        quint32 measuredIn = 0;
    };
    // How the read ended.
    struct End
    {
        bool missing = false; // the folder is not there (error says so too)
        int error = 0;        // errno of the open or of the read that failed; 0 when read whole
        int files = 0;        // files handed over
        int folders = 0;      // subfolders seen
    };
    // What a read hands over, in this order: batches, then one end.
    std::function<void(const std::vector<File> &files)> onBatch;
    std::function<void(const End &end)> onEnd;
    // Run on the worker for each file of a batch before the batch is handed over (the file pane measures the names
    // there, so that the window thread measures no row that arrives); a read takes the one set when it starts.
    std::function<void(File &file)> measure;

    explicit FileListLoader(QObject *parent = nullptr);
    ~FileListLoader() override;

    // Starts reading folder's files; an earlier read's later answers are dropped.
    void list(const QString &folder);
    // Drops the running read's later answers.
    void cancel();
    // Whether a read was started and has not yet handed over its end.
    bool reading() const { return m_job != nullptr; }
    // Whether the read waits for a thread: as many reads as the bound allows (ListingThreads) hold theirs.
    bool waitsForThread() const;
    // The folder of the running read ("" when none).
    QString folder() const;

    // Rows of a batch at most; a batch also goes once the worker has held rows for a short while.
    static constexpr int kBatchRows = 256;

    // Workers of the process not yet ended, a read that hangs included (their answers may have been dropped).
    static int running();

    // Seam for tests and benchmarks: called on the worker before the folder is opened (entry 0) and before each
    // next name is read (entry 1, 2, …). It may block or sleep as a hung or slow disk would; an answer other than
    // 0 is the errno that open or read then fails with. Put back with an empty function.
    using ReadSeam = std::function<int(const QString &folder, int entry)>;
    static void setReadSeam(ReadSeam seam);

    struct Job;

private:
    static void run(const std::shared_ptr<Job> &job);
    void startWorker(const std::shared_ptr<Job> &job);
    // On the worker: queues a batch or the end and wakes the window, once until it has taken all that waits.
    static void handToWindow(const std::shared_ptr<Job> &job, std::vector<File> *batch, const End *end);
    void wake(const std::shared_ptr<Job> &job);
    void handOverOne(const std::shared_ptr<Job> &job, bool budgeted);
    void drop();

    std::shared_ptr<Job> m_job;
    // The next turn of a read with more waiting: a timer, not a posted call, so that the window's own timers
    // (a clock, a key's repeat) keep their turns between, which a stream of posted calls holds off.
    QTimer *m_nextTurn = nullptr;
    std::shared_ptr<Job> m_nextTurnJob;
};
