#pragma once
// Lets another program take the library's write lock between the batches of a long writer (a folder or file-list
// import, a copy, a batch run), so that its short write waits about one batch and not the whole run. The engine
// keeps no queue: a waiting program sleeps between its tries, and a writer that begins its next transaction right
// after a commit keeps the lock before the sleeper wakes. So after each commit the writer looks whether anyone
// waits or has written lately, and pauses only then:
// - our programs announce their waits on a side file (dao::WaitAnnouncement), which the writer reads in some
//   microseconds (dao::WaitWatch): it pauses until the waiter is through (its transaction committed or given
//   up), at most longestPauseMs, after which it begins its next batch and waits its turn like any writer;
// - a program that does not announce is seen only once it has written (the engine's count of other connections'
//   commits). From then on, for as long as it writes again within spanMs, the writer leaves a gap of gapMs
//   (longer than such a program sleeps between its tries: up to 100 ms in the engine's own busy handler) each
//   time it has held the lock about heldMs, ending as soon as the program has committed: one write in per gap,
//   at a price in proportion to the time held, and a program writing every second is never new to it.
// With nobody beside it, a run never pauses. The span and the held time are read from the clock given (tests
// give a fake one); a pause itself is real, as the program it waits for.
#include "platform/db/Database.h"
#include "platform/db/WaitWatch.h"

#include <functional>
#include <memory>
#include <optional>

class writerYield
{
public:
    static constexpr qint64 longestPauseMs = 250;
    static constexpr qint64 gapMs = 110;
    // The longest the lock is held between two gaps while a program that does not announce writes beside the run:
    // its write waits about this long, and the run gives up gapMs of each heldMs + gapMs at most.
    static constexpr qint64 heldMs = 800;
    // How long after another program's last write or wait the writer still counts on it writing again.
    static constexpr qint64 spanMs = 5000;

    // Milliseconds on a clock that only moves forward; none: the process's monotonic clock.
    using Clock = std::function<qint64()>;
    explicit writerYield(Clock clock = {});

    // Right after each commit of the run on db, before its next transaction begins.
    void afterCommit(const dao::Database &db);
    // Whether another program has written or waited within spanMs: a batch then ends at its time rather than wait
    // for more rows.
    bool othersWriting() const;
    // The pauses made so far.
    int pauses() const { return m_pauses; }

private:
    // The engine's count of commits by other connections (PRAGMA data_version); nothing when it cannot be read.
    static std::optional<qint64> othersCommits(const dao::Database &db);
    // Pauses at most ms: while a waiter announces itself (announced), or until another program commits; answers
    // whether the pause ended before its time.
    bool pauseWhile(const dao::Database &db, qint64 ms, bool announced);

    Clock m_clock;
    std::unique_ptr<dao::WaitWatch> m_watch;
    std::optional<qint64> m_seen;
    // When another program last wrote or waited, on m_clock.
    std::optional<qint64> m_othersAt;
    // Whether the writes seen came from a program that does not announce its waits.
    bool m_unannounced = false;
    // When the lock was last let go for another program (or it was first seen writing), and when the run last
    // committed: the held time since the gap, and the length of a batch.
    qint64 m_gapEnded = 0;
    std::optional<qint64> m_lastCommit;
    int m_pauses = 0;
};
