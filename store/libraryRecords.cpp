/*
 * Reads records of an open library through the openLibrary it wraps. It reads from the tree
 * recordset m_myRS (pid, bt, path, attr, size, dt, readed) and the content recordset m_nrRS (gs,
 * size, crc, zed, nr). Most lookups come in two forms: a *Result method whose readResult tells
 * found, not there and failed apart, and a plain method that either returns its partialValue or
 * reads the field directly. Walks over parent links and subtrees guard against loops with seen
 * sets and step or depth limits, and catch dao::Error into m_lastError. Content reads ask
 * contentRefusal first, then seek the id; getNRStart can read a blob in part and leave a
 * StoredRowPlace for readStoredRow to fetch the whole row later through a separate reader.
 */
#include "store/libraryRecords.h"

#include "store/ctreebook.h"

#include "common/vbstring.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Recordset.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Statement.h"
#include "platform/db/oledate.h"
#include "store/storedform.h"

#include <QRandomGenerator>
#include <QSet>

#include <limits>

namespace {
// Index set on m_myRS by titleFrom, which seeks it with ">=" on a pid value.
const QString kRecordsPidIndex = QStringLiteral("pid");
// Index set on m_nrRS before it is walked from MoveFirst, in getAllNRID and randomIdx.
const QString kTreePrimaryKey = QStringLiteral("primaryKey");
// Growing id lists are extended by this many elements at a time.
constexpr int listStep = 200;
// randomIdx gives up after this many draws without a match.
constexpr int maxDraws = 300;

// Converts a field to qint32. A value that does not convert gives 0, and a number beyond 32 bits
// is narrowed by static_cast, not capped as clampToLong does.
qint32 toLong(const QVariant &v)
{
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? static_cast<qint32>(n) : 0;
}

// Appends to a growing list: once the count reaches the upper bound, 200 more elements are made.
void appendGrowing(std::vector<qint32> &ids, qint32 &count, qint32 id)
{
    // The pre-increment puts the first id at index 1, so slot 0 is never written and count is also
    // the highest filled index. The caller must have sized ids beforehand (vb::redim with
    // listStep) so that index count+1 exists.
    ids[static_cast<size_t>(++count)] = id;
    // Growing as soon as the fill reaches the upper bound keeps the next pre-incremented slot in
    // range for the following append.
    if (count >= vb::ubound(ids))
        vb::redimPreserve(ids, vb::ubound(ids) + listStep);
}

// A list read whole: its count, or none for an empty one.
readResult<qint32> listAnswer(qint32 count)
{
    // An empty list answers none(0), not of(0), so callers can tell "nothing under it" from a
    // count; ids still keeps its preallocated size.
    return count == 0 ? readResult<qint32>::none(0) : readResult<qint32>::of(count);
}

// Caps a 64-bit total so walk sums and counts fit the qint32 answers; for example 3,000,000,000
// comes back as 2,147,483,647. Only the upper end is capped.
qint32 clampToLong(qint64 v)
{
    return static_cast<qint32>(std::min<qint64>(v, std::numeric_limits<qint32>::max()));
}

// The size, checksum and form of the content row the recordset stands on; false when its size is not sane.
bool storedFields(const dao::Recordset &rs, contentCodec::StoredContent &row)
{
    // A Null size is read as 0 before the sanity check.
    const QVariant sizeValue = rs.value(QStringLiteral("size"));
    const qint64 size = sizeValue.isNull() ? 0 : sizeValue.toLongLong();
    if (!storedform::isSaneSize(size))
        return false;
    const QVariant crcValue = rs.value(QStringLiteral("crc"));
    // The narrowing cast comes only after isSaneSize accepted the value.
    row.size = static_cast<int32_t>(size);
    row.crc = crcValue.isNull() ? 0 : static_cast<qint32>(crcValue.toLongLong());
    // row is filled only after the size check, so on false it keeps what the caller put there;
    // getNRStored and getNRStart reset it first.
    row.zed = rs.value(QStringLiteral("zed")).toBool();
    return true;
}
} // namespace

// Holds a reference, so the openLibrary must outlive this object; all state (recordsets, database,
// last error) lives in it.
libraryRecords::libraryRecords(openLibrary &library) : m_lib(library)
{}

// Binds to the openLibrary that the ctreebook's openLib returns.
libraryRecords::libraryRecords(ctreebook &library) : libraryRecords(library.openLib())
{}

// Reads pid of a tree row. Not there and failure keep their kind; a pid that does not convert
// becomes 0, which every parent walk here treats as the end of the chain.
readResult<qint32> libraryRecords::pidByIDResult(qint32 id)
{
    const readResult<QVariant> v = m_lib.fieldResultByID(m_lib.m_myRS, id, QStringLiteral("pid"));
    if (!v.ok())
        return v.isFailed() ? readResult<qint32>::failed(v.reason()) : readResult<qint32>::none();
    return readResult<qint32>::of(toLong(v.value()));
}

// Reads the path flag of a tree row, set for categories as childRow.path is used below; not there
// and failure carry false.
readResult<bool> libraryRecords::isPathResult(qint32 id)
{
    const readResult<QVariant> v = m_lib.fieldResultByID(m_lib.m_myRS, id, QStringLiteral("path"));
    if (!v.ok())
        return v.isFailed() ? readResult<bool>::failed(v.reason(), false) : readResult<bool>::none(false);
    return readResult<bool>::of(v.value().toBool());
}

// Same pattern as pidByIDResult, for the attr field.
readResult<qint32> libraryRecords::attrByIDResult(qint32 id)
{
    const readResult<QVariant> v = m_lib.fieldResultByID(m_lib.m_myRS, id, QStringLiteral("attr"));
    if (!v.ok())
        return v.isFailed() ? readResult<qint32>::failed(v.reason()) : readResult<qint32>::none();
    return readResult<qint32>::of(toLong(v.value()));
}

// Reads the content bytes of id; the answer is the byte count. Not open gives none, a refusal
// fails before the cursor moves, a missing content row gives none, and content that
// readCurrentContent rejects fails with a message naming the record's bt.
readResult<qint32> libraryRecords::getNRResult(qint32 id, QByteArray &bytes)
{
    // Cleared first so every early return leaves bytes empty.
    bytes.clear();
    if (!m_lib.m_openOK)
        return readResult<qint32>::none(0);
    if (const QString refused = m_lib.contentRefusal(id); !refused.isEmpty())
        return readResult<qint32>::failed(refused, 0);
    try {
        // readCurrentContent is called only once m_nrRS stands on the row, as getCurrNR also does.
        if (!openLibrary::seekID(m_lib.m_nrRS, id))
            return readResult<qint32>::none(0);
        if (!m_lib.readCurrentContent(id, bytes))
            return readResult<qint32>::failed(damagedReason(id), 0);
        return readResult<qint32>::of(static_cast<qint32>(bytes.size()));
    } catch (const dao::Error &e) {
        // The description goes to m_lastError as well as into the answer, and bytes is cleared so
        // a failure never hands back bytes.
        m_lib.m_lastError = e.description();
        bytes.clear();
        return readResult<qint32>::failed(e, 0);
    }
}

// Reads content with its gs and crc from m_nrRS, and pid, dt and readed from m_myRS; the answer is
// the size, -1 for none or failure. The out-parameters are set only for rows found, otherwise they
// keep their incoming values.
readResult<qint32> libraryRecords::getNRfullResult(qint32 id, QByteArray &bytes, QString &gs, bool &readed,
                                                   QDateTime &dt, qint32 &pid, qint32 &crc)
{
    // Unlike getNRResult this returns before clearing bytes, so a closed library leaves bytes
    // untouched.
    if (!m_lib.m_openOK)
        return readResult<qint32>::none(-1);
    bytes.clear();
    if (const QString refused = m_lib.contentRefusal(id); !refused.isEmpty())
        return readResult<qint32>::failed(refused, -1);
    try {
        readResult<qint32> answer = readResult<qint32>::none(-1);
        if (openLibrary::seekID(m_lib.m_nrRS, id)) {
            gs = m_lib.m_nrRS.value(QStringLiteral("gs")).toString();
            crc = m_lib.m_nrRS.value(QStringLiteral("crc")).toInt();
            // A size that is Null, no number or beyond what is stored is damage, never an empty item.
            const QVariant sizeValue = m_lib.m_nrRS.value(QStringLiteral("size"));
            bool isNumber = false;
            const qint64 size = sizeValue.toLongLong(&isNumber);
            // For example a Null size, the text "abc" or a number isSaneSize rejects are all
            // reported through reportDamaged and answer failed with -1.
            if (sizeValue.isNull() || !isNumber || !storedform::isSaneSize(size)) {
                m_lib.reportDamaged(id);
                answer = readResult<qint32>::failed(damagedReason(id), -1);
            } else if (size == 0)
                answer = readResult<qint32>::of(0);
            else if (m_lib.readCurrentContent(id, bytes))
                answer = readResult<qint32>::of(static_cast<qint32>(size));
            else
                answer = readResult<qint32>::failed(damagedReason(id), -1);
        }
        // Seeked on its own: the tree fields are read even when the content row is missing or
        // damaged, and the content answer is kept either way.
        if (openLibrary::seekID(m_lib.m_myRS, id)) {
            pid = m_lib.m_myRS.value(QStringLiteral("pid")).toInt();
            dt = m_lib.m_myRS.value(QStringLiteral("dt")).toDateTime();
            readed = m_lib.m_myRS.value(QStringLiteral("readed")).toBool();
        }
        return answer;
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        bytes.clear();
        return readResult<qint32>::failed(e, -1);
    }
}

// The bt of a tree row, trimmed with vb::Trim; a Null bt is an empty string that counts as found,
// not none.
readResult<QString> libraryRecords::BTByIDResult(qint32 id)
{
    const readResult<QVariant> v = m_lib.fieldResultByID(m_lib.m_myRS, id, QStringLiteral("bt"));
    if (!v.ok())
        return v.isFailed() ? readResult<QString>::failed(v.reason()) : readResult<QString>::none();
    return readResult<QString>::of(v.value().isNull() ? QString() : vb::Trim(v.value().toString()));
}

// The gs of a content row, trimmed and lowercased. findChildResult compares this value to its gs
// argument exactly, so only a trimmed lowercase argument can match.
readResult<QString> libraryRecords::gsByIDResult(qint32 id)
{
    const readResult<QVariant> v = m_lib.fieldResultByID(m_lib.m_nrRS, id, QStringLiteral("gs"));
    if (!v.ok())
        return v.isFailed() ? readResult<QString>::failed(v.reason()) : readResult<QString>::none();
    return readResult<QString>::of(v.value().isNull() ? QString() : vb::Trim(v.value().toString()).toLower());
}

// If the title itself cannot be read, whatever partialValue gives is put into the message.
QString libraryRecords::damagedReason(qint32 id)
{
    return QStringLiteral("<%1>的内容已损坏").arg(BTByID(id));
}

// Plain form of BTByIDResult: a failure is swallowed into partialValue.
QString libraryRecords::BTByID(qint32 id)
{
    return BTByIDResult(id).partialValue();
}

// For display: a title that cannot be read becomes a message with the id and the reason instead of
// the bare partialValue that BTByID gives.
QString libraryRecords::shownBT(qint32 id)
{
    const readResult<QString> title = BTByIDResult(id);
    if (title.isFailed())
        return QStringLiteral("记录 %1 (标题不能读取: %2)").arg(id).arg(title.reason());
    return title.partialValue();
}

// Reads bt through fieldByID with no trim, unlike BTByID, so padding is kept.
QString libraryRecords::getBTByID(qint32 id)
{
    const QVariant v = m_lib.fieldByID(m_lib.m_myRS, id, QStringLiteral("bt"));
    return v.isNull() ? QString() : v.toString();
}

// Unlike pidByIDResult, failure and absence are not told apart: the caller sees only what toLong
// makes of fieldByID's value.
qint32 libraryRecords::pidByID(qint32 id)
{
    return toLong(m_lib.fieldByID(m_lib.m_myRS, id, QStringLiteral("pid")));
}

// A Null dt maps to dao::zeroDate rather than to an invalid QDateTime.
QDateTime libraryRecords::dateByid(qint32 id)
{
    const QVariant v = m_lib.fieldByID(m_lib.m_myRS, id, QStringLiteral("dt"));
    return v.isNull() ? dao::zeroDate() : v.toDateTime();
}

// size from the tree recordset; sizeByidNR reads the one in m_nrRS.
qint32 libraryRecords::sizeByid(qint32 id)
{
    return toLong(m_lib.fieldByID(m_lib.m_myRS, id, QStringLiteral("size")));
}

readResult<qint32> libraryRecords::sizeByIDResult(qint32 id)
{
    const readResult<QVariant> v = m_lib.fieldResultByID(m_lib.m_myRS, id, QStringLiteral("size"));
    if (!v.ok())
        return v.isFailed() ? readResult<qint32>::failed(v.reason()) : readResult<qint32>::none();
    return readResult<qint32>::of(toLong(v.value()));
}

// Same read as sizeByIDResult, but from the content recordset m_nrRS.
readResult<qint32> libraryRecords::sizeByIDNRResult(qint32 id)
{
    const readResult<QVariant> v = m_lib.fieldResultByID(m_lib.m_nrRS, id, QStringLiteral("size"));
    if (!v.ok())
        return v.isFailed() ? readResult<qint32>::failed(v.reason()) : readResult<qint32>::none();
    return readResult<qint32>::of(toLong(v.value()));
}

qint32 libraryRecords::attrByid(qint32 id)
{
    return toLong(m_lib.fieldByID(m_lib.m_myRS, id, QStringLiteral("attr")));
}

// Same read as isPath.
bool libraryRecords::pathByid(qint32 id)
{
    return m_lib.fieldByID(m_lib.m_myRS, id, QStringLiteral("path")).toBool();
}

bool libraryRecords::isPath(qint32 id)
{
    return m_lib.fieldByID(m_lib.m_myRS, id, QStringLiteral("path")).toBool();
}

QString libraryRecords::gsByid(qint32 id)
{
    return gsByIDResult(id).partialValue();
}

qint32 libraryRecords::sizeByidNR(qint32 id)
{
    return toLong(m_lib.fieldByID(m_lib.m_nrRS, id, QStringLiteral("size")));
}

// Answers whether crc is nonzero, not the crc itself; a crc that does not convert reads as false.
bool libraryRecords::crcByid(qint32 id)
{
    return toLong(m_lib.fieldByID(m_lib.m_nrRS, id, QStringLiteral("crc"))) != 0;
}

QString libraryRecords::lxnameByid(qint32 id)
{
    return lxnameByIDResult(id).partialValue();
}

// Joins the ancestors' titles with '/', nearest ancestor first, ending with the root's title when
// the chain reaches id 1; the record's own title is left out. Example: id 7 whose chain of pids is
// 5, 3, 1 gives bt(5)/bt(3)/bt(1).
readResult<QString> libraryRecords::lxnameByIDResult(qint32 id)
{
    const readResult<qint32> up = pidByIDResult(id);
    if (up.isFailed())
        return readResult<QString>::failed(up.reason());
    qint32 p = up.partialValue();
    // A record with pid 0 or below has no ancestor path; pid 1 skips the loop and answers the root
    // title alone.
    if (p <= 0)
        return readResult<QString>::none();
    // The parent links come from the file: a chain that loops back is cut at the repeated id, and no walk
    // takes more steps than the table has rows.
    qint64 limit = 0;
    try {
        // The tree's row count bounds the steps, so even a long chain of distinct ids ends. A null
        // recordset gives limit 0, the first step breaks, and the answer is an empty string.
        limit = m_lib.m_myRS.isNull() ? 0 : m_lib.m_myRS.RecordCount();
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<QString>::failed(e);
    }
    // id itself is seeded so a chain that loops back to the record stops there.
    QSet<qint32> seen{id};
    QString text;
    qint64 steps = 0;
    while (p >= 2) {
        if (seen.contains(p) || ++steps > limit)
            break;
        seen.insert(p);
        const readResult<QString> title = BTByIDResult(p);
        // pid is read only once the title was read, so a title failure is the one reported.
        const readResult<qint32> next = title.isFailed() ? readResult<qint32>::none() : pidByIDResult(p);
        if (title.isFailed() || next.isFailed())
            return readResult<QString>::failed(title.isFailed() ? title.reason() : next.reason(), text);
        text += title.partialValue() + QLatin1Char('/');
        p = next.partialValue();
    }
    // Reached by walking up to 1 or by starting there. A chain cut by a loop, by the step limit or
    // by a pid of 0 skips the root title and drops the trailing slash instead.
    if (p == 1) {
        const readResult<QString> root = BTByIDResult(1);
        if (root.isFailed())
            return readResult<QString>::failed(root.reason(), text);
        return readResult<QString>::of(text + root.partialValue());
    }
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return readResult<QString>::of(text);
}

// "k" followed by the decimal id; 42 gives k42.
QString libraryRecords::KeyById(qint32 id)
{
    return QStringLiteral("k") + QString::number(id);
}

// Builds the path root-down as titles joined by '/', without the root (id 1). With includeMe the
// record's own title is last; without it the walk starts at the parent. Example: chain 7→5→3→1
// gives bt(3)/bt(5)/bt(7) with includeMe and bt(3)/bt(5) without.
readResult<QString> libraryRecords::getPPathNameResult(qint32 id, bool includeMe)
{
    QString text;
    QString failure;
    qint32 current = id;
    if (!includeMe) {
        const readResult<qint32> up = pidByIDResult(id);
        if (up.isFailed())
            return readResult<QString>::failed(up.reason());
        if (up.isNotThere())
            return readResult<QString>::none();
        current = up.value();
    } else if (id > 1) {
        const readResult<qint32> me = pidByIDResult(id);
        if (me.isFailed())
            return readResult<QString>::failed(me.reason());
        if (me.isNotThere())
            return readResult<QString>::none();
    }
    QSet<qint32> seen;
    // seen ends a looping chain; with no step limit the walk is bounded by the number of distinct
    // ids met.
    while (current > 1 && !seen.contains(current)) {
        seen.insert(current);
        const readResult<QString> title = BTByIDResult(current);
        // A failed title becomes a failed up so one branch handles both; a title is prepended only
        // when both reads succeed.
        const readResult<qint32> up =
            title.isFailed() ? readResult<qint32>::failed(title.reason()) : pidByIDResult(current);
        if (up.isFailed()) {
            failure = up.reason();
            break;
        }
        text = title.value() + QLatin1Char('/') + text;
        current = up.value();
    }
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // What was read of a path that could not be read whole is kept: the plain form answers it.
    return failure.isEmpty() ? readResult<QString>::of(text) : readResult<QString>::failed(failure, text);
}

QString libraryRecords::getPPathName(qint32 id, bool includeMe)
{
    return getPPathNameResult(id, includeMe).partialValue();
}

qint32 libraryRecords::getParentIDs(qint32 id, std::vector<qint32> &ids)
{
    return getParentIDsResult(id, ids).partialValue();
}

// Fills ids from index 1 with the record itself and then each ancestor up to the top, and answers
// how many. Example: chain 7→5→3→1 with pid(1) = 0 gives ids[1..4] = 7, 5, 3, 1 and n = 4. ids is
// grown with vb::redimPreserve before each write at index n.
readResult<qint32> libraryRecords::getParentIDsResult(qint32 id, std::vector<qint32> &ids)
{
    // An id of 0 or below is not walked, and ids is left as it was.
    if (id <= 0)
        return readResult<qint32>::none(0);
    qint32 n = 0;
    qint32 current = id;
    QSet<qint32> seen;
    for (;;) {
        ++n;
        vb::redimPreserve(ids, n);
        ids[static_cast<size_t>(n)] = current;
        seen.insert(current);
        const readResult<qint32> next = pidByIDResult(current);
        // A parent that cannot be read is no top: the chain is cut short, and says so.
        if (next.isFailed())
            return readResult<qint32>::failed(next.reason(), n);
        // Ends at a missing pid, a pid of 0 or below, or one already listed, so a looping chain
        // lists each id once.
        if (next.isNotThere() || next.value() <= 0 || seen.contains(next.value()))
            break;
        current = next.value();
    }
    return readResult<qint32>::of(n);
}

// Scans the children of pid for one whose bt equals bt exactly. A category matches only when cats
// is set; an item matches when items is set and, if gs is given, its gs read from m_nrRS equals
// gs. The first match in childRows order wins.
readResult<qint32> libraryRecords::findChildResult(qint32 pid, const QString &bt, const QString &gs, bool items,
                                                   bool cats)
{
    if (!m_lib.m_openOK)
        return readResult<qint32>::none(0);
    try {
        for (const openLibrary::childRow &child : m_lib.childRows(pid)) {
            if (child.bt != bt)
                continue;
            if (child.path) {
                if (cats)
                    return readResult<qint32>::of(child.id);
                continue;
            }
            if (!items)
                continue;
            // An empty gs accepts an item of any gs without reading m_nrRS.
            if (gs.isEmpty())
                return readResult<qint32>::of(child.id);
            // A format that cannot be read is no "other format": the child may be the one looked for.
            const readResult<QString> format = gsByIDResult(child.id);
            if (format.isFailed())
                return readResult<qint32>::failed(format.reason(), 0);
            if (format.value() == gs)
                return readResult<qint32>::of(child.id);
        }
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
    return readResult<qint32>::none(0);
}

// Items and categories both.
readResult<qint32> libraryRecords::findPidBT(qint32 pid, const QString &bt, const QString &gs)
{
    return findChildResult(pid, bt, gs, true, true);
}

// Items only.
readResult<qint32> libraryRecords::findNrBT(qint32 pid, const QString &bt, const QString &gs)
{
    return findChildResult(pid, bt, gs, true, false);
}

// Categories only, matched on bt alone.
readResult<qint32> libraryRecords::findPidPath(qint32 pid, const QString &bt)
{
    return findChildResult(pid, bt, QString(), false, true);
}

// Seeks m_myRS on the pid index to the first row with pid >= from and scans forward for a row
// whose bt equals bt, answering its id or 0. The scan runs to the end of the index, not only over
// rows with pid == from. It moves m_myRS and leaves dao::Error to its callers, which catch it.
qint32 libraryRecords::titleFrom(qint32 from, const QString &bt)
{
    m_lib.m_myRS.setIndex(kRecordsPidIndex);
    m_lib.m_myRS.Seek(QStringLiteral(">="), QVariantList{from});
    if (m_lib.m_myRS.NoMatch())
        return 0;
    for (; !m_lib.m_myRS.Eof(); m_lib.m_myRS.MoveNext()) {
        if (m_lib.m_myRS.value(QStringLiteral("bt")).toString() == bt)
            return m_lib.m_myRS.value(QStringLiteral("id")).toInt();
    }
    return 0;
}

// Wraps titleFrom with the open check and error capture; an id of 0 from the scan is reported as
// none.
readResult<qint32> libraryRecords::findbtlx2(qint32 pid, const QString &bt)
{
    if (!m_lib.m_openOK)
        return readResult<qint32>::none(0);
    try {
        const qint32 id = titleFrom(pid, bt);
        return id == 0 ? readResult<qint32>::none(0) : readResult<qint32>::of(id);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

// Resolves a slash-separated path of titles, each part looked up from the id found for the
// previous one, the first from 0. Example: "a/b" looks up "a" from 0, finding say 4, then "b" from
// 4. An empty part from a leading, trailing or doubled slash is looked up as an empty title.
readResult<qint32> libraryRecords::getIDByPath(const QString &path)
{
    if (path.isEmpty() || !m_lib.m_openOK)
        return readResult<qint32>::none(0);
    try {
        qint32 current = 0;
        for (const QString &part : path.split(QLatin1Char('/'))) {
            // From the previous part's own children on: a strict ">" would skip them.
            current = titleFrom(current, part);
            if (current == 0)
                return readResult<qint32>::none(0);
        }
        return readResult<qint32>::of(current);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

// A category child matches on bt alone; an item must also match gs when gs is given.
readResult<bool> libraryRecords::btExist(qint32 pid, const QString &bt, const QString &gs)
{
    const readResult<qint32> found = findPidBT(pid, bt, gs);
    if (found.isFailed())
        return readResult<bool>::failed(found.reason(), false);
    return found.value() > 0 ? readResult<bool>::of(true) : readResult<bool>::none(false);
}

readResult<bool> libraryRecords::pathExist(qint32 pid, const QString &bt)
{
    const readResult<qint32> found = findPidPath(pid, bt);
    if (found.isFailed())
        return readResult<bool>::failed(found.reason(), false);
    return found.value() > 0 ? readResult<bool>::of(true) : readResult<bool>::none(false);
}

// Lists every child id of pid from index 1, starting over from a fresh vb::redim of listStep
// slots. The answer is the count, none for no children, and on failure the count gathered so far.
readResult<qint32> libraryRecords::getSubID(qint32 pid, std::vector<qint32> &ids)
{
    vb::redim(ids, listStep);
    qint32 count = 0;
    try {
        for (const openLibrary::childRow &child : m_lib.childRows(pid))
            appendGrowing(ids, count, child.id);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, count);
    }
    return listAnswer(count);
}

// Only category children with positive ids are listed.
readResult<qint32> libraryRecords::getLXSubID(qint32 pid, std::vector<qint32> &ids)
{
    vb::redim(ids, listStep);
    qint32 count = 0;
    try {
        for (const openLibrary::childRow &child : m_lib.childRows(pid)) {
            if (child.path && child.id > 0)
                appendGrowing(ids, count, child.id);
        }
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, count);
    }
    return listAnswer(count);
}

// Only item children are listed; with gs set, each one's gs is read from m_nrRS and kept when
// m_cFilePath.gsIsLiked accepts it.
readResult<qint32> libraryRecords::getNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs)
{
    vb::redim(ids, listStep);
    qint32 count = 0;
    try {
        for (const openLibrary::childRow &child : m_lib.childRows(pid)) {
            if (child.path)
                continue;
            if (!gs.isEmpty()) {
                // An item whose format cannot be read may pass the filter: the list is not whole.
                QString why;
                // A child with no content row reads as an empty gs rather than failing, and is
                // then judged by gsIsLiked like any other.
                const std::optional<QString> format = readFormat(m_lib.m_nrRS, child.id, why);
                if (!format)
                    return readResult<qint32>::failed(why, count);
                if (!m_lib.m_cFilePath.gsIsLiked(*format, gs))
                    continue;
            }
            appendGrowing(ids, count, child.id);
        }
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, count);
    }
    return listAnswer(count);
}

// Splits the children of pid into categories (path set and positive id) and all the rest, so a
// category row with id 0 or below lands among the items. The answer's value is nCats, and it is
// none only when both lists are empty, so items alone answer of(0).
readResult<qint32> libraryRecords::getAllSubID(qint32 pid, std::vector<qint32> &catIds, std::vector<qint32> &itemIds,
                                               qint32 &nCats, qint32 &nItems)
{
    vb::redim(catIds, listStep);
    vb::redim(itemIds, listStep);
    nCats = 0;
    nItems = 0;
    try {
        for (const openLibrary::childRow &child : m_lib.childRows(pid)) {
            if (child.path && child.id > 0)
                appendGrowing(catIds, nCats, child.id);
            else
                appendGrowing(itemIds, nItems, child.id);
        }
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        // On failure the counts already gathered stay in nCats and nItems.
        return readResult<qint32>::failed(e, nCats);
    }
    return nCats + nItems == 0 ? readResult<qint32>::none(0) : readResult<qint32>::of(nCats);
}

// Appends the item ids of pid and of every category below it to ids, answering an empty string
// when done or the reason a gs could not be read. seen keeps a category reached twice from being
// listed twice; categories past ctreebook::maxTreeDepth are reported through reportTooDeep and not
// entered.
QString libraryRecords::getAllNRSubIDWalk(qint32 pid, std::vector<qint32> &ids, const QString &gs)
{
    // Pre-order with a stack of its own: a category's items, then each child category's subtree in turn.
    QSet<qint32> seen;
    // Each entry is a category id with its depth, pid being depth 0.
    std::vector<std::pair<qint32, int>> stack{{pid, 0}};
    while (!stack.empty()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        QList<qint32> items, cats;
        for (const openLibrary::childRow &child : m_lib.childRows(id)) {
            if (child.path) {
                if (child.id > 0)
                    cats.append(child.id);
            } else if (gs.isEmpty()) {
                items.append(child.id);
            } else {
                // An item whose format cannot be read may pass the filter: the walk stops there.
                QString why;
                const std::optional<QString> format = readFormat(m_lib.m_nrRS, child.id, why);
                if (!format)
                    return why;
                if (m_lib.m_cFilePath.gsIsLiked(*format, gs))
                    items.append(child.id);
            }
        }
        if (!items.isEmpty()) {
            // Appends after what ids already holds: a fresh vb::redim when ubound is 0, otherwise
            // vb::redimPreserve. Example: base 3 and two items make upper 5, and the items go to
            // slots 4 and 5.
            const int base = vb::ubound(ids);
            const int upper = base + static_cast<int>(items.size());
            if (base > 0)
                vb::redimPreserve(ids, upper);
            else
                vb::redim(ids, upper);
            for (int i = 0; i < items.size(); ++i)
                ids[static_cast<size_t>(base + 1 + i)] = items[i];
        }
        if (cats.isEmpty())
            continue;
        // A category at the limit still has its own items listed; only its child categories are
        // skipped.
        if (depth >= ctreebook::maxTreeDepth) {
            m_lib.reportTooDeep(id);
            continue;
        }
        // Pushed in reverse so the first child category is popped, and walked, first.
        for (qsizetype i = cats.size(); i-- > 0;)
            stack.emplace_back(cats[i], depth + 1);
    }
    return QString();
}

// ids is not cleared first, so ids already in it are kept and counted. On any failure the ids
// gathered so far stay, and vb::ubound(ids) is reported with it.
readResult<qint32> libraryRecords::getAllNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs)
{
    try {
        const QString why = getAllNRSubIDWalk(pid, ids, gs);
        if (!why.isEmpty())
            return readResult<qint32>::failed(why, vb::ubound(ids));
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, vb::ubound(ids));
    }
    const qint32 upper = vb::ubound(ids);
    return upper > 0 ? readResult<qint32>::of(upper) : readResult<qint32>::none(upper);
}

// Lists every content id that is not a category, filtered by gs when it is given. With the
// database open the rows come from contentIdsAndFormats; otherwise m_nrRS is walked. A row whose
// path flag cannot be read is skipped and its reason kept, so the call fails with the partial
// list.
readResult<qint32> libraryRecords::getAllNRID(std::vector<qint32> &ids, const QString &gs)
{
    vb::redim(ids, listStep);
    qint32 count = 0;
    QString failure;
    try {
        // Read the rows first: the tests below move the tree cursor.
        QList<QPair<qint32, QString>> rows;
        if (m_lib.m_myDB.isOpen()) {
            rows = contentIdsAndFormats(failure);
        } else {
            m_lib.m_nrRS.setIndex(kTreePrimaryKey);
            m_lib.m_nrRS.MoveFirst();
            for (; !m_lib.m_nrRS.Eof(); m_lib.m_nrRS.MoveNext()) {
                const QVariant format = m_lib.m_nrRS.value(QStringLiteral("gs"));
                rows.append({m_lib.m_nrRS.value(QStringLiteral("id")).toInt(),
                             format.isNull() ? QString() : format.toString().trimmed().toLower()});
            }
        }
        // Ids of 0 or below are skipped.
        for (const auto &row : std::as_const(rows)) {
            if (row.first <= 0)
                continue;
            // A category's row holds its password, not content; a row whose kind cannot be read is not listed
            // as an item, and the list is not whole.
            const readResult<bool> path = isPathResult(row.first);
            if (path.isFailed()) {
                if (failure.isEmpty())
                    failure = path.reason();
                continue;
            }
            if (path.value())
                continue;
            // Both row sources trim and lowercase gs as readFormat does, so gsIsLiked sees the
            // same form here as in getNRSubID.
            if (gs.isEmpty() || m_lib.m_cFilePath.gsIsLiked(row.second, gs))
                appendGrowing(ids, count, row.first);
        }
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, count);
    }
    if (!failure.isEmpty())
        return readResult<qint32>::failed(failure, count);
    return listAnswer(count);
}

// Answers (id, gs) pairs of the content table in id order for getAllNRID. It first tries one query
// through m_contentIndex; if that is unset or fails, it reads the ids alone and then each gs
// through readFormat on m_nrRS. Rows that fail are left out and announced with showNotice, and the
// first reason is kept in failure.
QList<QPair<qint32, QString>> libraryRecords::contentIdsAndFormats(QString &failure)
{
    const QString nr = dao::Database::quoteName(m_lib.m_myNRTabName);
    // Same normalising as readFormat, so both ways of reading yield equal gs strings.
    const auto formatOf = [](const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed().toLower(); };
    QList<QPair<qint32, QString>> rows;
    // Through the facts index: one read of it, no content page touched.
    if (!m_lib.m_contentIndex.isEmpty()) {
        try {
            dao::Snapshot s =
                m_lib.m_myDB.OpenRecordset(QStringLiteral("SELECT [id], [gs] FROM %1 INDEXED BY %2 ORDER BY [id]")
                                               .arg(nr, dao::Database::quoteName(m_lib.m_contentIndex)));
            for (s.MoveFirst(); !s.Eof(); s.MoveNext())
                rows.append({static_cast<qint32>(s.value(0).toLongLong()), formatOf(s.value(1))});
            return rows;
        } catch (const dao::Error &) {
            // The index could not be read: the list is read without it below.
        }
    }
    // Otherwise the ids alone (they need no row's payload), then each format on its own, so a damaged row
    // costs only itself.
    QList<qint64> ids;
    {
        // SQLite's NOT INDEXED makes this scan read the table itself rather than any index.
        dao::Snapshot s =
            m_lib.m_myDB.OpenRecordset(QStringLiteral("SELECT [id] FROM %1 NOT INDEXED ORDER BY [id]").arg(nr));
        for (s.MoveFirst(); !s.Eof(); s.MoveNext())
            ids.append(s.value(0).toLongLong());
    }
    for (const qint64 id : std::as_const(ids)) {
        // Ids outside 1..INT32_MAX cannot be handed on as qint32 and are skipped without a notice.
        if (id <= 0 || id > std::numeric_limits<qint32>::max())
            continue;
        QString why;
        const std::optional<QString> format = readFormat(m_lib.m_nrRS, static_cast<qint32>(id), why);
        if (!format) {
            if (failure.isEmpty())
                failure = why;
            m_lib.showNotice(QStringLiteral("内容记录无法读取 (%1): id %2").arg(why).arg(id));
            continue;
        }
        rows.append({static_cast<qint32>(id), *format});
    }
    return rows;
}

// Reads the gs of id from the given recordset, trimmed and lowercased. A missing row gives an
// empty string, not nullopt; only a dao::Error gives nullopt, with why set from storeFailureReason
// and m_lastError from the description.
std::optional<QString> libraryRecords::readFormat(dao::Recordset &rs, qint32 id, QString &why)
{
    try {
        if (!openLibrary::seekID(rs, id))
            return QString();
        const QVariant v = rs.value(QStringLiteral("gs"));
        return v.isNull() ? QString() : vb::Trim(v.toString()).toLower();
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        why = storeFailureReason(e);
        return std::nullopt;
    }
}

// Visits each direct child of pid with its path flag and size, and with doSubs the children of
// each category below, depth first. seen starts with pid so links back to it or to a visited
// category are not followed. At ctreebook::maxTreeDepth child categories are not entered and
// reportTooDeep names their parent once.
void libraryRecords::forEachChildBelow(qint32 pid, bool doSubs,
                                       const std::function<void(bool path, qint32 size)> &visit)
{
    QSet<qint32> seen{pid};
    std::vector<std::pair<qint32, int>> stack{{pid, 0}};
    while (!stack.empty()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        QList<qint32> cats;
        for (const openLibrary::childRow &child : m_lib.childRows(id)) {
            visit(child.path, child.size);
            if (child.path)
                cats.append(child.id);
        }
        // Without doSubs only the first entry popped, pid itself, is visited.
        if (!doSubs)
            break;
        bool deeper = false;
        for (const qint32 cat : std::as_const(cats)) {
            if (cat <= 0 || seen.contains(cat))
                continue;
            if (depth >= ctreebook::maxTreeDepth) {
                deeper = true;
                continue;
            }
            seen.insert(cat);
            stack.emplace_back(cat, depth + 1);
        }
        if (deeper)
            m_lib.reportTooDeep(id);
    }
}

// Sums item sizes; category rows add nothing. The 64-bit total does not wrap before clampToLong
// caps it.
qint64 libraryRecords::sizePidWalk(qint32 pid, bool doSubs)
{
    qint64 total = 0;
    forEachChildBelow(pid, doSubs, [&total](bool path, qint32 size) {
        if (!path)
            total += size;
    });
    return total;
}

// For an item, its own size field; for a category, the capped sum of item sizes below it. Example:
// a category with items of 10 and 20 and a sub-category holding one of 5 gives 30 without doSubs
// and 35 with it.
readResult<qint32> libraryRecords::sizePidResult(qint32 pid, bool doSubs)
{
    if (pid <= 0)
        return readResult<qint32>::none(0);
    try {
        const readResult<QVariant> category = m_lib.fieldResultByID(m_lib.m_myRS, pid, QStringLiteral("path"));
        if (category.isFailed())
            return readResult<qint32>::failed(category.reason(), 0);
        if (category.isNotThere())
            return readResult<qint32>::none(0);
        if (!category.value().toBool()) {
            const readResult<QVariant> size = m_lib.fieldResultByID(m_lib.m_myRS, pid, QStringLiteral("size"));
            if (size.isFailed())
                return readResult<qint32>::failed(size.reason(), 0);
            // toInt makes a size that does not convert read as 0.
            return readResult<qint32>::of(size.value().toInt());
        }
        return readResult<qint32>::of(clampToLong(sizePidWalk(pid, doSubs)));
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

qint32 libraryRecords::sizePid(qint32 pid, bool doSubs)
{
    return sizePidResult(pid, doSubs).partialValue();
}

// Counts the children visited; onlyItems leaves category rows out.
qint64 libraryRecords::countPidWalk(qint32 pid, bool doSubs, bool onlyItems)
{
    qint64 n = 0;
    forEachChildBelow(pid, doSubs, [&n, onlyItems](bool path, qint32) {
        if (!onlyItems || !path)
            ++n;
    });
    return n;
}

// Counts the children of a category, all of them or items only. A record that is not a category
// answers none(0), as does an empty category; failures answer -1.
readResult<qint32> libraryRecords::countPid(qint32 pid, bool doSubs, bool onlyItems)
{
    if (pid <= 0)
        return readResult<qint32>::none(0);
    // A record whose kind cannot be read is no item counting 0: the count is not known.
    const readResult<bool> path = isPathResult(pid);
    if (path.isFailed())
        return readResult<qint32>::failed(path.reason(), -1);
    if (!path.value())
        return readResult<qint32>::none(0);
    try {
        const qint32 n = clampToLong(countPidWalk(pid, doSubs, onlyItems));
        return n == 0 ? readResult<qint32>::none(0) : readResult<qint32>::of(n);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, -1);
    }
}

// Row count of the tree recordset, capped to qint32; a null recordset gives none(0).
readResult<qint32> libraryRecords::treeRecCountResult()
{
    try {
        if (m_lib.m_myRS.isNull())
            return readResult<qint32>::none(0);
        return readResult<qint32>::of(clampToLong(m_lib.m_myRS.RecordCount()));
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

qint32 libraryRecords::treeRecCount()
{
    return treeRecCountResult().partialValue();
}

// Failure is not told apart from a value here; isMyBrotherResult does that.
bool libraryRecords::isMyBrother(qint32 myId, qint32 otherId)
{
    return pidByID(myId) == pidByID(otherId);
}

// Records sharing a pid are siblings, so a record is its own sibling and two records with pid 0
// count as siblings too.
readResult<bool> libraryRecords::isMyBrotherResult(qint32 myId, qint32 otherId)
{
    const readResult<qint32> mine = pidByIDResult(myId);
    if (mine.isFailed())
        return readResult<bool>::failed(mine.reason(), false);
    const readResult<qint32> other = pidByIDResult(otherId);
    if (other.isFailed())
        return readResult<bool>::failed(other.reason(), false);
    return mine.value() == other.value() ? readResult<bool>::of(true) : readResult<bool>::none(false);
}

bool libraryRecords::isMyChild(qint32 myId, qint32 otherId)
{
    return isMyChildResult(myId, otherId).partialValue();
}

// Walks up from otherId through pids and answers true when myId is met, so any descendant counts,
// not only a direct child, and otherId equal to myId counts as well. A loop or a pid of 0 or below
// ends the walk with none(false).
readResult<bool> libraryRecords::isMyChildResult(qint32 myId, qint32 otherId)
{
    qint32 current = otherId;
    QSet<qint32> seen;
    while (current > 0 && !seen.contains(current)) {
        if (current == myId)
            return readResult<bool>::of(true);
        seen.insert(current);
        const readResult<qint32> up = pidByIDResult(current);
        if (up.isFailed())
            return readResult<bool>::failed(up.reason(), false);
        current = up.value();
    }
    return readResult<bool>::none(false);
}

// Draws up to maxDraws random rows of the content table and answers the first that is not a
// category, whose stored gs equals gs exactly and which accept passes. With the database open each
// draw is one OFFSET query; otherwise m_nrRS is stepped r rows from the start. Running out of
// draws answers none(0), even when a match exists.
readResult<qint32> libraryRecords::randomIdx(const QString &gs, const std::function<bool(qint32)> &accept)
{
    // A closed library is reported as failed here, not as none as in the other lookups.
    if (!m_lib.m_openOK || m_lib.m_nrRS.isNull())
        return readResult<qint32>::failed(QStringLiteral("书库未打开"));
    try {
        const qint64 n = m_lib.m_nrRS.RecordCount();
        if (n <= 0)
            return readResult<qint32>::none(0);
        const QString sql =
            QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1 LIMIT 1 OFFSET ?")
                .arg(dao::Database::quoteName(QStringLiteral("id")), dao::Database::quoteName(QStringLiteral("gs")),
                     dao::Database::quoteName(m_lib.m_myNRTabName));
        for (int draw = 0; draw < maxDraws; ++draw) {
            // r lies in [0, n) and is truncated; n = 10 gives 0 to 9.
            const qint64 r = static_cast<qint64>(QRandomGenerator::global()->bounded(double(n)));
            qint32 id = 0;
            QString format;
            if (m_lib.m_myDB.isOpen()) {
                dao::Snapshot row = m_lib.m_myDB.OpenRecordset(sql, {r});
                // An offset past the last row uses up the draw and the next one is tried.
                if (row.Eof())
                    continue;
                id = static_cast<qint32>(row.value(0).toLongLong());
                format = row.value(1).toString();
            } else {
                m_lib.m_nrRS.setIndex(kTreePrimaryKey);
                m_lib.m_nrRS.MoveFirst();
                // Each draw walks up to r rows from the first, so its cost grows with r.
                for (qint64 i = 0; i < r && !m_lib.m_nrRS.Eof(); ++i)
                    m_lib.m_nrRS.MoveNext();
                if (m_lib.m_nrRS.Eof())
                    continue;
                id = m_lib.m_nrRS.value(QStringLiteral("id")).toInt();
                format = m_lib.m_nrRS.value(QStringLiteral("gs")).toString();
            }
            // A category's row holds its password, never an item to show.
            const readResult<bool> path = isPathResult(id);
            if (path.isFailed())
                return readResult<qint32>::failed(path.reason());
            if (path.value())
                continue;
            // An empty accept passes every id.
            if ((gs.isEmpty() || format == gs) && (!accept || accept(id)))
                return readResult<qint32>::of(id);
        }
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e);
    }
    return readResult<qint32>::none(0);
}

// Same as loadContentByID.
bool libraryRecords::getRecByID2(qint32 id)
{
    return loadContentByID(id);
}

// Seeks m_nrRS to id and lets loadCurrRec2 load it. A closed library, a refusal, a missing row or
// a dao::Error all give false; a refusal and an error also set m_lastError.
bool libraryRecords::loadContentByID(qint32 id)
{
    if (!m_lib.m_openOK)
        return false;
    if (const QString refused = m_lib.contentRefusal(id); !refused.isEmpty()) {
        m_lib.m_lastError = refused;
        return false;
    }
    try {
        return openLibrary::seekID(m_lib.m_nrRS, id) && m_lib.loadCurrRec2();
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return false;
    }
}

qint32 libraryRecords::getNR(qint32 id, QByteArray &bytes)
{
    return getNRResult(id, bytes).partialValue();
}

// Reads the stored fields, nr bytes and gs of a content row as they are stored. row is reset first
// so every false leaves it empty, and an insane size gives false without any report.
bool libraryRecords::getNRStored(qint32 id, contentCodec::StoredContent &row, QString &gs)
{
    row = contentCodec::StoredContent{};
    if (!m_lib.m_openOK)
        return false;
    if (const QString refused = m_lib.contentRefusal(id); !refused.isEmpty()) {
        m_lib.m_lastError = refused;
        return false;
    }
    try {
        if (!openLibrary::seekID(m_lib.m_nrRS, id))
            return false;
        if (!storedFields(m_lib.m_nrRS, row))
            return false;
        row.bytes = m_lib.m_nrRS.value(QStringLiteral("nr")).toByteArray();
        gs = m_lib.m_nrRS.value(QStringLiteral("gs")).toString();
        return true;
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        row = contentCodec::StoredContent{};
        return false;
    }
}

// Starts a part read: row gets the start of nr as read by readValueStart with count, rest gets
// what readStoredRow needs to reread the row, and whole becomes false. It falls back to a whole
// read through getNRStored, leaving whole true, when this connection is writing or nr is not a
// blob.
bool libraryRecords::getNRStart(qint32 id, qint64 count, contentCodec::StoredContent &row, QString &gs, bool &whole,
                                StoredRowPlace &rest)
{
    row = contentCodec::StoredContent{};
    whole = true;
    if (!m_lib.m_openOK)
        return false;
    if (const QString refused = m_lib.contentRefusal(id); !refused.isEmpty()) {
        m_lib.m_lastError = refused;
        return false;
    }
    try {
        // The same connection serves the rowid query and the part read.
        dao::Connection &c = dao::Connection::require(m_lib.m_myDB.connection());
        // What this connection is writing no other one sees yet: such a row is read whole, here.
        if (c.isWriting())
            return getNRStored(id, row, gs);
        if (!openLibrary::seekID(m_lib.m_nrRS, id))
            return false;
        if (!storedFields(m_lib.m_nrRS, row))
            return false;
        gs = m_lib.m_nrRS.value(QStringLiteral("gs")).toString();
        qint64 rowid = 0;
        {
            // typeof gives SQLite's storage class of the value, such as blob, text or null.
            dao::Statement s(c, QStringLiteral("SELECT rowid, typeof([nr]) FROM %1 WHERE [id] = ?")
                                    .arg(dao::Database::quoteName(m_lib.m_myNRTabName)));
            s.bind(1, id);
            if (!s.step())
                return false;
            rowid = s.column(0).toLongLong();
            // Only a stored value of bytes can be read in part.
            if (s.column(1).toString() != QLatin1String("blob"))
                return getNRStored(id, row, gs);
        }
        row.bytes = c.readValueStart(m_lib.m_myNRTabName, QStringLiteral("nr"), rowid, count);
        // The first field, the connection's identity, is the file readStoredRow opens; the row is
        // found again by id, not by rowid.
        rest = StoredRowPlace{c.identity(), m_lib.m_myNRTabName, id};
        whole = false;
        return true;
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        row = contentCodec::StoredContent{};
        return false;
    }
}

// Rereads a whole content row through a new reader opened on place.file and looked up by place.id,
// for a row begun with getNRStart. A missing row or an insane size fails with a message in why;
// zed is true only for a value that is not Null and not 0.
bool libraryRecords::readStoredRow(const StoredRowPlace &place, contentCodec::StoredContent &row, QString &why)
{
    row = contentCodec::StoredContent{};
    try {
        dao::Database db = dao::Database::OpenReader(place.file);
        dao::Statement s(dao::Connection::require(db.connection()),
                         QStringLiteral("SELECT [zed], [size], [crc], [nr] FROM %1 WHERE [id] = ?")
                             .arg(dao::Database::quoteName(place.table)));
        s.bind(1, place.id);
        if (!s.step()) {
            why = QStringLiteral("记录 %1 已不在书库中").arg(place.id);
            return false;
        }
        const qint64 size = s.column(1).isNull() ? 0 : s.column(1).toLongLong();
        if (!storedform::isSaneSize(size)) {
            why = QStringLiteral("记录 %1 的大小已损坏").arg(place.id);
            return false;
        }
        row.zed = !s.column(0).isNull() && s.column(0).toLongLong() != 0;
        row.size = static_cast<int32_t>(size);
        row.crc = s.column(2).isNull() ? 0 : static_cast<qint32>(s.column(2).toLongLong());
        row.bytes = s.column(3).toByteArray();
        return true;
    } catch (const dao::Error &e) {
        why = e.description();
        row = contentCodec::StoredContent{};
        return false;
    }
}

qint32 libraryRecords::getNRfull(qint32 id, QByteArray &bytes, QString &gs, bool &readed, QDateTime &dt, qint32 &pid,
                                 qint32 &crc)
{
    return getNRfullResult(id, bytes, gs, readed, dt, pid, crc).partialValue();
}

// Reads the content of the row m_nrRS already stands on and answers its size field, not the byte
// count. Eof or Bof, a closed library, a refusal or content that cannot be read give 0.
qint32 libraryRecords::getCurrNR(QByteArray &bytes)
{
    bytes.clear();
    if (!m_lib.m_openOK || m_lib.m_nrRS.isNull())
        return 0;
    try {
        if (m_lib.m_nrRS.Eof() || m_lib.m_nrRS.Bof())
            return 0;
        const qint32 id = m_lib.m_nrRS.value(QStringLiteral("id")).toInt();
        const qint32 size = m_lib.m_nrRS.value(QStringLiteral("size")).toInt();
        if (const QString refused = m_lib.contentRefusal(id); !refused.isEmpty()) {
            m_lib.m_lastError = refused;
            return 0;
        }
        return m_lib.readCurrentContent(id, bytes) ? size : 0;
    } catch (const dao::Error &e) {
        // Here m_lastError gets storeFailureReason's text, not the bare description that
        // getNRResult stores.
        m_lib.m_lastError = storeFailureReason(e);
        bytes.clear();
        return 0;
    }
}

// Seeks the content row and reads its zed flag; a missing row or a dao::Error gives false.
bool libraryRecords::zedByID(qint32 id)
{
    if (!m_lib.m_openOK)
        return false;
    try {
        return openLibrary::seekID(m_lib.m_nrRS, id) && m_lib.m_nrRS.value(QStringLiteral("zed")).toBool();
    } catch (const dao::Error &e) {
        m_lib.m_lastError = storeFailureReason(e);
        return false;
    }
}
