#pragma once
// Whether a folder's file system lets a file be mapped shared, as the engine maps a library's log index (the -shm
// file) to share it between programs. On some network and user-space mounts the mapping is refused, or is made
// and then fails when touched, which kills the process with SIGBUS inside the engine. Asked before the engine
// opens a library: a small file of its own is made in the folder, mapped, touched under a guard that turns the
// signal into an answer, and deleted. Each device is asked once in a run.
#include <QString>

namespace dao {
class SharedMapping
{
public:
    // Why a library at `path` cannot be opened by the engine there ("" when it can, or when the folder gives no
    // answer to go by: no file may be made in it). May wait on the disk: a window asks it on a worker.
    static QString refusal(const QString &path);
    // Tests: forgets the devices asked.
    static void forget();
};
} // namespace dao
