#pragma once
// One open SQLite database: the handle, the statement cache, the catalog and the process-wide list of open
// files. Shared by the Database, TableDef and Recordset handles made from it.
#include "platform/db/Property.h"
#include "platform/db/TableInfo.h"
#include "platform/db/WaitAnnouncement.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace dao {
class Connection
{
public:
    // Opens an existing file for reading and writing; never creates one.
    static std::shared_ptr<Connection> open(const QString &path);
    // Opens an existing file for reading only: nothing is ever written into it, and a read-only file opens.
    static std::shared_ptr<Connection> openReadOnly(const QString &path);
    // Creates a new file; fails when one exists. A file that is not durable is never synced to the disk by
    // the engine: for a work file no one sees until its maker has synced it whole and renamed it.
    static std::shared_ptr<Connection> create(const QString &path, const QString &locale, bool durable = true);
    // The file a connection opened: its name and the identity it had then.
    struct FileIdentity
    {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
    };
    FileIdentity identity() const { return {m_path, m_device, m_inode}; }
    // Another read-only connection on that file (from any thread), for a reader on another thread; NotFound
    // when the name now holds another file (renamed or replaced since).
    static std::shared_ptr<Connection> openReader(const FileIdentity &file);
    // The connection behind `c`, or an Error when there is none or it was closed.
    static Connection &require(const std::shared_ptr<Connection> &c);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void close();
    bool isOpen() const { return m_db != nullptr; }
    bool isReadOnly() const { return m_readOnly; }
    QString path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }
    // True while a write transaction is open: other connections do not see what it wrote yet.
    bool isWriting() const;
    // True inside a transaction of ours: a statement then commits nothing of its own, its transaction's commit does.
    bool inTransaction() const { return m_savepointDepth > 0; }
    // Changes as far as this connection can tell: the rows it changed itself and the commits of every other
    // connection. Two equal stamps mean nothing was written in between; throws when the connection is closed.
    std::pair<qint64, qint64> changeStamp();

    // A cached prepared statement; throws on a syntax error or a closed connection.
    sqlite3_stmt *prepare(const QString &sql);
    // Throws the dao::Error that an SQLite result code stands for.
    [[noreturn]] void fail(int rc, const QString &context);
    // The same for a result code and the engine's text for it: the common causes (a failing or full disk, a
    // damaged file or one that is no library, no permission, a lock) in the user's words, the text after them.
    [[noreturn]] static void raise(int rc, const QString &text);
    // One step of a prepared statement of this connection; answers the engine's result. A statement that writes
    // outside any transaction commits itself, and waits for another program's lock as a writer's BEGIN does
    // (dao::BusyWait::retry): it fails at once, is reset and is tried again after a step of the wait.
    int step(sqlite3_stmt *stmt);
    // Runs one statement to its end; answers the number of rows changed.
    qint64 exec(const QString &sql, const QVariantList &params = {});
    // The first `count` bytes of a BLOB or TEXT value (all of it when shorter), read without the rest: the
    // engine walks only the pages that hold them. Throws NotFound when there is no such row.
    QByteArray readValueStart(const QString &table, const QString &column, qint64 rowid, qint64 count);
    // Calls `each` every `steps` steps of the engine while a statement of this connection runs (none when
    // `each` is empty): for work that must go on during one long statement, and for a stop it must see. Once `each`
    // answers true the statement ends there and fails (its transaction rolled back). `each` must not throw.
    void setProgress(int steps, std::function<bool()> each);

    QStringList tableNames();
    // The table's name as stored, "" when there is none (compared without case).
    QString actualTableName(const QString &name);
    // Fields and indexes of a table; throws NotFound.
    const TableInfo &table(const QString &name);
    void forget(const QString &name = QString());

    bool hasCatalog();
    // Makes the catalog tables (recording what adoption found for the tables already there). Only called
    // by operations that change the schema or properties, so reading a file never writes to it.
    void ensureCatalog();
    void writeCatalog(const TableInfo &info, int firstOrd = 1);
    // The CREATE INDEX statement of ix on the table; sets ix.sqliteName ("<table>:<index>").
    static QString indexSql(const TableInfo &info, Index &ix);
    // True when SQLite holds an index of that name.
    bool sqliteIndexExists(const QString &sqliteName);

    // Properties; tbl "" is the database itself.
    Property property(const QString &tbl, const QString &name);
    bool hasProperty(const QString &tbl, const QString &name);
    void appendProperty(const QString &tbl, const Property &p);
    void setProperty(const QString &tbl, const QString &name, const QVariant &value);
    QStringList propertyNames(const QString &tbl);

    // Savepoints, nested by depth. The outermost of a writer begins its transaction as a writer: it waits (the
    // busy time-out) for another connection's write to end before anything is read, so that no write inside
    // it can meet a lock later and fail at once. The outermost of a reader begins an ordinary transaction,
    // which lets other connections write meanwhile.
    void beginSavepoint(bool writer = true);
    void releaseSavepoint();
    void rollbackSavepoint();
    // How long a statement waits for another connection's lock before it fails as Busy, in ms (within a
    // dao::BusyWait scope: all its statements together).
    static constexpr int busyTimeoutMs = 4000;
    // Sets that wait for this connection (0: fail at once); busyTimeoutMs again with a negative ms.
    void setBusyWait(int ms);

    // True when a connection of this process has the file open.
    static bool isOpenInProcess(const QString &path);
    // Deletes a database file that nobody uses: refused (Busy) when a connection of this process has it
    // open, or when another process holds a lock on it.
    static void removeFile(const QString &path);
    // Puts the database file `replacement` in the place of `path` in one rename, under the same refusals.
    static void replaceFile(const QString &path, const QString &replacement);

    // Quotes an identifier for SQL text.
    static QString quote(const QString &identifier);

private:
    explicit Connection(const QString &path);
    static std::shared_ptr<Connection> openExisting(const QString &path, bool readOnly);
    // One try at it: Busy when another program's lock is met.
    static std::shared_ptr<Connection> openOnce(const QString &path, bool readOnly);
    void openHandle(int flags);
    void configure();
    TableInfo loadTable(const QString &actual);
    TableInfo adoptTable(const QString &actual);
    QString tableKey(const QString &tbl);

    static int onBusy(void *connection, int tries);

    QString m_path;
    int m_busyWaitMs = busyTimeoutMs;
    QString m_canonical;
    sqlite3 *m_db = nullptr;
    QHash<QString, sqlite3_stmt *> m_cache;
    QHash<QString, TableInfo> m_tables; // by lower-cased name
    std::function<bool()> m_progress;
    int m_catalog = -1; // -1 unknown, 0 no, 1 yes
    int m_savepointDepth = 0;
    // The outermost savepoint was opened inside a BEGIN of its own, which its release commits.
    bool m_ownTransaction = false;
    bool m_readOnly = false;
    // The wait for the outermost transaction's lock, announced until the transaction ends: a long writer of ours
    // goes on pausing until this writer is through.
    WaitAnnouncement m_waitedFor;
    // A BEGIN of ours runs: beginSavepoint waits for it.
    bool m_beginning = false;
    // The errno of a read the disk failed in the open transaction (0: none): what the engine answers for the
    // rest of it, its commit included, is that failure. Cleared when the transaction ends.
    int m_readFault = 0;
    bool m_immutable = false; // opened as a file nothing will change (on a read-only mount)
    // The opened file's identity, taken when it was opened.
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
} // namespace dao
