#pragma once
// One BLOB value of one row, read or written piece by piece through the engine's incremental I/O, so that a
// large content never has to be held whole. The value's length is fixed when the row is written: a writer
// first stores zeroblob(n) and then fills it. Errors are dao::Error, as everywhere in the layer.
#include <QString>

#include <memory>

struct sqlite3_blob;

namespace dao {
class Connection;

class Blob
{
public:
    // Opens the value of `column` in the row `rowid` of `table`; throws NotFound when there is no such row.
    Blob(const std::shared_ptr<Connection> &conn, const QString &table, const QString &column, qint64 rowid,
         bool writable);
    ~Blob();
    Blob(const Blob &) = delete;
    Blob &operator=(const Blob &) = delete;

    qint64 size() const { return m_size; }
    // Reads or writes `count` bytes at `offset`; the range must lie inside the value.
    void read(qint64 offset, char *data, int count);
    void write(qint64 offset, const char *data, int count);

private:
    std::shared_ptr<Connection> m_conn;
    sqlite3_blob *m_blob = nullptr;
    qint64 m_size = 0;
};
} // namespace dao
