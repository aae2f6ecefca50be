/*
 * Implements the Database handle by forwarding to the shared Connection. The static members wrap
 * Connection's open, create and file calls in a handle. The state queries and Close answer for a
 * null handle; the other members reach the connection through Connection::require. appendTableDef
 * turns an unbound TableDef into a table: it picks the rowid column, builds the column and index
 * SQL, then creates the table and its catalog rows inside one savepoint, and only then binds the
 * definition to this connection.
 */
#include "platform/db/Database.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"

namespace dao {
Database Database::OpenDatabase(const QString &path)
{
    return Database(Connection::open(path));
}

Database Database::OpenDatabaseReadOnly(const QString &path)
{
    return Database(Connection::openReadOnly(path));
}

Database Database::CreateDatabase(const QString &path, const QString &locale, bool durable)
{
    return Database(Connection::create(path, locale, durable));
}

void Database::removeDatabaseFile(const QString &path)
{
    Connection::removeFile(path);
}

void Database::replaceDatabaseFile(const QString &path, const QString &replacement)
{
    Connection::replaceFile(path, replacement);
}

bool Database::isOpenInProcess(const QString &path)
{
    return Connection::isOpenInProcess(path);
}

QString Database::quoteName(const QString &identifier)
{
    return Connection::quote(identifier);
}

bool Database::isOpen() const
{
    return m_conn && m_conn->isOpen();
}

Database Database::OpenReader() const
{
    // Passes the open file's identity, not its name, so the reader opens the file this handle
    // already has.
    return OpenReader(Connection::require(m_conn).identity());
}

Database Database::OpenReader(const Connection::FileIdentity &file)
{
    return Database(Connection::openReader(file));
}

bool Database::isWriting() const
{
    return m_conn && m_conn->isWriting();
}

bool Database::writeIfFree(const std::function<void()> &write)
{
    Connection &c = Connection::require(m_conn);
    // A wait of 0 makes a held write lock fail at once with Busy instead of waiting. The wait goes
    // back to -1 on the Error path and on success alike.
    c.setBusyWait(0);
    try {
        Transaction t(*this);
        write();
        t.commit();
    } catch (const Error &e) {
        c.setBusyWait(-1);
        // Only Busy becomes false; every other Error propagates unchanged.
        if (e.code() == ErrorCode::Busy)
            return false;
        throw;
    }
    c.setBusyWait(-1);
    return true;
}

std::pair<qint64, qint64> Database::changeStamp() const
{
    return Connection::require(m_conn).changeStamp();
}

bool Database::isReadOnly() const
{
    return m_conn && m_conn->isReadOnly();
}

QString Database::Name() const
{
    return m_conn ? m_conn->path() : QString();
}

void Database::Close()
{
    if (m_conn)
        m_conn->close();
}

QStringList Database::TableDefs() const
{
    return Connection::require(m_conn).tableNames();
}

bool Database::tableExists(const QString &name) const
{
    return !Connection::require(m_conn).actualTableName(name).isEmpty();
}

TableDef Database::tableDef(const QString &name) const
{
    // The name comes from the connection's table info, so the TableDef carries the stored spelling
    // rather than the one asked for, and it shares this handle's connection.
    const TableInfo &info = Connection::require(m_conn).table(name);
    TableDef t(info.name);
    t.m_conn = m_conn;
    return t;
}

void Database::appendTableDef(TableDef &tdf)
{
    Connection &c = Connection::require(m_conn);
    // Preconditions: a definition that is not yet bound, with a name and at least one field, whose
    // name no existing table already has.
    if (tdf.isBound())
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("表 <%1> 已在数据库中").arg(tdf.Name()));
    if (tdf.Name().isEmpty() || tdf.m_fields.isEmpty())
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("表定义不完整"));
    if (!c.actualTableName(tdf.Name()).isEmpty())
        throw Error(ErrorCode::DuplicateKey, QStringLiteral("表 <%1> 已存在").arg(tdf.Name()));

    TableInfo info;
    info.name = tdf.Name();
    info.fields = tdf.m_fields;
    // A primary index on one Long field makes that field the rowid.
    for (const Index &ix : std::as_const(tdf.m_indexes)) {
        const QStringList cols = ix.columns();
        // Example: a primary index on ID alone, with ID a Long, makes rowidColumn "ID". A primary
        // index on (A, B), or one on a Text field, is passed over.
        if (ix.Primary && cols.size() == 1) {
            const int pos = info.fieldPos(cols[0]);
            if (pos >= 0 && info.fields[pos].Type == dbLong) {
                info.rowidColumn = info.fields[pos].Name;
                break;
            }
        }
    }
    // Otherwise an auto-increment Long field is the rowid, so the database numbers the records.
    if (info.rowidColumn.isEmpty())
        for (const Field &f : std::as_const(info.fields))
            if (f.Type == dbLong && f.isAutoIncrement()) {
                info.rowidColumn = f.Name;
                break;
            }
    QStringList cols;
    for (const Field &f : std::as_const(info.fields))
        cols << Connection::quote(f.Name) + QLatin1Char(' ') +
                    f.sqlDeclaration(f.Name.compare(info.rowidColumn, Qt::CaseInsensitive) == 0);
    QStringList indexSql;
    // Every index goes into info.indexes, including one for which indexSql returns no statement,
    // so the catalog records it either way.
    for (Index ix : std::as_const(tdf.m_indexes)) {
        const QString sql = Connection::indexSql(info, ix);
        if (!sql.isEmpty())
            indexSql << sql;
        info.indexes << ix;
    }

    // The catalog is ensured before the savepoint. Everything after that runs as one unit, rolled
    // back on any exception and rethrown.
    c.ensureCatalog();
    c.beginSavepoint();
    try {
        // Catalog rows of a table that was dropped outside the layer are stale.
        c.exec(QStringLiteral("DELETE FROM dao_fields WHERE tbl=?"), {info.name});
        c.exec(QStringLiteral("DELETE FROM dao_indexes WHERE tbl=?"), {info.name});
        c.exec(QStringLiteral("DELETE FROM dao_properties WHERE tbl=?"), {info.name});
        c.exec(
            QStringLiteral("CREATE TABLE %1(%2)").arg(Connection::quote(info.name), cols.join(QStringLiteral(", "))));
        for (const QString &s : std::as_const(indexSql))
            c.exec(s);
        c.writeCatalog(info);
        c.forget(info.name);
        // Properties are appended only after the catalog rows are written and forget has run for
        // the new table.
        for (const Property &p : std::as_const(tdf.m_pendingProperties))
            c.appendProperty(info.name, p);
        c.releaseSavepoint();
    } catch (...) {
        c.rollbackSavepoint();
        throw;
    }
    // Binding and clearing happen only on success, so a failed append leaves tdf unbound with its
    // pending properties kept.
    tdf.m_conn = m_conn;
    tdf.m_pendingProperties.clear();
}

void Database::deleteTableDef(const QString &name)
{
    Connection &c = Connection::require(m_conn);
    // Resolved to the stored name, so DROP and the catalog deletes use the spelling the catalog
    // holds.
    const QString actual = c.actualTableName(name);
    if (actual.isEmpty())
        throw Error(ErrorCode::NotFound, QStringLiteral("找不到表 <%1>").arg(name));
    c.beginSavepoint();
    try {
        c.exec(QStringLiteral("DROP TABLE %1").arg(Connection::quote(actual)));
        // A file without the catalog has no catalog rows to delete.
        if (c.hasCatalog()) {
            c.exec(QStringLiteral("DELETE FROM dao_fields WHERE tbl=?"), {actual});
            c.exec(QStringLiteral("DELETE FROM dao_indexes WHERE tbl=?"), {actual});
            c.exec(QStringLiteral("DELETE FROM dao_properties WHERE tbl=?"), {actual});
        }
        c.releaseSavepoint();
    } catch (...) {
        c.rollbackSavepoint();
        throw;
    }
    // Reached only after the savepoint is released; a failure skips it.
    c.forget(actual);
}

QString Database::sqliteIndexName(const QString &table, const QString &indexName) const
{
    Connection &c = Connection::require(m_conn);
    const Index *ix = c.table(table).index(indexName);
    // Empty both when the catalog lacks the index and when the file holds no index of its SQLite
    // name.
    return ix && c.sqliteIndexExists(ix->sqliteName) ? ix->sqliteName : QString();
}

QStringList Database::catalogMismatches(const QString &table) const
{
    return Connection::require(m_conn).table(table).typeMismatches;
}

Recordset Database::OpenTable(const QString &name) const
{
    Connection::require(m_conn);
    return Recordset(m_conn, name);
}

Snapshot Database::OpenRecordset(const QString &sql, const QVariantList &params) const
{
    return Snapshot(Connection::require(m_conn), sql, params);
}

qint64 Database::Execute(const QString &sql, const QVariantList &params)
{
    Connection &c = Connection::require(m_conn);
    const qint64 n = c.exec(sql, params);
    // The statement may have changed the schema.
    c.forget();
    return n;
}

Property Database::property(const QString &name) const
{
    // An empty table name addresses the database's own properties rather than a table's.
    return Connection::require(m_conn).property(QString(), name);
}

void Database::appendProperty(const Property &p)
{
    Connection::require(m_conn).appendProperty(QString(), p);
}
} // namespace dao
