#pragma once
// A named, typed property of a table (or of the database itself).
#include <QString>
#include <QVariant>

namespace dao {
class Property
{
public:
    Property() = default;
    Property(const QString &name, int type, const QVariant &value) : Name(name), Type(type), Value(value) {}

    QString Name;
    int Type = 0; // a DataType code
    QVariant Value;
};
} // namespace dao
