#pragma once
// One use of a prepared statement from the connection's cache: bound, stepped, then reset on destruction
// so no read transaction is left open between calls.
#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;

namespace dao {
class Connection;

class Statement
{
public:
    Statement(Connection &conn, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int pos, const QVariant &value); // pos counts from 1
    void bindAll(const QVariantList &values);
    // True when a row is ready; false when done. Engine errors throw dao::Error.
    bool step();
    int columnCount() const;
    QString columnName(int col) const;
    // INTEGER → qlonglong, REAL → double, TEXT → QString, BLOB → QByteArray, NULL → null QVariant.
    QVariant column(int col) const;
    qint64 columnBytes(int col) const;
    // A BLOB or TEXT column's bytes without a copy: valid until the next step or the end of this statement.
    QByteArray columnView(int col) const;

private:
    Connection &m_conn;
    sqlite3_stmt *m_stmt;
};
} // namespace dao
