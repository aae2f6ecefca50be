#pragma once
// The rows of one SQL query, read into memory when it is opened: exact RecordCount, moves both ways, fields
// by name (without case) or position. Values come back as SQLite holds them (integers as qlonglong, REAL as
// double, TEXT as QString, BLOB as QByteArray).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace dao {
class Connection;

class Snapshot
{
public:
    Snapshot() = default;
    Snapshot(Connection &conn, const QString &sql, const QVariantList &params);

    bool isNull() const { return !m_open; }
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool Eof() const { return m_rows.isEmpty() || m_pos >= m_rows.size(); }
    bool Bof() const { return m_rows.isEmpty() || m_pos < 0; }
    qint64 RecordCount() const { return m_rows.size(); }
    int fieldCount() const { return m_columns.size(); }
    QString fieldName(int i) const { return m_columns.value(i); }
    QVariant value(const QString &field) const; // throws NotFound / NoCurrentRecord
    QVariant value(int col) const;
    void Close();

private:
    bool m_open = false;
    QStringList m_columns;
    QList<QVariantList> m_rows;
    int m_pos = 0;
};
} // namespace dao
