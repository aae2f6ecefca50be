#pragma once
// A program of ours says that it waits for a library's write lock, so that a long writer of ours on that library
// lets it in after its next commit instead of pausing after every commit (dao::WaitWatch reads it). It is a shared
// lock on a side file next to the library, held through a descriptor of its own: an open-file-description lock,
// which no close of another descriptor of the file drops. The library's own files are never opened here: any close
// of one outside the engine would drop the engine's locks on it.
#include <QString>

namespace dao {
class WaitAnnouncement
{
public:
    WaitAnnouncement() = default;
    // Says so for the library at `library` until this ends. Says nothing where the side file cannot be made or
    // locked (a folder this user may not write): the wait is then only not seen, and lasts its time-out at most.
    explicit WaitAnnouncement(const QString &library);
    ~WaitAnnouncement();
    WaitAnnouncement(WaitAnnouncement &&other) noexcept;
    WaitAnnouncement &operator=(WaitAnnouncement &&other) noexcept;
    WaitAnnouncement(const WaitAnnouncement &) = delete;
    WaitAnnouncement &operator=(const WaitAnnouncement &) = delete;

    bool active() const { return m_fd >= 0; }
    // The side file of a library: its real name (links followed) with ".waiters" after it.
    static QString sideFile(const QString &library);

private:
    int m_fd = -1;
};
} // namespace dao
