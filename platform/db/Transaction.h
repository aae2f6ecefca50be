#pragma once
// All or nothing for writes that belong together: a savepoint that is rolled back unless commit() is called.
// The outermost one of a connection is a writer's (it first waits for another connection's write to end, then
// holds the write lock until it ends), unless it is made for reading (many reads that see one state of the file
// and let other connections write meanwhile) or for a file no other connection has.
#include "platform/db/Database.h"

namespace dao {
class Transaction
{
public:
    // alone: writes into a file no other connection has (a work file), begun as a reader would: nobody to wait
    // for, and the databases attached beside it are locked for writing only when written.
    enum class Use { write, read, alone };
    explicit Transaction(const Database &db, Use use = Use::write);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    std::shared_ptr<Connection> m_conn;
    bool m_done = false;
};
} // namespace dao
