#pragma once
// One database file of the layer. A handle is a reference: copies share the connection, and Close closes it
// for all of them.
#include "platform/db/Connection.h"
#include "platform/db/Property.h"
#include "platform/db/Recordset.h"
#include "platform/db/Snapshot.h"
#include "platform/db/TableDef.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace dao {
class Connection;

class Database
{
public:
    Database() = default;

    // Opens an existing file shared, for reading and writing. Throws FileNotFound, ReadOnly, NotADatabase
    // (not SQLite, empty, cut short) or Busy.
    static Database OpenDatabase(const QString &path);
    // Opens an existing file for reading only: nothing is written into it (no catalog, no schema change);
    // every write fails with ReadOnly. A file without write permission opens too.
    static Database OpenDatabaseReadOnly(const QString &path);
    // Creates a new file with the layer's catalog and the locale as a database property; Exists when a file
    // is already there.
    static Database CreateDatabase(const QString &path, const QString &locale, bool durable = true);
    // Deletes a database file that no connection uses; Busy when this process or another has it open.
    static void removeDatabaseFile(const QString &path);
    // Renames the closed database file `replacement` over `path` in one step, so a reader sees the old file
    // or the new one and never neither; refused like removeDatabaseFile while `path` is in use.
    static void replaceDatabaseFile(const QString &path, const QString &replacement);
    static bool isOpenInProcess(const QString &path);
    // An identifier made safe for SQL text.
    static QString quoteName(const QString &identifier);

    // Another read-only handle on the file this one opened (not on whatever now has its name), for a reader
    // on another thread: NotFound when the name holds another file now.
    Database OpenReader() const;
    // The same from the file's identity (taken from an open handle), on any thread.
    static Database OpenReader(const Connection::FileIdentity &file);
    // True while a write transaction is open on this handle's connection.
    bool isWriting() const;
    // Runs write in a writer's transaction only when no other connection holds the write lock, without
    // waiting for it: for a write that may be left out (a kept total), so that it never makes another
    // program's command wait, nor waits itself. False when the lock was held (nothing written); an engine
    // failure of write throws as ever.
    bool writeIfFree(const std::function<void()> &write);
    // Equal stamps taken at two moments mean nothing was written into the file in between, through this
    // connection or any other (Connection::changeStamp).
    std::pair<qint64, qint64> changeStamp() const;

    bool isNull() const { return !m_conn; }
    bool isOpen() const;
    bool isReadOnly() const;
    QString Name() const;
    void Close();

    QStringList TableDefs() const;
    bool tableExists(const QString &name) const;
    TableDef tableDef(const QString &name) const; // throws NotFound
    TableDef CreateTableDef(const QString &name) const { return TableDef(name); }
    void appendTableDef(TableDef &tdf);
    void deleteTableDef(const QString &name);

    // The SQLite name of the table's index (catalog name), "" when the file does not hold it.
    QString sqliteIndexName(const QString &table, const QString &indexName) const;
    // Fields whose type in the catalog does not fit the column's declared type, one text each; those fields
    // are read by their declared type.
    QStringList catalogMismatches(const QString &table) const;

    // Table-type recordset on a table, on its primary index when it has one.
    Recordset OpenTable(const QString &name) const;
    // Snapshot of a query; values from outside go in params, never into the text.
    Snapshot OpenRecordset(const QString &sql, const QVariantList &params = {}) const;
    qint64 Execute(const QString &sql, const QVariantList &params = {});

    // Properties of the database itself.
    Property property(const QString &name) const;
    void appendProperty(const Property &p);

    std::shared_ptr<Connection> connection() const { return m_conn; }

private:
    explicit Database(std::shared_ptr<Connection> conn) : m_conn(std::move(conn)) {}
    std::shared_ptr<Connection> m_conn;
};
} // namespace dao
