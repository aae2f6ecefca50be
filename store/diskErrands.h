#pragma once
// The disk work of a store operation that runs on the window thread (an export's looks, folders, writes, syncs
// and renames at a folder the user named), done one errand at a time, in order, on a thread of its own, while the
// calling thread waits taking turns: a disk that answers at once costs no turn, one that does not answer holds
// the operation's wait (its window runs its messages and shows the wait) and never the window. A wait that is
// stopped leaves the thread to end on its own once the disk answers; what is queued after the stuck errand (the
// operation's clean-up) runs then, on that thread, in order.
#include <QString>

#include <functional>
#include <memory>

class diskErrands
{
public:
    // Called about every 20 ms while an errand runs, with nothing locked; false: stop waiting.
    using Turn = std::function<bool()>;

    diskErrands() = default;
    ~diskErrands(); // never waits: the thread ends after what is queued, stuck or not
    diskErrands(const diskErrands &) = delete;
    diskErrands &operator=(const diskErrands &) = delete;

    enum class ran { done, stopped, notStarted };
    // Runs work on the thread and waits for it, turn between slices. stopped: the turn said stop, and work may
    // still run (or be running) once the disk answers; notStarted: no thread could be had (errno in *error).
    ran run(std::function<void()> work, const Turn &turn, int *error = nullptr);
    // Queues work after everything handed out so far and does not wait for it: a clean-up after a stop.
    void leave(std::function<void()> work);
    // Whether the last wait of run took a turn (it lasted past its first slice).
    bool turned() const { return m_turned; }

    // Tests: runs on the thread before each errand that run waits for, so that a test can make a mount hang
    // mid-operation; {} ends.
    static void setBeforeErrand(std::function<void()> hook);

private:
    struct shared;
    bool start(int *error);
    std::shared_ptr<shared> m_shared;
    bool m_turned = false;
};
