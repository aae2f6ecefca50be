#pragma once
// Which other processes of this user have a file open, as their open descriptors say (/proc/<pid>/fd, each
// descriptor's device and inode): the holder no lock shows, such as a program with a library open in rollback
// mode between two reads. One look at every process's descriptors serves a whole command: while a Scope lives on
// a thread, the look is made there at the first question that needs it and kept for a second (a long command
// looks again after that); without one, each question looks afresh.
#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace dao {

class OpenElsewhere
{
public:
    struct Holder
    {
        qint64 pid = 0;
        QString program; // its name as the system shows it ("" when it ended meanwhile)
    };
    // The other processes with the file (dev, ino) open; nullopt when the processes' descriptors could not be
    // read at all (`error` the cause): nobody can then be said to have it open.
    static std::optional<QList<Holder>> holders(dev_t dev, ino_t ino, int *error = nullptr);
    // "进程 123 (sqlite3)、进程 456 (python3)": the holders named for the user.
    static QString words(const QList<Holder> &holders);
    // How many looks at every process's descriptors were made in this process (the benchmarks and tests count).
    static int looks();

    // One look for the length of a command on this thread; nests (the outermost decides).
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };
};

} // namespace dao
