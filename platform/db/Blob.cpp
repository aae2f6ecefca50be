/*
 * Wraps one engine blob handle on a row's value: the constructor opens it and records its size,
 * read and write check each range against that size before calling the engine, and the destructor
 * closes it. Failures become dao::Error: NotFound for a missing table or a plain SQLITE_ERROR on
 * open, otherwise through the connection's fail().
 */
#include "platform/db/Blob.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"

#include <sqlite3.h>

namespace dao {
Blob::Blob(const std::shared_ptr<Connection> &conn, const QString &table, const QString &column, qint64 rowid,
           bool writable)
    : m_conn(conn)
{
    Connection &c = Connection::require(m_conn);
    const QByteArray t = c.actualTableName(table).toUtf8();
    // An empty name from actualTableName is taken as no such table.
    if (t.isEmpty())
        throw Error(ErrorCode::NotFound, QStringLiteral("没有表 <%1>").arg(table));
    const int rc = sqlite3_blob_open(c.handle(), "main", t.constData(), column.toUtf8().constData(), rowid,
                                     writable ? 1 : 0, &m_blob);
    if (rc != SQLITE_OK) {
        // The engine hands out a handle even on failure; it must be closed before the error is thrown.
        sqlite3_blob_close(m_blob);
        m_blob = nullptr;
        // Masking to the low byte drops extended result codes, so every SQLITE_ERROR variant
        // counts as not found.
        if ((rc & 0xff) == SQLITE_ERROR)
            throw Error(
                ErrorCode::NotFound,
                QStringLiteral("没有记录 %1: %2").arg(rowid).arg(QString::fromUtf8(sqlite3_errmsg(c.handle()))));
        c.fail(rc, QStringLiteral("blob"));
    }
    m_size = sqlite3_blob_bytes(m_blob);
}

Blob::~Blob()
{
    // Closing only ends the handle; every write was already made through write(), which reported its result.
    sqlite3_blob_close(m_blob);
}

void Blob::read(qint64 offset, char *data, int count)
{
    // offset + count is summed in 64 bits, so it cannot wrap; once past the check, offset is below
    // m_size and fits the int the engine takes.
    if (offset < 0 || count < 0 || offset + count > m_size)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("blob 读取超出范围"));
    const int rc = sqlite3_blob_read(m_blob, data, count, static_cast<int>(offset));
    if (rc != SQLITE_OK)
        Connection::require(m_conn).fail(rc, QStringLiteral("blob"));
}

void Blob::write(qint64 offset, const char *data, int count)
{
    if (offset < 0 || count < 0 || offset + count > m_size)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("blob 写入超出范围"));
    const int rc = sqlite3_blob_write(m_blob, data, count, static_cast<int>(offset));
    if (rc != SQLITE_OK)
        Connection::require(m_conn).fail(rc, QStringLiteral("blob"));
}
} // namespace dao
