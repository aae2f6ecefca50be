/*
 * Runs the query once in the constructor and copies every column name and every row's values into
 * memory. All moves then walk that copy by m_pos, which runs from -1 (Bof) to the row count (Eof).
 * A move past either end throws NoCurrentRecord, and values can only be read at a position inside
 * those ends. Close drops the copy and marks the snapshot null.
 */
#include "platform/db/Snapshot.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"

namespace dao {
Snapshot::Snapshot(Connection &conn, const QString &sql, const QVariantList &params) : m_open(true)
{
    Statement s(conn, sql);
    s.bindAll(params);
    for (int i = 0; i < s.columnCount(); ++i)
        m_columns << s.columnName(i);
    while (s.step()) {
        QVariantList row;
        row.reserve(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            row << s.column(i);
        m_rows << row;
    }
    m_pos = 0;
}

void Snapshot::MoveFirst()
{
    m_pos = 0;
}

void Snapshot::MoveLast()
{
    // On an empty result this sets m_pos to -1, so Bof and Eof are then both true.
    m_pos = static_cast<int>(m_rows.size()) - 1;
}

void Snapshot::MoveNext()
{
    if (Eof())
        throw Error(ErrorCode::NoCurrentRecord, QStringLiteral("没有当前记录"));
    ++m_pos;
}

void Snapshot::MovePrevious()
{
    if (Bof())
        throw Error(ErrorCode::NoCurrentRecord, QStringLiteral("没有当前记录"));
    --m_pos;
}

QVariant Snapshot::value(const QString &field) const
{
    // This is a linear search without case, and the first match wins. If the query returns two
    // columns with the same name, the leftmost one is read.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(field, Qt::CaseInsensitive) == 0)
            return value(i);
    throw Error(ErrorCode::NotFound, QStringLiteral("找不到字段 <%1>").arg(field));
}

QVariant Snapshot::value(int col) const
{
    if (Eof() || Bof())
        throw Error(ErrorCode::NoCurrentRecord, QStringLiteral("没有当前记录"));
    if (col < 0 || col >= m_columns.size())
        throw Error(ErrorCode::NotFound, QStringLiteral("找不到第 %1 个字段").arg(col));
    return m_rows[m_pos][col];
}

void Snapshot::Close()
{
    m_open = false;
    m_rows.clear();
    m_columns.clear();
}
} // namespace dao
