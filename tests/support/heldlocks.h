#pragma once
// What this process holds on a library, as the system shows it: the record locks on the file's inode in
// /proc/locks, kept to the ones that are this process's (its own pid, or a lock of one of its open file
// descriptions, named in /proc/self/fdinfo). The engine's lock that says a log index is in use is a read lock on
// byte 128 of the -shm; a connection of a library in log mode holds a read lock on the library all its life.
#include <QString>
#include <QStringList>

namespace testsupport {

struct FileLock
{
    QString kind; // POSIX or OFDLCK
    bool write = false;
    qint64 start = 0;
    qint64 end = -1; // -1: to the end of the file
};

// The /proc/locks lines on `file`'s inode (anyone's), for a failure message or a report.
QStringList procLocksOn(const QString &file);
// This process's locks on `file`.
QList<FileLock> ownLocksOn(const QString &file);
// Whether this process holds a read (or write) lock covering `byte` of `file`.
bool holdsLockOn(const QString &file, qint64 byte);
// Whether this process holds the index-in-use lock of `library`'s -shm and a read lock on the library itself;
// "" when both are held, else what is missing with the /proc/locks lines of both files.
QString libraryLocksMissing(const QString &library);
// How many descriptors this process has open on `file` (any name of it).
int openDescriptorsOn(const QString &file);

} // namespace testsupport
