#include "platform/db/BlobReader.h"

#include "platform/db/Connection.h"

#include <sqlite3.h>

namespace dao {
BlobReader::BlobReader(Connection &conn, const QString &table, const QString &column)
    : m_conn(conn), m_table(table.toUtf8()), m_column(column.toUtf8())
{}

BlobReader::~BlobReader()
{
    close();
}

void BlobReader::close()
{
    if (!m_blob)
        return;
    // Its answer repeats the failure of a read on the handle, which that read reported already.
    sqlite3_blob_close(m_blob);
    m_blob = nullptr;
}

BlobReader::Result BlobReader::read(qint64 rowid, qint64 maxBytes, QByteArray &into)
{
    sqlite3 *db = m_conn.handle();
    if (!db) {
        m_lastError = QStringLiteral("数据库已关闭");
        return Result::failed;
    }
    // Moving the open handle to another row only seeks; opening one compiles a small program.
    int rc = m_blob ? sqlite3_blob_reopen(m_blob, rowid)
                    : sqlite3_blob_open(db, "main", m_table.constData(), m_column.constData(), rowid, 0, &m_blob);
    if (rc == SQLITE_OK) {
        const int n = sqlite3_blob_bytes(m_blob);
        if (n > maxBytes)
            return Result::tooLarge;
        into.resize(n);
        if (into.size() != n) {
            m_lastError = QStringLiteral("内存不足");
            return Result::failed;
        }
        rc = sqlite3_blob_read(m_blob, into.data(), n, 0);
        if (rc == SQLITE_OK)
            return Result::ok;
    }
    m_lastError = QString::fromUtf8(sqlite3_errmsg(db));
    // A handle that failed to move or read is of no further use.
    close();
    return Result::failed;
}
} // namespace dao
