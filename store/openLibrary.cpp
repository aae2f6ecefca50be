/*
 * Opens, closes and serves one library file for the store's area classes. Initialize opens the
 * database and demands both main tables. When writable, it also adds the pycode note field and the
 * facts index, makes a root row in an empty library, and builds missing note and bookmark tables.
 * Each open and each close of an open library raises m_generation, which changedSince compares so
 * that long work stops on another file. nextID and writeWithNewID hand out ids above everything
 * stored. The child walks leave the tree recordset on the pid index, so every id seek sets the
 * primary key again first.
 */
#include "store/openLibrary.h"

#include "platform/db/BusyWait.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "platform/paintonly.h"
#include "store/libformat.h"
#include "store/libraryImporter.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"
#include "store/storehooks.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {
// Index of the id column; seekID and Initialize set it, since forEachChild and hasChildren leave
// the tree recordset on kPidIndex.
const QString kPrimaryKey = QStringLiteral("primaryKey");
const QString kPidIndex = QStringLiteral("pid");
} // namespace

openLibrary::openLibrary() = default;

openLibrary::~openLibrary()
{
    // Nobody listens any more: the close raises no event.
    m_onLibraryChanged = nullptr;
    // closeDB acts only on an open library; on a closed one it just empties the password caches.
    closeDB();
}

int openLibrary::showProgress(const QString &text)
{
    // No handler counts as not handled: 0.
    return m_onMessage && m_onMessage(text) ? 1 : 0;
}

void openLibrary::showNotice(const QString &text)
{
    // The guard lasts only for this one line.
    const platform::PaintOnly quiet;
    showProgress(text);
}

void openLibrary::updateParent(qint32 &pid)
{
    if (m_onParentUpdated)
        m_onParentUpdated(pid);
}

void openLibrary::changeSelectID(QObject *tvw, QString &key, bool &handled)
{
    if (m_onSelectID)
        m_onSelectID(tvw, key, handled);
}

// m_openOK is set even though no database is opened, so later steps such as nextID take their
// recordset-only branch.
bool openLibrary::setMyRS(const dao::Recordset &rs)
{
    try {
        // The old recordset is closed only when it is a different one; setting the same one again
        // keeps it open.
        if (m_openOK && !m_myRS.isNull() && !(m_myRS == rs))
            m_myRS.Close();
    } catch (const dao::Error &) {
        // The old recordset is replaced either way; a close that fails leaves nothing to undo.
    }
    m_myRS = rs;
    m_openOK = true;
    return true;
}

bool openLibrary::setNrRS(const dao::Recordset &rs)
{
    try {
        if (m_openOK && !m_nrRS.isNull() && !(m_nrRS == rs))
            m_nrRS.Close();
    } catch (const dao::Error &) {
        // The old recordset is replaced either way; a close that fails leaves nothing to undo.
    }
    m_nrRS = rs;
    m_openOK = true;
    return true;
}

bool openLibrary::openDB(const QString &dbName, const QString &treetabname, const QString &nrtabname)
{
    return openAs(dbName, treetabname, nrtabname, false);
}

bool openLibrary::openDBReadOnly(const QString &dbName, const QString &treetabname, const QString &nrtabname)
{
    return openAs(dbName, treetabname, nrtabname, true);
}

// closeDB runs first, so the passwords given and the changes in doubt of the previous opening
// never carry over, even to the same file.
bool openLibrary::openAs(const QString &dbName, const QString &treetabname, const QString &nrtabname, bool readOnly)
{
    closeDB();
    m_passwdCheckCache.clear();
    m_passwdInDoubt.clear();
    m_myDBName = dbName;
    if (!treetabname.isEmpty())
        m_myTabName = treetabname;
    if (!nrtabname.isEmpty())
        m_myNRTabName = nrtabname;
    m_readOnly = readOnly;
    // The listener hears of the change even when the open fails, since the old library is gone
    // either way.
    const bool opened = Initialize();
    if (m_onLibraryChanged)
        m_onLibraryChanged();
    return opened;
}

QString openLibrary::changedSince(quint64 generation) const
{
    // Checked before the generation: closeDB also raises the generation, so work begun at 4 and
    // closed (5) answers closed, while a close and reopen (6) answers replaced.
    if (!m_openOK)
        return QStringLiteral("书库已关闭");
    if (generation != m_generation)
        return QStringLiteral("书库已更换");
    return QString();
}

bool openLibrary::Initialize()
{
    m_msg.clear();
    if (m_openOK)
        closeDB();
    // Raised even when the open fails, so work begun before it stops.
    ++m_generation;
    m_openOK = false;
    // The next id is taken from the new file's rows, not from the previous library's.
    m_lastID = 0;
    // The open and its additions wait for another program's lock one time-out in total, then refuse.
    const dao::BusyWait oneWait;
    try {
        m_catalogDamage.clear();
        m_contentIndex.clear();
        m_myDB = m_readOnly ? dao::Database::OpenDatabaseReadOnly(m_myDBName) : dao::Database::OpenDatabase(m_myDBName);
        // Nothing is written into a file that lacks the two main tables: it is not a library.
        if (!m_myDB.tableExists(m_myTabName))
            throw dao::Error(dao::ErrorCode::NotFound, QStringLiteral("<%1> 中没有表 %2").arg(m_myDBName, m_myTabName));
        if (!m_myDB.tableExists(m_myNRTabName))
            throw dao::Error(dao::ErrorCode::NotFound,
                             QStringLiteral("<%1> 中没有表 %2").arg(m_myDBName, m_myNRTabName));
        // A file opened to read gets none of the additions and repairs below.
        if (!m_readOnly) {
            // The results are not checked here: a missing facts index is found below and only
            // slows the listings.
            addNoteTextField(QStringLiteral("pycode"), true);
            addContentIndex();
        }
        // Note and bookmark tables are checked only when present; damage found is reported and
        // kept but does not refuse the open.
        for (const QString &tab : {m_myTabName, m_myNRTabName, m_myNoteTabName, m_myBookmarkTabName}) {
            if (tableExists(m_myDB, tab))
                m_catalogDamage << m_myDB.catalogMismatches(tab);
        }
        for (const QString &d : std::as_const(m_catalogDamage))
            showNotice(QStringLiteral("书库目录已损坏: ") + d);
        try {
            m_contentIndex = m_myDB.sqliteIndexName(m_myNRTabName, libformat::kContentIndex);
        } catch (const dao::Error &) {
            // Without the facts index the listings read the rows one by one: slower, the same answers.
            m_contentIndex.clear();
        }

        m_myRS = m_myDB.OpenTable(m_myTabName);
        m_myRS.setIndex(kPrimaryKey);
        // The title width the file declares; 0 or less falls back to 70, the width used to cut the
        // root's title.
        const int width = m_myRS.field(QStringLiteral("bt")).Size;
        m_btSize = width > 0 ? width : 70;

        // An empty writable library gets its root: id 1, a category (path true), parent 0, titled
        // from the file name, e.g. "Poems" for ".../Poems.db" cut to m_btSize. m_lastID 1 makes
        // the next id at least 2.
        if (!m_readOnly && m_myRS.RecordCount() == 0) {
            m_myRS.AddNew();
            m_myRS.setValue(QStringLiteral("id"), 1);
            m_myRS.setValue(QStringLiteral("bt"), fileTitle(m_myDBName).left(m_btSize));
            m_myRS.setValue(QStringLiteral("path"), true);
            m_myRS.setValue(QStringLiteral("pid"), 0);
            m_myRS.Update();
            m_lastID = 1;
        }

        m_nrRS = m_myDB.OpenTable(m_myNRTabName);
        m_nrRS.setIndex(kPrimaryKey);

        // Notes and bookmarks are optional: a table that cannot be built leaves them unavailable.
        try {
            // A note table that could not be looked up is left alone: building one would replace it.
            const readResult<bool> notes = tableExistsResult(m_myDB, m_myNoteTabName);
            if (notes.isFailed())
                m_lastError = notes.reason();
            // Opened when the table stands; built only when it is known to be missing and the file
            // is writable. A failed look-up keeps its reason and builds nothing.
            if (notes.partialValue() ||
                (notes.isNotThere() && !m_readOnly && createNoteTable(m_myDB, m_myNoteTabName))) {
                m_noteRS = m_myDB.OpenTable(m_myNoteTabName);
                m_noteRS.setIndex(kPrimaryKey);
                m_noteOK = true;
            }
        } catch (const dao::Error &e) {
            m_lastError = e.description();
            m_noteRS = dao::Recordset();
            m_noteOK = false;
        }
        try {
            const readResult<bool> marks = tableExistsResult(m_myDB, m_myBookmarkTabName);
            if (marks.isFailed())
                m_lastError = marks.reason();
            if (marks.partialValue() ||
                (marks.isNotThere() && !m_readOnly && createBookmarkTable(m_myDB, m_myBookmarkTabName))) {
                m_bookmarkRS = m_myDB.OpenTable(m_myBookmarkTabName);
                // Bookmarks are sought by name, not by id.
                m_bookmarkRS.setIndex(QStringLiteral("bookmarkName"));
                m_bookmarkOK = true;
            }
        } catch (const dao::Error &e) {
            m_lastError = e.description();
            m_bookmarkRS = dao::Recordset();
            m_bookmarkOK = false;
        }
        // The open succeeds without notes or bookmarks; m_lastError may then hold why they are
        // missing.
        m_openOK = true;
        return true;
    } catch (const dao::Error &e) {
        // The open's own writes (the root row of a new library) may have failed at their commit's sync.
        noteWriteError(e);
    }
    // A failed open holds nothing: the file is free for others.
    m_myDB.Close();
    m_myDB = dao::Database();
    m_myRS = m_nrRS = m_noteRS = m_bookmarkRS = dao::Recordset();
    m_noteOK = m_bookmarkOK = false;
    return false;
}

// Only closing an open library raises the generation and the change event; closing a closed one
// only empties the password caches.
void openLibrary::closeDB()
{
    if (m_openOK) {
        ++m_generation;
        // Every recordset is closed before the database they read.
        for (dao::Recordset *rs : {&m_bookmarkRS, &m_noteRS, &m_myRS, &m_nrRS}) {
            rs->Close();
            *rs = dao::Recordset();
        }
        m_myDB.Close();
        m_myDB = dao::Database();
        m_openOK = false;
        m_noteOK = false;
        m_bookmarkOK = false;
        m_passwdCheckCache.clear();
        m_passwdInDoubt.clear();
        if (m_onLibraryChanged)
            m_onLibraryChanged();
        return;
    }
    m_passwdCheckCache.clear();
    m_passwdInDoubt.clear();
}

// db is emptied only on success; after an engine error it is left as it was.
std::optional<QString> openLibrary::GetAutoNumDAO(dao::Database &db, const QString &tabName)
{
    try {
        QString name;
        const QList<dao::Field> fields = db.tableDef(tabName).Fields();
        for (const dao::Field &f : fields)
            if (f.isAutoIncrement()) {
                name = f.Name;
                break;
            }
        db = dao::Database();
        return name;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return std::nullopt;
    }
}

// Example: m_lastID 5, highest tree id 7, highest content id 9 give 10. An empty table's max() is
// Null and counts as 0.
qint32 openLibrary::nextID()
{
    qint64 highest = 0;
    try {
        if (m_myDB.isOpen()) {
            // The rowid's b-tree answers max() with one look-up. The content table counts too: another
            // object may have written a content row whose tree row is not there yet.
            for (const QString &tab : {m_myTabName, m_myNRTabName}) {
                dao::Snapshot s = m_myDB.OpenRecordset(
                    QStringLiteral("SELECT max(%1) FROM %2")
                        .arg(dao::Database::quoteName(QStringLiteral("id")), dao::Database::quoteName(tab)));
                if (!s.Eof())
                    highest = std::max(highest, s.value(0).toLongLong());
            }
        } else if (!m_myRS.isNull()) {
            m_myRS.setIndex(kPrimaryKey);
            m_myRS.MoveLast();
            if (!m_myRS.Eof())
                highest = m_myRS.value(QStringLiteral("id")).toLongLong();
        }
    } catch (const dao::Error &) {
        // Unreadable: the next id is then taken from 1 up, and a taken id is retried by the writer.
    }
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    const qint64 last = std::max<qint64>(m_lastID, highest);
    // Stored, so calls before any row is written still climb. At the 32-bit maximum the same value
    // is handed out again.
    m_lastID = static_cast<qint32>(last >= kMax ? kMax : last + 1);
    return m_lastID;
}

qint32 openLibrary::writeWithNewID(const std::function<void(qint32 id)> &write)
{
    // At most two tries. A duplicate key gets a second id, which nextID reads past the row the
    // other writer took; any other error answers 0 at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const qint32 id = nextID();
        if (id <= 0)
            return 0;
        try {
            if (m_myDB.isOpen()) {
                dao::Transaction t(m_myDB);
                write(id);
                // The commit is reached only when write returns without throwing.
                t.commit();
            } else {
                write(id);
            }
            return id;
        } catch (const dao::Error &e) {
            noteWriteError(e);
            // Half-made edits are dropped so the next try or caller finds both recordsets out of
            // edit mode.
            cancelPending(m_myRS);
            cancelPending(m_nrRS);
            if (e.code() != dao::ErrorCode::DuplicateKey)
                return 0;
        }
    }
    return 0;
}

bool openLibrary::seekID(dao::Recordset &rs, qint32 id)
{
    if (rs.isNull())
        return false;
    // Set each time because the child walks change the index.
    rs.setIndex(kPrimaryKey);
    rs.Seek(QStringLiteral("="), id);
    return !rs.NoMatch();
}

void openLibrary::editOrAddByID(dao::Recordset &rs, qint32 id)
{
    if (seekID(rs, id)) {
        rs.Edit();
    } else {
        // Only the id is set; the caller fills the other fields and calls Update.
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), id);
    }
}

void openLibrary::cancelPending(dao::Recordset &rs)
{
    try {
        if (!rs.isNull() && rs.EditMode() != dao::dbEditNone)
            rs.CancelUpdate();
    } catch (const dao::Error &) {
        // Only leaves edit mode after a failed write, whose own error is already reported.
    }
}

std::optional<dao::Transaction> openLibrary::transactionOn(const dao::Database &db)
{
    if (!db.isOpen())
        return std::nullopt;
    // Built in place inside the optional.
    return std::optional<dao::Transaction>(std::in_place, db);
}

QString openLibrary::fileTitle(const QString &path)
{
    clsFilePath fp;
    return fp.getFileTitleName(path, false);
}

bool openLibrary::passThrough(dao::Recordset &rs, const std::function<void(dao::Recordset &)> &op)
{
    if (rs.isNull()) {
        m_lastError = QStringLiteral("没有打开的记录集");
        return false;
    }
    try {
        op(rs);
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

bool openLibrary::moveNextOf(dao::Recordset &rs)
{
    // At the end the cursor stays on the last row with a beep: on row 3 of 3, MoveNext reaches Eof
    // and the cursor goes back to row 3. An empty recordset stays at Eof without a beep.
    return passThrough(rs, [](dao::Recordset &r) {
        if (!r.Eof())
            r.MoveNext();
        if (r.Eof() && r.RecordCount() > 0) {
            storehooks::beep();
            r.MoveLast();
        }
    });
}

bool openLibrary::movePreviousOf(dao::Recordset &rs)
{
    return passThrough(rs, [](dao::Recordset &r) {
        if (!r.Bof())
            r.MovePrevious();
        if (r.Bof() && r.RecordCount() > 0) {
            storehooks::beep();
            r.MoveFirst();
        }
    });
}

// ---- tree steps ----

void openLibrary::reportTooDeep(qint32 id)
{
    // The title comes from a libraryRecords built on this object.
    showNotice(QStringLiteral("书库已损坏: <%1> 以下的书类超过 %2 层, 更深的部分未处理")
                   .arg(libraryRecords(*this).BTByID(id))
                   .arg(maxTreeDepth));
}

void openLibrary::forEachChild(qint32 pid, const std::function<void()> &visit)
{
    // The tree recordset is left on the pid index, on the row after the last child.
    m_myRS.setIndex(kPidIndex);
    m_myRS.Seek(QStringLiteral("="), QVariantList{pid});
    if (m_myRS.NoMatch())
        return;
    while (!m_myRS.Eof()) {
        // The pid index keeps equal parents together, so the first other pid ends the children.
        if (m_myRS.value(QStringLiteral("pid")).toInt() != pid)
            break;
        visit();
        m_myRS.MoveNext();
    }
}

QList<openLibrary::childRow> openLibrary::childRows(qint32 pid)
{
    QList<childRow> rows;
    forEachChild(pid, [&] {
        childRow row;
        row.id = m_myRS.value(QStringLiteral("id")).toInt();
        row.path = m_myRS.value(QStringLiteral("path")).toBool();
        row.size = m_myRS.value(QStringLiteral("size")).toInt();
        row.bt = m_myRS.value(QStringLiteral("bt")).toString();
        rows.append(row);
    });
    return rows;
}

bool openLibrary::hasChildren(qint32 pid)
{
    // Moves the tree cursor and leaves the pid index set, as forEachChild does.
    m_myRS.setIndex(kPidIndex);
    m_myRS.Seek(QStringLiteral("="), QVariantList{pid});
    return !m_myRS.NoMatch();
}

// ---- field look-ups ----

readResult<QVariant> openLibrary::fieldResultByID(dao::Recordset &rs, qint32 id, const QString &field)
{
    try {
        // A missing recordset or id is none; only an engine error is failed, with its text also in
        // m_lastError.
        if (rs.isNull() || !seekID(rs, id))
            return readResult<QVariant>::none();
        return readResult<QVariant>::of(rs.value(field));
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<QVariant>::failed(e);
    }
}

QVariant openLibrary::fieldByID(dao::Recordset &rs, qint32 id, const QString &field)
{
    // A missing record and an unreadable one both become a null QVariant.
    return fieldResultByID(rs, id, field).partialValue();
}

// ---- record buffers ----

bool openLibrary::storedLong(const QVariant &v, qint32 &out)
{
    // Examples: Null gives 0, 3000000000 and "abc" give false, -5 gives -5.
    if (v.isNull()) {
        out = 0;
        return true;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    out = static_cast<qint32>(n);
    return true;
}

// m_nrRec may be left part old, part new after a false answer; zed and nr convert without a check.
bool openLibrary::loadCurrRec2()
{
    if (m_nrRS.isNull() || m_nrRS.Eof() || m_nrRS.Bof())
        return false;
    // Field by field, in the order the buffer is filled: a value that does not convert ends the load, and
    // the members before it keep the new row's values. Only the id may not be Null.
    const QVariant id = m_nrRS.value(QStringLiteral("id"));
    if (id.isNull() || !storedLong(id, m_nrRec.id))
        return false;
    if (!storedLong(m_nrRS.value(QStringLiteral("crc")), m_nrRec.crc))
        return false;
    const QVariant gs = m_nrRS.value(QStringLiteral("gs"));
    m_nrRec.gs = gs.isNull() ? QString() : gs.toString();
    if (!storedLong(m_nrRS.value(QStringLiteral("size")), m_nrRec.size))
        return false;
    m_nrRec.zed = m_nrRS.value(QStringLiteral("zed")).toBool();
    m_nrRec.nr = m_nrRS.value(QStringLiteral("nr")).toByteArray();
    return true;
}

// Eof is success with nothing loaded; a cursor at Bof reaches load, which answers false.
bool openLibrary::loadCurrent(dao::Recordset &rs, bool (openLibrary::*load)())
{
    if (!m_openOK || rs.isNull())
        return false;
    try {
        if (rs.Eof())
            return true;
        return (this->*load)();
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

QVariant openLibrary::currentContentField(const QString &field)
{
    if (!m_openOK || m_nrRS.isNull())
        return QVariant();
    try {
        if (m_nrRS.Eof() || m_nrRS.Bof())
            return QVariant();
        return m_nrRS.value(field);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return QVariant();
    }
}

bool openLibrary::isLockedCategory(qint32 id)
{
    // A new libraryLocks on this object for each question.
    return libraryLocks(*this).isLockedCategory(id);
}

libraryImporter &openLibrary::importer()
{
    // Given a callback that calls storehooks::pump; it holds a reference to this object.
    if (!m_importer)
        m_importer = std::make_shared<libraryImporter>(*this, [] { storehooks::pump(); });
    return *m_importer;
}
