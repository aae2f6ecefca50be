#pragma once
// What a power cut can leave of a run's file writes.
//
// The test program takes the place of the C library's file calls (open, write, pwrite, ftruncate, fsync,
// fdatasync, syncfs, rename, link, unlink, mkdir, rmdir) with its own, which pass every call on to the system.
// While a PowerCutRecorder lives, the calls on files and folders below its folder are recorded as the kernel got
// them, with the bytes of every write. cutStates() then rebuilds every state of the folder a power cut could leave
// after each call, under three models of what the file system keeps of name changes (creations of files and
// folders, renames, removals) not yet followed by a sync:
//   "in order"     every name change done is kept,
//   "file sync"    kept once a later sync of any file (or the folder) ordered it,
//   "folder sync"  kept only once its folder was synced; a file is there only when every folder on its path
//                  is there by its own parent's sync, so a new folder whose name was lost takes all in it along,
// and three of what it keeps of data written since a file's last sync: "none", "half" of the writes, "all but
// the last" write. The folder's content when the recorder started counts as on the disk.
//
// Use: start a recorder on the folder, run the writer, mark() the moment the user is told the work is saved;
// then for each state of cutStates() write it to a fresh folder (CutState::writeTo) and check what the writer
// promised: before the mark the old content (or nothing) whole, after it the new content.
//
// SyncFailure makes the real sync calls on files below a folder fail, as a failing disk answers them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace testsupport {
struct FileCall
{
    enum Kind {
        Create,
        Write,
        Truncate,
        Sync,
        SyncFolder,
        SyncAll,
        Rename,
        Link,
        Unlink,
        Mark,
        MakeFolder,
        RemoveFolder
    };
    Kind kind;
    QByteArray path;   // relative to the recorder's folder; a mark's label
    QByteArray to;     // a rename's or link's new name
    qint64 offset = 0; // a write's place; a truncation's size
    QByteArray bytes;
};

struct CutState
{
    int calls = 0;                          // calls done before the cut
    QString model;                          // e.g. "folder sync / none"
    QStringList marks;                      // the marks passed before the cut
    std::map<QByteArray, QByteArray> files; // relative path → content (a library's "-shm" index left out)
    // Writes the files into `folder` (which should be empty); fails the current test when it cannot.
    void writeTo(const QString &folder) const;
    bool passed(const QString &mark) const { return marks.contains(mark); }
    QString describe() const;
};

class PowerCutRecorder
{
public:
    explicit PowerCutRecorder(const QString &folder);
    ~PowerCutRecorder();
    PowerCutRecorder(const PowerCutRecorder &) = delete;
    PowerCutRecorder &operator=(const PowerCutRecorder &) = delete;

    void mark(const QString &label);
    // Ends the recording (the destructor does too).
    void stop();
    std::vector<FileCall> calls() const;
    // Every distinct state (files and marks passed) a power cut could leave, in the order of the calls.
    std::vector<CutState> cutStates() const;

private:
    std::map<QByteArray, QByteArray> m_start;
    std::set<QByteArray> m_startFolders;
    std::vector<FileCall> m_calls;
    bool m_stopped = false;
};

// Told of the calls below by a test that checks their order itself (which file was synced before it took its
// name). Calls made while no observer is set, or from inside the recording, are not told.
class FileCallObserver
{
public:
    virtual ~FileCallObserver() = default;
    // After a write that wrote something (write, pwrite).
    virtual void wrote(int fd) = 0;
    // After a successful fsync or fdatasync (`wholeFileSystem` false) or syncfs (true).
    virtual void synced(int fd, bool wholeFileSystem) = 0;
    // Before a rename, or a link(2): the file at `from` is about to take the name `to`.
    virtual void renaming(int fromDir, const char *from, const char *to) = 0;
    // After a rename, link(2), unlink(2) or mkdir(2) changed the entries of the folder holding `path`.
    virtual void entryChanged(int dirFd, const char *path) = 0;
    // Before an unlink(2).
    virtual void unlinking(const char *path) = 0;
};
// Sets the one observer (nullptr: none).
void setFileCallObserver(FileCallObserver *observer);

class SyncFailure
{
public:
    // The `nth` sync (counted from 1) of a file or folder below `folder` fails with `error`, and every later one.
    SyncFailure(const QString &folder, int nth, int error);
    ~SyncFailure();
    SyncFailure(const SyncFailure &) = delete;
    SyncFailure &operator=(const SyncFailure &) = delete;
    // The syncs below the folder seen so far, and how many failed.
    int seen() const;
    int failed() const;
};
} // namespace testsupport
