/*
 * Wraps one cached sqlite3_stmt for a single use. The constructor takes the statement from the
 * connection's prepare, bind and bindAll set its parameters, step runs it through the connection,
 * and column, columnBytes and columnView read the current row. The destructor resets the statement
 * and clears its bindings, so the next user of the cached statement starts with no pending row and
 * no old parameters. It skips this when the connection has closed in the meantime. Engine result
 * codes other than success are handed to the connection's fail.
 */
#include "platform/db/Statement.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/oledate.h"

#include <sqlite3.h>

namespace dao {
Statement::Statement(Connection &conn, const QString &sql) : m_conn(conn), m_stmt(conn.prepare(sql))
{}

Statement::~Statement()
{
    // A wait of its step may have let the library be closed, which finalized the statement.
    if (!m_conn.isOpen())
        return;
    // Reset ends the pending step so the statement no longer holds its read. Clearing the bindings
    // sets every parameter back to NULL for the next use.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void Statement::bind(int pos, const QVariant &value)
{
    int rc = SQLITE_OK;
    // An invalid QVariant and a null one of any type both store SQL NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, pos);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            // Bool is stored as the integer 1 or 0.
            rc = sqlite3_bind_int(m_stmt, pos, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(m_stmt, pos, value.toLongLong());
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            rc = sqlite3_bind_double(m_stmt, pos, value.toDouble());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, pos, value.toDouble());
            break;
        case QMetaType::QDateTime:
            // Date and time values are stored as the REAL day number from toOleDate. A QDate is
            // taken as midnight of that day.
            rc = sqlite3_bind_double(m_stmt, pos, toOleDate(value.toDateTime()));
            break;
        case QMetaType::QDate:
            rc = sqlite3_bind_double(m_stmt, pos, toOleDate(QDateTime(value.toDate(), QTime(0, 0))));
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because b and u are locals that die at
            // the end of the case.
            rc = sqlite3_bind_blob64(m_stmt, pos, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Every other type, QString included, is stored as UTF-8 text through toString.
            const QByteArray u = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, pos, u.constData(), static_cast<sqlite3_uint64>(u.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    // Any failed bind, such as a position past the statement's parameter count, goes to the
    // connection tagged "bind".
    if (rc != SQLITE_OK)
        m_conn.fail(rc, QStringLiteral("bind"));
}

void Statement::bindAll(const QVariantList &values)
{
    // Parameters are numbered from 1, so values[0] binds ?1 and values[2] binds ?3.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool Statement::step()
{
    // A closed library has finalized m_stmt, as the destructor notes, so it must not be stepped.
    if (!m_conn.isOpen())
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("数据库已关闭"));
    const int rc = m_conn.step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any result other than a row or done, such as a busy or error code, is passed to fail with no
    // context text.
    m_conn.fail(rc, QString());
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int col) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, col));
}

QVariant Statement::column(int col) const
{
    // The QVariant type follows the value's storage class in this row, not the column's declared
    // type. One column can therefore yield different types from row to row.
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_stmt, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, col));
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        // The length comes from column_bytes, called after column_text, so embedded NUL bytes are
        // kept.
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col)));
    }
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_stmt, col);
        const int n = sqlite3_column_bytes(m_stmt, col);
        // SQLite may give a null pointer for a zero-length BLOB. That case becomes an empty but
        // non-null QByteArray, so it stays distinct from SQL NULL.
        return QVariant(p ? QByteArray(static_cast<const char *>(p), n) : QByteArray(""));
    }
    default:
        return QVariant();
    }
}

qint64 Statement::columnBytes(int col) const
{
    return sqlite3_column_bytes(m_stmt, col);
}

QByteArray Statement::columnView(int col) const
{
    const void *p = sqlite3_column_blob(m_stmt, col);
    const int n = sqlite3_column_bytes(m_stmt, col);
    // fromRawData points into SQLite's buffer without copying. A zero-length value follows the
    // same empty-not-null rule as column.
    return p ? QByteArray::fromRawData(static_cast<const char *>(p), n) : QByteArray("");
}
} // namespace dao
