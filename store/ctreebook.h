#pragma once
// The library object: one library file (tables tree, nr, note and bookmark), the record ids it hands out,
// its events, and every operation on the records.
//
// Members are grouped by area; each group forwards from the source file named in its heading to the area
// class that does the work, or to the open library (openLibrary, store/openLibrary.h), which holds the state
// every group shares and is given out by openLib(). No exception leaves a public member: operations answer
// their default (false, 0, "") on failure, and the few that report an engine error (the recordset
// pass-throughs, GetAutoNumDAO, the property accessors) say so in their result, with the text in lastError().
#include "common/clsFilePath.h"
#include "common/clsStrOP.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/libraryRecords.h"
#include "store/openLibrary.h"
#include "store/readResult.h"
#include "store/viewsinks.h"
#include "store/writeOutcome.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFile;
namespace platform {
class DurableBatch;
class SpoolFile;
} // namespace platform
namespace orderedWork {
class Pool;
} // namespace orderedWork
class libraryCopier;
class importDiskWait;
class libraryImporter;

class ctreebook : public QObject
{
    Q_OBJECT

public:
    explicit ctreebook(QObject *parent = nullptr);
    ~ctreebook() override;

    // The open library this object stands for: what the area classes take.
    openLibrary &openLib() { return m_open; }
    const openLibrary &openLib() const { return m_open; }

    // ---- the object: properties, open and close (ctreebook.cpp) ----

    QString myDBName() const { return m_open.m_myDBName; }
    void setMyDBName(const QString &v) { m_open.m_myDBName = v; }
    QString myTabName() const { return m_open.m_myTabName; }
    void setMyTabName(const QString &v) { m_open.m_myTabName = v; }
    QString myNRTabName() const { return m_open.m_myNRTabName; }
    void setMyNRTabName(const QString &v) { m_open.m_myNRTabName = v; }
    bool openOK() const { return m_open.m_openOK; }
    bool noteOK() const { return m_open.m_noteOK; }
    bool bookmarkOK() const { return m_open.m_bookmarkOK; }
    // Always "": operations only ever reset it.
    QString msg() const { return m_open.m_msg; }
    void setZed(bool v) { m_open.m_zed = v; }
    // Replaces the replacement-rules object of the replace operations.
    void setCStrReplace(std::shared_ptr<clsStrOP> rules)
    {
        if (rules)
            m_open.m_cStrOP = std::move(rules);
    }
    qintptr ihwnd() const { return m_ihwnd; }
    void setIhwnd(qintptr v) { m_ihwnd = v; }
    // Width of the title field of the library opened last (70 before any).
    int btSize() const { return m_open.m_btSize; }

    // The open database (a null handle when none); the duplicate finder runs queries of its own on it.
    dao::Database myDB() const { return m_open.m_myDB; }
    // The tree and content recordsets (null handles when none). Setting one closes the current one and marks
    // the object open without opening a database.
    dao::Recordset myRS() const { return m_open.m_myRS; }
    dao::Recordset nrRS() const { return m_open.m_nrRS; }
    dao::Recordset noteRS() const { return m_open.m_noteRS; }
    bool setMyRS(const dao::Recordset &rs);
    bool setNrRS(const dao::Recordset &rs);

    // Text of the last engine error a reporting member met.
    QString lastError() const { return m_open.m_lastError; }
    // Forgets it, so that a caller can tell whether the next call failed in the engine.
    void clearLastError() { m_open.clearLastError(); }
    // True when the last engine error refused one record's values (a format too long for its field): that
    // record is left as it was, and the library still takes writes.
    bool lastErrorIsRecordError() const { return openLibrary::isRecordErrorCode(m_open.m_lastErrorCode); }
    // What the last copy, merge, whole-library copy, folder import or export really stored: all, nothing or a
    // part, how many records (files for an export), and why not all.
    writeOutcome lastWrite() const { return m_open.m_lastWrite; }
    // Those writers answering what they stored directly (ctreebook_outcomes.cpp): a writer that refuses
    // before writing answers "nothing stored", never an earlier call's outcome.
    writeOutcome insertOrUpdateDirsOutcome(QString &path, const QString &gs, qint32 pid, bool aslink);
    // The categories that import would take again, top first (libraryImporter::categoriesReused): the ones to
    // ask the passwords of before it runs. The import itself leaves out a closed one it meets.
    [[nodiscard]] readResult<std::vector<qint32>> importReusedCategories(const QString &path, qint32 pid);
    writeOutcome saveToFileLXOutcome(qint32 pid, QString &path);
    writeOutcome saveToFileOutcome(qint32 id, QString &path);
    writeOutcome pasteLXToOutcome(qint32 srcID, qint32 desid, ctreebook &desCB);
    writeOutcome mergeBookToOutcome(ctreebook &desCB);
    writeOutcome dupicateDBOutcome(const QString &dbName, const QString &treetab, const QString &nrtab);
    // Imports the files as items under pid (insertFile), committing them together a batch at a time (so many
    // files or so long), so that a kill loses at most the last batch. beforeEach(i) runs before file i; false
    // stops the import there, the open batch rolled back. committed gets each committed batch's new items (id,
    // path). The count is of the items committed; a failed commit stops the import with its reason, and so does
    // a close or another open of this object meanwhile ("书库已关闭", "书库已更换"), with nothing more written.
    // A folder or file-list import asked to stop (a close of its window, a termination signal) ends after its next
    // commit, with what it committed and the reason "导入已中止"; one begun while asked writes nothing. The
    // window that runs the imports clears it before its command.
    void setImportStop(bool stop) { m_open.m_importStop = stop; }
    // The window's wait for an import's sources (store/importDiskWait.h); nullptr: none.
    void setImportDiskWait(importDiskWait *wait) { m_open.m_importDiskWait = wait; }
    using importedFile = std::pair<qint32, QString>;
    writeOutcome insertFilesOutcome(qint32 pid, const QStringList &paths, bool aslink,
                                    const std::function<bool(qsizetype i)> &beforeEach,
                                    const std::function<void(const std::vector<importedFile> &)> &committed);

    // Closes any open library, then opens dbName; "" table names keep the names set before.
    bool openDB(const QString &dbName, const QString &treetabname = QString(), const QString &nrtabname = QString());
    // The same, answering what the open wrote: the first open of a new library writes its root row, and an open
    // whose write failed at its commit's sync may have stored it (in doubt), else it failed with the reason.
    writeOutcome openDBOutcome(const QString &dbName);
    // Opens dbName to read only (checks, exports, searches from outside): nothing is written into the file,
    // not even the repairs and additions of an ordinary open; every writer then fails.
    bool openDBReadOnly(const QString &dbName, const QString &treetabname = QString(),
                        const QString &nrtabname = QString());
    // (Re)opens the library named by myDBName, myTabName and myNRTabName (read-only after openDBReadOnly).
    bool Initialize();
    bool readOnly() const { return m_open.m_readOnly; }
    // Damage the open found in the layer's catalog (field types that do not fit their columns), one text
    // each; reported through showmsg when the library was opened.
    QStringList catalogDamage() const { return m_open.m_catalogDamage; }
    void closeDB();

    // Name of the table's first auto-increment field, "" when none; empty on an engine error. Empties db.
    std::optional<QString> GetAutoNumDAO(dao::Database &db, const QString &tabName);

    // Recordset pass-throughs on the tree recordset (…2: on the content recordset). False on an engine error.
    bool AddNew();
    bool AddNew2();
    bool Delete();
    bool Delete2();
    bool Requery();
    bool Update();
    bool Update2();
    bool Cancel();
    bool Cancel2();
    bool MoveFirst();
    bool MoveFirst2();
    bool MoveLast();
    bool MoveLast2();
    bool MoveNext();
    bool MoveNext2();
    bool MovePrevious();
    bool MovePrevious2();

    // ---- library file: create, recognise, type, upgrade (ctreebook_file.cpp) ----

    // Creates a library file with tables tree, nr and note; asks before replacing an existing file, and
    // refuses (with a message) when that file is in use. The question and the refusal are titled `title`, the
    // command's own.
    bool createBookMDB(const QString &dbName, const QString &treetab = QString(), const QString &nrtab = QString(),
                       const QString &title = QString());
    // The same, answering what stands: a library whole at its name whose folder sync failed may stand.
    writeOutcome createBookMDBOutcome(const QString &dbName, const QString &treetab = QString(),
                                      const QString &nrtab = QString(), const QString &title = QString());
    bool setTabProperty(const QString &tabName, const QString &propName, qint32 value);
    ZELVANE_PLAIN_READER qint32 getTabProperty(const QString &tabName, const QString &propName);
    // The same in the whole shape: none (value 0) when the table has no such property.
    readResult<qint32> getTabPropertyResult(const QString &tabName, const QString &propName);
    bool setLibraryType(qint32 type);
    writeOutcome setLibraryTypeOutcome(qint32 type);
    ZELVANE_PLAIN_READER bool isTestPaperLibrary();
    ZELVANE_PLAIN_READER bool isDictionaryLibrary();
    readResult<bool> isTestPaperLibraryResult();
    readResult<bool> isDictionaryLibraryResult();
    // Brings a file of the older layout (tree and nr without identification) up to the current one.
    bool convertToNewVer(const QString &fileName);
    // The same, answering what stands: a conversion whose commit failed at its sync may stand.
    writeOutcome convertToNewVerOutcome(const QString &fileName);
    bool isZELVFile(const QString &fileName);
    // Why the file is refused for reasons of access rather than content (read-only, a lock held by another
    // program); "" when it is not.
    static QString accessRefusalOf(const QString &path);
    // The same for a reader, who opens a file only to read it: a lock held by another program, or a file it may
    // not read as it stands (no access, or a log left on a read-only disk).
    static QString lockRefusalOf(const QString &path);
    // A library that refuses to be written but passes the library test when opened only to be read.
    static bool isReadOnlyLibraryFile(const QString &path);

    // The same file: the same canonical path or the same inode (ctreebook_copy.cpp).
    static bool isSameFile(const QString &a, const QString &b);

    // ---- record readers (ctreebook_read.cpp) ----
    // Each reader of this group, of the content readers and of the tree queries below forwards to
    // libraryRecords (store/libraryRecords.h), which says what it does.

    ZELVANE_PLAIN_READER QString BTByID(qint32 id);
    ZELVANE_PLAIN_READER QString getBTByID(qint32 id);
    ZELVANE_PLAIN_READER qint32 pidByID(qint32 id);
    ZELVANE_PLAIN_READER QDateTime dateByid(qint32 id);
    ZELVANE_PLAIN_READER qint32 sizeByid(qint32 id);
    ZELVANE_PLAIN_READER qint32 attrByid(qint32 id);
    ZELVANE_PLAIN_READER bool pathByid(qint32 id);
    ZELVANE_PLAIN_READER bool isPath(qint32 id);
    ZELVANE_PLAIN_READER QString gsByid(qint32 id);
    ZELVANE_PLAIN_READER qint32 sizeByidNR(qint32 id);
    ZELVANE_PLAIN_READER bool crcByid(qint32 id);
    ZELVANE_PLAIN_READER QString lxnameByid(qint32 id);
    QString KeyById(qint32 id) const;
    readResult<qint32> pidByIDResult(qint32 id);
    readResult<bool> isPathResult(qint32 id);
    readResult<qint32> attrByIDResult(qint32 id);
    readResult<QString> BTByIDResult(qint32 id);
    readResult<QString> gsByIDResult(qint32 id);
    readResult<qint32> getNRResult(qint32 id, QByteArray &bytes);
    readResult<qint32> getNRfullResult(qint32 id, QByteArray &bytes, QString &gs, bool &readed, QDateTime &dt,
                                       qint32 &pid, qint32 &crc);

    // ---- record writing (ctreebook_write.cpp) ----
    // Content arrives in stored form (see contentCodec): nr the stored bytes, n the plain length, crc and zed
    // as the codec made them. Tree row and content row are written together or not at all. Bit 0x1000 of
    // attr (a protected category's mark) is never stored on an item.

    // Adds an item under pid; the new id, 0 on failure (the id is used up all the same). A null dt stores
    // the time of insertion.
    qint32 insertRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n, qint32 crc,
                     bool zed, qint32 attr, const QDateTime &dt = QDateTime());
    // Rewrites item id: an empty bt or gs keeps the stored one. id, or 0 when id is missing or a category.
    qint32 updateRec(qint32 id, qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                     qint32 crc, bool zed, qint32 attr);
    // Rewrites the item under pid with that title and format (findNrBT), else adds one; the id, 0 on failure.
    qint32 insertOrUpdateRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                             qint32 crc, bool zed, qint32 attr);
    // The same writers answering what they stored, and why not; id gets the item's id (0 when none was stored).
    // A look-up that cannot be read stores nothing and says why.
    writeOutcome insertRecOutcome(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                                  qint32 crc, bool zed, qint32 attr, qint32 &id, const QDateTime &dt = QDateTime());
    writeOutcome updateRecOutcome(qint32 id, qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                                  qint32 n, qint32 crc, bool zed, qint32 attr);
    writeOutcome insertOrUpdateRecOutcome(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                                          qint32 n, qint32 crc, bool zed, qint32 attr, qint32 &id);

    // ---- content codec (ctreebook_codec.cpp) ----
    // The stored form is described in contentCodec.h. Readers check every row: content that does not
    // decompress to its size, is shorter than its size or fails its CRC is reported through showmsg as
    // damaged and never handed out; the reader then answers its failure value.

    // Scrambles (decodeNr: unscrambles, the same routine) the first bytes of a content of n bytes in place.
    void encodeNr(QByteArray &bytes, qint32 n);
    void decodeNr(QByteArray &bytes, qint32 n);
    // Replaces bytes by their zlib stream when they are at least 256 and zlib succeeds; True when it did.
    bool zipBin2bin(QByteArray &bytes);
    // Replaces a stream by what it inflates to (at most n + 1 bytes); the length produced, 0 on failure (the
    // array is then unchanged).
    qint32 unZip2bin(QByteArray &bytes, qint32 n);
    // The text's ANSI bytes (not scrambled) and their CRC, compressed: the plain byte count, -1 when
    // compression failed; an empty text gives one 0 byte, crc 0 and 0.
    qint32 zipStr2bin(const QString &text, QByteArray &bytes, qint32 &crc);
    // A stream of n plain ANSI bytes as text; "" on failure.
    QString unZip2Text(const QByteArray &bytes, qint32 n);

    // The content readers (libraryRecords).
    ZELVANE_PLAIN_READER qint32 getNR(qint32 id, QByteArray &bytes);
    bool getNRStored(qint32 id, contentCodec::StoredContent &row, QString &gs);
    using StoredRowPlace = libraryRecords::StoredRowPlace;
    bool getNRStart(qint32 id, qint64 count, contentCodec::StoredContent &row, QString &gs, bool &whole,
                    StoredRowPlace &rest);
    static bool readStoredRow(const StoredRowPlace &place, contentCodec::StoredContent &row, QString &why);
    ZELVANE_PLAIN_READER qint32 getNRfull(qint32 id, QByteArray &bytes, QString &gs, bool &readed, QDateTime &dt,
                                          qint32 &pid, qint32 &crc);
    ZELVANE_PLAIN_READER qint32 getCurrNR(QByteArray &bytes);
    ZELVANE_PLAIN_READER bool zedByID(qint32 id);
    // Replaces the content of id's existing content row with the first n bytes of bytes, which are left in
    // stored form; compressed when zed is set. False when n <= 0, bytes holds fewer than n, or no row.
    bool updateTxtNR(qint32 id, QByteArray &bytes, qint32 n);
    bool putNR(qint32 id, QByteArray &bytes);
    // putNR in the whole shape: the item's content stored, or nothing with the reason (ctreebook_outcomes.cpp). A
    // category, or a record whose kind cannot be read, is refused: a category's content row holds its password.
    writeOutcome putNROutcome(qint32 id, QByteArray &bytes);
    // As putNR for a content too large to hold whole: `pieces` hands the plain bytes over in order through
    // put (false from put: stop) and answers false, with why, when it cannot give them all. They are stored
    // as they come, into a scratch file beside the library, and the row takes them in one transaction:
    // unless the outcome is complete, the stored content is as it was. (ctreebook_import.cpp)
    using PlainPut = openLibrary::PlainPut;
    using PlainPieces = openLibrary::PlainPieces;
    using PutProgress = openLibrary::PutProgress;
    writeOutcome putNRPiecesOutcome(qint32 id, const PlainPieces &pieces, const PutProgress &progress = {});

    // ---- tree queries (ctreebook_tree.cpp) ----
    // Forwarded to libraryRecords, as the readers above.

    ZELVANE_PLAIN_READER QString getPPathName(qint32 id, bool includeMe);
    readResult<QString> getPPathNameResult(qint32 id, bool includeMe);
    ZELVANE_PLAIN_READER qint32 getParentIDs(qint32 id, std::vector<qint32> &ids);
    [[nodiscard]] readResult<qint32> findPidBT(qint32 pid, const QString &bt, const QString &gs);
    [[nodiscard]] readResult<qint32> findNrBT(qint32 pid, const QString &bt, const QString &gs);
    [[nodiscard]] readResult<qint32> findPidPath(qint32 pid, const QString &bt);
    [[nodiscard]] readResult<qint32> findbtlx2(qint32 pid, const QString &bt);
    [[nodiscard]] readResult<qint32> getIDByPath(const QString &path);
    [[nodiscard]] readResult<bool> btExist(qint32 pid, const QString &bt, const QString &gs);
    [[nodiscard]] readResult<bool> pathExist(qint32 pid, const QString &bt);
    [[nodiscard]] readResult<qint32> getSubID(qint32 pid, std::vector<qint32> &ids);
    [[nodiscard]] readResult<qint32> getLXSubID(qint32 pid, std::vector<qint32> &ids);
    [[nodiscard]] readResult<qint32> getNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs);
    [[nodiscard]] readResult<qint32> getAllSubID(qint32 pid, std::vector<qint32> &catIds, std::vector<qint32> &itemIds,
                                                 qint32 &nCats, qint32 &nItems);
    [[nodiscard]] readResult<qint32> getAllNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs);
    [[nodiscard]] readResult<qint32> getAllNRID(std::vector<qint32> &ids, const QString &gs);
    ZELVANE_PLAIN_READER qint32 sizePid(qint32 pid, bool doSubs);
    readResult<qint32> sizePidResult(qint32 pid, bool doSubs);
    [[nodiscard]] readResult<qint32> countPid(qint32 pid, bool doSubs, bool onlyItems);
    ZELVANE_PLAIN_READER qint32 treeRecCount();
    readResult<qint32> treeRecCountResult();
    ZELVANE_PLAIN_READER bool isMyBrother(qint32 myId, qint32 otherId);
    ZELVANE_PLAIN_READER bool isMyChild(qint32 myId, qint32 otherId);
    readResult<bool> isMyBrotherResult(qint32 myId, qint32 otherId);
    readResult<bool> isMyChildResult(qint32 myId, qint32 otherId);
    [[nodiscard]] readResult<qint32> randomIdx(const QString &gs, const std::function<bool(qint32)> &accept = {});

    // ---- tree edits (ctreebook_edit.cpp) ----
    // Each member forwards to libraryTreeEditor (store/libraryTreeEditor.h), which says what it does.
    bool changePid(qint32 id, qint32 newPid);
    bool changeReaded(qint32 id, bool readed);
    qint32 changeAttr(qint32 id, qint32 mask);
    bool changeBT(qint32 id, const QString &bt);
    bool changeSize(qint32 id, qint32 size);
    bool changeGS(qint32 id, const QString &gs);
    qint32 changeToSubPath(qint32 id, const QString &bt);
    bool deleteNRRecWithBT(qint32 id);
    bool deleteRecPid(qint32 id);
    bool deletePath(qint32 id);
    bool deleteRec(qint32 pid, const QString &bt, const QString &gs);
    // The same edits answering what they stored (libraryTreeEditor's outcome).
    writeOutcome changePidOutcome(qint32 id, qint32 newPid);
    writeOutcome changeReadedOutcome(qint32 id, bool readed);
    writeOutcome changeSizeOutcome(qint32 id, qint32 size);
    writeOutcome changeBTOutcome(qint32 id, const QString &bt);
    writeOutcome changeGSOutcome(qint32 id, const QString &gs);
    writeOutcome deleteNRRecWithBTOutcome(qint32 id);
    writeOutcome deletePathOutcome(qint32 id);
    // changeAttr and changeToSubPath answering what they stored; stored gets the attributes stored, subId the
    // category found or made (0 when none).
    writeOutcome changeAttrOutcome(qint32 id, qint32 mask, qint32 &stored);
    writeOutcome changeToSubPathOutcome(qint32 id, const QString &bt, qint32 &subId);
    // Everything below the root deleted in one transaction, all or nothing (libraryTreeEditor).
    writeOutcome deleteBelowRootOutcome();

    // The downward walks go no deeper than this many levels below where they start. Parent links come from
    // the file: a deeper chain is damage (reported once per cut), and the walk goes on beside it. The walks
    // keep their own stack, so no chain can exhaust the program's.
    static constexpr int maxTreeDepth = openLibrary::maxTreeDepth;

    // ---- passwords (ctreebook_passwd.cpp) ----
    // Each member forwards to libraryLocks (store/libraryLocks.h), which says what it does; the check cache
    // (the categories whose password was given) is the object's, from openDB to closeDB.
    static constexpr qint32 passwdAttr = 0x1000;
    ZELVANE_PLAIN_READER QString getPasswd(qint32 &id, bool forceGet = false);
    readResult<QString> getPasswdResult(qint32 &id, bool forceGet = false);
    [[nodiscard]] readResult<QList<qint32>> categoriesWithItemContent();
    bool putPasswd(const QString &pwd, qint32 &id);
    ZELVANE_PLAIN_READER bool verifyPasswd(qint32 id, const QString &pwd);
    void setPasswdCheckOK(qint32 id);
    bool unpasswordedAllPath();
    [[nodiscard]] readResult<QList<qint32>> lockedCategoriesAboveResult(qint32 id);
    [[nodiscard]] readResult<bool> isBelowLockedCategory(qint32 id);
    [[nodiscard]] readResult<bool> isBelowProtectedCategory(qint32 id);

    // ---- icon lists of the library views (ctreebook_icons.cpp) ----
    // Each member forwards to libraryIcons (store/libraryIcons.h), which says what it does; the table (one
    // file-type icon list per icon size) is kept here and outlives open and close.

    // Registers (or replaces) the icon list of size, binds it to imageList and fills that; the number of
    // entries, 0 on failure.
    qint32 addImgList(qint32 size, ImageList *imageList, const QString &path, qint32 iconType);
    // The size in use; setting a size that has an entry also makes that entry current, with the small size
    // = size and the large size = size + 16.
    qint32 useImgSize() const { return m_open.m_useImgSize; }
    void setUseImgSize(qint32 size);
    qint32 imgSmallSize() const { return m_open.m_imgSmallSize; }
    qint32 imgNormalSize() const { return m_open.m_imgNormalSize; }
    // The image list of size (0: the size in use); null when the size has no entry.
    ImageList *getImgList(qint32 size);
    QString imgPath(qint32 size);
    QString imgPath16();
    QString imgPath32();
    qint32 iconType16();
    qint32 iconType32();
    // The image key to give a node or row showing format gs: gs once its icon is in the list, "not" when
    // none can be had, "" when there is no icon list for the size (0: the size in use, where path is passed
    // on for the icon of that very file).
    QString iconIndex(const QString &gs, qint32 size, const QString &path);

    // ---- filling views (ctreebook_views.cpp) ----
    // Each member forwards to libraryViews (store/libraryViews.h), which says what it does; the colours are
    // kept here, and libraryViews reads and sets them too.

    static QString recordKey(qint32 id);
    // Tree colours: categories under the root, other categories, items, read records.
    qint32 clzlxCOLOR() const { return m_open.m_clzlxCOLOR; }
    void setClzlxCOLOR(qint32 c) { m_open.m_clzlxCOLOR = c; }
    qint32 cllxCOLOR() const { return m_open.m_cllxCOLOR; }
    void setCllxCOLOR(qint32 c) { m_open.m_cllxCOLOR = c; }
    qint32 clnrCOLOR() const { return m_open.m_clnrCOLOR; }
    void setClnrCOLOR(qint32 c) { m_open.m_clnrCOLOR = c; }
    qint32 readedCOLOR() const { return m_open.m_readedCOLOR; }
    void setReadedCOLOR(qint32 c) { m_open.m_readedCOLOR = c; }
    // Unread records at the top level of a tree.
    static constexpr qint32 topUnreadColour = 0xFFFFC0;

    [[nodiscard]] readResult<qint32> book2TVWzlx(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour);
    [[nodiscard]] readResult<qint32> zlxTVW(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour);
    [[nodiscard]] readResult<qint32> book2TVWsub(viewsinks::TreeSink &treeView, const QString &parentKey, bool doFiles,
                                                 qint32 backColour);
    bool addNode(viewsinks::TreeSink &treeView, qint32 id, bool isCategory, const QString &parentKey,
                 const QString &title, bool readed, qint32 backColour);
    ZELVANE_PLAIN_READER void gotoSelectedID(viewsinks::TreeSink &treeView, qint32 id);
    [[nodiscard]] readResult<qint32> gotoSelectedIDResult(viewsinks::TreeSink &treeView, qint32 id);
    [[nodiscard]] readResult<qint32> btToListView(qint32 pid, viewsinks::ListSink &listView, bool keep);
    [[nodiscard]] readResult<qint32> FilesToListView(qint32 pid, viewsinks::ListSink &listView, bool keep);
    [[nodiscard]] readResult<QString> listLX(qint32 id, qint32 indent);
    [[nodiscard]] readResult<qint32> lxToCombo2(viewsinks::ComboSink &comboBox);
    [[nodiscard]] readResult<qint32> lxToCombo(qint32 pid, viewsinks::ComboSink &comboBox);
    bool showpic(qint32 id, viewsinks::PictureSink &pictureBox, qint32 backColour, qint32 stretchMode);
    bool loadImg(qint32 id, viewsinks::PictureSink &pictureBox);

    // ---- item insertion and import (ctreebook_import.cpp) ----
    // Each member forwards to libraryImporter (store/libraryImporter.h), which says what it does.
    qint32 insertText(qint32 pid, const QString &bt, const QString &txtstr, qint32 attrs);
    qint32 insertFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink);
    qint32 updateFile(qint32 id, qint32 pid, const QString &fname, const QString &gsname, bool onlynr, bool aslink);
    // The same, answering what stands; a failure that is not the engine's (the file unreadable) has no reason.
    writeOutcome updateFileOutcome(qint32 id, qint32 pid, const QString &fname, const QString &gsname, bool onlynr,
                                   bool aslink);
    qint32 updateBinData(qint32 id, qint32 pid, QByteArray &bytes, qint32 n, const QString &gsname);
    writeOutcome updateBinDataOutcome(qint32 id, qint32 pid, QByteArray &bytes, qint32 n, const QString &gsname);
    qint32 insertOrUpdateFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink);
    qint32 insertOrUpdateBin(qint32 pid, const QString &bt, QByteArray &bytes, qint32 n, const QString &gs,
                             qint32 attr);
    qint32 insertPathBT(const QString &bt, qint32 pid, qint32 attr);
    qint32 insertNRBT(const QString &bt, qint32 pid, const QString &gs, qint32 attr);
    // The same, answering what stands: the new (or found) item's id in `id`, 0 when it is not known to stand. A new
    // item holds `plain` (empty when plain is), written with its row in one commit.
    writeOutcome insertNRBTOutcome(const QString &bt, qint32 pid, const QString &gs, qint32 attr, qint32 &id,
                                   const QByteArray &plain = QByteArray());
    qint32 insertPath(const QString &path, qint32 pid);
    bool renamePathBT(qint32 id, const QString &bt);
    // insertPathBT and renamePathBT answering what they stored, and why not (ctreebook_write.cpp); the id
    // of the category found or made goes to id.
    writeOutcome insertPathBTOutcome(const QString &bt, qint32 pid, qint32 attr, qint32 &id);
    writeOutcome renamePathBTOutcome(qint32 id, const QString &bt);
    qint32 insertOrUpdateDirs(QString &path, const QString &gs, qint32 pid, bool aslink);
    qint32 importSkipped() const;
    qint16 loadFromFileLX(qint32 pid, const QString &pathx, const QString &gsname);

    // ---- export and opening through a temporary file (ctreebook_export.cpp, ctreebook_shell.cpp) ----
    // The export members forward to libraryExporter (store/libraryExporter.h), which says what they do.
    qint32 saveToFileLX(qint32 pid, QString &path);
    qint32 exportMissed() const { return m_exportMissed; }
    bool saveToFile(qint32 id, QString &path);
    // Writes item id's content to a temporary file of its own (tmp/<process>/<id>/) and has the desktop open
    // it; a program or launcher only after the user agrees. An item without content opens nothing. Says what
    // stopped it through showmsg.
    ZELVANE_PLAIN_READER void showShell(qint32 id, bool useBTName);
    // The same, answering what came of it and saying nothing: the file handed to the desktop; none for a category,
    // a missing record or an item without content; a failure with its reason when a read of the record failed
    // (nothing is written or opened then: no file goes out without its type or under a made-up name) or the
    // temporary file could not be written.
    [[nodiscard]] readResult<QString> showShellResult(qint32 id, bool useBTName);

    // ---- record buffers (ctreebook_buffers.cpp) ----
    // Copies of one content row, as stored, kept until the next load.

    // Loads id's content row into the content-record buffer; False when no library is open, id has no row
    // or a value does not convert.
    bool getRecByID2(qint32 id);

    // ---- copy and merge between libraries (ctreebook_copy.cpp) ----
    // Each member forwards to libraryCopier (store/libraryCopier.h), which says what it does; what a copy
    // stored is kept here (lastWrite, lastCopyTopId, lastError), whichever copier made it.
    qint32 pasteLXTo(qint32 srcID, qint32 desid, ctreebook &desCB);
    qint32 mergeBookTo(ctreebook &desCB);
    // Both answer the records committed to the target's file, never more: a write or batch commit that fails
    // (a full disk) stops the copy, what its batch held is rolled back and not counted, and lastWrite()
    // says "stored in part" or "nothing stored" with the reason.
    // The id the last pasteLXTo gave srcID in the target; 0 when it was not stored.
    qint32 lastCopyTopId() const { return m_open.m_lastCopyTop; }
    ZELVANE_PLAIN_READER bool copyReadsBack(qint32 srcID, ctreebook &desCB, qint32 desID);
    qint32 saveToDBLX(qint32 srcID, dao::Recordset &desTreeRS, dao::Recordset &desNrRS, dao::Recordset &desNoteRS,
                      qint32 desid, qint32 &maxid);
    bool saveToDBNote(qint32 srcID, dao::Recordset &desNoteRS, qint32 desid);
    bool dupicateDB(const QString &dbName, const QString &treetab, const QString &nrtab);
    bool getRecByID(qint32 id);
    bool getCurrRec();
    bool getCurrRec2();
    bool getRec(qint32 pid, const QString &bt, const QString &gs);
    bool saveRec(dao::Recordset &rs);
    bool saveRec2(dao::Recordset &rs);
    bool saveAllRecToRS(dao::Recordset &rs, QFile *fd);
    bool saveAllRecToRS2(dao::Recordset &rs, QFile *fd);
    qint32 getSize(qint32 id);
    qint32 getNRSize(qint32 id);
    QString getCurr格式();
    qint32 getCurrCRC();
    qint32 getCurr长度();

    // ---- batch text operations (ctreebook_batch.cpp) ----
    // Each member forwards to libraryTextBatch (store/libraryTextBatch.h), which says what it does.
    void setSrcRep(const QString &rstr);
    bool s_replaceStrNR(qint32 id, const QString &rstr);
    bool replaceStrLX(qint32 id, const QString &rstr);
    bool replaceStrLXsub(qint32 id, const QString &rstr);
    bool uncode2ansi2(qint32 id);
    bool utf82ansi2(qint32 id);
    bool uncode2ansi(qint32 id);
    ZELVANE_PLAIN_READER QString getTextNR(qint32 id);
    ZELVANE_PLAIN_READER QString getHtmNR(qint32 id);
    bool HtmToTxt(qint32 id);
    // As libraryTextBatch::combineNR, asking through storehooks' message box before replacing an existing
    // text item. Merges the texts of ids(1..n) into the text item newbt under newpid,
    // each part headed "~~~《  i  》title" when btasMark; with delSrc the sources whose content is in the stored
    // merged text are deleted afterwards, never the merged item itself. notMerged gets "title: why" for each source
    // whose content could not go in (damaged, not a text); those are never deleted. notDeleted gets "title: why"
    // for each source whose delete failed (it stays where it was). The merged item's id, 0 when nothing was stored.
    qint32 combineNR(const std::vector<qint32> &ids, qint32 n, qint32 newpid, const QString &newbt, bool btasMark,
                     bool delSrc, QStringList *notMerged = nullptr, QStringList *notDeleted = nullptr);
    bool delNullPath(qint32 id);
    bool deletePreNullLine(qint32 id);
    // The same rewrites answering what they stored (libraryTextBatch's outcome).
    writeOutcome s_replaceStrNROutcome(qint32 id, const QString &rstr);
    writeOutcome uncode2ansi2Outcome(qint32 id);
    writeOutcome utf82ansi2Outcome(qint32 id);
    writeOutcome HtmToTxtOutcome(qint32 id);
    writeOutcome delNullPathOutcome(qint32 id);
    writeOutcome deletePreNullLineOutcome(qint32 id);
    // replaceStrLX and replaceStrLXsub answering the texts rewritten over the whole walk, and the first reason
    // one was not; combineNR answering the merged item (mergedId, 0 when none was stored: also when the user
    // keeps the existing one, which is complete with nothing stored) and, in part, sources it could not delete.
    writeOutcome replaceStrLXOutcome(qint32 id, const QString &rstr);
    writeOutcome replaceStrLXsubOutcome(qint32 id, const QString &rstr);
    writeOutcome combineNROutcome(const std::vector<qint32> &ids, qint32 n, qint32 newpid, const QString &newbt,
                                  bool btasMark, bool delSrc, qint32 &mergedId, QStringList *notMerged = nullptr,
                                  QStringList *notDeleted = nullptr);

    // ---- notes and links (ctreebook_note.cpp) ----
    // Each member forwards to libraryNotes (store/libraryNotes.h), which says what it does; a writer answers
    // True when it stored its call, a reader 0 or "" for no note and for a note that cannot be read.

    bool insertNode1(qint32 id, const QByteArray &bytes, const QString &gs);
    bool insertNode2(qint32 id, const QString &text);
    bool insertPYCode(qint32 id, const QString &code);
    bool insertBookLink(qint32 id, qint32 linkId, qint16 n);
    ZELVANE_PLAIN_READER qint32 getBookLink(qint32 id, qint16 n);
    ZELVANE_PLAIN_READER QString getNode2(qint32 id);
    ZELVANE_PLAIN_READER qint32 getNode1(qint32 id, QByteArray &bytes, QString &gs);
    readResult<qint32> getBookLinkResult(qint32 id, qint16 n);
    readResult<QString> getNode2Result(qint32 id);
    readResult<qint32> getNode1Result(qint32 id, QByteArray &bytes, QString &gs);

    // ---- bookmarks (ctreebook_bookmark.cpp) ----
    // Each member forwards to libraryBookmarks (store/libraryBookmarks.h), which says what it does; a writer
    // answers True when it stored its call, a reader 0 for no bookmark and for one that cannot be read.

    bool addBookmark(qint32 bookId, qint32 pos, const QString &name, bool update);
    bool renameBookmark(const QString &oldName, const QString &newName);
    bool delBookmark(const QString &name);
    ZELVANE_PLAIN_READER qint32 IDByBookmark(const QString &name);
    ZELVANE_PLAIN_READER qint32 posByBookmark(const QString &name);
    readResult<qint32> IDByBookmarkResult(const QString &name);
    readResult<qint32> posByBookmarkResult(const QString &name);
    [[nodiscard]] readResult<qint32> bookmarkToLVW(viewsinks::ListSink &listView);

    // ---- searches (ctreebook_search.cpp) ----
    // Each member forwards to librarySearch (store/librarySearch.h).
    // Title and pinyin keys are matched as "*key*" by the LIKE of the library queries (dao::jetLike: "*",
    // "?", "#" and "[…]" keep their meaning; the key is a bound value, so quotes are plain characters).
    // Content keys are compared as ANSI bytes, case and all, with each item's decoded content; a damaged
    // item is no hit and is reported through showmsg. Records below a protected category whose password
    // was not given since the library was opened are left out. Hits are rows keyed recordKey(id), tagged
    // with the id, sub-item 1 the parent category's path; the list is set up as a report and tagged
    // "search". Each answers the number of rows listed, none for no hits, or that it could not read all it
    // had to look at, with the reason (never "0 found" for a failure).

    // Items (or, forCategories, categories) whose title contains key.
    [[nodiscard]] readResult<qint32> searchKeyToLVW(const QString &key, viewsinks::ListSink &listView,
                                                    bool forCategories);
    // Records whose pinyin code contains key.
    [[nodiscard]] readResult<qint32> searchPYCodeToLVW(const QString &key, viewsinks::ListSink &listView);
    // Items below category pid whose format passes the filter gs and whose content holds key, pre-order
    // (pid's items, then each child category's subtree). pid 0 answers none and leaves the list alone.
    [[nodiscard]] readResult<qint32> searchKeyToLVWNR(const QString &key, viewsinks::ListSink &listView, qint32 pid,
                                                      const QString &gs);
    // One category of the content search, appending to a list already set up; count is the number of rows
    // listed so far and is answered.
    [[nodiscard]] readResult<qint32> searchKeyToLVWNR2(const QString &key, viewsinks::ListSink &listView, qint32 pid,
                                                       const QString &gs, qint32 &count);
    // The content search lets window messages run every storehooks::pumpInterval() ms; a handler that calls
    // stopSearch ("中止") ends it there. The hits listed so far stay and are what it answers: always the
    // first hits of the whole search, in its order. Each content search starts unstopped.
    void stopSearch() { m_open.m_searchStop = true; }
    // Plain-text reports of the categories (searchKeyPath) or items (searchKeyNR) whose title contains key:
    // a head line, a dashed line, then "<parent path>             <title>" per hit; lines end in CR LF.
    // A failure holds the report made before it.
    [[nodiscard]] readResult<QString> searchKeyPath(const QString &key);
    [[nodiscard]] readResult<QString> searchKeyNR(const QString &key);

    // A hidden name beside `target`, of this process, that nothing has: where a new database file is built.
    static QString freeHiddenName(const QString &target);
    // Removes a work file with the journal files SQLite may have left beside it.
    static void dropWorkFile(const QString &work);

signals:
    // A status or progress line for the window whose handle is hwnd; the listener sets handled.
    void showmsg(qintptr &hwnd, const QString &sMsg, bool &handled);
    // Select the node with this key ("<id>id") in the tree view given; the listener whose view it is sets handled.
    void changeSelectID(QObject *tvw, QString &key, bool &handled);
    // A folder import under pid is done; its children should be reloaded.
    void updateParent(qint32 &pid);
    // The object now stands for another library, or for none: raised by every open (also one that fails)
    // and by a close of an open library. Ids taken before belong to the library that was open then.
    void libraryChanged();

private:
    // Everything the groups share; the copier below holds a reference to it, so it is made first.
    openLibrary m_open;

    // The copier the copy members forward to, made at first use.
    std::unique_ptr<libraryCopier> m_copier;
    libraryCopier &copier();
    // The importer the import members forward to (the open library's own).
    libraryImporter &importer() { return m_open.importer(); }
    qintptr m_ihwnd = 0;
    qint32 m_exportMissed = 0;
};
