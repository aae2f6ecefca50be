#pragma once
// Reads one column of a table row after row straight into the caller's buffer: the engine compiles nothing
// for each row and makes no copy of its own, unlike a statement's column.
#include <QByteArray>
#include <QString>

struct sqlite3_blob;

namespace dao {
class Connection;

class BlobReader
{
public:
    BlobReader(Connection &conn, const QString &table, const QString &column);
    ~BlobReader();
    BlobReader(const BlobReader &) = delete;
    BlobReader &operator=(const BlobReader &) = delete;

    enum class Result { ok, tooLarge, failed };
    // The bytes of the column in row `rowid` into `into`, whose memory is reused. tooLarge (nothing read) when
    // they are more than `maxBytes`; failed when the engine does not read them this way (no such row, a value
    // that is no blob or text, a damaged page): lastError says why, and a statement's read of the row meets the
    // same or gives the row as it is (a null value).
    Result read(qint64 rowid, qint64 maxBytes, QByteArray &into);
    QString lastError() const { return m_lastError; }
    // A row open here keeps its read transaction open: close before the transaction ends. The next read opens
    // again.
    void close();

private:
    Connection &m_conn;
    QByteArray m_table;
    QByteArray m_column;
    sqlite3_blob *m_blob = nullptr;
    QString m_lastError;
};
} // namespace dao
