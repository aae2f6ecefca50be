#include "store/libraryCopier.h"

#include "store/ctreebook.h"
#include "store/libraryRecords.h"

#include "platform/batchclock.h"
#include "platform/codepage.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/fileexists.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/renamenoreplace.h"
#include "store/runStop.h"
#include "store/storehooks.h"
#include "store/writerYield.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {
const QString kCopierPrimaryKey = QStringLiteral("primaryKey");
// A subtree copy commits its writes in batches of this many records or this many milliseconds (on the batch clock,
// platform/batchclock.h).
constexpr int copyBatchRows = 500;
constexpr qint64 copyBatchMs = 500;
// The whole-library copy lets window messages run at most this often.
constexpr qint64 pumpEveryMs = 50;

// The whole-library copy writes its target in one transaction. A rollback journal writes each page once where
// the write-ahead log writes it twice, and a kill still leaves the target as it was (the journal rolls the
// transaction back). While another connection has the file open it keeps the mode it has. The error's text
// when the mode could not be set, "" when it was.
QString setJournalMode(dao::Database &db, const QString &mode)
{
    try {
        db.Execute(QStringLiteral("PRAGMA journal_mode=") + mode);
        return QString();
    } catch (const dao::Error &e) {
        return e.description();
    }
}

// Steps of the engine between two calls that start the disk writing during a table's copy.
constexpr int kWriteBehindSteps = 200;

// Starts the disk writing what has been put into a file so far, without waiting: the flush before the copy
// takes its name then finds most of it written. A failed write-back shows in that flush (the sync before the rename),
// which fails the copy, so nothing here needs an answer.
class writeBehind
{
public:
    explicit writeBehind(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW))
    {
        if (m_fd < 0)
            return;
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            // No thread to be had: the write-back is started on the copying thread instead.
        }
    }
    ~writeBehind()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    writeBehind(const writeBehind &) = delete;
    writeBehind &operator=(const writeBehind &) = delete;
    // Asks for the write-back to start. Starting it can wait on a busy disk (its queue full), so it is done on
    // a thread of its own: the copy goes on meanwhile.
    void start()
    {
        if (m_fd < 0)
            return;
        if (!m_thread.joinable()) {
            (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_due = true;
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_due || m_stop; });
            if (m_stop)
                return;
            m_due = false;
            lock.unlock();
            (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            lock.lock();
        }
    }
    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    std::thread m_thread;
};

// The writes of a subtree copy into the target, committed every few hundred records so that a kill
// loses at most the last batch. Only records of a batch that committed count as stored.
class copyBatch
{
public:
    explicit copyBatch(const dao::Database &db) : m_db(db) { begin(); }
    ~copyBatch() { end(); }
    // One more record written into the open batch; false when the batch was due and its commit failed.
    bool step()
    {
        if (!m_t) {
            ++m_committed; // no batch could be begun: the record's own transaction committed it
            return true;
        }
        ++m_pending;
        if (++m_rows < copyBatchRows && platform::batchClockMs() - m_started < copyBatchMs)
            return true;
        const bool ok = end();
        if (ok) {
            // Another program's turn at the lock before the next batch.
            m_yield.afterCommit(m_db);
            begin();
        }
        return ok;
    }
    // Commits the open batch; false when that failed: its records were rolled back and none of them counts,
    // unless the commit failed at its sync: then they may be in the file all the same (inDoubt()).
    bool end()
    {
        if (!m_t)
            return m_error.isEmpty();
        try {
            m_t->commit();
            m_committed += m_pending;
        } catch (const dao::Error &e) {
            m_error = e.description().isEmpty() ? QStringLiteral("写入失败") : e.description();
            if (e.mayBeStored())
                m_inDoubt = m_pending;
        }
        m_pending = 0;
        m_t.reset(); // after a failed commit this rolls the batch back
        return m_error.isEmpty();
    }
    qint32 committed() const { return m_committed; }
    // The records of the batch whose commit failed at its sync: neither stored nor not.
    qint32 inDoubt() const { return m_inDoubt; }
    QString error() const { return m_error; }
    // The target was closed under the open batch, and the close rolled it back: none of its records counts.
    void drop()
    {
        m_pending = 0;
        m_t.reset();
    }

private:
    void begin()
    {
        m_rows = 0;
        m_started = platform::batchClockMs();
        try {
            if (m_db.isOpen())
                m_t.emplace(m_db);
        } catch (const dao::Error &) {
            // Each record then commits in its own transaction, or fails there and is reported.
            m_t.reset();
        }
    }
    dao::Database m_db;
    std::optional<dao::Transaction> m_t;
    int m_rows = 0;
    qint32 m_pending = 0;
    qint32 m_committed = 0;
    qint32 m_inDoubt = 0;
    QString m_error;
    qint64 m_started = 0;
    writerYield m_yield;
};

} // namespace

libraryCopier::libraryCopier(openLibrary &library) : m_lib(library)
{}

libraryCopier::libraryCopier(ctreebook &library) : libraryCopier(library.openLib())
{}

// ---- tree-record and content-record buffers ----

bool libraryCopier::loadCurrRec()
{
    if (m_lib.m_myRS.isNull() || m_lib.m_myRS.Eof() || m_lib.m_myRS.Bof())
        return false;
    // In the order the buffer is filled: a value that does not convert ends the load.
    if (!openLibrary::storedLong(m_lib.m_myRS.value(QStringLiteral("id")), m_treeRec.id))
        return false;
    const QVariant bt = m_lib.m_myRS.value(QStringLiteral("bt"));
    if (bt.isNull())
        return false;
    m_treeRec.bt = bt.toString();
    if (!openLibrary::storedLong(m_lib.m_myRS.value(QStringLiteral("attr")), m_treeRec.attr))
        return false;
    // Kept as stored, so that a copy carries the very same day number.
    const QVariant dt = m_lib.m_myRS.storedValue(QStringLiteral("dt"));
    if (dt.isNull())
        return false;
    m_treeRec.dt = dt;
    m_treeRec.path = m_lib.m_myRS.value(QStringLiteral("path")).toBool();
    if (!openLibrary::storedLong(m_lib.m_myRS.value(QStringLiteral("pid")), m_treeRec.pid))
        return false;
    m_treeRec.readed = m_lib.m_myRS.value(QStringLiteral("readed")).toBool();
    return openLibrary::storedLong(m_lib.m_myRS.value(QStringLiteral("size")), m_treeRec.size);
}

libraryCopier::rowAnswer libraryCopier::rowAnswer::failed(const dao::Error &e)
{
    return {false, e.description(), e.number(), e.mayBeStored()};
}

void libraryCopier::keepError(const rowAnswer &a)
{
    if (!a.ok && !a.error.isEmpty()) {
        m_lib.m_lastError = a.error;
        m_lib.m_lastErrorCode = a.code;
    }
}

libraryCopier::rowAnswer libraryCopier::loadRecordByID(qint32 id)
{
    if (!m_lib.m_openOK)
        return {false};
    try {
        return {openLibrary::seekID(m_lib.m_myRS, id) && loadCurrRec()};
    } catch (const dao::Error &e) {
        return rowAnswer::failed(e);
    }
}

bool libraryCopier::getRecByID(qint32 id)
{
    const rowAnswer a = loadRecordByID(id);
    if (!a.ok && !a.error.isEmpty())
        m_lib.m_lastError = a.error;
    return a.ok;
}

bool libraryCopier::getCurrRec()
{
    if (!m_lib.m_openOK || m_lib.m_myRS.isNull())
        return false;
    try {
        if (m_lib.m_myRS.Eof())
            return true;
        return loadCurrRec();
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return false;
    }
}

bool libraryCopier::getCurrRec2()
{
    return m_lib.loadCurrent(m_lib.m_nrRS, &openLibrary::loadCurrRec2);
}

bool libraryCopier::getRec(qint32 pid, const QString &bt, const QString &gs)
{
    const readResult<qint32> found = libraryRecords(m_lib).findPidBT(pid, bt, gs);
    if (found.isFailed()) {
        m_lib.m_lastError = found.reason();
        return false;
    }
    return found.value() > 0 && getRecByID(found.value());
}

bool libraryCopier::saveRec(dao::Recordset &rs)
{
    const rowAnswer a = writeTreeRow(rs);
    keepError(a);
    return a.ok;
}

libraryCopier::rowAnswer libraryCopier::writeTreeRow(dao::Recordset &rs)
{
    if (rs.isNull())
        return {false};
    try {
        if (m_treeRec.id != 0) {
            openLibrary::editOrAddByID(rs, m_treeRec.id);
        } else {
            rs.setIndex(kCopierPrimaryKey);
            rs.MoveLast();
            if (rs.Eof())
                return {false};
            const qint64 last = rs.value(QStringLiteral("id")).toLongLong();
            if (last >= std::numeric_limits<qint32>::max())
                return {false};
            m_treeRec.id = static_cast<qint32>(last + 1);
            rs.AddNew();
            rs.setValue(QStringLiteral("id"), m_treeRec.id);
        }
        // Every writer of titles cuts them to the width of the table it writes.
        const int width = rs.field(QStringLiteral("bt")).Size;
        rs.setValue(QStringLiteral("bt"), width > 0 ? m_treeRec.bt.left(width) : m_treeRec.bt);
        rs.setValue(QStringLiteral("attr"), m_treeRec.attr);
        rs.setValue(QStringLiteral("readed"), m_treeRec.readed);
        rs.setValue(QStringLiteral("dt"), m_treeRec.dt);
        rs.setValue(QStringLiteral("path"), m_treeRec.path);
        rs.setValue(QStringLiteral("pid"), m_treeRec.pid);
        rs.setValue(QStringLiteral("size"), m_treeRec.size);
        rs.Update();
        return {};
    } catch (const dao::Error &e) {
        openLibrary::cancelPending(rs);
        return rowAnswer::failed(e);
    }
}

bool libraryCopier::saveRec2(dao::Recordset &rs)
{
    const rowAnswer a = writeContentRow(rs);
    keepError(a);
    return a.ok;
}

libraryCopier::rowAnswer libraryCopier::writeContentRow(dao::Recordset &rs)
{
    if (rs.isNull())
        return {false};
    try {
        openLibrary::editOrAddByID(rs, m_lib.m_nrRec.id);
        rs.setValue(QStringLiteral("CRC"), m_lib.m_nrRec.crc);
        rs.setValue(QStringLiteral("gs"), m_lib.m_nrRec.gs);
        rs.setValue(QStringLiteral("size"), m_lib.m_nrRec.size);
        rs.setValue(QStringLiteral("zed"), m_lib.m_nrRec.zed);
        rs.AppendChunk(QStringLiteral("nr"), m_lib.m_nrRec.nr);
        rs.Update();
        return {};
    } catch (const dao::Error &e) {
        openLibrary::cancelPending(rs);
        return rowAnswer::failed(e);
    }
}

qint32 libraryCopier::getSize(qint32 id)
{
    if (!m_lib.m_openOK)
        return 0;
    qint32 size = 0;
    return openLibrary::storedLong(m_lib.fieldByID(m_lib.m_myRS, id, QStringLiteral("size")), size) ? size : 0;
}

qint32 libraryCopier::getNRSize(qint32 id)
{
    return libraryRecords(m_lib).sizeByid(id);
}

QString libraryCopier::getCurr格式()
{
    return nzTrim(m_lib.currentContentField(QStringLiteral("gs")));
}

qint32 libraryCopier::getCurrCRC()
{
    qint32 crc = 0;
    return openLibrary::storedLong(m_lib.currentContentField(QStringLiteral("crc")), crc) ? crc : 0;
}

qint32 libraryCopier::getCurr长度()
{
    qint32 size = 0;
    return openLibrary::storedLong(m_lib.currentContentField(QStringLiteral("size")), size) ? size : 0;
}

// ---- small steps ----

QString libraryCopier::nzTrim(const QVariant &value)
{
    if (value.isNull())
        return QString();
    QString s = value.toString();
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

void libraryCopier::printLog(QFile *fd, const QString &text)
{
    if (!fd || !fd->isOpen())
        return;
    fd->write(platform::toAnsi(text) + QByteArrayLiteral("\r\n"));
}

void libraryCopier::clearTable(dao::Recordset &rs)
{
    rs.setIndex(kCopierPrimaryKey);
    rs.MoveFirst();
    while (!rs.Eof()) {
        rs.Delete();
        rs.MoveNext();
    }
    storehooks::pump();
}

qint32 libraryCopier::nextFreeIdIn(dao::Recordset &treeRS, dao::Recordset &nrRS)
{
    qint64 highest = 1;
    for (dao::Recordset *rs : {&treeRS, &nrRS}) {
        if (rs->isNull())
            continue;
        rs->setIndex(kCopierPrimaryKey);
        rs->MoveLast();
        if (!rs->Eof())
            highest = std::max(highest, rs->value(QStringLiteral("id")).toLongLong());
    }
    return static_cast<qint32>(std::min<qint64>(highest, std::numeric_limits<qint32>::max() - 1));
}

bool libraryCopier::isSameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (!fa.exists() || !fb.exists())
        return false;
    if (fa.canonicalFilePath() == fb.canonicalFilePath())
        return true;
    struct stat sa
    {
    }, sb{};
    if (::stat(QFile::encodeName(fa.absoluteFilePath()).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(fb.absoluteFilePath()).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString libraryCopier::freeWorkName(const QString &target)
{
    // A work name of this process's form: one a kill leaves behind is removed by the next run in its folder, and
    // one being made is known as such to the process (dao::HeldFiles::Making).
    return openLibrary::freeHiddenName(target);
}

writeOutcome libraryCopier::copyLibraryFile(const QString &from, const QString &to, const QString &treeName,
                                            const QString &nrName)
{
    openLibrary source;
    if (!source.openDB(from, treeName, nrName))
        return writeOutcome::of(0, true, source.lastError());
    writeOutcome copied = writeOutcome::of(1, false);
    try {
        // A consistent picture of the file, also while its write-ahead log holds what was written last.
        source.m_myDB.Execute(QStringLiteral("VACUUM INTO ?"), {to});
    } catch (const dao::Error &e) {
        copied = writeOutcome::of(0, true, e.description());
    }
    source.closeDB();
    struct stat st
    {
    };
    if (copied.complete() && ::stat(QFile::encodeName(from).constData(), &st) == 0)
        ::chmod(QFile::encodeName(to).constData(), st.st_mode & 07777);
    return copied;
}

QString libraryCopier::openCopyLog(const QString &base, QFile &log, QString &made)
{
    made.clear();
    for (int k = 1; k < 10000; ++k) {
        const QString name = base + (k == 1 ? QString() : QStringLiteral(" (%1)").arg(k)) + QStringLiteral(".txt");
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (!log.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                const QString why = platform::IoFault::reasonOf(log);
                ::close(fd);
                ::unlink(QFile::encodeName(name).constData());
                return why;
            }
            made = name;
            return QString();
        }
        if (errno != EEXIST)
            return platform::IoFault::reason(errno);
    }
    return QStringLiteral("没有空闲的文件名");
}

readResult<bool> libraryCopier::isCopyIntoItself(qint32 srcID, qint32 desid, ctreebook &desCB)
{
    if (&desCB.openLib() != &m_lib) {
        if (!isSameFile(m_lib.m_myDBName, desCB.openLib().m_myDBName))
            return readResult<bool>::none(false);
        if (m_lib.m_myTabName.compare(desCB.openLib().m_myTabName, Qt::CaseInsensitive) != 0)
            return readResult<bool>::none(false);
    }
    // Each category's children are listed after its copy is written: a copy under itself never ends.
    return libraryRecords(m_lib).isMyChildResult(srcID, desid);
}

// ---- notes ----

bool libraryCopier::saveNoteRec(dao::Recordset &noteRS, qint32 id, qint32 link1, qint32 link2, qint32 link3,
                                const QByteArray &fileNote, qint32 fileNoteLen, const QString &gs,
                                const QString &textNote)
{
    if (noteRS.isNull())
        return false;
    try {
        openLibrary::editOrAddByID(noteRS, id);
        noteRS.setValue(QStringLiteral("link1"), link1);
        noteRS.setValue(QStringLiteral("link2"), link2);
        noteRS.setValue(QStringLiteral("link3"), link3);
        noteRS.setValue(QStringLiteral("Note2"), textNote);
        noteRS.setValue(QStringLiteral("gs"), gs);
        if (fileNoteLen > 0)
            noteRS.AppendChunk(QStringLiteral("Note1"), fileNote.left(fileNoteLen));
        noteRS.Update();
        return true;
    } catch (const dao::Error &) {
        openLibrary::cancelPending(noteRS);
        throw; // the caller keeps the error for its report
    }
}

bool libraryCopier::saveToDBNote(qint32 srcID, dao::Recordset &desNoteRS, qint32 desid)
{
    const rowAnswer a = writeNoteRow(srcID, desNoteRS, desid);
    keepError(a);
    return a.ok;
}

libraryCopier::rowAnswer libraryCopier::writeNoteRow(qint32 srcID, dao::Recordset &desNoteRS, qint32 desid)
{
    if (!m_lib.m_openOK || !m_lib.m_noteOK || m_lib.m_noteRS.isNull() || desNoteRS.isNull())
        return {false};
    try {
        if (!openLibrary::seekID(m_lib.m_noteRS, srcID))
            return {false};
        const qint64 len = m_lib.m_noteRS.FieldSize(QStringLiteral("Note1"));
        QByteArray fileNote;
        if (len > 0)
            fileNote = m_lib.m_noteRS.GetChunk(QStringLiteral("Note1"), 0, len);
        const QString gs = m_lib.m_noteRS.value(QStringLiteral("gs")).toString();
        const QString textNote = m_lib.m_noteRS.value(QStringLiteral("Note2")).toString();
        // Links name ids of this library, which mean nothing in the target.
        return {saveNoteRec(desNoteRS, desid, 0, 0, 0, fileNote, static_cast<qint32>(fileNote.size()), gs, textNote)};
    } catch (const dao::Error &e) {
        return rowAnswer::failed(e);
    }
}

// ---- subtree copy ----

libraryCopier::copyResult libraryCopier::copyResult::failure(const QString &reason, int code, bool stops)
{
    copyResult r;
    r.failed = true;
    r.stopped = stops;
    r.reason = reason;
    r.code = code;
    return r;
}

void libraryCopier::copyResult::add(const copyResult &later)
{
    written += later.written;
    inDoubt += later.inDoubt;
    if (later.failed) {
        failed = true;
        // The last failure is the one the user hears of: after a stop it is the cause of the stop.
        reason = later.reason;
        code = later.code;
    }
    stopped = stopped || later.stopped;
    if (later.topId != 0)
        topId = later.topId;
}

libraryCopier::rowAnswer libraryCopier::writeRecordRows(qint32 srcID, qint32 newId, bool withContent,
                                                        dao::Recordset &desTreeRS, dao::Recordset &desNrRS,
                                                        dao::Recordset &desNoteRS, const copyRun &run)
{
    // An item whose category keeps it closed until the library is opened again arrives neither with its content
    // nor without it.
    if (withContent) {
        if (const QString refused = m_lib.contentRefusal(srcID); !refused.isEmpty())
            return rowAnswer{false, refused};
    }
    try {
        // The record's rows go in together: an item never arrives without its content or its note.
        std::optional<dao::Transaction> t = openLibrary::transactionOn(run.target);
        rowAnswer a = writeTreeRow(desTreeRS);
        if (!a.ok)
            return a;
        if (m_lib.m_noteOK && !m_lib.m_noteRS.isNull() && openLibrary::seekID(m_lib.m_noteRS, srcID)) {
            a = writeNoteRow(srcID, desNoteRS, newId);
            if (!a.ok)
                return a;
        }
        // A content that cannot be read fails the record (the engine's error ends up below): the item must not
        // arrive without it. A row whose fields do not convert is left out as before.
        if (withContent && openLibrary::seekID(m_lib.m_nrRS, srcID) && m_lib.loadCurrRec2()) {
            m_lib.m_nrRec.id = newId;
            a = writeContentRow(desNrRS);
            if (!a.ok)
                return a;
        }
        if (t)
            t->commit();
        return {};
    } catch (const dao::Error &e) {
        return rowAnswer::failed(e);
    }
}

qint32 libraryCopier::saveToDBLX(qint32 srcID, dao::Recordset &desTreeRS, dao::Recordset &desNrRS,
                                 dao::Recordset &desNoteRS, qint32 desid, qint32 &maxid)
{
    // On its own the walk writes each row as it goes: no batch, no savepoint.
    copyRun run;
    const copyResult done = copySubtree(srcID, desTreeRS, desNrRS, desNoteRS, desid, maxid, run);
    keepError({!done.failed, done.reason, done.code});
    if (done.topId != 0)
        m_lib.m_lastCopyTop = done.topId;
    return done.written;
}

libraryCopier::copyResult libraryCopier::copySubtree(qint32 srcID, dao::Recordset &desTreeRS, dao::Recordset &desNrRS,
                                                     dao::Recordset &desNoteRS, qint32 desid, qint32 &maxid,
                                                     copyRun &run)
{
    copyResult done;
    if (!m_lib.m_openOK)
        return done;
    try {
        if (maxid == 0) {
            maxid = nextFreeIdIn(desTreeRS, desNrRS) + 1;
            run.visited.clear();
        }
        // Pre-order with a stack of its own: the record, then its items, then its categories, each with its
        // subtree. Every child takes the next number before it is copied, also one that is then left out.
        struct pending
        {
            qint32 srcID;
            qint32 desPid;
            int depth;
        };
        std::vector<pending> stack{{srcID, desid, 0}};
        bool first = true;
        while (!stack.empty()) {
            const pending cur = stack.back();
            stack.pop_back();
            if (!first)
                ++maxid;
            first = false;
            const qint32 newId = maxid;
            // Parent links come from the file: a loop in them must not copy without end.
            if (run.visited.contains(cur.srcID))
                continue;
            run.visited.insert(cur.srcID);
            const rowAnswer loaded = loadRecordByID(cur.srcID);
            if (!loaded.ok) {
                // A source row that does not load is not copied; the others are.
                done.add(copyResult::failure(loaded.error, loaded.code, false));
                continue;
            }
            const QString title = libraryRecords(m_lib).BTByID(cur.srcID);
            m_lib.showProgress(QStringLiteral("正在转出: ") + title + QStringLiteral("......"));
            // A listener of the line may have let messages run.
            if (QString why; run.librariesHold && !run.librariesHold(why)) {
                done.add(copyResult::failure(why, 0, true));
                break;
            }

            m_treeRec.id = newId;
            m_treeRec.pid = cur.desPid;
            const bool isCategory = m_treeRec.path;
            // A protected category's content row is its password: without it the copy would stay locked.
            const bool withContent = !isCategory || (m_treeRec.attr & ctreebook::passwdAttr) != 0;
            const rowAnswer written =
                writeRecordRows(cur.srcID, newId, withContent, desTreeRS, desNrRS, desNoteRS, run);
            if (!written.ok) {
                // Its children would name a parent the target does not have: the whole subtree stays out.
                m_lib.showProgress(QStringLiteral("转出 ") + title + QStringLiteral("出错."));
                const bool stops = !openLibrary::isRecordErrorCode(written.code);
                copyResult failed = copyResult::failure(written.error, written.code, stops);
                // The record's own commit (no batch was open) failed at its sync: it may stand all the same.
                failed.inDoubt = written.mayBeStored ? 1 : 0;
                done.add(failed);
                if (stops)
                    break;
                continue;
            }
            if (cur.srcID == srcID)
                done.topId = newId;
            ++done.written;
            QString batchError;
            if (run.batchStep && !run.batchStep(batchError)) {
                done.add(copyResult::failure(batchError, 0, true));
                break;
            }

            QList<openLibrary::childRow> children;
            try {
                children = m_lib.childRows(cur.srcID);
            } catch (const dao::Error &e) {
                // Children that cannot be listed are not copied: the copy is not whole, and says why.
                done.add(copyResult::failure(e.description(), e.number(), false));
                continue;
            }
            std::vector<qint32> cats, items;
            for (const openLibrary::childRow &child : std::as_const(children))
                (child.path && child.id > 0 ? cats : items).push_back(child.id);
            if (!cats.empty() && cur.depth >= ctreebook::maxTreeDepth) {
                m_lib.reportTooDeep(cur.srcID);
                cats.clear();
            }
            for (auto c = cats.rbegin(); c != cats.rend(); ++c)
                stack.push_back({*c, newId, cur.depth + 1});
            for (auto i = items.rbegin(); i != items.rend(); ++i)
                stack.push_back({*i, newId, cur.depth + 1});
        }
    } catch (const dao::Error &e) {
        done.add(copyResult::failure(e.description(), e.number(), true));
    }
    return done;
}

libraryCopier::copyResult libraryCopier::copyInBatches(const std::vector<qint32> &srcIDs, qint32 desid,
                                                       ctreebook &desCB, qint32 &committed)
{
    copyResult done;
    copyBatch batch(desCB.openLib().m_myDB);
    copyRun run;
    run.target = desCB.openLib().m_myDB;
    openLibrary &target = desCB.openLib();
    const quint64 sourceOpening = m_lib.generation();
    const quint64 targetOpening = target.generation();
    run.librariesHold = [this, &target, sourceOpening, targetOpening](QString &why) {
        why = m_lib.changedSince(sourceOpening);
        if (why.isEmpty())
            why = target.changedSince(targetOpening);
        return why.isEmpty();
    };
    run.batchStep = [&batch, &target, targetOpening](QString &why) {
        if (why = target.changedSince(targetOpening); !why.isEmpty()) {
            batch.drop();
            return false;
        }
        if (batch.step())
            return true;
        why = batch.error();
        return false;
    };
    for (const qint32 srcID : srcIDs) {
        if (done.stopped)
            break;
        // Every top record starts again from the target's first free id at that moment.
        qint32 maxid = 0;
        done.add(copySubtree(srcID, desCB.openLib().m_myRS, desCB.openLib().m_nrRS, desCB.openLib().m_noteRS, desid,
                             maxid, run));
    }
    if (!target.changedSince(targetOpening).isEmpty())
        batch.drop();
    if (!batch.end())
        done.add(copyResult::failure(batch.error(), 0, true));
    committed = batch.committed();
    done.inDoubt += batch.inDoubt();
    return done;
}

writeOutcome libraryCopier::finishCopy(const copyResult &run, qint32 committed)
{
    writeOutcome done = writeOutcome::of(committed, run.failed, run.reason);
    done.withInDoubt(run.failed ? run.inDoubt : 0);
    m_lib.m_lastWrite = done;
    m_lib.m_lastCopyTop = run.failed && committed == 0 ? 0 : run.topId;
    if (run.failed) {
        m_lib.m_lastError = run.reason;
        m_lib.m_lastErrorCode = run.code;
        // A copy that did not store everything has no closing line: it says so, with what was surely stored
        // and what may be.
        m_lib.showProgress(QStringLiteral("复制没有完成: ") + done.reason() + QStringLiteral(", 已存入 ") +
                           QString::number(committed) + QStringLiteral(" 条记录。") +
                           writeOutcome::inDoubtNote(done.inDoubt(), QStringLiteral("条记录")));
    } else {
        m_lib.showProgress(QStringLiteral("共导入 ") + QString::number(committed) + QStringLiteral(" 条记录。"));
    }
    return done;
}

writeOutcome libraryCopier::refuseCopy(const QString &reason)
{
    m_lib.m_lastWrite = writeOutcome::of(0, true, reason);
    return m_lib.m_lastWrite;
}

qint32 libraryCopier::pasteLXTo(qint32 srcID, qint32 desid, ctreebook &desCB)
{
    return static_cast<qint32>(pasteLXToOutcome(srcID, desid, desCB).count());
}

writeOutcome libraryCopier::pasteLXToOutcome(qint32 srcID, qint32 desid, ctreebook &desCB, qint32 *topId)
{
    m_lib.m_lastCopyTop = 0;
    if (topId)
        *topId = 0;
    m_lib.m_lastError.clear();
    if (!m_lib.m_openOK || !desCB.openLib().m_openOK)
        return refuseCopy(QStringLiteral("书库未打开"));
    const readResult<bool> intoItself = isCopyIntoItself(srcID, desid, desCB);
    // A guard that could not be read copies nothing: the target may be inside the source.
    if (intoItself.isFailed()) {
        m_lib.showProgress(QStringLiteral("复制没有完成: ") + intoItself.reason());
        return refuseCopy(intoItself.reason());
    }
    if (intoItself.value()) {
        m_lib.showProgress(QStringLiteral("不能复制到自己的下级: ") + libraryRecords(m_lib).BTByID(srcID));
        return refuseCopy(QStringLiteral("不能复制到自己的下级"));
    }
    qint32 committed = 0;
    const copyResult run = copyInBatches({srcID}, desid, desCB, committed);
    const writeOutcome done = finishCopy(run, committed);
    if (topId)
        *topId = m_lib.m_lastCopyTop;
    return done;
}

qint32 libraryCopier::mergeBookTo(ctreebook &desCB)
{
    return static_cast<qint32>(mergeBookToOutcome(desCB).count());
}

writeOutcome libraryCopier::mergeBookToOutcome(ctreebook &desCB)
{
    m_lib.m_lastError.clear();
    if (!m_lib.m_openOK || !desCB.openLib().m_openOK)
        return refuseCopy(QStringLiteral("书库未打开"));
    std::vector<qint32> ids;
    const readResult<qint32> listed = libraryRecords(m_lib).getSubID(1, ids);
    // A top list that could not be read is no empty library: nothing is merged, and the user is told why.
    if (listed.isFailed()) {
        m_lib.showProgress(QStringLiteral("合并没有完成: ") + listed.reason());
        return refuseCopy(listed.reason());
    }
    const qint32 n = listed.value();
    std::vector<qint32> tops;
    for (qint32 i = 1; i <= n && static_cast<size_t>(i) < ids.size(); ++i) // the list counts from 1
        tops.push_back(ids[static_cast<size_t>(i)]);
    qint32 committed = 0;
    const copyResult run = copyInBatches(tops, 1, desCB, committed);
    return finishCopy(run, committed);
}

bool libraryCopier::copyReadsBack(qint32 srcID, ctreebook &desCB, qint32 desID)
{
    const readResult<bool> same = copyReadsBackResult(srcID, desCB, desID);
    return same.ok() && same.value();
}

readResult<bool> libraryCopier::copyReadsBackResult(qint32 srcID, ctreebook &desCB, qint32 desID)
{
    const readResult<bool> differs = readResult<bool>::of(false);
    if (!m_lib.m_openOK || !desCB.openLib().m_openOK)
        return readResult<bool>::failed(QStringLiteral("书库未打开"), false);
    if (srcID <= 0 || desID <= 0)
        return differs;
    struct pair
    {
        qint32 src, des;
    };
    std::vector<pair> stack{{srcID, desID}};
    QSet<qint32> seen;
    // A read that failed on either side shows nothing whole, even when both sides failed alike, and is no
    // difference either: the answer is the failure with its side's reason.
    const auto unread = [](const QString &reason) { return readResult<bool>::failed(reason, false); };
    while (!stack.empty()) {
        const pair p = stack.back();
        stack.pop_back();
        if (seen.contains(p.src))
            return differs; // a loop in the source's parent links: no copy can be whole
        seen.insert(p.src);
        const readResult<bool> categoryA = libraryRecords(m_lib).isPathResult(p.src);
        const readResult<bool> categoryB = desCB.isPathResult(p.des);
        if (categoryA.isFailed() || categoryB.isFailed())
            return unread(categoryA.isFailed() ? categoryA.reason() : categoryB.reason());
        if (!categoryA.ok() || !categoryB.ok() || categoryA.value() != categoryB.value())
            return differs;
        if (!categoryA.value()) {
            QByteArray a, b;
            QString gsA, gsB;
            bool readA = false, readB = false;
            QDateTime dtA, dtB;
            qint32 pidA = 0, pidB = 0, crcA = 0, crcB = 0;
            const readResult<qint32> na = libraryRecords(m_lib).getNRfullResult(p.src, a, gsA, readA, dtA, pidA, crcA);
            const readResult<qint32> nb = desCB.getNRfullResult(p.des, b, gsB, readB, dtB, pidB, crcB);
            if (na.isFailed() || nb.isFailed())
                return unread(na.isFailed() ? na.reason() : nb.reason());
            if (na.outcome() != nb.outcome() || na.value() != nb.value() || crcA != crcB || gsA != gsB || a != b)
                return differs;
        }
        std::vector<qint32> catsA, itemsA, catsB, itemsB;
        qint32 nCatsA = 0, nItemsA = 0, nCatsB = 0, nItemsB = 0;
        const readResult<qint32> listedA = libraryRecords(m_lib).getAllSubID(p.src, catsA, itemsA, nCatsA, nItemsA);
        const readResult<qint32> listedB = desCB.getAllSubID(p.des, catsB, itemsB, nCatsB, nItemsB);
        if (listedA.isFailed() || listedB.isFailed())
            return unread(listedA.isFailed() ? listedA.reason() : listedB.reason());
        if (nCatsA != nCatsB || nItemsA != nItemsB)
            return differs;
        for (qint32 i = 1; i <= nItemsA; ++i)
            stack.push_back({itemsA[static_cast<size_t>(i)], itemsB[static_cast<size_t>(i)]});
        for (qint32 i = 1; i <= nCatsA; ++i)
            stack.push_back({catsA[static_cast<size_t>(i)], catsB[static_cast<size_t>(i)]});
    }
    return readResult<bool>::of(true);
}

// ---- whole-library copy ----

namespace {
// The schema name the whole-library copy attaches the source under.
const QString kSourceSchema = QStringLiteral("zelvane_source");

struct columnInfo
{
    QString name, type, defaultValue;
    bool notNull = false;
    int pk = 0;
    bool operator==(const columnInfo &o) const
    {
        return name.compare(o.name, Qt::CaseInsensitive) == 0 && type.compare(o.type, Qt::CaseInsensitive) == 0 &&
               defaultValue == o.defaultValue && notNull == o.notNull && pk == o.pk;
    }
};

QList<columnInfo> columnsOf(const dao::Database &db, const QString &schema, const QString &table)
{
    dao::Snapshot s = db.OpenRecordset(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                                                      "FROM pragma_table_info(?, ?) ORDER BY cid"),
                                       {table, schema});
    QList<columnInfo> out;
    for (; !s.Eof(); s.MoveNext())
        out.append({s.value(0).toString(), s.value(1).toString(), s.value(3).toString(), s.value(2).toLongLong() != 0,
                    s.value(4).toInt()});
    return out;
}

QString qualified(const QString &schema, const QString &table)
{
    return dao::Database::quoteName(schema) + QLatin1Char('.') + dao::Database::quoteName(table);
}

// A column that loads into a 32-bit buffer member: Null, or a number in the 32-bit range.
QString fitsLong(const QString &column)
{
    return QStringLiteral("(%1 IS NULL OR (typeof(%1) IN ('integer','real') AND %1 BETWEEN -2147483648 AND "
                          "2147483647))")
        .arg(dao::Database::quoteName(column));
}
} // namespace

qint64 libraryCopier::copyTableRows(dao::Database &db, const QString &from, const QString &fromTable,
                                    const QString &toTable, const QString &where)
{
    const QList<columnInfo> source = columnsOf(db, from, fromTable);
    const QList<columnInfo> target = columnsOf(db, QStringLiteral("main"), toTable);
    QString sql;
    if (source == target && where.isEmpty()) {
        // Tables of the same make: the engine moves the stored records as they are, without taking each
        // value apart.
        sql = QStringLiteral("INSERT INTO %1 SELECT * FROM %2")
                  .arg(qualified(QStringLiteral("main"), toTable), qualified(from, fromTable));
    } else {
        QStringList quoted;
        for (const columnInfo &t : target) {
            for (const columnInfo &f : source) {
                if (f.name.compare(t.name, Qt::CaseInsensitive) == 0) {
                    quoted << dao::Database::quoteName(t.name);
                    break;
                }
            }
        }
        const QString list = quoted.join(QLatin1Char(','));
        sql = QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM %3")
                  .arg(qualified(QStringLiteral("main"), toTable), list, qualified(from, fromTable));
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
    }
    return db.Execute(sql);
}

void libraryCopier::logTableIds(dao::Database &db, const QString &table, const QString &prefix, QFile *fd)
{
    if (!fd || !fd->isOpen())
        return;
    const QByteArray head = platform::toAnsi(prefix);
    dao::Statement s(*db.connection(), QStringLiteral("SELECT [id] FROM %1 ORDER BY [id]").arg(table));
    QByteArray chunk;
    while (s.step()) {
        chunk += head + s.column(0).toString().toLatin1() + QByteArrayLiteral("\r\n");
        if (chunk.size() >= 64 * 1024) {
            fd->write(chunk);
            chunk.clear();
        }
    }
    fd->write(chunk);
}

bool libraryCopier::copyEveryRow(dao::Recordset &src, const std::function<bool(const QVariant &id)> &copyRow)
{
    if (!m_lib.m_openOK)
        return false;
    const quint64 opening = m_lib.generation();
    bool all = true;
    try {
        QElapsedTimer sincePump;
        sincePump.start();
        src.setIndex(kCopierPrimaryKey);
        src.MoveFirst();
        while (!src.Eof()) {
            const QVariant id = src.value(QStringLiteral("id"));
            if (!copyRow(id))
                all = false;
            if (sincePump.elapsed() >= pumpEveryMs) {
                storehooks::pump();
                sincePump.restart();
            }
            // The pump, or a listener of a row's line, may have closed the library or opened another.
            if (const QString why = m_lib.changedSince(opening); !why.isEmpty()) {
                m_lib.m_lastError = why;
                return false;
            }
            // A handler run by the pump may have moved the cursor: find the next row from this one's id.
            src.setIndex(kCopierPrimaryKey);
            src.Seek(QStringLiteral(">"), id);
        }
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return false;
    }
    return all;
}

bool libraryCopier::saveAllRecToRS(dao::Recordset &rs, QFile *fd)
{
    const quint64 opening = m_lib.generation();
    return copyEveryRow(m_lib.m_myRS, [&](const QVariant &id) {
        m_lib.showProgress(QStringLiteral("正在保存主表: ") + nzTrim(m_lib.m_myRS.value(QStringLiteral("bt"))));
        // The row of another library opened meanwhile is not copied; the walk stops after it.
        if (!m_lib.changedSince(opening).isEmpty())
            return false;
        printLog(fd, QStringLiteral("   ") + id.toString());
        // A listener of the progress line may have moved the cursor.
        return openLibrary::seekID(m_lib.m_myRS, id.toInt()) && loadCurrRec() && saveRec(rs);
    });
}

bool libraryCopier::saveAllRecToRS2(dao::Recordset &rs, QFile *fd)
{
    const quint64 opening = m_lib.generation();
    return copyEveryRow(m_lib.m_nrRS, [&](const QVariant &id) {
        m_lib.showProgress(QStringLiteral("正在保存数据表: ") + nzTrim(libraryRecords(m_lib).BTByID(id.toInt())));
        if (!m_lib.changedSince(opening).isEmpty())
            return false;
        printLog(fd, QStringLiteral("    ") + id.toString());
        // BTByID moved nothing of the content recordset, but a listener may have.
        const bool copied = openLibrary::seekID(m_lib.m_nrRS, id.toInt()) && m_lib.loadCurrRec2() && saveRec2(rs);
        m_lib.m_nrRec.nr.clear();
        return copied;
    });
}

bool libraryCopier::cutTitlesToWidth(openLibrary &target)
{
    // Every writer of titles cuts them to the width of the table it writes. Only a title of more than half
    // the width in characters, with characters beyond the basic plane, can be wider than it looks.
    const int width = target.m_myRS.isNull() ? 0 : target.m_myRS.field(QStringLiteral("bt")).Size;
    if (width <= 0)
        return true;
    const QString table = qualified(QStringLiteral("main"), target.m_myTabName);
    const QString beyondBasic =
        QStringLiteral("*[") + QString::fromUcs4(U"\U00010000-\U0010FFFF") + QStringLiteral("]*");
    dao::Snapshot wide = target.m_myDB.OpenRecordset(
        QStringLiteral("SELECT [id], [bt] FROM %1 WHERE length([bt]) > ? OR (length([bt]) > ? AND [bt] GLOB ?)")
            .arg(table),
        {width, width / 2, beyondBasic});
    for (; !wide.Eof(); wide.MoveNext()) {
        const QString bt = wide.value(1).toString();
        if (bt.size() > width)
            target.m_myDB.Execute(QStringLiteral("UPDATE %1 SET [bt] = ? WHERE [id] = ?").arg(table),
                                  {bt.left(width), wide.value(0)});
    }
    return true;
}

bool libraryCopier::dupicateDB(const QString &dbName, const QString &treetab, const QString &nrtab)
{
    return dupicateDBOutcome(dbName, treetab, nrtab).complete();
}

writeOutcome libraryCopier::dupicateDBOutcome(const QString &dbName, const QString &treetab, const QString &nrtab)
{
    m_lib.m_lastError.clear();
    if (!m_lib.m_openOK || dbName.isEmpty()) {
        m_lib.m_lastWrite = writeOutcome::of(0, true, m_lib.m_lastError);
        return m_lib.m_lastWrite;
    }
    QString why;
    const std::optional<duplicateSource> source = duplicateSourceOf(treetab, nrtab, &why);
    if (!source) {
        m_lib.m_lastError = why;
        m_lib.m_lastWrite = writeOutcome::of(0, true, why);
        return m_lib.m_lastWrite;
    }
    // What is copied is this library as it is now: its lines let messages run, which may close it or open
    // another file on this object, and the copy then stops.
    const quint64 opening = m_lib.generation();
    duplicateSteps steps;
    steps.say = [this](const QString &text) { m_lib.showProgress(text); };
    steps.pump = [] { storehooks::pump(); };
    steps.stopWhy = [this, opening] { return m_lib.changedSince(opening); };
    QString lastError;
    // Every answer says what was stored, and why not all; the library keeps it as its lastWrite() too.
    m_lib.m_lastWrite = duplicateInto(*source, dbName, steps, &lastError);
    m_lib.m_lastError = lastError;
    return m_lib.m_lastWrite;
}

std::optional<libraryCopier::duplicateSource> libraryCopier::duplicateSourceOf(const QString &treetab,
                                                                               const QString &nrtab, QString *why)
{
    if (!m_lib.m_openOK) {
        *why = QStringLiteral("书库未打开");
        return std::nullopt;
    }
    duplicateSource source;
    source.file = m_lib.m_myDBName;
    source.tree = m_lib.m_myTabName;
    source.nr = m_lib.m_myNRTabName;
    source.note = m_lib.m_noteOK && !m_lib.m_noteRS.isNull() ? m_lib.m_myNoteTabName : QString();
    source.bookmark = m_lib.m_bookmarkOK && !m_lib.m_bookmarkRS.isNull() ? m_lib.m_myBookmarkTabName : QString();
    source.targetTree = treetab.isEmpty() ? m_lib.m_myTabName : treetab;
    source.targetNr = nrtab.isEmpty() ? m_lib.m_myNRTabName : nrtab;
    // A question bank or dictionary stays one; an ordinary library's type reads 0 in the copy too. A type that
    // cannot be read is no ordinary library: the copy stops with the disk's reason.
    const readResult<qint32> type = m_lib.getTabPropertyResult(source.tree, QStringLiteral("bookType"));
    if (type.isFailed()) {
        *why = type.reason();
        return std::nullopt;
    }
    source.type = type.value();
    return source;
}

writeOutcome libraryCopier::duplicateInto(const duplicateSource &source, const QString &dbName,
                                          const duplicateSteps &steps, QString *lastError)
{
    std::optional<dao::HeldFiles::Maker> maker;
    if (steps.making)
        maker.emplace(*steps.making);
    QString &error = *lastError;
    error.clear();
    qint64 copiedRows = 0;
    const auto finish = [&error, &copiedRows](bool ok) { return writeOutcome::of(copiedRows, !ok, error); };
    const auto say = [&steps](const QString &text) {
        if (steps.say)
            steps.say(text);
    };
    const auto pump = [&steps] {
        if (steps.pump)
            steps.pump();
    };
    if (dbName.isEmpty())
        return finish(false);
    const QString &treeName = source.targetTree;
    const QString &nrName = source.targetNr;
    const QString &sourceFile = source.file;
    const QString &sourceTreeName = source.tree;
    const QString &sourceNrName = source.nr;
    const bool sourceHasNotes = !source.note.isEmpty();
    const QString &sourceNoteName = source.note;
    const bool sourceHasBookmarks = !source.bookmark.isEmpty();
    const QString &sourceBookmarkName = source.bookmark;
    const auto sourceHolds = [&steps] {
        if (!steps.stopWhy)
            return;
        if (const QString why = steps.stopWhy(); !why.isEmpty())
            throw dao::Error(dao::ErrorCode::InvalidOperation, why);
    };
    // Emptying the target would empty the very tables the copy reads.
    if (isSameFile(dbName, sourceFile)) {
        say(QStringLiteral("不能复制到书库自身: ") + dbName);
        error = QStringLiteral("不能复制到书库自身");
        return finish(false);
    }
    // The copy is made under a name of its own beside the target and takes the target's name only when it
    // is finished: a copy cut short (an error, a kill, a stop) never leaves a half-made or empty library there.
    // An existing target is replaced where it lies, also behind a link, and its copy starts from its own file,
    // so that what the copy does not write (other tables, properties) stays as it was.
    // Nor onto another file the engine holds here: the library by another name, its log, index or journal.
    if (const QString held = dao::HeldFiles::writeRefusal(dbName); !held.isEmpty()) {
        say(held);
        error = held;
        return finish(false);
    }
    const bool existing = platform::isExistingFile(dbName);
    const QString finalName = existing ? QFileInfo(dbName).canonicalFilePath() : dbName;
    if (existing && dao::Database::isOpenInProcess(finalName)) {
        say(QStringLiteral("不能替换正在使用的书库: ") + dbName);
        error = QStringLiteral("不能替换正在使用的书库");
        return finish(false);
    }
    // Stopped before anything is made: nothing to remove.
    if (steps.stopWhy) {
        if (const QString why = steps.stopWhy(); !why.isEmpty()) {
            error = why;
            return finish(false);
        }
    }
    const QString work = freeWorkName(finalName);
    if (work.isEmpty())
        return finish(false);
    if (existing) {
        const writeOutcome base = copyLibraryFile(finalName, work, treeName, nrName);
        if (!base.complete()) {
            error = base.reason();
            ctreebook::dropWorkFile(work);
            return finish(false);
        }
    } else {
        openLibrary builder;
        if (!builder.createBookFile(work, treeName, nrName, false)) {
            error = builder.lastError();
            ctreebook::dropWorkFile(work);
            return finish(false);
        }
    }
    openLibrary target;
    if (!target.openDB(work, treeName, nrName)) {
        error = target.lastError();
        ctreebook::dropWorkFile(work);
        return finish(false);
    }

    QFile log;
    QString logName;
    // The log is told about, not the copy's failure: the copy goes on without it.
    const QString noLog = openCopyLog(
        clsFilePath().getFilePathName(dbName) + clsFilePath().getFileTitleName(dbName, false), log, logName);
    if (!noLog.isEmpty())
        say(QStringLiteral("复制日志无法建立: ") + noLog);
    // A copy that did not take the target's name leaves nothing behind, its log neither: the log is this run's
    // own (made new), and is removed only while its name still leads to the file it made.
    struct stat logMade
    {
    };
    const bool logKnown = !logName.isEmpty() && ::fstat(log.handle(), &logMade) == 0;
    const auto dropLog = [&] {
        log.close();
        struct stat now
        {
        };
        if (logKnown && ::lstat(QFile::encodeName(logName).constData(), &now) == 0 && now.st_dev == logMade.st_dev &&
            now.st_ino == logMade.st_ino && ::unlink(QFile::encodeName(logName).constData()) != 0)
            say(QStringLiteral("复制日志<%1>无法删除: %2").arg(logName, platform::IoFault::reason(errno)));
    };

    bool ok = false;
    bool finished = false;
    bool attached = false;
    // Why a stop ended a table's copy inside its statement.
    QString stoppedBy;
    writeBehind disk(work);
    try {
        sourceHolds();
        const QString typeName = QStringLiteral("bookType");
        // No one sees the work file before it takes the target's name, and a copy cut short is thrown away:
        // its bytes go to the disk once, whole, before the rename, instead of at every step. Only the speed of
        // the copy depends on the journal mode: a failure here leaves the mode the file had.
        target.m_myDB.Execute(QStringLiteral("PRAGMA synchronous=OFF"));
        (void)setJournalMode(target.m_myDB, QStringLiteral("DELETE"));
        // The disk writes what the copy has put out so far while the engine copies on, every few hundred
        // steps (a few dozen rows of a table): the flush before the rename then has little left to do. A stop is
        // seen there too, so that a stopped copy of a large table drops its work file and its name at once.
        dao::Connection::require(target.m_myDB.connection())
            .setProgress(kWriteBehindSteps, [&disk, &steps, &stoppedBy] {
                disk.start();
                if (steps.stopWhy)
                    stoppedBy = steps.stopWhy();
                return !stoppedBy.isEmpty();
            });
        // The engine copies each table in one statement from the source attached beside the work file.
        target.m_myDB.Execute(QStringLiteral("ATTACH DATABASE ? AS ") + dao::Database::quoteName(kSourceSchema),
                              {sourceFile});
        attached = true;
        // One transaction for the whole copy into the work file; the source attached beside it is only read.
        dao::Transaction t(target.m_myDB, dao::Transaction::Use::alone);
        const QString srcTree = qualified(kSourceSchema, sourceTreeName);
        const QString srcNr = qualified(kSourceSchema, sourceNrName);
        say(QStringLiteral("正在清空表: ") + treeName);
        sourceHolds();
        target.m_myDB.Execute(QStringLiteral("DELETE FROM ") + qualified(QStringLiteral("main"), treeName));
        printLog(&log, QString());
        pump();
        sourceHolds();
        say(QStringLiteral("正在清空表: ") + nrName);
        sourceHolds();
        target.m_myDB.Execute(QStringLiteral("DELETE FROM ") + qualified(QStringLiteral("main"), nrName));
        printLog(&log, QString());
        pump();
        sourceHolds();

        // Every row has its log line, also one that is not copied.
        say(QStringLiteral("正在保存主表: ") + treeName);
        sourceHolds();
        logTableIds(target.m_myDB, srcTree, QStringLiteral("   "), &log);
        // A tree row that does not load (a Null title or date, a number beyond 32 bits) stays out, and the
        // answer says so.
        const QString loads = QStringLiteral("[bt] IS NOT NULL AND [dt] IS NOT NULL AND ") +
                              QStringList{fitsLong(QStringLiteral("id")), fitsLong(QStringLiteral("pid")),
                                          fitsLong(QStringLiteral("attr")), fitsLong(QStringLiteral("size"))}
                                  .join(QStringLiteral(" AND "));
        const qint64 treeRows =
            target.m_myDB.OpenRecordset(QStringLiteral("SELECT count(*) FROM ") + srcTree).value(0).toLongLong();
        const qint64 unloadable =
            target.m_myDB.OpenRecordset(QStringLiteral("SELECT count(*) FROM %1 WHERE NOT (%2)").arg(srcTree, loads))
                .value(0)
                .toLongLong();
        const qint64 treeCopied =
            copyTableRows(target.m_myDB, kSourceSchema, sourceTreeName, treeName, unloadable > 0 ? loads : QString());
        const bool treeOK = unloadable == 0 && treeCopied == treeRows && cutTitlesToWidth(target);
        pump();
        sourceHolds();

        say(QStringLiteral("正在保存数据表: ") + nrName);
        sourceHolds();
        logTableIds(target.m_myDB, srcNr, QStringLiteral("    "), &log);
        const qint64 nrRows =
            target.m_myDB.OpenRecordset(QStringLiteral("SELECT count(*) FROM ") + srcNr).value(0).toLongLong();
        const bool nrOK = copyTableRows(target.m_myDB, kSourceSchema, sourceNrName, nrName, QString()) == nrRows;
        pump();
        sourceHolds();

        // Notes and bookmarks are kept by record id: the target's own would attach to the copied records.
        const auto copyWhole = [&](bool targetHas, const QString &table, bool sourceHas, const QString &sourceTable) {
            const qint64 sourceRows = sourceHas ? target.m_myDB
                                                      .OpenRecordset(QStringLiteral("SELECT count(*) FROM ") +
                                                                     qualified(kSourceSchema, sourceTable))
                                                      .value(0)
                                                      .toLongLong()
                                                : 0;
            if (!targetHas)
                return sourceRows == 0;
            target.m_myDB.Execute(QStringLiteral("DELETE FROM ") + qualified(QStringLiteral("main"), table));
            return !sourceHas ||
                   copyTableRows(target.m_myDB, kSourceSchema, sourceTable, table, QString()) == sourceRows;
        };
        const bool notesOK =
            copyWhole(!target.m_noteRS.isNull(), target.m_myNoteTabName, sourceHasNotes, sourceNoteName);
        const bool bookmarksOK = copyWhole(!target.m_bookmarkRS.isNull(), target.m_myBookmarkTabName,
                                           sourceHasBookmarks, sourceBookmarkName);

        const readResult<qint32> targetType = target.getTabPropertyResult(treeName, typeName);
        if (targetType.isFailed())
            throw dao::Error(dao::ErrorCode::DiskIO, targetType.reason());
        bool typeOK = true;
        if (source.type != 0 || targetType.value() != 0)
            typeOK = target.setTabProperty(treeName, typeName, source.type);

        t.commit();
        finished = true;
        copiedRows = treeCopied;
        ok = treeOK && nrOK && notesOK && bookmarksOK && typeOK;
    } catch (const dao::Error &e) {
        error = stoppedBy.isEmpty() ? e.description() : stoppedBy;
        ok = false;
    }
    try {
        dao::Connection::require(target.m_myDB.connection()).setProgress(0, {});
    } catch (const dao::Error &) {
        // Closed already: the connection calls nothing any more.
    }
    if (attached) {
        try {
            target.m_myDB.Execute(QStringLiteral("DETACH DATABASE ") + dao::Database::quoteName(kSourceSchema));
        } catch (const dao::Error &) {
            // The work file is closed next, which detaches it all the same.
        }
    }
    log.close();
    // The copy is a library like any other only back in its usual mode, and with no journal of a change cut
    // short beside it: the journal would not follow the rename.
    if (finished) {
        const QString modeError = setJournalMode(target.m_myDB, QStringLiteral("WAL"));
        if (!modeError.isEmpty()) {
            error = modeError;
            finished = false;
        }
    }
    target.closeDB();
    // What the closing could not copy back from the log would not follow the rename either.
    if (QFileInfo::exists(work + QStringLiteral("-journal")) || QFileInfo::exists(work + QStringLiteral("-wal"))) {
        if (error.isEmpty())
            error = QStringLiteral("书库的日志文件没有清除");
        finished = false;
    }
    if (!finished) {
        copiedRows = 0;
        ctreebook::dropWorkFile(work);
        dropLog();
        say(QStringLiteral("复制没有完成: ") + (error.isEmpty() ? QStringLiteral("写入失败") : error));
        return finish(false);
    }
    try {
        if (const int err = platform::syncFile(work))
            throw dao::Error(dao::ErrorCode::Engine,
                             QStringLiteral("<%1> 无法写入磁盘: %2").arg(work, platform::IoFault::reason(err)));
        // The point of no return: a stop from here on no longer keeps the copy from its name.
        sourceHolds();
        if (steps.stop && !steps.stop->pass())
            throw dao::Error(dao::ErrorCode::InvalidOperation, QStringLiteral("已中止"));
        if (existing) {
            dao::Database::replaceDatabaseFile(finalName, work);
        } else {
            const int err = platform::renameNoReplace(work, finalName);
            if (err != 0)
                throw dao::Error(err == EEXIST ? dao::ErrorCode::Exists : dao::ErrorCode::ReadOnly,
                                 QStringLiteral("<%1> 无法建立: %2").arg(finalName, platform::IoFault::reason(err)));
            // The copy is done only once its name is on the disk too: until then it stands at its name, but a
            // power cut may take the name away.
            if (const int e = platform::syncFolderOf(finalName)) {
                dao::Error unsure(dao::ErrorCode::DiskIO,
                                  QStringLiteral("<%1> 无法写入磁盘: %2").arg(finalName, platform::IoFault::reason(e)));
                unsure.setMayBeStored();
                throw unsure;
            }
        }
    } catch (const dao::Error &e) {
        error = e.description();
        if (e.mayBeStored()) {
            const writeOutcome unsure = writeOutcome::unknown(copiedRows, e.description());
            say(unsure.told(QString(), QString(), QStringLiteral("复制的书库<") + finalName + u'>'));
            return unsure;
        }
        say(QStringLiteral("复制没有完成: ") + e.description());
        copiedRows = 0;
        ctreebook::dropWorkFile(work);
        dropLog();
        return finish(false);
    }
    if (!ok && error.isEmpty())
        error = QStringLiteral("有记录没有复制");
    return finish(ok);
}
