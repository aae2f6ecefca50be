#include "store/writerYield.h"

#include "platform/db/Error.h"

#include <chrono>
#include <thread>

namespace {
// How often a pause looks whether the other program's write has committed.
constexpr auto kLookEvery = std::chrono::milliseconds(2);
} // namespace

writerYield::writerYield()
{
    m_sincePause.start();
}

std::optional<qint64> writerYield::othersCommits(const dao::Database &db)
{
    try {
        if (db.isOpen())
            return db.changeStamp().second;
    } catch (const dao::Error &) {
        // No count: the run then only pauses on its clock, which lets a waiting program in all the same.
    }
    return std::nullopt;
}

void writerYield::afterCommit(const dao::Database &db)
{
    const std::optional<qint64> now = othersCommits(db);
    if (now && m_seen && *now != *m_seen) {
        m_othersWriting = true;
        m_quiet = 0;
    }
    m_seen = now;
    if (!m_othersWriting && m_sincePause.elapsed() < everyMs)
        return;
    QElapsedTimer pause;
    pause.start();
    bool wrote = false;
    while (!wrote && pause.elapsed() < pauseMs) {
        std::this_thread::sleep_for(kLookEvery);
        const std::optional<qint64> later = othersCommits(db);
        wrote = later && m_seen && *later != *m_seen;
        if (later)
            m_seen = later;
    }
    m_sincePause.restart();
    if (wrote) {
        m_othersWriting = true;
        m_quiet = 0;
    } else if (m_othersWriting && ++m_quiet >= quietPauses) {
        m_othersWriting = false;
        m_quiet = 0;
    }
}
