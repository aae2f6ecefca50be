#pragma once
// Lets another program take the library's write lock between the batches of a long writer (a folder or file-list
// import, a copy, a batch run), so that its short write waits about one batch and not the whole run. The engine
// keeps no queue: a waiting program sleeps between its tries, and a writer that begins its next transaction right
// after a commit keeps the lock before the sleeper wakes. So after a commit the writer lets go for a while (pauseMs,
// longer than a waiting program sleeps between its tries: 50 ms in ours, up to 100 ms in the engine's own busy
// handler) when another program has written since its previous commit, and at least once every everyMs in any case,
// so that a program waiting since the run began gets in as well; the pause ends as soon as the other program's
// write has committed. A run no other program writes beside pauses pauseMs once every everyMs.
#include "platform/db/Database.h"

#include <QElapsedTimer>

#include <optional>

class writerYield
{
public:
    static constexpr qint64 pauseMs = 110;
    static constexpr qint64 everyMs = 1000;
    // Pauses after which nobody wrote before another program's writes count as over.
    static constexpr int quietPauses = 3;

    writerYield();

    // Right after each commit of the run on db, before its next transaction begins.
    void afterCommit(const dao::Database &db);
    // Whether another program has written lately: a batch then ends at its time rather than wait for more rows.
    bool othersWriting() const { return m_othersWriting; }

private:
    // The engine's count of commits by other connections (PRAGMA data_version); nothing when it cannot be read.
    static std::optional<qint64> othersCommits(const dao::Database &db);

    std::optional<qint64> m_seen;
    QElapsedTimer m_sincePause;
    bool m_othersWriting = false;
    int m_quiet = 0;
};
