#pragma once
// A run of many small writes to one library (a batch window's rows, a tree command's texts) committed every few hundred
// rows or half a second, so that the run pays one disk sync per batch and not one per row. Each row's own transaction
// nests inside the open batch. Only rows of a batch that committed count as stored: a failed row or a failed commit
// rolls back the open batch alone, and the batches committed before it stand.
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "store/writerYield.h"

#include <QString>

#include <optional>

class ctreebook;

class libraryWriteBatch
{
public:
    static constexpr int defaultRows = 500;
    static constexpr qint64 defaultMs = 500;
    // A batch younger than longestMs waits for minRows rows, so that slow rows (or a machine under load) do
    // not make a sync every few rows.
    static constexpr int minRows = 100;
    static constexpr qint64 longestMs = 5000;

    explicit libraryWriteBatch(ctreebook &book, int maxRows = defaultRows, qint64 maxMs = defaultMs);
    explicit libraryWriteBatch(const dao::Database &db, int maxRows = defaultRows, qint64 maxMs = defaultMs);
    // Rolls back a batch left open: what the caller counts, it commits first.
    ~libraryWriteBatch();
    libraryWriteBatch(const libraryWriteBatch &) = delete;
    libraryWriteBatch &operator=(const libraryWriteBatch &) = delete;

    // One more row's writes are in the open batch.
    void rowStored();
    // The open batch holds rows and is due: maxRows rows; or minRows rows (at most maxRows) with its first row
    // maxMs old, or any rows that old while another program writes the library beside the run; or its first row
    // longestMs (at least maxMs) old.
    bool due() const;
    // Commits the open batch and opens the next; false when the commit failed: none of its rows counts, and
    // error() says why. The batch was rolled back, unless the commit failed at its sync: inDoubt() then holds
    // its rows, which may be in the file after all.
    bool commit();
    int inDoubt() const { return m_inDoubt; }
    // Rolls the open batch back and opens the next; answers how many rows it held.
    int rollback();
    int committed() const { return m_committed; }
    int pending() const { return m_pending; }
    QString error() const { return m_error; }

private:
    void begin();
    dao::Database m_db;
    std::optional<dao::Transaction> m_t;
    int m_maxRows;
    qint64 m_maxMs;
    int m_pending = 0;
    int m_committed = 0;
    int m_inDoubt = 0;
    QString m_error;
    qint64 m_started = 0; // when the open batch's first row came, on the batch clock (platform/batchclock.h)
    // Another program's turn at the lock after each commit.
    writerYield m_yield;
};
