#pragma once
// An index definition. Fields are given as the engine text "+pid;+id" (ascending only).
#include <QString>
#include <QStringList>

namespace dao {
class Index
{
public:
    Index() = default;
    explicit Index(const QString &name) : Name(name) {}

    QString Name;
    QString Fields;
    bool Primary = false;
    bool Unique = false;
    // The SQLite index that holds it; empty when the index is the table's rowid.
    QString sqliteName;

    // Field names in order, signs and blanks removed.
    QStringList columns() const;
};
} // namespace dao
