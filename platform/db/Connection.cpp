#include "platform/db/Connection.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/SharedMapping.h"

#include "platform/db/BusyWait.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/jetlike.h"
#include "platform/db/oledate.h"
#include "platform/db/readahead.h"
#include "platform/filesync.h"
#include "platform/iofault.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace dao {
namespace {
constexpr int kPageSize = 4096;
constexpr int kDefaultTextWidth = 70;

// SQLite's own lock bytes: pending, reserved and the shared range.
constexpr off_t kLockFirst = 0x40000000;
constexpr off_t kLockLength = 2 + 510;

// Readers may be opened and closed on other threads: the list is only touched under its lock.
std::mutex &openFilesLock()
{
    static std::mutex m;
    return m;
}

QHash<QString, int> &openFiles()
{
    static QHash<QString, int> files;
    return files;
}

QString canonicalOf(const QString &path)
{
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

// Mounted read-only (a CD, a write-protected stick, a read-only share): nothing writes the file through this mount.
bool connectionOnReadOnlyMount(const QString &path)
{
    struct statvfs fs = {};
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// A log beside the library holding changes not yet in the file itself; empty when there is none.
QString connectionUnmergedLogOf(const QString &path)
{
    for (const QString &log : {path + QStringLiteral("-wal"), path + QStringLiteral("-journal")}) {
        const QFileInfo fi(log);
        if (fi.exists() && fi.size() > 0)
            return log;
    }
    return {};
}

// Whether a connection of some process has the library's log index open now: each holds a read lock on the
// index's byte 128 while it is connected. A log with such a holder is the live log of a library being written
// (seen here through a read-only view of a disk another program writes), not one left in a copy. Told from the
// system's table of locks, without opening the index: a close of it in this process would drop the engine's own
// locks on it. When the table cannot be read the log counts as left, and the library is not opened.
bool connectionLogIndexHeld(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path + QStringLiteral("-shm")).constData(), &st) != 0)
        return false;
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // "1: POSIX  ADVISORY  READ 4242 fe:00:123456 128 128"; a waiter's line ("1: -> POSIX …") holds nothing.
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(static_cast<qulonglong>(st.st_ino));
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4 || fields.at(1) == "->")
            continue;
        const qsizetype at = fields.indexOf(file);
        if (at < 0 || at + 2 >= fields.size())
            continue;
        bool ok = false;
        const qlonglong start = fields.at(at + 1).toLongLong(&ok);
        const qlonglong end = fields.at(at + 2) == "EOF" ? LLONG_MAX : fields.at(at + 2).toLongLong();
        if (ok && start <= 128 && end >= 128)
            return true;
    }
    return false;
}

bool ownerMayWrite(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Root passes every permission check, so the owner's write bit is what marks a file read-only here.
    return (st.st_mode & S_IWUSR) != 0 && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

void jetLikeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto text = [](sqlite3_value *v) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return QString::fromUtf8(p, sqlite3_value_bytes(v));
    };
    const auto *value = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    // The pattern is a bound value, the same for every row: it is read once per statement and kept with it.
    if (const auto *kept = static_cast<const JetPattern *>(sqlite3_get_auxdata(ctx, 1))) {
        sqlite3_result_int(ctx, kept->matchesUtf8(value, size) ? 1 : 0);
        return;
    }
    auto *pattern = new JetPattern(text(argv[1]));
    sqlite3_result_int(ctx, pattern->matchesUtf8(value, size) ? 1 : 0);
    sqlite3_set_auxdata(ctx, 1, pattern, [](void *p) { delete static_cast<JetPattern *>(p); });
}

// contains_text(value, text): whether value holds text, letters compared as the Jet matcher compares them
// (ASCII letters without case, and what folds to one): the engine's LIKE '%text%' for a text without
// wildcards, but on every byte of the value (LIKE stops at a NUL) and without decoding it.
void containsTextFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto lowerAscii = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : char(c); };
    // The text is a bound value, the same for every row: folded once per statement and kept with it.
    std::string own;
    const auto *needle = static_cast<const std::string *>(sqlite3_get_auxdata(ctx, 1));
    if (!needle) {
        const auto *p = reinterpret_cast<const unsigned char *>(sqlite3_value_text(argv[1]));
        const int n = sqlite3_value_bytes(argv[1]);
        own.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n && p; ++i)
            own.push_back(lowerAscii(p[i]));
        needle = &own;
        sqlite3_set_auxdata(ctx, 1, new std::string(own), [](void *f) { delete static_cast<std::string *>(f); });
    }
    const auto *value = reinterpret_cast<const unsigned char *>(sqlite3_value_text(argv[0]));
    const size_t size = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    if (!value) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const bool letters = std::any_of(needle->begin(), needle->end(), [](char c) { return c >= 'a' && c <= 'z'; });
    bool found;
    if (!letters) {
        found = needle->empty() || ::memmem(value, size, needle->data(), needle->size()) != nullptr;
    } else {
        thread_local std::string folded;
        foldForContains(value, size, folded);
        found = ::memmem(folded.data(), folded.size(), needle->data(), needle->size()) != nullptr;
    }
    sqlite3_result_int(ctx, found ? 1 : 0);
}

int typeFromDeclared(const QString &declared, int *width)
{
    const QString t = declared.trimmed().toUpper();
    *width = 0;
    static const QRegularExpression widthRe(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY")))
        return dbLongBinary;
    if (t.startsWith(QLatin1String("BOOL")) || t == QLatin1String("BIT") || t == QLatin1String("YESNO"))
        return dbBoolean;
    if (t.contains(QLatin1String("INT")) || (t.startsWith(QLatin1String("LONG")) && !t.contains(QLatin1String("TEXT"))))
        return dbLong;
    if (t.contains(QLatin1String("MEMO")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("LONGTEXT")))
        return dbMemo;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT"))) {
        const auto m = widthRe.match(t);
        const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
        *width = w > 0 ? w : kDefaultTextWidth;
        return dbText;
    }
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")) ||
        t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("FLOA")))
        return dbDate;
    return dbLongBinary;
}

// What SQLite stores a type as: 1 integers (Boolean, Long), 2 reals (dates), 3 text, 4 bytes; 0 unknown.
int storageFamily(int type)
{
    switch (type) {
    case dbBoolean:
    case dbLong:
        return 1;
    case dbDate:
        return 2;
    case dbText:
    case dbMemo:
        return 3;
    case dbLongBinary:
        return 4;
    default:
        return 0;
    }
}

QString defaultFromSql(const QVariant &dflt)
{
    if (dflt.isNull())
        return QString();
    QString d = dflt.toString().trimmed();
    if (d.contains(QLatin1String("julianday"), Qt::CaseInsensitive))
        return QStringLiteral("Now()");
    while (d.startsWith(QLatin1Char('(')) && d.endsWith(QLatin1Char(')')))
        d = d.mid(1, d.size() - 2).trimmed();
    if (d.size() >= 2 && d.startsWith(QLatin1Char('\'')) && d.endsWith(QLatin1Char('\'')))
        return d.mid(1, d.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    return d;
}

QVariant propertyToStorage(int type, const QVariant &v)
{
    switch (type) {
    case dbBoolean:
        return v.toBool() ? 1 : 0;
    case dbLong:
        return QVariant(static_cast<qlonglong>(v.toLongLong()));
    case dbDate:
        if (v.typeId() == QMetaType::QDateTime)
            return toOleDate(v.toDateTime());
        if (v.typeId() == QMetaType::QDate)
            return toOleDate(QDateTime(v.toDate(), QTime(0, 0)));
        return v.toDouble();
    case dbLongBinary:
        return v.toByteArray();
    default:
        return v.toString();
    }
}

QVariant propertyFromStorage(int type, const QVariant &v)
{
    if (v.isNull())
        return QVariant();
    switch (type) {
    case dbBoolean:
        return v.toLongLong() != 0;
    case dbLong:
        return static_cast<int>(v.toLongLong());
    case dbDate:
        return fromOleDate(v.toDouble());
    case dbLongBinary:
        return v.toByteArray();
    default:
        return v.toString();
    }
}
} // namespace

QString Connection::quote(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

Connection::Connection(const QString &path) : m_path(path)
{}

Connection::~Connection()
{
    close();
}

void Connection::openHandle(int flags)
{
    // Where the engine's shared index would fail, the engine is not let near the file: it would die of SIGBUS.
    if (!m_immutable) {
        if (const QString why = SharedMapping::refusal(m_path); !why.isEmpty())
            throw Error(ErrorCode::DiskIO, why);
    }
    QByteArray name = QFile::encodeName(m_path);
    if (m_immutable) {
        name = "file:" + QUrl::toPercentEncoding(QFileInfo(m_path).absoluteFilePath(), "/") + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags, readAheadVfs());
    if (rc != SQLITE_OK) {
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (rc == SQLITE_CANTOPEN && !QFileInfo::exists(m_path))
            throw Error(ErrorCode::FileNotFound, QStringLiteral("找不到文件 <%1>").arg(m_path));
        // Refused by the file layer: it became one of a held library's files since the look before the open.
        if (const QString held = HeldFiles::libraryOpenRefusal(m_path); rc == SQLITE_CANTOPEN && !held.isEmpty())
            throw Error(ErrorCode::HeldHere, held);
        // A file that is there but cannot be opened: the system refused it (permission, its folder).
        if (rc == SQLITE_CANTOPEN)
            throw Error(ErrorCode::ReadOnly, QStringLiteral("没有访问权限（") + msg + QStringLiteral("）"));
        raise(rc, msg);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, &Connection::onBusy, this);
    sqlite3_create_function_v2(m_db, "jet_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, jetLikeFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "contains_text", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               containsTextFunction, nullptr, nullptr, nullptr);
    // Statement journals and sorts stay in memory: a row of a large item otherwise spills its statement
    // journal into a temporary file, written and read again for every such row.
    sqlite3_exec(m_db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
}

void Connection::configure()
{
    m_canonical = canonicalOf(m_path);
    {
        std::lock_guard lock(openFilesLock());
        openFiles()[m_canonical] += 1;
    }
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) == 0) {
        m_device = static_cast<quint64>(st.st_dev);
        m_inode = static_cast<quint64>(st.st_ino);
    }
}

std::shared_ptr<Connection> Connection::openReader(const FileIdentity &file)
{
    // Looked at before the engine opens anything: another file under that name would share the log and
    // index files (named after it) with the connection that opened the first.
    const auto another = [&file] {
        return Error(ErrorCode::NotFound, QStringLiteral("<%1> 已不是打开的那个文件").arg(file.path));
    };
    struct stat st;
    if (::stat(QFile::encodeName(file.path).constData(), &st) != 0)
        throw Error(ErrorCode::FileNotFound, QStringLiteral("找不到文件 <%1>").arg(file.path));
    if (static_cast<quint64>(st.st_dev) != file.device || static_cast<quint64>(st.st_ino) != file.inode)
        throw another();
    std::shared_ptr<Connection> c = openExisting(file.path, true);
    if (c->m_device != file.device || c->m_inode != file.inode || file.inode == 0) {
        c->close();
        throw another();
    }
    return c;
}

bool Connection::isWriting() const
{
    return m_db && sqlite3_txn_state(m_db, nullptr) == SQLITE_TXN_WRITE;
}

std::pair<qint64, qint64> Connection::changeStamp()
{
    if (!m_db)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("数据库未打开"));
    Statement s(*this, QStringLiteral("PRAGMA data_version"));
    const qint64 others = s.step() ? s.column(0).toLongLong() : 0;
    return {sqlite3_total_changes64(m_db), others};
}

Connection &Connection::require(const std::shared_ptr<Connection> &c)
{
    if (!c || !c->isOpen())
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("数据库未打开"));
    return *c;
}

std::shared_ptr<Connection> Connection::open(const QString &path)
{
    return openExisting(path, false);
}

std::shared_ptr<Connection> Connection::openReadOnly(const QString &path)
{
    return openExisting(path, true);
}

std::shared_ptr<Connection> Connection::openExisting(const QString &path, bool readOnly)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || fi.isDir())
        throw Error(ErrorCode::FileNotFound, QStringLiteral("找不到文件 <%1>").arg(path));
    // The engine would refuse it too, before any lock: said here in words, without an open, whatever it holds (an
    // emptied log included).
    if (const QString refusal = HeldFiles::libraryOpenRefusal(path); !refusal.isEmpty())
        throw Error(ErrorCode::HeldHere, refusal);
    // Another program's library's log, index or journal: the engine would read it as a database, and a second
    // connection's locks on it are no business of this program.
    if (const QString refusal = HeldFiles::companionRefusal(path); !refusal.isEmpty())
        throw Error(ErrorCode::HeldHere, refusal);
    // A journal left beside a library this program has open would have the open wait its whole time-out for a
    // lock this program holds itself, and then blame another program: said at once, with what to do about it.
    if (const QString stray = HeldFiles::strayJournalRefusal(path); !stray.isEmpty())
        throw Error(ErrorCode::HeldHere, stray);
    // A folder or a link under the name of its log, index or journal fails the engine's open with a bare
    // "unable to open" or a disk error: said here with the thing in the way and what to do.
    if (const QString blocked = HeldFiles::blockedCompanionRefusal(path); !blocked.isEmpty())
        throw Error(ErrorCode::HeldHere, blocked);
    // SQLite takes an empty file for an empty database; it is not a library and must stay untouched.
    if (fi.size() == 0)
        throw Error(ErrorCode::NotADatabase, QStringLiteral("<%1> 不是书库文件").arg(path));
    if (!readOnly && !ownerMayWrite(path))
        throw Error(ErrorCode::ReadOnly, QStringLiteral("<%1> 是只读文件").arg(path));

    // The open waits for another program's lock one time-out in total, outside the engine's calls: a try that
    // meets it is closed and made again, and the wait's messages run in between.
    std::shared_ptr<Connection> opened;
    BusyWait::retry(
        busyTimeoutMs, [&] { opened = openOnce(path, readOnly); }, path);
    return opened;
}

std::shared_ptr<Connection> Connection::openOnce(const QString &path, bool readOnly)
{
    std::shared_ptr<Connection> c(new Connection(path));
    c->m_readOnly = readOnly;
    // A library in write-ahead mode needs its index file beside it even to be read, and a read-only mount
    // cannot have one made. Nothing changes the file there, so it is read as a file that never changes. A log
    // left beside it (a copy taken while a program was writing, with or without its index) holds changes the
    // file lacks and may be cut anywhere: read without it the library would look older than it was, read
    // through it as it happened to be copied. It is named and the library is not opened. Only a log that a
    // connection holds open now is a live one, read as the engine reads any.
    if (readOnly && connectionOnReadOnlyMount(path)) {
        const QString log = connectionUnmergedLogOf(path);
        if (!log.isEmpty() && !connectionLogIndexHeld(path))
            throw Error(
                ErrorCode::ReadOnly,
                QStringLiteral("<%1> 在只读的磁盘上，它的日志文件 <%2> 中有未写入书库的修改，不能打开").arg(path, log));
        if (log.isEmpty() && !QFileInfo::exists(path + QStringLiteral("-shm")))
            c->m_immutable = true;
    }
    c->openHandle(readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    // SQLite quietly falls back to read-only when it may not write.
    if (!readOnly && sqlite3_db_readonly(c->m_db, "main") == 1) {
        c->close();
        throw Error(ErrorCode::ReadOnly, QStringLiteral("<%1> 是只读文件").arg(path));
    }
    try {
        Statement probe(*c, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        probe.step();
        // A file cut short: its header promises more pages than the file holds (only meaningful while no
        // write-ahead log carries pages not yet copied back).
        // The engine's log is named after the library's path with links resolved.
        const QString resolved = QFileInfo(path).canonicalFilePath();
        const QFileInfo wal((resolved.isEmpty() ? path : resolved) + QStringLiteral("-wal"));
        if (!wal.exists() || wal.size() == 0) {
            qint64 pages = 0, pageSize = 0;
            {
                Statement s(*c, QStringLiteral("PRAGMA page_count"));
                if (s.step())
                    pages = s.column(0).toLongLong();
            }
            {
                Statement s(*c, QStringLiteral("PRAGMA page_size"));
                if (s.step())
                    pageSize = s.column(0).toLongLong();
            }
            if (pages * pageSize > QFileInfo(path).size())
                throw Error(ErrorCode::NotADatabase, QStringLiteral("<%1> 已损坏").arg(path));
        }
        // The sync level is not kept in the file. A library in write-ahead mode gets the level it was made
        // with: each commit syncs the log, so that what the user is told is saved survives a power cut too;
        // long writers commit in batches, which keeps the cost to one sync per batch.
        if (!readOnly) {
            bool wal = false;
            {
                Statement s(*c, QStringLiteral("PRAGMA journal_mode"));
                wal = s.step() && s.column(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            }
            if (wal)
                c->exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
    } catch (const Error &e) {
        c->close();
        if (e.code() == ErrorCode::Engine)
            throw Error(ErrorCode::NotADatabase,
                        QStringLiteral("书库文件已损坏或不是书库文件（") + e.description() + QStringLiteral("）"));
        throw;
    }
    c->configure();
    return c;
}

std::shared_ptr<Connection> Connection::create(const QString &path, const QString &locale, bool durable)
{
    // The name passes the door; the log, index and journal the engine makes after it are this library's own, and
    // only must not be files the engine holds for another.
    if (const QString refusal = HeldFiles::writeRefusal(path); !refusal.isEmpty())
        throw Error(ErrorCode::HeldHere, refusal);
    for (const QString &made :
         {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")})
        if (const QString refusal = HeldFiles::heldWriteRefusal(made); !refusal.isEmpty())
            throw Error(ErrorCode::HeldHere, refusal);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw Error(ErrorCode::Exists, QStringLiteral("<%1> 已存在").arg(path));
    // Made here, atomically, so that a file appearing meanwhile is never taken over.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            throw Error(ErrorCode::Exists, QStringLiteral("<%1> 已存在").arg(path));
        throw Error(ErrorCode::ReadOnly,
                    QStringLiteral("不能创建 <%1>: %2").arg(path, platform::IoFault::reason(errno)));
    }
    ::close(fd);
    std::shared_ptr<Connection> c(new Connection(path));
    try {
        c->openHandle(SQLITE_OPEN_READWRITE);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    try {
        if (!durable)
            c->exec(QStringLiteral("PRAGMA synchronous=OFF"));
        c->exec(QStringLiteral("PRAGMA page_size=%1").arg(kPageSize));
        // Write-ahead log: readers and the writer of another program do not block each other, and a killed
        // process leaves the file whole. It is a property of the file, so later opens keep it.
        c->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (durable)
            c->exec(QStringLiteral("PRAGMA synchronous=FULL"));
        c->ensureCatalog();
        c->appendProperty(QString(), Property(QStringLiteral("Locale"), dbText, locale));
    } catch (...) {
        c->close();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        throw;
    }
    c->configure();
    return c;
}

void Connection::close()
{
    if (!m_db)
        return;
    for (sqlite3_stmt *s : std::as_const(m_cache))
        sqlite3_finalize(s);
    m_cache.clear();
    m_tables.clear();
    while (m_savepointDepth > 0) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_savepointDepth = 0;
    }
    m_ownTransaction = false;
    m_waitedFor = WaitAnnouncement();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (!m_canonical.isEmpty()) {
        std::lock_guard lock(openFilesLock());
        auto &files = openFiles();
        if (--files[m_canonical] <= 0)
            files.remove(m_canonical);
        m_canonical.clear();
    }
}

sqlite3_stmt *Connection::prepare(const QString &sql)
{
    if (!m_db)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("数据库已关闭"));
    auto it = m_cache.constFind(sql);
    if (it != m_cache.constEnd())
        return it.value();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v3(m_db, u.constData(), static_cast<int>(u.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, QString());
    }
    m_cache.insert(sql, stmt);
    return stmt;
}

void Connection::fail(int rc, const QString &context)
{
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // A read the disk failed inside a transaction leaves the engine refusing the rest of it (its pager keeps the
    // error until the transaction ends, and a write after it is refused as damage) with no read of its own: the
    // statements after it, the commit included, answer the disk's error too, never damage.
    const int primary = rc & 0xff;
    if (m_db && (rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_CORRUPTFS)) {
        const int error = takeFileError(rc);
        m_readFault = error ? error : EIO;
        throw Error(ErrorCode::DiskIO, platform::IoFault::reason(m_readFault));
    }
    if (m_db && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)) {
        if (const int error = takeReadError()) {
            m_readFault = error;
            throw Error(ErrorCode::DiskIO, platform::IoFault::reason(error));
        }
        // A failed commit may already have ended the transaction: its savepoint is still open.
        if (m_readFault != 0 && (m_savepointDepth > 0 || sqlite3_get_autocommit(m_db) == 0))
            throw Error(ErrorCode::DiskIO, platform::IoFault::reason(m_readFault));
    }
    // A statement outside a transaction commits itself: failed at that commit's sync, what it wrote may be in the
    // file all the same, as for a transaction's commit.
    const bool ownCommitSynced = (rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_DIR_FSYNC) && m_savepointDepth == 0;
    try {
        raise(rc, context.isEmpty() ? msg : context + QStringLiteral(": ") + msg);
    } catch (Error &e) {
        if (ownCommitSynced)
            e.setMayBeStored();
        throw;
    }
}

void Connection::raise(int rc, const QString &text)
{
    // The user reads the cause in words of their own; the engine's English follows only as the detail.
    const auto said = [&text](const QString &words) {
        return words + QStringLiteral("（") + text + QStringLiteral("）");
    };
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_ROWID:
        throw Error(ErrorCode::DuplicateKey, text);
    default:
        break;
    }
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        // The engine's words add nothing here, and the user reads only their own.
        throw Error(ErrorCode::Busy, QStringLiteral("书库正被其他程序使用"));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: {
        // The engine takes a page it could not read for a damaged one in places; the file layer kept the
        // system's errno of the read it failed. Only bytes that read back wrong are damage: a disk that failed
        // to read them is named, so that a good library is not given up for a passing disk fault.
        if (const int error = takeReadError())
            throw Error(ErrorCode::DiskIO, platform::IoFault::reason(error));
        throw Error(ErrorCode::NotADatabase, said(QStringLiteral("书库文件已损坏或不是书库文件")));
    }
    case SQLITE_READONLY:
        throw Error(ErrorCode::ReadOnly, said(QStringLiteral("书库只读")));
    case SQLITE_PERM:
    case SQLITE_AUTH:
        throw Error(ErrorCode::ReadOnly, said(QStringLiteral("没有访问权限")));
    case SQLITE_CANTOPEN:
        throw Error(ErrorCode::FileNotFound, said(QStringLiteral("不能打开文件")));
    case SQLITE_TOOBIG:
        throw Error(ErrorCode::FieldTooSmall, text);
    // The user is told why in words of the system's own, from the errno behind the failure where the file layer
    // kept it: the engine makes a full disk met by a sync, truncation or growth an I/O error.
    case SQLITE_FULL:
        throw Error(ErrorCode::DiskFull, platform::IoFault::reason(ENOSPC));
    case SQLITE_IOERR: {
        const int error = takeFileError(rc);
        if (error == ENOSPC || error == EDQUOT)
            throw Error(ErrorCode::DiskFull, platform::IoFault::reason(error));
        throw Error(ErrorCode::DiskIO, platform::IoFault::reason(error ? error : EIO));
    }
    default:
        throw Error(ErrorCode::Engine, text);
    }
}

QByteArray Connection::readValueStart(const QString &table, const QString &column, qint64 rowid, qint64 count)
{
    if (!m_db)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("数据库已关闭"));
    sqlite3_blob *blob = nullptr;
    const int rc =
        sqlite3_blob_open(m_db, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowid, 0, &blob);
    if (rc != SQLITE_OK) {
        sqlite3_blob_close(blob);
        // The engine answers a missing row with a plain error: told apart by its own message.
        if (rc == SQLITE_ERROR && QString::fromUtf8(sqlite3_errmsg(m_db)).contains(QLatin1String("no such rowid")))
            throw Error(ErrorCode::NotFound, QStringLiteral("没有记录 %1").arg(rowid));
        fail(rc, table);
    }
    const qint64 n = std::clamp<qint64>(count, 0, sqlite3_blob_bytes(blob));
    QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
    const int read = n > 0 ? sqlite3_blob_read(blob, bytes.data(), static_cast<int>(n), 0) : SQLITE_OK;
    sqlite3_blob_close(blob);
    if (read != SQLITE_OK)
        fail(read, table);
    return bytes;
}

void Connection::setProgress(int steps, std::function<bool()> each)
{
    if (!m_db)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("数据库已关闭"));
    m_progress = std::move(each);
    if (!m_progress || steps <= 0) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        m_db, steps, [](void *self) { return static_cast<Connection *>(self)->m_progress() ? 1 : 0; }, this);
}

int Connection::step(sqlite3_stmt *stmt)
{
    // Inside a transaction of ours its BEGIN has waited, and a statement that has stepped holds what it locked.
    const bool commitsItself = !m_beginning && m_savepointDepth == 0 && !m_readOnly && !m_immutable &&
                               sqlite3_stmt_busy(stmt) == 0 && sqlite3_stmt_readonly(stmt) == 0 &&
                               sqlite3_get_autocommit(m_db) != 0;
    if (!commitsItself)
        return sqlite3_step(stmt);
    // The engine rolls back the statement's own transaction when it meets the lock (at its first write or at its
    // commit), so that it can be run again whole.
    int rc = SQLITE_OK;
    BusyWait::retry(
        m_busyWaitMs,
        [&] {
            if (!m_db) // the wait's messages closed the library
                throw Error(ErrorCode::InvalidOperation, QStringLiteral("数据库已关闭"));
            rc = sqlite3_step(stmt);
            if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
                sqlite3_reset(stmt);
                fail(rc, QString());
            }
        },
        m_path);
    return rc;
}

qint64 Connection::exec(const QString &sql, const QVariantList &params)
{
    if (!m_db)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("数据库已关闭"));
    // Schema statements are not cached: the cache would hold them against the tables they change.
    sqlite3_stmt *stmt = nullptr;
    const QByteArray u = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, u.constData(), static_cast<int>(u.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, QString());
    }
    struct Finalize
    {
        sqlite3_stmt *s;
        ~Finalize() { sqlite3_finalize(s); }
    } guard{stmt};
    if (!stmt)
        return 0;
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        if (v.isNull())
            rc = sqlite3_bind_null(stmt, i + 1);
        else if (v.typeId() == QMetaType::QByteArray)
            rc = sqlite3_bind_blob64(stmt, i + 1, v.toByteArray().constData(),
                                     static_cast<sqlite3_uint64>(v.toByteArray().size()), SQLITE_TRANSIENT);
        else if (v.typeId() == QMetaType::Double)
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        else
            rc = sqlite3_bind_text64(stmt, i + 1, v.toString().toUtf8().constData(),
                                     static_cast<sqlite3_uint64>(v.toString().toUtf8().size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        if (rc != SQLITE_OK)
            fail(rc, QString());
    }
    while ((rc = step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(rc, QString());
    return sqlite3_changes64(m_db);
}

QStringList Connection::tableNames()
{
    QStringList out;
    Statement s(*this,
                QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                               "ESCAPE '\\' AND name NOT LIKE 'dao\\_%' ESCAPE '\\' ORDER BY rowid"));
    while (s.step())
        out << s.column(0).toString();
    return out;
}

QString Connection::actualTableName(const QString &name)
{
    if (name.isEmpty())
        return QString();
    for (const QString &t : tableNames())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return QString();
}

const TableInfo &Connection::table(const QString &name)
{
    const QString key = name.toLower();
    auto it = m_tables.constFind(key);
    if (it != m_tables.constEnd())
        return it.value();
    const QString actual = actualTableName(name);
    if (actual.isEmpty())
        throw Error(ErrorCode::NotFound, QStringLiteral("找不到表 <%1>").arg(name));
    return *m_tables.insert(key, loadTable(actual));
}

void Connection::forget(const QString &name)
{
    if (name.isEmpty())
        m_tables.clear();
    else
        m_tables.remove(name.toLower());
}

bool Connection::hasCatalog()
{
    if (m_catalog < 0) {
        Statement s(*this,
                    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='dao_fields'"));
        m_catalog = s.step() && s.column(0).toInt() > 0 ? 1 : 0;
    }
    return m_catalog == 1;
}

TableInfo Connection::loadTable(const QString &actual)
{
    TableInfo adopted = adoptTable(actual);
    if (!hasCatalog())
        return adopted;
    TableInfo info;
    info.name = actual;
    info.rowidColumn = adopted.rowidColumn;
    {
        Statement s(*this, QStringLiteral("SELECT name, type, size, allow_zero_length, default_value, attributes "
                                          "FROM dao_fields WHERE tbl=? ORDER BY ord"));
        s.bind(1, actual);
        while (s.step()) {
            Field f(s.column(0).toString(), s.column(1).toInt(), s.column(2).toInt());
            f.AllowZeroLength = s.column(3).toInt() != 0;
            if (!s.column(4).isNull())
                f.setDefaultValue(s.column(4).toString());
            f.Attributes = s.column(5).toInt();
            // The catalog row stands only for a column that is really there.
            const int pos = adopted.fieldPos(f.Name);
            if (pos < 0)
                continue;
            // A catalog type that does not fit the declared column is damage: the column's own type is used.
            const Field &declared = adopted.fields[pos];
            if (storageFamily(f.Type) == 0 || storageFamily(f.Type) != storageFamily(declared.Type)) {
                info.typeMismatches << QStringLiteral("%1.%2: 目录类型 %3, 字段类型 %4")
                                           .arg(actual, f.Name)
                                           .arg(f.Type)
                                           .arg(declared.Type);
                f.Type = declared.Type;
                f.Size = declared.Type == dbText ? (f.Size > 0 ? f.Size : declared.Size) : 0;
            }
            info.fields << f;
        }
    }
    if (info.fields.isEmpty()) {
        adopted.typeMismatches = info.typeMismatches;
        return adopted; // a table made outside the layer
    }
    // Columns added outside the layer keep what adoption found.
    for (const Field &f : std::as_const(adopted.fields))
        if (info.fieldPos(f.Name) < 0)
            info.fields << f;
    {
        Statement s(*this, QStringLiteral("SELECT name, fields, is_primary, is_unique, sqlite_name FROM dao_indexes "
                                          "WHERE tbl=? ORDER BY is_primary DESC, name"));
        s.bind(1, actual);
        while (s.step()) {
            Index ix(s.column(0).toString());
            ix.Fields = s.column(1).toString();
            ix.Primary = s.column(2).toInt() != 0;
            ix.Unique = s.column(3).toInt() != 0;
            ix.sqliteName = s.column(4).toString();
            info.indexes << ix;
        }
    }
    return info;
}

TableInfo Connection::adoptTable(const QString &actual)
{
    TableInfo info;
    info.name = actual;
    QString createSql;
    {
        Statement s(*this, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"));
        s.bind(1, actual);
        if (s.step())
            createSql = s.column(0).toString();
    }
    int pkCount = 0;
    QString pkName, pkType;
    {
        Statement s(*this, QStringLiteral("SELECT name, type, dflt_value, pk FROM pragma_table_info(?)"));
        s.bind(1, actual);
        while (s.step()) {
            int width = 0;
            Field f(s.column(0).toString(), typeFromDeclared(s.column(1).toString(), &width), 0);
            f.Size = width;
            f.AllowZeroLength = true;
            const QString d = defaultFromSql(s.column(2));
            if (!s.column(2).isNull())
                f.setDefaultValue(d);
            if (s.column(3).toInt() > 0) {
                ++pkCount;
                pkName = f.Name;
                pkType = s.column(1).toString().trimmed().toUpper();
            }
            info.fields << f;
        }
    }
    if (pkCount == 1 && pkType == QLatin1String("INTEGER")) {
        info.rowidColumn = pkName;
        Index ix(QStringLiteral("primaryKey"));
        ix.Fields = QLatin1Char('+') + pkName;
        ix.Primary = ix.Unique = true;
        info.indexes << ix;
        if (createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
            info.fields[info.fieldPos(pkName)].Attributes |= dbAutoIncrField;
    }
    QList<QPair<QString, bool>> lists; // sqlite index name, unique; origin pk marks the primary one
    QStringList origins;
    {
        Statement s(*this,
                    QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC"));
        s.bind(1, actual);
        while (s.step()) {
            lists << qMakePair(s.column(0).toString(), s.column(1).toInt() != 0);
            origins << s.column(2).toString();
        }
    }
    for (int i = 0; i < lists.size(); ++i) {
        Index ix;
        ix.sqliteName = lists[i].first;
        ix.Unique = lists[i].second;
        ix.Primary = origins[i] == QLatin1String("pk");
        const QString prefix = actual + QLatin1Char(':');
        if (ix.Primary)
            ix.Name = QStringLiteral("primaryKey");
        else if (ix.sqliteName.startsWith(prefix, Qt::CaseInsensitive))
            ix.Name = ix.sqliteName.mid(prefix.size());
        else
            ix.Name = ix.sqliteName;
        QStringList cols;
        Statement s(*this, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
        s.bind(1, ix.sqliteName);
        while (s.step())
            cols << QLatin1Char('+') + s.column(0).toString();
        ix.Fields = cols.join(QLatin1Char(';'));
        info.indexes << ix;
    }
    return info;
}

void Connection::ensureCatalog()
{
    if (hasCatalog())
        return;
    if (m_readOnly)
        throw Error(ErrorCode::ReadOnly, QStringLiteral("<%1> 以只读方式打开").arg(m_path));
    const QStringList existing = tableNames();
    QList<TableInfo> adopted;
    for (const QString &t : existing)
        adopted << adoptTable(t);
    beginSavepoint();
    try {
        exec(QStringLiteral(
            "CREATE TABLE dao_fields(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, "
            "ord INTEGER NOT NULL, type INTEGER NOT NULL, size INTEGER NOT NULL DEFAULT 0, "
            "allow_zero_length INTEGER NOT NULL DEFAULT 0, default_value TEXT, attributes INTEGER NOT NULL DEFAULT 0, "
            "PRIMARY KEY(tbl, name)) WITHOUT ROWID"));
        exec(QStringLiteral(
            "CREATE TABLE dao_indexes(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, "
            "fields TEXT NOT NULL, is_primary INTEGER NOT NULL, is_unique INTEGER NOT NULL, sqlite_name TEXT, "
            "PRIMARY KEY(tbl, name)) WITHOUT ROWID"));
        exec(QStringLiteral(
            "CREATE TABLE dao_properties(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, "
            "type INTEGER NOT NULL, value, ord INTEGER NOT NULL, PRIMARY KEY(tbl, name)) WITHOUT ROWID"));
        m_catalog = 1;
        for (const TableInfo &t : std::as_const(adopted))
            writeCatalog(t);
        releaseSavepoint();
    } catch (...) {
        m_catalog = -1;
        rollbackSavepoint();
        throw;
    }
    forget();
}

void Connection::writeCatalog(const TableInfo &info, int firstOrd)
{
    int ord = firstOrd;
    for (const Field &f : info.fields) {
        exec(QStringLiteral("INSERT INTO dao_fields(tbl, name, ord, type, size, allow_zero_length, default_value, "
                            "attributes) VALUES(?,?,?,?,?,?,?,?)"),
             {info.name, f.Name, ord++, f.Type, f.Size, f.AllowZeroLength ? 1 : 0,
              f.hasDefault ? QVariant(f.DefaultValue) : QVariant(), f.Attributes});
    }
    for (const Index &ix : info.indexes) {
        exec(QStringLiteral("INSERT INTO dao_indexes(tbl, name, fields, is_primary, is_unique, sqlite_name) "
                            "VALUES(?,?,?,?,?,?)"),
             {info.name, ix.Name, ix.Fields, ix.Primary ? 1 : 0, ix.Unique ? 1 : 0,
              ix.sqliteName.isEmpty() ? QVariant() : QVariant(ix.sqliteName)});
    }
}

QString Connection::indexSql(const TableInfo &info, Index &ix)
{
    const QStringList ixCols = ix.columns();
    for (const QString &col : ixCols)
        if (info.fieldPos(col) < 0)
            throw Error(ErrorCode::NotFound, QStringLiteral("索引 <%1> 的字段 <%2> 不存在").arg(ix.Name, col));
    if (ix.Primary && ixCols.size() == 1 && ixCols[0].compare(info.rowidColumn, Qt::CaseInsensitive) == 0) {
        ix.sqliteName.clear();
        return QString();
    }
    ix.sqliteName = info.name + QLatin1Char(':') + ix.Name;
    QStringList parts;
    for (const QString &col : ixCols) {
        const Field &f = info.fields[info.fieldPos(col)];
        QString p = quote(f.Name);
        // Text keys compare without case, as the indexes of the library files always have.
        if (f.Type == dbText || f.Type == dbMemo)
            p += QStringLiteral(" COLLATE NOCASE");
        parts << p;
    }
    return QStringLiteral("CREATE %1INDEX %2 ON %3(%4)")
        .arg(ix.Unique || ix.Primary ? QStringLiteral("UNIQUE ") : QString(), quote(ix.sqliteName), quote(info.name),
             parts.join(QLatin1Char(',')));
}

bool Connection::sqliteIndexExists(const QString &sqliteName)
{
    if (sqliteName.isEmpty())
        return false;
    Statement s(*this, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?"));
    s.bind(1, sqliteName);
    return s.step() && s.column(0).toInt() > 0;
}

QString Connection::tableKey(const QString &tbl)
{
    if (tbl.isEmpty())
        return QString();
    const QString actual = actualTableName(tbl);
    if (actual.isEmpty())
        throw Error(ErrorCode::NotFound, QStringLiteral("找不到表 <%1>").arg(tbl));
    return actual;
}

bool Connection::hasProperty(const QString &tbl, const QString &name)
{
    const QString key = tableKey(tbl);
    if (!hasCatalog())
        return false;
    Statement s(*this, QStringLiteral("SELECT count(*) FROM dao_properties WHERE tbl=? AND name=?"));
    s.bind(1, key);
    s.bind(2, name);
    return s.step() && s.column(0).toInt() > 0;
}

Property Connection::property(const QString &tbl, const QString &name)
{
    const QString key = tableKey(tbl);
    if (hasCatalog()) {
        Statement s(*this, QStringLiteral("SELECT name, type, value FROM dao_properties WHERE tbl=? AND name=?"));
        s.bind(1, key);
        s.bind(2, name);
        if (s.step()) {
            const int type = s.column(1).toInt();
            return Property(s.column(0).toString(), type, propertyFromStorage(type, s.column(2)));
        }
    }
    throw Error(ErrorCode::NotFound, QStringLiteral("找不到属性 <%1>").arg(name));
}

void Connection::appendProperty(const QString &tbl, const Property &p)
{
    const QString key = tableKey(tbl);
    if (p.Name.isEmpty())
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("属性没有名称"));
    if (hasProperty(key, p.Name))
        throw Error(ErrorCode::DuplicateKey, QStringLiteral("属性 <%1> 已存在").arg(p.Name));
    ensureCatalog();
    int ord = 1;
    {
        Statement s(*this, QStringLiteral("SELECT coalesce(max(ord), 0) + 1 FROM dao_properties WHERE tbl=?"));
        s.bind(1, key);
        if (s.step())
            ord = s.column(0).toInt();
    }
    exec(QStringLiteral("INSERT INTO dao_properties(tbl, name, type, value, ord) VALUES(?,?,?,?,?)"),
         {key, p.Name, p.Type, propertyToStorage(p.Type, p.Value), ord});
}

void Connection::setProperty(const QString &tbl, const QString &name, const QVariant &value)
{
    const Property p = property(tbl, name); // throws NotFound
    exec(QStringLiteral("UPDATE dao_properties SET value=? WHERE tbl=? AND name=?"),
         {propertyToStorage(p.Type, value), tableKey(tbl), name});
}

QStringList Connection::propertyNames(const QString &tbl)
{
    const QString key = tableKey(tbl);
    QStringList out;
    if (!hasCatalog())
        return out;
    Statement s(*this, QStringLiteral("SELECT name FROM dao_properties WHERE tbl=? ORDER BY ord"));
    s.bind(1, key);
    while (s.step())
        out << s.column(0).toString();
    return out;
}

void Connection::beginSavepoint(bool writer)
{
    if (!m_db)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("数据库已关闭"));
    // A deferred transaction that has read takes the write lock only at its first write, and the engine then
    // fails at once when another connection holds it or wrote since the read (it cannot wait without
    // risking a deadlock). A writer takes the lock first, waiting for it as long as any statement would.
    const bool outermost = m_savepointDepth == 0 && sqlite3_get_autocommit(m_db) != 0;
    if (outermost)
        m_readFault = 0; // a read that failed in an earlier transaction says nothing of this one
    // The wait for another program's write is made outside the engine's call (a BEGIN that fails has begun
    // nothing), so that the wait's messages may run.
    if (outermost) {
        const QString begin =
            writer && !m_readOnly && !m_immutable ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
        // The BEGIN is its own statement that writes outside a transaction: it is waited for here, not in step().
        WaitAnnouncement waited = BusyWait::retry(
            m_busyWaitMs,
            [&] {
                m_beginning = true;
                try {
                    exec(begin);
                } catch (...) {
                    m_beginning = false;
                    throw;
                }
                m_beginning = false;
            },
            m_path);
        if (begin == QLatin1String("BEGIN IMMEDIATE"))
            m_waitedFor = std::move(waited);
    }
    try {
        exec(QStringLiteral("SAVEPOINT dao_%1").arg(m_savepointDepth + 1));
    } catch (...) {
        if (outermost)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (outermost)
        m_ownTransaction = true;
    ++m_savepointDepth;
}

void Connection::releaseSavepoint()
{
    if (m_savepointDepth <= 0)
        return;
    if (m_savepointDepth == 1 && m_ownTransaction) {
        // A commit that fails leaves the transaction open, savepoint and all: rollbackSavepoint ends it.
        try {
            exec(QStringLiteral("COMMIT"));
        } catch (Error &e) {
            // Before its sync nothing of the commit counts (a log frame without its commit frame is never
            // replayed); once the sync was reached, every frame may be on the disk.
            const int rc = m_db ? sqlite3_extended_errcode(m_db) : 0;
            if (rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_DIR_FSYNC)
                e.setMayBeStored();
            throw;
        }
        m_ownTransaction = false;
        m_savepointDepth = 0;
        m_readFault = 0;
        m_waitedFor = WaitAnnouncement();
        return;
    }
    exec(QStringLiteral("RELEASE dao_%1").arg(m_savepointDepth));
    --m_savepointDepth;
}

void Connection::setBusyWait(int ms)
{
    m_busyWaitMs = ms < 0 ? busyTimeoutMs : ms;
}

int Connection::onBusy(void *connection, int tries)
{
    return BusyWait::waitStep(tries, static_cast<Connection *>(connection)->m_busyWaitMs) ? 1 : 0;
}

void Connection::rollbackSavepoint()
{
    if (m_savepointDepth <= 0 || !m_db)
        return;
    const QByteArray n = QByteArray::number(m_savepointDepth);
    sqlite3_exec(m_db, ("ROLLBACK TO dao_" + n).constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, ("RELEASE dao_" + n).constData(), nullptr, nullptr, nullptr);
    --m_savepointDepth;
    // After a read the disk failed the engine may refuse both (its pager waits for the transaction to end): the
    // outermost savepoint then ends the transaction whole, or the connection would stay on its old snapshot and
    // never read the file again.
    if (m_savepointDepth == 0 && sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (m_savepointDepth == 0) {
        m_ownTransaction = false;
        m_readFault = 0;
        m_waitedFor = WaitAnnouncement();
    }
    // A rolled-back schema change leaves stale table descriptions behind.
    forget();
    m_catalog = -1;
}

bool Connection::isOpenInProcess(const QString &path)
{
    const QString canonical = canonicalOf(path);
    std::lock_guard lock(openFilesLock());
    return openFiles().contains(canonical);
}

void Connection::removeFile(const QString &path)
{
    replaceFile(path, QString());
}

namespace {
// The one rename of a database file into place, under the test seam of failing disks.
bool renameOver(const QString &replacement, const QByteArray &name)
{
    if (const int e = platform::IoFault::check(platform::IoFault::Rename, name.constData())) {
        errno = e;
        return false;
    }
    return ::rename(QFile::encodeName(replacement).constData(), name.constData()) == 0;
}
} // namespace

void Connection::replaceFile(const QString &path, const QString &replacement)
{
    // The name and the log and index beside it, which the replacement deletes: none may be a file the engine
    // holds here, whatever name reaches it (another library's log named like this one's included).
    // A library open here by this very name stays Busy, in the same words.
    for (const QString &touched : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        if (const QString refusal = HeldFiles::heldWriteRefusal(touched); !refusal.isEmpty())
            throw Error(isOpenInProcess(path) ? ErrorCode::Busy : ErrorCode::HeldHere, refusal);
    // A name of the form of another library's log, index or journal is that library's, whoever holds it. Another
    // program's lock on the file itself is asked below, with the lock taken that keeps it out meanwhile.
    if (const QString refusal = HeldFiles::formRefusal(path); !refusal.isEmpty())
        throw Error(ErrorCode::HeldHere, refusal);
    // Said in the door's words when its lock already shows; the lock taken below keeps the decision true.
    if (const QString refusal = HeldFiles::inUseRefusal(path); !refusal.isEmpty())
        throw Error(ErrorCode::Busy, refusal);
    if (isOpenInProcess(path))
        throw Error(ErrorCode::Busy, QStringLiteral("<%1> 正被本程序打开").arg(path));
    const QByteArray name = QFile::encodeName(path);
    // A log that a program killed with the file open left beside it holds the file's last changes, and the engine
    // would apply it to whatever file has the name. It is folded into the old file first (opening and closing
    // does that), so that no log of the old file lies beside the new one when a cut comes after the rename.
    struct stat logStat = {};
    if (::lstat((name + "-wal").constData(), &logStat) == 0 && logStat.st_size > 0) {
        try {
            open(path);
        } catch (const Error &) {
            // A file that does not open has no use for its log either: it is dropped below, before the rename.
        }
    }
    // No connection of this process has the file, so opening and closing our own descriptor drops no lock
    // of ours. A connection of another process holds a read lock on SQLite's lock bytes while it is open.
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    const bool writable = fd >= 0;
    if (fd < 0)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (!QFileInfo(path).isSymLink() && QFileInfo::exists(path))
            throw Error(ErrorCode::ReadOnly, QStringLiteral("<%1> 无法打开").arg(path));
        if (!replacement.isEmpty() && !renameOver(replacement, name))
            throw Error(ErrorCode::ReadOnly, QStringLiteral("<%1> 无法替换").arg(path));
    } else {
        struct flock lk = {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = kLockFirst;
        lk.l_len = kLockLength;
        // Held while the file is unlinked or replaced, so no other process starts to read it meanwhile.
        const bool locked =
            writable ? ::fcntl(fd, F_OFD_SETLK, &lk) == 0 : ::fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type == F_UNLCK;
        if (!locked) {
            ::close(fd);
            throw Error(ErrorCode::Busy, QStringLiteral("<%1> 正被其他程序使用").arg(path));
        }
        // A write-ahead log index locked by another process also means it is open there.
        const QByteArray shm = name + "-shm";
        const int sfd = ::open(shm.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (sfd >= 0) {
            struct flock probe = {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            probe.l_start = 128;
            probe.l_len = 1;
            const bool held = ::fcntl(sfd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
            ::close(sfd);
            if (held) {
                ::close(fd);
                throw Error(ErrorCode::Busy, QStringLiteral("<%1> 正被其他程序使用").arg(path));
            }
        }
        // What could not be folded in goes before the name does: never after, beside the new file.
        if (::lstat((name + "-wal").constData(), &logStat) == 0 && logStat.st_size > 0) {
            ::unlink((name + "-wal").constData());
            ::unlink((name + "-shm").constData());
            if (const int e = platform::syncFolderOf(path)) {
                ::close(fd);
                throw Error(e == ENOSPC ? ErrorCode::DiskFull : ErrorCode::DiskIO, platform::IoFault::reason(e));
            }
        }
        const bool ok = replacement.isEmpty() ? ::unlink(name.constData()) == 0 : renameOver(replacement, name);
        ::close(fd);
        if (!ok)
            throw Error(ErrorCode::ReadOnly, replacement.isEmpty() ? QStringLiteral("<%1> 无法删除").arg(path)
                                                                   : QStringLiteral("<%1> 无法替换").arg(path));
    }
    if (replacement.isEmpty() && QFileInfo(path).isSymLink())
        QFile::remove(path);
    ::unlink((name + "-wal").constData());
    ::unlink((name + "-shm").constData());
    // Until its folder is synced, a power cut could bring the old file back under the name: the new one stands
    // there now, and may or may not after a cut.
    if (const int e = platform::syncFolderOf(path)) {
        Error failed(e == ENOSPC ? ErrorCode::DiskFull : ErrorCode::DiskIO, platform::IoFault::reason(e));
        if (!replacement.isEmpty())
            failed.setMayBeStored();
        throw failed;
    }
}
} // namespace dao
