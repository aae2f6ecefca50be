#pragma once
// A table definition. Made by Database::CreateTableDef it collects fields and indexes until
// Database::appendTableDef builds the table; got from Database::tableDef it stands for a table of the file
// and reads and writes its fields and properties there.
#include "platform/db/Field.h"
#include "platform/db/Index.h"
#include "platform/db/Property.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace dao {
class Connection;
class Database;

class TableDef
{
public:
    TableDef() = default;
    explicit TableDef(const QString &name) : m_name(name) {}

    QString Name() const { return m_name; }
    bool isBound() const { return m_conn != nullptr; }

    Field CreateField(const QString &name, int type, int size = 0) const { return Field(name, type, size); }
    dao::Index CreateIndex(const QString &name) const { return dao::Index(name); }
    Property CreateProperty(const QString &name, int type, const QVariant &value) const
    {
        return Property(name, type, value);
    }

    // Unbound: collected for the build. Bound: the column (index) is added to the table and the catalog (a
    // duplicate name fails).
    void appendField(const Field &f);
    void appendIndex(const dao::Index &ix);

    QList<Field> Fields() const;
    bool hasField(const QString &name) const;
    Field field(const QString &name) const; // throws NotFound
    QList<dao::Index> Indexes() const;

    // Properties. Unbound: appended ones are written when the table is built. Missing ones throw NotFound,
    // appending one that exists throws DuplicateKey.
    Property property(const QString &name) const;
    QVariant propertyValue(const QString &name) const { return property(name).Value; }
    bool hasProperty(const QString &name) const;
    void setPropertyValue(const QString &name, const QVariant &value);
    void appendProperty(const Property &p);
    QStringList propertyNames() const;

private:
    friend class Database;
    QString m_name;
    std::shared_ptr<Connection> m_conn;
    QList<Field> m_fields;
    QList<dao::Index> m_indexes;
    QList<Property> m_pendingProperties;
};
} // namespace dao
