#pragma once
// Lets another program take the library's write lock between the batches of a long writer (a folder or file-list
// import, a copy, a batch run), so that its short write waits about one batch and not the whole run. The engine
// keeps no queue: a waiting program sleeps between its tries, and a writer that begins its next transaction right
// after a commit keeps the lock before the sleeper wakes. So after each commit the writer looks whether anyone
// waits, and pauses only then:
// - our programs announce their waits on a side file (dao::WaitAnnouncement), which the writer reads in some
//   microseconds (dao::WaitWatch): it pauses until the waiter is through (its transaction committed or given
//   up), at most longestPauseMs, after which it begins its next batch and waits its turn like any writer;
// - a program that does not announce is seen only once it has written (the engine's count of other connections'
//   commits): while it writes, the writer pauses pauseMs after each commit (longer than such a program sleeps
//   between its tries: up to 100 ms in the engine's own busy handler), ending as soon as it committed again.
// With nobody beside it, a run never pauses.
#include "platform/db/Database.h"
#include "platform/db/WaitWatch.h"

#include <memory>
#include <optional>

class writerYield
{
public:
    static constexpr qint64 longestPauseMs = 250;
    static constexpr qint64 pauseMs = 110;
    // Commits after which nobody wrote or waited before another program's writes count as over.
    static constexpr int quietCommits = 3;

    // Right after each commit of the run on db, before its next transaction begins.
    void afterCommit(const dao::Database &db);
    // Whether another program has written or waited lately: a batch then ends at its time rather than wait for
    // more rows.
    bool othersWriting() const { return m_othersWriting; }
    // The pauses made so far.
    int pauses() const { return m_pauses; }

private:
    // The engine's count of commits by other connections (PRAGMA data_version); nothing when it cannot be read.
    static std::optional<qint64> othersCommits(const dao::Database &db);
    // Pauses at most ms: while a waiter announces itself (announced), or until another program commits; answers
    // whether the pause ended before its time.
    bool pauseWhile(const dao::Database &db, qint64 ms, bool announced);

    std::unique_ptr<dao::WaitWatch> m_watch;
    std::optional<qint64> m_seen;
    bool m_othersWriting = false;
    // Whether the writes seen came from a program that does not announce its waits.
    bool m_unannounced = false;
    int m_quiet = 0;
    int m_pauses = 0;
};
