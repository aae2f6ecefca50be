/*
 * The constructor begins a savepoint, commit() releases it, and the destructor rolls it back
 * otherwise; a second commit() does nothing.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"

namespace dao {
Transaction::Transaction(const Database &db, Use use) : m_conn(db.connection())
{
    Connection::require(m_conn).beginSavepoint(use == Use::write);
}

Transaction::~Transaction()
{
    if (!m_done && m_conn)
        m_conn->rollbackSavepoint();
}

void Transaction::commit()
{
    if (m_done)
        return;
    m_conn->releaseSavepoint();
    m_done = true;
}
} // namespace dao
