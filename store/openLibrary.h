#pragma once
// One open library file: its database and recordsets, the record ids it hands out, what its last write did,
// and the steps every area of the store shares (seeking a record, writing with a fresh id, reading a
// content row, walking children, reporting progress).
//
// This is the store's internal shared object, not an interface for the windows: its members are public so
// that the area classes (libraryRecords, libraryTreeEditor, libraryCopier, ...) can take it and work on it
// without being friends of ctreebook. ctreebook owns one and forwards to it; a window keeps using ctreebook
// or an area class. Qt Core only: the events reach the face through the callbacks it sets. No exception
// leaves a member that is not marked "Throws dao::Error".
#include "common/clsFilePath.h"
#include "common/clsStrOP.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "store/CompressZIt.h"
#include "store/readResult.h"
#include "store/viewsinks.h"
#include "store/writeOutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class importDiskWait;
class libraryImporter;
namespace platform {
class SpoolFile;
} // namespace platform

class openLibrary
{
public:
    openLibrary();
    ~openLibrary();
    openLibrary(const openLibrary &) = delete;
    openLibrary &operator=(const openLibrary &) = delete;

    // ---- events, reaching whoever set the callbacks (the face raises its signals through them) ----

    // A status or progress line; answers true when a listener handled it.
    std::function<bool(const QString &text)> m_onMessage;
    // The object now stands for another library, or for none.
    std::function<void()> m_onLibraryChanged;
    // A folder import under pid is done.
    std::function<void(qint32 &pid)> m_onParentUpdated;
    // Select the node with this key in the tree view given.
    std::function<void(QObject *tvw, QString &key, bool &handled)> m_onSelectID;
    // Raises the message; 1 when a listener handled it, else 0. A listener may let messages run: a walk that
    // goes on after the line checks changedSince first.
    int showProgress(const QString &text);
    // A reader's notice (damage met on the way): the line is painted and no message runs, since the reader
    // goes on with its walk right after it.
    void showNotice(const QString &text);
    void updateParent(qint32 &pid);
    void changeSelectID(QObject *tvw, QString &key, bool &handled);

    // ---- open and close (openLibrary.cpp) ----

    // Closes any open library, then opens dbName; "" table names keep the names set before.
    bool openDB(const QString &dbName, const QString &treetabname = QString(), const QString &nrtabname = QString());
    // The same to read only: nothing is written into the file, and every writer then fails.
    bool openDBReadOnly(const QString &dbName, const QString &treetabname = QString(),
                        const QString &nrtabname = QString());
    // Both of those: the one way a library is opened.
    bool openAs(const QString &dbName, const QString &treetabname, const QString &nrtabname, bool readOnly);
    // (Re)opens the library named by m_myDBName, m_myTabName and m_myNRTabName.
    bool Initialize();
    void closeDB();
    // Setting a recordset closes the current one and marks the library open without opening a database.
    bool setMyRS(const dao::Recordset &rs);
    bool setNrRS(const dao::Recordset &rs);
    // Name of the table's first auto-increment field, "" when none; empty on an engine error. Empties db.
    std::optional<QString> GetAutoNumDAO(dao::Database &db, const QString &tabName);

    // Which opening of a library this is: it changes whenever the object is closed or opened (on another file
    // or the same). A long operation takes it at its start and, after each message it lets run and each
    // batch, goes on only while it is unchanged, so nothing is written into a file it did not start on.
    quint64 generation() const { return m_generation; }
    // Why work begun under `generation` must stop: "书库已关闭" or "书库已更换"; empty while it still holds.
    QString changedSince(quint64 generation) const;

    QString lastError() const { return m_lastError; }
    void clearLastError()
    {
        m_lastError.clear();
        m_lastErrorCode = 0;
        m_lastMayBeStored = false;
    }
    // The last write error was a commit that failed at its sync: what it held may be in the file. Only while that
    // error is still the last one kept (a later failure set straight into m_lastError is no such commit).
    bool lastMayBeStored() const { return m_lastMayBeStored && m_lastError == m_mayBeStoredError; }

    // ---- ids and record steps (openLibrary.cpp) ----

    // The next record id: one more than the larger of the last id handed out and the highest id stored in
    // the tree and content tables, so two objects on one file do not collide; 0 when none can be had.
    qint32 nextID();
    // Runs write(id) in one transaction with a fresh id; when another writer took that id meanwhile (a
    // duplicate key), once more with the next fresh id. Answers the id written, or 0 (error in m_lastError).
    qint32 writeWithNewID(const std::function<void(qint32 id)> &write);
    // Puts rs on the record with this id by its primary key; false on a miss. Throws dao::Error.
    static bool seekID(dao::Recordset &rs, qint32 id);
    // Starts an edit of the record with this id, or a new record with that id when there is none. Throws
    // dao::Error.
    static void editOrAddByID(dao::Recordset &rs, qint32 id);
    // Drops a half-made edit or new record of rs, so a failed write leaves the row as it was. Never throws.
    static void cancelPending(dao::Recordset &rs);
    // A transaction on db; none when db is not open (recordsets set without a database).
    static std::optional<dao::Transaction> transactionOn(const dao::Database &db);
    // Title of the library file: its name without folder and extension.
    static QString fileTitle(const QString &path);
    // Runs op on rs for a pass-through: false (and m_lastError) when there is no recordset or the engine fails.
    bool passThrough(dao::Recordset &rs, const std::function<void(dao::Recordset &)> &op);
    bool moveNextOf(dao::Recordset &rs);
    bool movePreviousOf(dao::Recordset &rs);
    // The value of one field of the record with this id; a null QVariant when it is missing or cannot be read.
    ZELVANE_PLAIN_READER QVariant fieldByID(dao::Recordset &rs, qint32 id, const QString &field);
    // The same, telling a missing record from one that cannot be read.
    readResult<QVariant> fieldResultByID(dao::Recordset &rs, qint32 id, const QString &field);

    // ---- the library file: create, recognise, type, upgrade (openLibrary_file.cpp) ----

    bool createBookMDB(const QString &dbName, const QString &treetab, const QString &nrtab,
                       const QString &title = QString());
    // The same, answering what stands: a library whole at its name whose folder could not be synced may stand
    // (a crash may take its name away), and is said so, never as not made.
    writeOutcome createBookMDBOutcome(const QString &dbName, const QString &treetab, const QString &nrtab,
                                      const QString &title = QString());
    // A hidden name beside `target`, of this process, that nothing has: where a new database file is built.
    static QString freeHiddenName(const QString &target);
    // Removes a work file with the journal files SQLite may have left beside it.
    static void dropWorkFile(const QString &work);
    std::optional<dao::Database> createJetDB(const QString &path, bool durable = true);
    // The tables of a new library file; a file that is not durable is left for its maker to sync.
    bool createBookFile(const QString &dbName, const QString &treeName, const QString &nrName, bool durable);
    bool createTreeTable(dao::Database &db, const QString &tabName);
    bool createNRTable(dao::Database &db, const QString &tabName);
    bool createNoteTable(dao::Database &db, const QString &tabName);
    bool createBookmarkTable(dao::Database &db, const QString &tabName);
    // What each of those builders does: replaces the table tabName by one that build fills with fields and
    // indexes, identified by libID and tableType; false (text in m_lastError) when the engine fails.
    bool replaceTable(dao::Database &db, const QString &tabName, int libID, int tableType,
                      const std::function<void(dao::TableDef &)> &build);
    bool addNoteTextField(const QString &fieldName, bool addWhenMissing);
    // Adds the content table's facts index when the file lacks it; false when it could not be made.
    bool addContentIndex();
    static bool tableExists(const dao::Database &db, const QString &name);
    // The same in the whole shape: a catalog that cannot be read is no missing table.
    static readResult<bool> tableExistsResult(const dao::Database &db, const QString &name);
    // Throws dao::Error: a field that cannot be looked up is no missing field.
    static bool fieldExists(const dao::TableDef &tdf, const QString &name);
    bool tabPropertyExists(const QString &tabName, const QString &propName);
    bool setTabProperty(const QString &tabName, const QString &propName, qint32 value);
    qint32 getTabProperty(const QString &tabName, const QString &propName);
    readResult<qint32> getTabPropertyResult(const QString &tabName, const QString &propName);
    bool setLibraryType(qint32 type);
    // The same, answering what stands: a type write whose sync failed may stand.
    writeOutcome setLibraryTypeOutcome(qint32 type);
    readResult<bool> isTestPaperLibraryResult();
    readResult<bool> isDictionaryLibraryResult();
    bool convertToNewVer(const QString &fileName);
    writeOutcome convertToNewVerOutcome(const QString &fileName);
    // Appends the identification properties (ZelvaneLibID … ZELVpassword, and ZELVtableType when tableType
    // is not 0) to a table.
    static void appendIdentity(dao::TableDef &tdf, int libID, int tableType);
    static QString accessRefusalOf(const QString &path);
    static QString lockRefusalOf(const QString &path);
    static bool isReadOnlyLibraryFile(const QString &path);

    // ---- record writing (openLibrary_write.cpp) ----
    // Content arrives in stored form (see contentCodec); ctreebook's members of the same names say what
    // each does.

    qint32 insertRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n, qint32 crc,
                     bool zed, qint32 attr, const QDateTime &dt = QDateTime());
    qint32 updateRec(qint32 id, qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                     qint32 crc, bool zed, qint32 attr);
    qint32 insertOrUpdateRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                             qint32 crc, bool zed, qint32 attr);
    writeOutcome insertRecOutcome(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                                  qint32 crc, bool zed, qint32 attr, qint32 &id, const QDateTime &dt = QDateTime());
    writeOutcome updateRecOutcome(qint32 id, qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                                  qint32 n, qint32 crc, bool zed, qint32 attr);
    writeOutcome insertOrUpdateRecOutcome(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                                          qint32 n, qint32 crc, bool zed, qint32 attr, qint32 &id);
    // The category titled bt under pid, found or made (the importer's insertPathBT), answering what it stored.
    writeOutcome insertPathBTOutcome(const QString &bt, qint32 pid, qint32 attr, qint32 &id);
    // Writes id's content row: nr the stored form of n plain bytes; a gs of nullopt keeps the stored format.
    // Throws dao::Error.
    void writeContentRow(qint32 id, const std::optional<QString> &gs, const QByteArray &nr, qint32 n, qint32 crc,
                         bool zed);
    // While a large content is written, its stored bytes wait in this scratch file: writeContentRow then
    // fills the row's value from it piece by piece instead of taking them from memory.
    const platform::SpoolFile *m_spooledNr = nullptr;
    // What putNRPiecesOutcome adds to that file while its row fills: the stored bytes that go before the
    // file's, and whom to tell how far the fill got. Empty for the other writers.
    QByteArray m_spooledPrefix;
    std::function<void(qint64 done, qint64 total)> m_spoolProgress;
    // Fills id's content value (written empty) with the scratch file's bytes. Throws dao::Error.
    void fillContentFromSpool(qint32 id);
    using PlainPut = std::function<bool(const char *data, qint64 size)>;
    using PlainPieces = std::function<bool(const PlainPut &put, QString &why)>;
    // How far the row has got taking the stored bytes (done of total). It is called inside the transaction,
    // so it must let no message run; the pieces may, between puts.
    using PutProgress = std::function<void(qint64 done, qint64 total)>;
    // A category is refused (categoryHoldsNoText): its content row holds its password.
    writeOutcome putNRPiecesOutcome(qint32 id, const PlainPieces &pieces, const PutProgress &progress = {});
    static QString categoryHoldsNoText() { return QStringLiteral("书类不存放文字"); }
    // Keeps a record writer's error for the caller: its text and number.
    void noteWriteError(const dao::Error &e);
    // Keeps `why` as the last error of a write that may stand all the same (a file whole at its name whose folder
    // could not be synced), as a commit that failed at its sync is kept.
    void noteMayStand(const QString &why);
    // Keeps the error as noteWriteError does and answers it: nothing stored, interrupted unless it is an
    // error of one record's values; a commit that failed at its sync leaves `tried` records in doubt instead.
    writeOutcome failedWrite(const dao::Error &e, qint64 tried = 1);
    // The outcome of a writer that answers only true or false and keeps its engine error in m_lastError
    // (cleared before the call): count records when stored, else that error, else the refusal.
    writeOutcome outcomeOfLastError(bool stored, qint64 count, const QString &refusal) const;
    // An error of one record's values (that record is left out, the work goes on); any other engine error
    // means the library takes no more writes (a full or failing disk, a lock, a closed file).
    static bool isRecordErrorCode(int code);

    // ---- content codec (openLibrary_write.cpp) ----
    CompressZIt m_zip; // the library's own compression object
    // Decodes the row the content recordset stands on (id's row) into bytes; on damage reports it through
    // showProgress and answers false with bytes empty. Throws dao::Error.
    bool readCurrentContent(qint32 id, QByteArray &bytes);
    void reportDamaged(qint32 id);
    // Why id's content may not be handed out now: "" when it may. A record in or below a category whose password
    // change is in doubt (m_passwdInDoubt; the root for the library's own) stays closed until the library is
    // opened again, whichever window asks; a way up that cannot be read refuses with its reason. Every reader of
    // an item's content asks here before it reads (the readers of libraryRecords, the content buffer, the
    // export and the copy). Reads nothing while no change is in doubt; never moves a recordset.
    QString contentRefusal(qint32 id);
    bool updateTxtNR(qint32 id, QByteArray &bytes, qint32 n);
    bool putNR(qint32 id, QByteArray &bytes);

    // ---- tree steps (openLibrary.cpp) ----
    // The downward walks go no deeper than this many levels below where they start (ctreebook::maxTreeDepth).
    static constexpr int maxTreeDepth = 10000;
    struct childRow
    {
        qint32 id = 0;
        bool path = false;
        qint32 size = 0;
        QString bt;
    };
    // The children of pid in ascending id order, read in one walk of the pid index. Throws dao::Error.
    QList<childRow> childRows(qint32 pid);
    // That walk: calls visit with the tree cursor on each child of pid in turn (visit must not move it).
    // Throws dao::Error.
    void forEachChild(qint32 pid, const std::function<void()> &visit);
    // True when some record has pid as its parent. Throws dao::Error.
    bool hasChildren(qint32 pid);
    // Reports that the categories below id lie deeper than the walks go and were left out.
    void reportTooDeep(qint32 id);
    // id is a protected category whose password was not given in this run (libraryLocks). Throws dao::Error.
    bool isLockedCategory(qint32 id);

    // ---- record buffers (openLibrary.cpp) ----
    struct contentRecord
    {
        qint32 id = 0;
        bool zed = false;
        qint32 size = 0;
        QByteArray nr; // the whole stored value
        QString gs;
        qint32 crc = 0;
    };
    contentRecord m_nrRec;
    // Loads the content recordset's current row into m_nrRec. Throws dao::Error.
    bool loadCurrRec2();
    // A Long field as the buffers hold it: Null is 0; a value outside 32 bits does not convert.
    static bool storedLong(const QVariant &v, qint32 &out);
    // Loads rs's current row with load; true past the last row (nothing loaded); false when no library is open,
    // the load fails or the engine fails (text in m_lastError).
    bool loadCurrent(dao::Recordset &rs, bool (openLibrary::*load)());
    // A field of the content row the content recordset stands on; a null QVariant when no library is open,
    // the cursor is outside the rows or the engine fails.
    QVariant currentContentField(const QString &field);

    // ---- icon lists of the library views (openLibrary_icons.cpp) ----
    struct imgListEntry
    {
        qint32 size = 0;
        ImageList *imageList = nullptr;
        std::shared_ptr<viewsinks::IconList> iconList;
        qint32 index = 0;
        qint32 iconType = 0;
        QString path;
    };
    std::vector<imgListEntry> m_imgLists; // entry k at k - 1
    // Shared with its entry: a replaced entry's old list stays current until the size in use is set again.
    std::shared_ptr<viewsinks::IconList> m_currIconList;
    qint32 m_useImgSize = 16;
    qint32 m_imgSmallSize = 0;
    qint32 m_imgNormalSize = 0;
    qint32 imgListIndexBySize(qint32 size) const;
    void clearImgLists();
    qint32 addImgList(qint32 size, ImageList *imageList, const QString &path, qint32 iconType);
    void setUseImgSize(qint32 size);
    ImageList *getImgList(qint32 size);
    QString imgPath(qint32 size);
    // The icon type of the list of size; 0 when the size has no entry.
    qint32 iconTypeOf(qint32 size) const;
    QString iconIndex(const QString &gs, qint32 size, const QString &path);

    // ---- state ----

    QString m_myDBName;
    QString m_myTabName = QStringLiteral("tree");
    QString m_myNRTabName = QStringLiteral("nr");
    const QString m_myNoteTabName = QStringLiteral("note");
    const QString m_myBookmarkTabName = QStringLiteral("bookmark");

    dao::Database m_myDB;
    dao::Recordset m_myRS;       // tree table, index primaryKey after an open
    dao::Recordset m_nrRS;       // content table, index primaryKey
    dao::Recordset m_noteRS;     // note table; null while notes are unavailable
    dao::Recordset m_bookmarkRS; // bookmark table, index bookmarkName; null while bookmarks are unavailable

    bool m_openOK = false;
    bool m_readOnly = false;
    quint64 m_generation = 0;
    // The SQLite name of the content table's facts index when the file holds it (see libformat).
    QString m_contentIndex;
    QStringList m_catalogDamage;
    bool m_noteOK = false;
    bool m_bookmarkOK = false;
    int m_btSize = 70;
    qint32 m_lastID = 0;
    bool m_zed = true;
    QString m_msg;
    QString m_lastError;
    // The number of the last engine error a record writer met (dao::ErrorCode), 0 none.
    int m_lastErrorCode = 0;
    bool m_lastMayBeStored = false;
    QString m_mayBeStoredError;
    // What the last copy, merge, whole-library copy, folder import or export really stored.
    writeOutcome m_lastWrite;
    // The id the last copy of a category gave it in the target; 0 when it was not stored.
    qint32 m_lastCopyTop = 0;
    // Categories whose password was given since the last open ("k<id>" keys, see libraryRecords::KeyById).
    QSet<QString> m_passwdCheckCache;
    // Categories whose password change failed at its commit's sync since the last open: the file may hold the
    // old password or the new one, so neither is taken until the library is opened again (see libraryLocks).
    QSet<qint32> m_passwdInDoubt;
    clsFilePath m_cFilePath;                                           // the library's own file utility object
    std::shared_ptr<clsStrOP> m_cStrOP = std::make_shared<clsStrOP>(); // replacement rules
    // Tree colours: categories under the root, other categories, items, read records.
    qint32 m_clzlxCOLOR = 255;
    qint32 m_cllxCOLOR = 0xFF0000;
    qint32 m_clnrCOLOR = 0;
    qint32 m_readedCOLOR = 65280;
    // Set by stopSearch: the content search running ends at its next look.
    bool m_searchStop = false;
    // Set by setImportStop: a folder or file-list import ends after its next commit (and one not yet begun
    // writes nothing).
    bool m_importStop = false;
    // Set for an import by its window: what the import does while it waits for its sources' disk (none: it waits).
    importDiskWait *m_importDiskWait = nullptr;

    // ---- the importer (openLibrary.cpp) ----
    // One for the library's life, made at first use: what the last folder import left out is read after it,
    // and a window handler that imports while a folder import waits shares its state. Declared last, so it
    // goes before the database it works on.
    std::shared_ptr<libraryImporter> m_importer;
    libraryImporter &importer();
};
