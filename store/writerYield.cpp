#include "store/writerYield.h"

#include "platform/db/Error.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace {
// How often a pause looks whether the waiter is through.
constexpr auto kLookEvery = std::chrono::milliseconds(1);
} // namespace

std::optional<qint64> writerYield::othersCommits(const dao::Database &db)
{
    try {
        if (db.isOpen())
            return db.changeStamp().second;
    } catch (const dao::Error &) {
        // No count: another program is then seen only when it announces its wait.
    }
    return std::nullopt;
}

bool writerYield::pauseWhile(const dao::Database &db, qint64 ms, bool announced)
{
    ++m_pauses;
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < ms) {
        std::this_thread::sleep_for(kLookEvery);
        if (announced) {
            if (!m_watch->someoneWaits())
                return true;
            continue;
        }
        const std::optional<qint64> later = othersCommits(db);
        if (later && m_seen && *later != *m_seen)
            return true;
    }
    return false;
}

void writerYield::afterCommit(const dao::Database &db)
{
    if (!db.isOpen())
        return;
    const QString library = db.Name();
    if (!m_watch || m_watch->library() != library)
        m_watch = std::make_unique<dao::WaitWatch>(library);
    const std::optional<qint64> now = othersCommits(db);
    const bool wroteUnseen = now && m_seen && *now != *m_seen;
    if (m_watch->someoneWaits()) {
        // A program of ours waits: it is through when it no longer says so (its transaction ended).
        pauseWhile(db, longestPauseMs, true);
        m_seen = othersCommits(db); // its commit is no sign of a program that does not announce
        m_othersWriting = true;
        m_unannounced = false;
        m_quiet = 0;
        return;
    }
    m_seen = now;
    if (wroteUnseen) {
        m_othersWriting = true;
        m_unannounced = true;
        m_quiet = 0;
    } else if (m_othersWriting && ++m_quiet >= quietCommits) {
        m_othersWriting = false;
        m_unannounced = false;
        m_quiet = 0;
    }
    if (!m_unannounced)
        return;
    // A program that does not announce sleeps between its tries: the pause outlasts its sleep, and ends once it
    // has committed.
    if (pauseWhile(db, pauseMs, false)) {
        m_quiet = 0;
        m_seen = othersCommits(db);
    }
}
