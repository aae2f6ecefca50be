#pragma once
// All or nothing for writes that belong together: a savepoint that is rolled back unless commit() is called.
#include "platform/db/Database.h"

namespace dao {
class Transaction
{
public:
    explicit Transaction(const Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    std::shared_ptr<Connection> m_conn;
    bool m_done = false;
};
} // namespace dao
