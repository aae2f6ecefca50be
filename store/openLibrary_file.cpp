/*
 * Creates and upgrades file-based libraries. A new database file gets tree, content and note
 * tables, each built through replaceTable, which drops any table of the same name, lets a builder
 * lambda add fields and indexes, stamps identification properties and then appends the table.
 * createBookMDB checks the target with libraryCreation::look, asks before replacing a file, and
 * hands the work to libraryCreation::make. The Outcome wrappers clear or rely on a cleared
 * m_lastError, then turn it into a writeOutcome. Other methods add a missing note field or content
 * index, read and write per-table long properties such as the library type, stamp old files with
 * identification, and probe why a file can or cannot be opened.
 */
#include "store/openLibrary.h"

#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "platform/durablebatch.h"
#include "store/libformat.h"
#include "store/libraryCreation.h"
#include "store/storehooks.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Long field that defaults to "0", so an insert that leaves the column out stores zero instead of
// nothing.
dao::Field longField(const dao::TableDef &tdf, const QString &name)
{
    dao::Field f = tdf.CreateField(name, dao::dbLong);
    f.setDefaultValue(QStringLiteral("0"));
    return f;
}

// Text field of the given size that accepts empty strings and defaults to an empty QString. Every
// text column built in this file goes through it; the memo field Note2 repeats the same two
// settings by hand.
dao::Field textField(const dao::TableDef &tdf, const QString &name, int size)
{
    dao::Field f = tdf.CreateField(name, dao::dbText, size);
    f.AllowZeroLength = true;
    f.setDefaultValue(QString());
    return f;
}

// fields is a semicolon-separated list with each name prefixed by '+', as in "+pid;+id", which
// orders by pid and then by id.
dao::Index makeIndex(const dao::TableDef &tdf, const QString &name, const QString &fields, bool primary, bool unique)
{
    dao::Index ix = tdf.CreateIndex(name);
    ix.Fields = fields;
    ix.Primary = primary;
    ix.Unique = unique;
    return ix;
}

// Unique primary index on id, built under the same name by every table builder here.
dao::Index primaryKey(const dao::TableDef &tdf)
{
    return makeIndex(tdf, QStringLiteral("primaryKey"), QStringLiteral("+id"), true, true);
}

// Today at midnight: the identification date carries no time of day.
QDateTime today()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}
} // namespace

// Stamps a table with its library ID, today's date at midnight, and the identUser and
// identPassword values from libformat. Properties are appended, not updated.
void openLibrary::appendIdentity(dao::TableDef &tdf, int libID, int tableType)
{
    tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZelvaneLibID"), dao::dbLong, libID));
    tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZelvaneLibDT"), dao::dbDate, today()));
    tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZELVuser"), dao::dbText, libformat::identUser()));
    tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZELVpassword"), dao::dbText, libformat::identPassword()));
    // A tableType of 0 writes no table-type property. convertToNewVer passes 0 when it stamps the
    // tables of old files.
    if (tableType != 0)
        tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZELVtableType"), dao::dbLong, tableType));
}

// Creates a new library file and reports problems to the user. It returns true only when make
// reports a complete outcome. Only m_msg is cleared here, not m_lastError.
bool openLibrary::createBookMDB(const QString &dbName, const QString &treetab, const QString &nrtab,
                                const QString &title)
{
    m_msg.clear();
    if (dbName.isEmpty())
        return false;
    // The steps a window runs on workers, here one after the other; the question between them is the store's.
    const libraryCreation::Look look = libraryCreation::look(dbName);
    // A held file is shown in a message box and also kept in m_lastError. The plain refusal below
    // only sets m_lastError. The held case is tested first.
    if (!look.held.isEmpty()) {
        m_lastError = look.held;
        storehooks::msgBox(look.held, storehooks::vbOKOnly | storehooks::vbExclamation, title);
        return false;
    }
    if (!look.refusal.isEmpty()) {
        m_lastError = look.refusal;
        return false;
    }
    // An existing file is replaced only when the user answers yes. Any other answer returns false
    // and leaves m_lastError as it was.
    if (look.replacing && storehooks::msgBox(dbName + QStringLiteral(" 存在. 要覆盖吗?"),
                                             storehooks::vbYesNo | storehooks::vbQuestion, title) != storehooks::vbYes)
        return false;
    libraryCreation::Plan plan;
    plan.dbName = dbName;
    // Empty table names fall back to m_myTabName and m_myNRTabName.
    plan.treeName = treetab.isEmpty() ? m_myTabName : treetab;
    plan.nrName = nrtab.isEmpty() ? m_myNRTabName : nrtab;
    plan.btSize = m_btSize;
    plan.replacing = look.replacing;
    const libraryCreation::Made made = libraryCreation::make(plan);
    // The box text from make is shown whatever the outcome, before the outcome is judged.
    if (!made.box.isEmpty())
        storehooks::msgBox(made.box, storehooks::vbOKOnly | storehooks::vbExclamation, title);
    // A failure whose writes may still stand goes to noteMayStand instead of m_lastError. It is
    // tested before complete(), so it is never reported as a plain error.
    if (made.outcome.mayHaveStood()) {
        noteMayStand(made.outcome.reason());
        return false;
    }
    if (!made.outcome.complete()) {
        m_lastError = made.outcome.reason();
        return false;
    }
    return true;
}

// The error is cleared first because createBookMDB clears only m_msg. This way outcomeOfLastError
// sees only what this call set.
writeOutcome openLibrary::createBookMDBOutcome(const QString &dbName, const QString &treetab, const QString &nrtab,
                                               const QString &title)
{
    clearLastError();
    const bool made = createBookMDB(dbName, treetab, nrtab, title);
    return outcomeOfLastError(made, 1, QString());
}

// Finds a side path for target that does not exist yet. With k=1 it tries the part path itself,
// then base-2 up to base-99. If all 99 names are taken, it returns an empty string.
QString openLibrary::freeHiddenName(const QString &target)
{
    const QString base = platform::DurableBatch::partPath(target);
    for (int k = 1; k < 100; ++k) {
        const QString name = k == 1 ? base : base + QLatin1Char('-') + QString::number(k);
        struct stat st
        {
        };
        // lstat does not follow links, so a symlink, even one whose target is gone, counts as
        // taken. Any lstat failure other than ENOENT, such as a permission error, also counts as
        // taken.
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0 && errno == ENOENT)
            return name;
    }
    return QString();
}

// Builds the tree, content and note tables in a new file. All three builders run even when an
// earlier one fails, and the database is closed before the combined answer is returned. No
// bookmark table is made here.
bool openLibrary::createBookFile(const QString &dbName, const QString &treeName, const QString &nrName, bool durable)
{
    std::optional<dao::Database> db = createJetDB(dbName, durable);
    if (!db)
        return false;
    const bool treeOK = createTreeTable(*db, treeName);
    const bool nrOK = createNRTable(*db, nrName);
    const bool noteOK = createNoteTable(*db, m_myNoteTabName);
    db->Close();
    return treeOK && nrOK && noteOK;
}

std::optional<dao::Database> openLibrary::createJetDB(const QString &path, bool durable)
{
    // QFileInfo::exists follows links and reports a dangling symlink as missing, so isSymLink
    // catches that case. Nothing is created over or through an existing entry, and this refusal
    // leaves m_lastError untouched.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return std::nullopt;
    try {
        return dao::Database::CreateDatabase(path, libformat::kLocale, durable);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return std::nullopt;
    }
}

// Keeps three answers apart: of(true) for a present table, none(false) for a missing one, and
// failed for a catalog that could not be read.
readResult<bool> openLibrary::tableExistsResult(const dao::Database &db, const QString &name)
{
    try {
        return db.tableExists(name) ? readResult<bool>::of(true) : readResult<bool>::none(false);
    } catch (const dao::Error &e) {
        return readResult<bool>::failed(e, false);
    }
}

// The bool loses the difference between a missing table and an unreadable catalog. Use
// tableExistsResult where that difference matters.
bool openLibrary::tableExists(const dao::Database &db, const QString &name)
{
    return tableExistsResult(db, name).partialValue();
}

bool openLibrary::fieldExists(const dao::TableDef &tdf, const QString &name)
{
    return tdf.hasField(name);
}

// Each builder replaces a table of that name. The table, its indexes and its identification properties are
// written together: a failure leaves no half-built table behind.
bool openLibrary::replaceTable(dao::Database &db, const QString &tabName, int libID, int tableType,
                               const std::function<void(dao::TableDef &)> &build)
{
    try {
        // A catalog that cannot be read is no missing table: nothing is built over a table that may be there.
        const readResult<bool> exists = tableExistsResult(db, tabName);
        if (exists.isFailed()) {
            m_lastError = exists.reason();
            return false;
        }
        // An existing table is deleted before the new definition is made, so the name is free when
        // appendTableDef runs.
        if (exists.value())
            db.deleteTableDef(tabName);
        dao::TableDef tdf = db.CreateTableDef(tabName);
        // The builder adds only fields and indexes. The identification properties follow it, and
        // the whole definition goes to the database only through appendTableDef.
        build(tdf);
        appendIdentity(tdf, libID, tableType);
        db.appendTableDef(tdf);
        return true;
    } catch (const dao::Error &e) {
        // Kept with whether its commit may stand after all (failed at its sync).
        noteWriteError(e);
        return false;
    }
}

// Tree table. The secondary pid index orders by pid and then id, so rows sharing a pid come out in
// id order. bt is sized by m_btSize. The boolean columns path and readed get no default.
bool openLibrary::createTreeTable(dao::Database &db, const QString &tabName)
{
    return replaceTable(db, tabName, libformat::kTreeLibID, libformat::kTreeTableType, [&](dao::TableDef &tdf) {
        tdf.appendField(longField(tdf, QStringLiteral("id")));
        tdf.appendField(longField(tdf, QStringLiteral("pid")));
        tdf.appendField(textField(tdf, QStringLiteral("bt"), m_btSize));
        tdf.appendField(tdf.CreateField(QStringLiteral("path"), dao::dbBoolean));
        tdf.appendField(longField(tdf, QStringLiteral("size")));
        tdf.appendField(longField(tdf, QStringLiteral("attr")));
        dao::Field dt = tdf.CreateField(QStringLiteral("dt"), dao::dbDate);
        dt.setDefaultValue(QStringLiteral("Now()"));
        tdf.appendField(dt);
        tdf.appendField(tdf.CreateField(QStringLiteral("readed"), dao::dbBoolean));
        tdf.appendIndex(primaryKey(tdf));
        tdf.appendIndex(makeIndex(tdf, QStringLiteral("pid"), QStringLiteral("+pid;+id"), false, false));
    });
}

// Content table. Its content index uses the libformat name and field constants, the same ones
// addContentIndex uses to add the index to files that lack it.
bool openLibrary::createNRTable(dao::Database &db, const QString &tabName)
{
    return replaceTable(db, tabName, libformat::kNrLibID, libformat::kNrTableType, [&](dao::TableDef &tdf) {
        tdf.appendField(longField(tdf, QStringLiteral("id")));
        tdf.appendField(tdf.CreateField(QStringLiteral("zed"), dao::dbBoolean));
        tdf.appendField(longField(tdf, QStringLiteral("size")));
        tdf.appendField(tdf.CreateField(QStringLiteral("nr"), dao::dbLongBinary));
        tdf.appendField(textField(tdf, QStringLiteral("gs"), 6));
        tdf.appendField(longField(tdf, QStringLiteral("crc")));
        tdf.appendIndex(primaryKey(tdf));
        tdf.appendIndex(makeIndex(tdf, libformat::kContentIndex, libformat::kContentIndexFields, false, false));
    });
}

// Note table. It has three link columns, a long-binary Note1 and a memo Note2. Note2 is built by
// hand because textField only makes dbText fields.
bool openLibrary::createNoteTable(dao::Database &db, const QString &tabName)
{
    return replaceTable(db, tabName, libformat::kNoteLibID, libformat::kNoteTableType, [&](dao::TableDef &tdf) {
        tdf.appendField(longField(tdf, QStringLiteral("id")));
        tdf.appendField(longField(tdf, QStringLiteral("link1")));
        tdf.appendField(longField(tdf, QStringLiteral("link2")));
        tdf.appendField(longField(tdf, QStringLiteral("link3")));
        tdf.appendField(tdf.CreateField(QStringLiteral("Note1"), dao::dbLongBinary));
        tdf.appendField(textField(tdf, QStringLiteral("gs"), 6));
        dao::Field note2 = tdf.CreateField(QStringLiteral("Note2"), dao::dbMemo);
        note2.AllowZeroLength = true;
        note2.setDefaultValue(QString());
        tdf.appendField(note2);
        tdf.appendField(textField(tdf, QStringLiteral("pycode"), 10));
        tdf.appendIndex(primaryKey(tdf));
    });
}

// Bookmark table. The unique index on bookmarkName makes the database refuse a second bookmark
// with a name already used.
bool openLibrary::createBookmarkTable(dao::Database &db, const QString &tabName)
{
    return replaceTable(db, tabName, libformat::kBookmarkLibID, libformat::kBookmarkTableType, [&](dao::TableDef &tdf) {
        dao::Field id = longField(tdf, QStringLiteral("id"));
        // The flag is OR-ed in so the attributes longField set stay. The autoincrement flag lets
        // inserts leave id out.
        id.Attributes |= dao::dbAutoIncrField;
        tdf.appendField(id);
        tdf.appendField(textField(tdf, QStringLiteral("bookmarkName"), 20));
        tdf.appendField(longField(tdf, QStringLiteral("bookID")));
        tdf.appendField(longField(tdf, QStringLiteral("bookPos")));
        tdf.appendIndex(primaryKey(tdf));
        tdf.appendIndex(makeIndex(tdf, QStringLiteral("bookmarkName"), QStringLiteral("+bookmarkName"), false, true));
    });
}

// Works on the open library's note table. It returns true when the field exists afterwards, false
// when the field is missing and addWhenMissing is false, and false with m_lastError set on an
// error. Passing false makes it a pure existence check.
bool openLibrary::addNoteTextField(const QString &fieldName, bool addWhenMissing)
{
    try {
        dao::TableDef tdf = m_myDB.tableDef(m_myNoteTabName);
        if (fieldExists(tdf, fieldName))
            return true;
        if (!addWhenMissing)
            return false;
        tdf.appendField(textField(tdf, fieldName, 10));
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

// Index names are compared case-insensitively, so any casing of the content index name counts as
// present and nothing is added.
bool openLibrary::addContentIndex()
{
    try {
        dao::TableDef tdf = m_myDB.tableDef(m_myNRTabName);
        for (const dao::Index &ix : tdf.Indexes())
            if (ix.Name.compare(libformat::kContentIndex, Qt::CaseInsensitive) == 0)
                return true;
        // Reads every content row once; a damaged one fails it, and the listings then read row by row.
        tdf.appendIndex(makeIndex(tdf, libformat::kContentIndex, libformat::kContentIndexFields, false, false));
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

// A table that cannot be read sets m_lastError and answers false, the same answer as a missing
// property.
bool openLibrary::tabPropertyExists(const QString &tabName, const QString &propName)
{
    try {
        return m_myDB.tableDef(tabName).hasProperty(propName);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

// Updates the property when it exists and otherwise appends it as a long. Errors go to
// noteWriteError, not straight to m_lastError.
bool openLibrary::setTabProperty(const QString &tabName, const QString &propName, qint32 value)
{
    try {
        dao::TableDef tdf = m_myDB.tableDef(tabName);
        if (tdf.hasProperty(propName))
            tdf.setPropertyValue(propName, value);
        else
            tdf.appendProperty(tdf.CreateProperty(propName, dao::dbLong, value));
        return true;
    } catch (const dao::Error &e) {
        // A property is written by a statement that commits itself: a failed sync of it may stand.
        noteWriteError(e);
        return false;
    }
}

// A value that does not convert to an integer still reads as present, with value 0. For example, a
// property holding "abc" gives of(0). NotFound gives none(0) without touching m_lastError. Any
// other error sets m_lastError and returns failed. The conversion goes through a 64-bit value and
// is then narrowed to qint32.
readResult<qint32> openLibrary::getTabPropertyResult(const QString &tabName, const QString &propName)
{
    try {
        const QVariant v = m_myDB.tableDef(tabName).propertyValue(propName);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return readResult<qint32>::of(ok ? static_cast<qint32>(n) : 0);
    } catch (const dao::Error &e) {
        if (e.code() == dao::ErrorCode::NotFound)
            return readResult<qint32>::none(0);
        m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

qint32 openLibrary::getTabProperty(const QString &tabName, const QString &propName)
{
    return getTabPropertyResult(tabName, propName).partialValue();
}

// The library type lives in the bookType property of the table literally named "tree", not of
// m_myTabName.
bool openLibrary::setLibraryType(qint32 type)
{
    return setTabProperty(QStringLiteral("tree"), QStringLiteral("bookType"), type);
}

// The refusal returns before clearLastError, so an earlier error is still there afterwards.
writeOutcome openLibrary::setLibraryTypeOutcome(qint32 type)
{
    if (!m_openOK)
        return writeOutcome::refused(QStringLiteral("书库未打开"));
    clearLastError();
    return outcomeOfLastError(setLibraryType(type), 1, QString());
}

namespace {
// Only a failed read is passed on as failed. A read that found no property is not told apart here
// and goes to the comparison like any other.
readResult<bool> fileLibraryTypeIs(const readResult<qint32> &type, qint32 wanted)
{
    if (type.isFailed())
        return readResult<bool>::failed(type.reason(), false);
    return readResult<bool>::of(type.value() == wanted);
}
} // namespace

readResult<bool> openLibrary::isTestPaperLibraryResult()
{
    return fileLibraryTypeIs(getTabPropertyResult(QStringLiteral("tree"), QStringLiteral("bookType")),
                             libformat::kTestPaperLibrary);
}

readResult<bool> openLibrary::isDictionaryLibraryResult()
{
    return fileLibraryTypeIs(getTabPropertyResult(QStringLiteral("tree"), QStringLiteral("bookType")),
                             libformat::kDictionaryLibrary);
}

// Upgrades an old file. It adds the note table if it is missing, then stamps identity on nr and
// tree. The note table is built before and outside the transaction, so it stays even if the
// stamping fails. If building the note table fails, the stamping still runs and commits, but the
// method returns false.
bool openLibrary::convertToNewVer(const QString &fileName)
{
    m_msg.clear();
    clearLastError();
    // accessRefusalOf is empty for a file that opens, so a file that is merely not a library
    // leaves m_lastError empty.
    if (!m_cFilePath.isTreeBookDB(fileName)) {
        // A file the test could not look into says why (held here, locked, read-only): it is not "not a library".
        m_lastError = accessRefusalOf(fileName);
        return false;
    }
    try {
        dao::Database db = dao::Database::OpenDatabase(fileName);
        bool result = true;
        const readResult<bool> notes = tableExistsResult(db, m_myNoteTabName);
        if (notes.isFailed()) {
            m_lastError = notes.reason();
            return false;
        }
        if (!notes.value())
            result = createNoteTable(db, m_myNoteTabName);
        // The identification goes on both tables or on neither: a file identified on one table only would be
        // neither old nor new.
        dao::Transaction t(db);
        // These table names are fixed as "nr" and "tree", while the note table above uses
        // m_myNoteTabName.
        dao::TableDef nr = db.tableDef(QStringLiteral("nr"));
        appendIdentity(nr, libformat::kNrLibID, 0);
        dao::TableDef tree = db.tableDef(QStringLiteral("tree"));
        appendIdentity(tree, libformat::kTreeLibID, 0);
        t.commit();
        return result;
    } catch (const dao::Error &e) {
        // Kept with whether the commit may stand (failed at its sync): the caller says so.
        noteWriteError(e);
        return false;
    }
}

// No clearLastError here, because convertToNewVer clears the error itself before doing anything.
writeOutcome openLibrary::convertToNewVerOutcome(const QString &fileName)
{
    const bool ok = convertToNewVer(fileName);
    return outcomeOfLastError(ok, 1, QString());
}

// Opens the file read-write and closes it again. It returns a description only for ReadOnly, Busy
// or HeldHere, and an empty string on success or on any other error.
QString openLibrary::accessRefusalOf(const QString &path)
{
    try {
        dao::Database db = dao::Database::OpenDatabase(path);
        db.Close();
    } catch (const dao::Error &e) {
        if (e.code() == dao::ErrorCode::ReadOnly || e.code() == dao::ErrorCode::Busy ||
            e.code() == dao::ErrorCode::HeldHere)
            return e.description();
        // Any other failure is about the content, which the library test that follows reports.
    }
    return QString();
}

// Does the same probe through a read-only open, with the same three error codes counted as
// refusals.
QString openLibrary::lockRefusalOf(const QString &path)
{
    try {
        dao::Database db = dao::Database::OpenDatabaseReadOnly(path);
        db.Close();
    } catch (const dao::Error &e) {
        if (e.code() == dao::ErrorCode::Busy || e.code() == dao::ErrorCode::ReadOnly ||
            e.code() == dao::ErrorCode::HeldHere)
            return e.description();
        // Any other failure is about the content, which the library test that follows reports.
    }
    return QString();
}

// The read-write open decides first. A writable file answers false, and so does one refused for
// any reason other than ReadOnly, such as Busy. Only a ReadOnly refusal leads to the read-only
// open. There, both tree and nr must exist and carry the tree and nr library IDs.
bool openLibrary::isReadOnlyLibraryFile(const QString &path)
{
    try {
        dao::Database db = dao::Database::OpenDatabase(path);
        db.Close();
        return false;
    } catch (const dao::Error &e) {
        if (e.code() != dao::ErrorCode::ReadOnly)
            return false; // a file refused for another reason is no read-only library: the open reports why
    }
    const auto libID = [](const dao::Database &db, const QString &table) -> qint64 {
        try {
            return db.tableDef(table).propertyValue(QStringLiteral("ZelvaneLibID")).toLongLong();
        } catch (const dao::Error &) {
            return 0; // no such table or property: not a library, which is this test's answer
        }
    };
    try {
        dao::Database db = dao::Database::OpenDatabaseReadOnly(path);
        // The && chain stops early, so the library IDs are looked up only after both tables are
        // found.
        const bool ok = db.tableExists(QStringLiteral("tree")) && db.tableExists(QStringLiteral("nr")) &&
                        libID(db, QStringLiteral("tree")) == libformat::kTreeLibID &&
                        libID(db, QStringLiteral("nr")) == libformat::kNrLibID;
        db.Close();
        return ok;
    } catch (const dao::Error &) {
        return false; // unreadable even to read: not a read-only library, and the open that follows says why
    }
}

// Removes the work file and its -journal, -wal and -shm companions. unlink results are ignored, so
// missing files are no error. Each suffix is appended to the encoded path bytes.
void openLibrary::dropWorkFile(const QString &work)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((QFile::encodeName(work) + suffix).constData());
}
