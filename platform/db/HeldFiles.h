#pragma once
// The files the engine has open in this process, and the way its locks on them are taken.
//
// A POSIX record lock belongs to the process, and any close of any descriptor of the file drops all of them: a
// file dialog that opens a library's -shm to learn its type and closes it again would let another program take
// the library's index for unused and rebuild it under our writer. So the engine's open, close and lock calls are
// replaced (once, before the first connection): every descriptor the engine opens on one file is a duplicate of
// one description this process keeps per file, and its locks are taken as locks of that description (Linux's
// open-file-description locks). Within the process they behave exactly as the engine expects of process locks,
// since all its descriptors of a file share the one description; a close by anyone else of a descriptor of their
// own drops none of them. Other programs see and respect them as ordinary record locks.
//
// The engine opens a file it holds only as what it holds it as (library, log, index, journal), and only by the
// name it holds it by (in the same folder, however reached): any other open of it is refused (EBUSY) before a
// lock or an unlock could be taken on its description, a library's included when the engine would take a
// descriptor kept from a closed connection instead of opening it. Where the engine asks for no link to be
// followed (its log and index), a symbolic link under the name is refused as the system refuses it (ELOOP). A
// forked child gets descriptions of its own (see the fork handler).
//
// The same registry answers whether a path is one of those files, or the log, index or journal of one, so that
// the windows can refuse to copy, move, delete or import them as plain files.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

struct stat;

namespace dao {

class HeldFiles
{
public:
    // Replaces the engine's calls; idempotent. Called by the database layer before its first connection.
    static void install();
    // Whether install() took: false when the engine's file layer cannot be changed (the locks are then plain
    // process locks, and only the refusals below keep the rule).
    static bool installed();

    // Whether the engine has `path` open in this process (the same file by any name), or `path` is the -wal,
    // -shm, -journal or .waiters beside a file it has open (whether that one exists now or not).
    static bool holds(const QString &path);
    // The library files the engine has open in `folder` (not below it), with their -wal, -shm, -journal and
    // .waiters that exist: what a walk of the folder must leave alone.
    static QStringList heldIn(const QString &folder);
    // The names (as the file system holds them) in the folder `folder` names by its bytes, that the engine holds
    // or that are the -wal, -shm, -journal and .waiters of a library it holds there: one answer for a whole
    // folder, for a walk that must leave them alone. Another name of a held file (a hard link) is not among them:
    // openUnlessHeld refuses that one by what it is. Empty without the replaced calls (see installed()).
    static QList<QByteArray> heldNamesIn(const QByteArray &folder);
    // The names of the folders in `folder` (by its bytes) that hold, at any depth, a file the engine has open: a
    // rename or delete of one of them moves that file. One answer for a whole folder, as heldNamesIn.
    static QList<QByteArray> namesHoldingIn(const QByteArray &folder);
    // Whether a new name made at `native` (a path as on disk, not there now) would be one the engine holds: the
    // -wal, -shm, -journal or .waiters of a library it holds, which need not exist to be held. An existing name
    // is not looked at: a write that never replaces refuses it anyway. The door inside the no-replace rename.
    static bool holdsMissingName(const QByteArray &native);
    // The sentence that refuses to act on such a file as a plain one: "<path> 是本程序打开着的书库的文件…".
    static QString refusal(const QString &path);
    // The same for a folder that holds one.
    static QString folderRefusal(const QString &folder);
    // "" when the engine may open `path` as a library; else why not, in a sentence for the user: it is a held
    // library's log, index or journal (by name or as the same file), another name (a hard link) of a held library
    // whose log and index would be other files, or a library whose log, index or journal the engine holds as
    // something else. The engine itself refuses such an open before it locks anything; this says why.
    static QString libraryOpenRefusal(const QString &path);
    // "" unless `path` is named as the log, index or journal of a file beside it (<file>-wal, -shm, -journal, the
    // file there): such a file belongs to that library, whichever program has it open, and is no library itself.
    // Else why it is not opened, naming the library to open instead. Decided on the names alone: nothing is opened.
    static QString companionRefusal(const QString &path);
    // "" unless something other than a plain file stands under the name of `library`'s log, index or journal (a
    // folder, a symbolic link, a device): the engine can open the library with none of them. Else why not, naming
    // the thing to move away. Decided by a look at the three names; nothing is opened.
    static QString blockedCompanionRefusal(const QString &library);
    // "" unless the engine has `library` open here in write-ahead mode and a journal it does not hold, whose first
    // byte is not zero, lies beside it: the engine takes that for a journal a crashed writer left and would wait
    // for the library to itself before any further open. Else why the library cannot be opened again, naming the
    // journal and what the user can do.
    static QString strayJournalRefusal(const QString &library);
    // "" when this process may create (a file or a folder), replace, truncate, write, rename or delete the file
    // at `path`; else why not, in a sentence for the user: the door every write onto a chosen name passes first.
    // Refused are the files the engine holds here (heldWriteRefusal), a name of the form of a library's log,
    // index or journal (formRefusal), and a library another program has open (inUseRefusal).
    static QString writeRefusal(const QString &path);
    // The part of the door for the files the engine holds here: what the file is to the open library (itself,
    // another name of it, its log, index, journal or waiters' file). The database layer's own replacement of a
    // library asks only this for the log and index it replaces with it.
    static QString heldWriteRefusal(const QString &path);
    // "" unless `path` is named <f>-wal, <f>-shm or <f>-journal with a library <f> beside it (a file that starts as
    // one does): whoever holds that library, now or later, takes what stands there for its own. The suffix is
    // matched without case where the folder matches names so (a FAT folder). Else why nothing may be made,
    // written, moved or deleted there, naming the library. Decided by one look at <f> and a read of its header.
    static QString formRefusal(const QString &path);
    // Whether a name ends as a library's log, index or journal does (-wal, -shm, -journal, in any case): the
    // string test formRefusal makes before it looks at the disk, for a caller that checks many names cheaply.
    static bool hasCompanionForm(QStringView name);
    // "" unless `path` is a file another program has open as a library: "<path> 正在使用, 不能覆盖." with the
    // reason and who holds it. Its locks are asked (the engine's lock bytes and its index's, never taken); for a
    // library no lock shows held, the other processes' open descriptors (OpenElsewhere: a program in rollback
    // mode between reads holds no lock). A question that fails is no answer: a library is then refused, saying
    // why it could not be told. Inside an OpenElsewhere::Scope the descriptors are looked at once for all.
    static QString inUseRefusal(const QString &path);
    // The door for one entry met by a walk of a folder that deletes, moves or copies it with its folder: `dirFd`
    // the folder the walk opened, `name` the entry there, `st` what lstat said of it, `path` its name in the
    // words. "" when it may go with its folder; else why not: a file the engine holds here (by device and inode,
    // any name), or a library another program has open or of which that cannot be told (inUseRefusal's
    // question, asked of the file opened relative to `dirFd`, never through a link). A link goes as a link.
    static QString walkedEntryRefusal(int dirFd, const char *name, const struct stat &st, const QString &path);
    // For tests: every lock question of the in-use door fails with `error` (EINVAL, ENOLCK), as on a mount that
    // cannot answer it; 0 asks the system again.
    static void failLockQueries(int error);
    // "" unless the file with this device and inode (one a writer has just opened) is a file the engine holds
    // here, or the -wal, -shm, -journal or .waiters of a library it holds, by whatever name `path` reached it
    // (a hard link); else why it is not written, in a sentence for the user. The answer of the registry by what
    // the file is, for a writer that judges the file it opened rather than the name it was given.
    static QString openedFileRefusal(const QString &path, dev_t dev, ino_t ino);
    // The door for a writer that acts relative to a folder it opened once (platform::OpenedFolder): "" when this
    // process may create, replace or write the entry `leaf` of the folder open as `folderFd`; else why not, naming
    // it as `shown`. The folder is matched by its device and inode and the entry by its name against the names
    // the engine holds its files by (a held library's -wal, -shm, -journal and .waiters too, there or not); the
    // entry that stands there (not followed) by its device and inode (openedFileRefusal); the form and in-use
    // questions are asked of the entry in that folder, however the folder's path has changed since.
    static QString writeRefusalAt(int folderFd, const QByteArray &leaf, const QString &shown);
    // The same for the file or folder a writer has just opened or made there, open as `madeFd`, before anything
    // is written into it: judged by what it is (its device and inode), and refused as well when the name in
    // the folder no longer leads to it.
    static QString madeRefusalAt(int folderFd, const QByteArray &leaf, int madeFd, const QString &shown);
    // Opens `native` like ::open, except that a file the engine holds is refused with EBUSY (nothing opened).
    static int openUnlessHeld(const QByteArray &native, int flags);

    // Whether `folder` is, or lies above, a folder holding a file the engine has open.
    static bool holdsBelow(const QString &folder);

    // A library a worker of this process is making at a name the user chose: built under work names beside it (the
    // hidden part names of platform::DurableBatch) and put at its name at the end. From its making on the window
    // thread (which looks at no disk) until the last copy ends (the worker's, which may outlive a stopped wait), the
    // name, the work names and the -wal, -shm, -journal and .waiters of each count as held here: every door above
    // refuses them, the engine opens none of them, and nothing else in the process writes, renames or deletes them.
    // Only the thread inside a Maker of it acts on them.
    class Making
    {
    public:
        explicit Making(const QString &path);
        ~Making();
        Making(const Making &) = delete;
        Making &operator=(const Making &) = delete;
        // The folder the name lies in, once the worker has looked at it: the name is then also known there when
        // reached by another path of that folder (a writer judging the entry of a folder it opened).
        void knowFolder(dev_t dev, ino_t ino);
        quint64 id() const { return m_id; }

    private:
        quint64 m_id = 0;
    };
    // The scope of the thread that makes it: the doors let that thread's own acts on its names through.
    class Maker
    {
    public:
        explicit Maker(const Making &making);
        ~Maker();
        Maker(const Maker &) = delete;
        Maker &operator=(const Maker &) = delete;

    private:
        quint64 m_before = 0;
    };
    // "" unless `path` names a library being made here (or one of its work names or companions) and this thread
    // does not make it: "<path> 是本程序正在建立的书库…". Decided on the name alone: nothing is looked at.
    static QString makingRefusal(const QString &path);
};

} // namespace dao
