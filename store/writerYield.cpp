#include "store/writerYield.h"

#include "platform/db/Error.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace {
// How often a pause looks whether the waiter is through.
constexpr auto kLookEvery = std::chrono::milliseconds(1);

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

writerYield::writerYield(Clock clock) : m_clock(clock ? std::move(clock) : Clock(steadyMs))
{}

bool writerYield::othersWriting() const
{
    return m_othersAt && m_clock() - *m_othersAt <= spanMs;
}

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
    // The pause is made on the real clock whatever clock paces the run: the program it lets in sleeps on it.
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
    const qint64 now = m_clock();
    const qint64 batch = m_lastCommit ? now - *m_lastCommit : 0;
    m_lastCommit = now;
    const std::optional<qint64> count = othersCommits(db);
    const bool wroteUnseen = count && m_seen && *count != *m_seen;
    if (m_watch->someoneWaits()) {
        // A program of ours waits: it is through when it no longer says so (its transaction ended).
        pauseWhile(db, longestPauseMs, true);
        m_seen = othersCommits(db); // its commit is no sign of a program that does not announce
        m_othersAt = m_clock();
        m_gapEnded = *m_othersAt;
        m_unannounced = false;
        return;
    }
    m_seen = count;
    if (wroteUnseen) {
        // It got in on its own, before the batch just committed began: its next write waits from then.
        m_othersAt = now;
        m_gapEnded = now - batch;
        m_unannounced = true;
    }
    if (!m_unannounced)
        return;
    if (!othersWriting()) {
        m_unannounced = false; // it stopped writing: the run goes on without gaps
        return;
    }
    // The gap comes before the next batch would hold the lock past heldMs since the last one.
    if (now - m_gapEnded + batch <= heldMs)
        return;
    if (pauseWhile(db, gapMs, false))
        m_othersAt = m_clock();
    m_seen = othersCommits(db);
    m_gapEnded = m_clock();
}
