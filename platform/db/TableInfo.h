#pragma once
// What the layer knows about one table: its fields and indexes, from the catalog or adopted from SQLite.
#include "platform/db/Field.h"
#include "platform/db/Index.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace dao {
struct TableInfo
{
    QString name; // as SQLite spells it
    QList<Field> fields;
    QList<Index> indexes;
    // The column that is the rowid (INTEGER PRIMARY KEY), "" when none.
    QString rowidColumn;
    // Catalog fields whose type does not fit the declared column type (the declared type is used).
    QStringList typeMismatches;

    int fieldPos(const QString &field) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].Name.compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    const Index *index(const QString &indexName) const
    {
        for (const Index &ix : indexes)
            if (ix.Name.compare(indexName, Qt::CaseInsensitive) == 0)
                return &ix;
        return nullptr;
    }
};
} // namespace dao
