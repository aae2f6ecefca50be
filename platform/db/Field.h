#pragma once
// A field definition: name, type, width, zero-length setting, default and attributes.
#include <QString>

namespace dao {
// Type codes as the catalog stores them.
enum DataType : int {
    dbBoolean = 1,
    dbLong = 4,
    dbDate = 8,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

// Field attributes.
enum FieldAttribute : int {
    dbAutoIncrField = 16,
};

class Field
{
public:
    Field() = default;
    Field(const QString &name, int type, int size = 0);

    QString Name;
    int Type = dbText;
    // Width of a Text field in UTF-16 code units; 0 for the other types.
    int Size = 0;
    bool AllowZeroLength = false;
    // As given: "0", "", "Now()" or another literal; empty with hasDefault false means none.
    QString DefaultValue;
    bool hasDefault = false;
    int Attributes = 0;

    void setDefaultValue(const QString &value)
    {
        DefaultValue = value;
        hasDefault = true;
    }
    bool isAutoIncrement() const { return (Attributes & dbAutoIncrField) != 0; }
    // The column's declared SQL type and constraints, without the name.
    QString sqlDeclaration(bool rowidKey) const;
};
} // namespace dao
