/*
 * Describes a table either before it exists or after. Unbound, its fields, indexes and properties
 * are kept in member lists. Bound to a connection and table name, every read asks the connection
 * and every append changes the database. For bound appends, duplicates are checked against the
 * current TableInfo. The DDL and the catalog rows are then written inside one savepoint, which is
 * rolled back if either throws. The connection is told to forget the table only after success.
 * Names compare without case throughout.
 */
#include "platform/db/TableDef.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"

namespace dao {
void TableDef::appendField(const Field &f)
{
    // This is checked before the bound or unbound split, so an unnamed field is refused either
    // way.
    if (f.Name.isEmpty())
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("字段没有名称"));
    if (!isBound()) {
        // Unbound duplicates are found in m_fields without case, so adding "Title" after "title"
        // throws DuplicateKey.
        for (const Field &g : std::as_const(m_fields))
            if (g.Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                throw Error(ErrorCode::DuplicateKey, QStringLiteral("字段 <%1> 已存在").arg(f.Name));
        m_fields << f;
        return;
    }
    Connection &c = Connection::require(m_conn);
    const TableInfo info = c.table(m_name);
    // A fieldPos of 0 or more means the table already has a field of that name.
    if (info.fieldPos(f.Name) >= 0)
        throw Error(ErrorCode::DuplicateKey, QStringLiteral("字段 <%1> 已存在").arg(f.Name));
    // The catalog is ensured before the savepoint opens, so the savepoint covers only the ALTER
    // and the new catalog row.
    c.ensureCatalog();
    c.beginSavepoint();
    try {
        c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                   .arg(Connection::quote(info.name), Connection::quote(f.Name), f.sqlDeclaration(false)));
        // The catalog is written from a TableInfo that holds just the new field, so only that
        // field's row is added.
        TableInfo one;
        one.name = info.name;
        one.fields << f;
        // The ordinal is one past the existing count: a table with 3 fields gets the new one
        // written as ordinal 4.
        const int ord = static_cast<int>(info.fields.size()) + 1;
        c.writeCatalog(one, ord);
        c.releaseSavepoint();
    } catch (...) {
        // On any exception, the ALTER and the catalog write are undone together and the error is
        // rethrown.
        c.rollbackSavepoint();
        throw;
    }
    // This runs only after the savepoint is released, so a failed append leaves the connection's
    // view of the table untouched.
    c.forget(info.name);
}

void TableDef::appendIndex(const dao::Index &ix)
{
    if (isBound()) {
        Connection &c = Connection::require(m_conn);
        TableInfo one = c.table(m_name);
        if (one.index(ix.Name))
            throw Error(ErrorCode::DuplicateKey, QStringLiteral("索引 <%1> 已存在").arg(ix.Name));
        // The catalog is written from made, the copy that was passed to indexSql, not from ix.
        dao::Index made = ix;
        const QString sql = Connection::indexSql(one, made);
        // The fields are cleared and the indexes cut down to the new one, so writeCatalog writes
        // only this index.
        one.fields.clear();
        one.indexes = {made};
        c.ensureCatalog();
        c.beginSavepoint();
        try {
            // When indexSql returns empty SQL, no index statement runs, but the catalog entry is
            // still written.
            if (!sql.isEmpty())
                c.exec(sql);
            c.writeCatalog(one);
            c.releaseSavepoint();
        } catch (...) {
            c.rollbackSavepoint();
            throw;
        }
        c.forget(one.name);
        return;
    }
    // Unbound indexes are checked against m_indexes without case before being added.
    for (const dao::Index &g : std::as_const(m_indexes))
        if (g.Name.compare(ix.Name, Qt::CaseInsensitive) == 0)
            throw Error(ErrorCode::DuplicateKey, QStringLiteral("索引 <%1> 已存在").arg(ix.Name));
    m_indexes << ix;
}

QList<Field> TableDef::Fields() const
{
    // A bound definition asks the connection on every call instead of keeping its own list.
    if (!isBound())
        return m_fields;
    return Connection::require(m_conn).table(m_name).fields;
}

bool TableDef::hasField(const QString &name) const
{
    // This goes through Fields, so the same lookup serves bound and unbound definitions.
    const QList<Field> fs = Fields();
    for (const Field &f : fs)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Field TableDef::field(const QString &name) const
{
    const QList<Field> fs = Fields();
    for (const Field &f : fs)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw Error(ErrorCode::NotFound, QStringLiteral("找不到字段 <%1>").arg(name));
}

QList<dao::Index> TableDef::Indexes() const
{
    if (!isBound())
        return m_indexes;
    return Connection::require(m_conn).table(m_name).indexes;
}

Property TableDef::property(const QString &name) const
{
    if (!isBound()) {
        // Unbound properties exist only after appendProperty. setPropertyValue below throws
        // NotFound instead of adding one.
        for (const Property &p : m_pendingProperties)
            if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
                return p;
        throw Error(ErrorCode::NotFound, QStringLiteral("找不到属性 <%1>").arg(name));
    }
    return Connection::require(m_conn).property(m_name, name);
}

bool TableDef::hasProperty(const QString &name) const
{
    if (!isBound()) {
        for (const Property &p : m_pendingProperties)
            if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    return Connection::require(m_conn).hasProperty(m_name, name);
}

void TableDef::setPropertyValue(const QString &name, const QVariant &value)
{
    if (!isBound()) {
        for (Property &p : m_pendingProperties)
            if (p.Name.compare(name, Qt::CaseInsensitive) == 0) {
                p.Value = value;
                return;
            }
        throw Error(ErrorCode::NotFound, QStringLiteral("找不到属性 <%1>").arg(name));
    }
    Connection::require(m_conn).setProperty(m_name, name, value);
}

void TableDef::appendProperty(const Property &p)
{
    if (!isBound()) {
        // hasProperty takes its unbound branch here, so duplicates are found in
        // m_pendingProperties without case.
        if (hasProperty(p.Name))
            throw Error(ErrorCode::DuplicateKey, QStringLiteral("属性 <%1> 已存在").arg(p.Name));
        m_pendingProperties << p;
        return;
    }
    // There is no duplicate check on this path; the property goes straight to the connection's
    // appendProperty.
    Connection::require(m_conn).appendProperty(m_name, p);
}

QStringList TableDef::propertyNames() const
{
    if (!isBound()) {
        QStringList out;
        // Names come back in the order the properties were appended.
        for (const Property &p : m_pendingProperties)
            out << p.Name;
        return out;
    }
    return Connection::require(m_conn).propertyNames(m_name);
}
} // namespace dao
