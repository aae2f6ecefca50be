#include "store/libraryWriteBatch.h"

#include "platform/batchclock.h"
#include "platform/db/Error.h"
#include "store/ctreebook.h"

#include <algorithm>

libraryWriteBatch::libraryWriteBatch(ctreebook &book, int maxRows, qint64 maxMs)
    : libraryWriteBatch(book.myDB(), maxRows, maxMs)
{}

libraryWriteBatch::libraryWriteBatch(const dao::Database &db, int maxRows, qint64 maxMs)
    : m_db(db), m_maxRows(maxRows < 1 ? 1 : maxRows), m_maxMs(maxMs)
{
    begin();
}

libraryWriteBatch::~libraryWriteBatch()
{
    m_t.reset();
}

void libraryWriteBatch::begin()
{
    m_pending = 0;
    m_t.reset();
    // The begin waits one busy time-out for another program's write to end (dao::BusyWait::retry).
    try {
        if (m_db.isOpen())
            m_t.emplace(m_db);
    } catch (const dao::Error &) {
        // No batch could be begun: each row then commits in its own transaction (which waits in turn), or fails
        // there and is reported by its writer.
        m_t.reset();
    }
}

void libraryWriteBatch::rowStored()
{
    if (!m_t) {
        ++m_committed; // the row's own transaction committed it
        return;
    }
    if (m_pending++ == 0)
        m_started = platform::batchClockMs();
}

bool libraryWriteBatch::due() const
{
    if (!m_t)
        return true; // each row committed on its own
    if (m_pending == 0)
        return false;
    const qint64 age = platform::batchClockMs() - m_started;
    return m_pending >= m_maxRows ||
           ((m_pending >= std::min(minRows, m_maxRows) || m_yield.othersWriting()) && age >= m_maxMs) ||
           age >= std::max(longestMs, m_maxMs);
}

bool libraryWriteBatch::commit()
{
    m_inDoubt = 0;
    if (m_t) {
        try {
            m_t->commit();
            m_committed += m_pending;
        } catch (const dao::Error &e) {
            // The transaction's end rolls the batch back (begin resets it), unless its sync failed: then its rows
            // may be in the file all the same.
            m_error = e.description().isEmpty() ? QStringLiteral("写入失败") : e.description();
            if (e.mayBeStored())
                m_inDoubt = m_pending;
            begin();
            return false;
        }
        m_yield.afterCommit(m_db);
    }
    begin();
    return true;
}

int libraryWriteBatch::rollback()
{
    const int dropped = m_pending;
    begin();
    return dropped;
}
