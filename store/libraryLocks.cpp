#include "store/libraryLocks.h"

#include "store/ctreebook.h"
#include "store/libraryRecords.h"
#include "store/writeOutcome.h"

#include "common/vbstring.h"
#include "platform/db/Error.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Transaction.h"
#include "platform/passwordhash.h"

#include <QSet>

namespace {
const QString kNoPassword = QStringLiteral("ok");
// What getPasswd answers for a password still in the older encoded form.
const QString kOldFormMarker = QStringLiteral("$encoded$");

// The stored text is its UTF-16 code units, low byte first.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QString fromUtf16le(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8))));
    return text;
}

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

libraryLocks::libraryLocks(openLibrary &library) : m_lib(library)
{}

libraryLocks::libraryLocks(ctreebook &library) : libraryLocks(library.openLib())
{}

bool libraryLocks::isPasswdChecked(qint32 id) const
{
    return m_lib.m_passwdCheckCache.contains(libraryRecords::KeyById(id));
}

QString libraryLocks::storedPasswdText(qint32 id)
{
    if (!m_lib.seekID(m_lib.m_nrRS, id))
        return QString();
    const qint64 size = m_lib.m_nrRS.FieldSize(QStringLiteral("nr"));
    if (size <= 0)
        return QString();
    return fromUtf16le(m_lib.m_nrRS.GetChunk(QStringLiteral("nr"), 0, size));
}

readResult<QString> libraryLocks::getPasswdResult(qint32 &id, bool forceGet)
{
    if (id == 0)
        id = 1;
    try {
        if (!m_lib.m_openOK)
            return readResult<QString>::none();
        // After a change that may or may not be in the file, neither password is known.
        if (isPasswdInDoubt(id))
            return readResult<QString>::failed(inDoubtReason());
        // An attribute that cannot be read is no proof that the category is open.
        const readResult<qint32> attr = libraryRecords(m_lib).attrByIDResult(id);
        if (attr.isFailed())
            return readResult<QString>::failed(attr.reason());
        if ((attr.value() & ctreebook::passwdAttr) == 0)
            return readResult<QString>::of(kNoPassword);
        if (!forceGet && isPasswdChecked(id))
            return readResult<QString>::of(kNoPassword);
        const QString stored = storedPasswdText(id).trimmed();
        if (platform::isPasswordHash(stored))
            return readResult<QString>::of(stored);
        // An older encoded text counts only when it decodes; otherwise the category has no usable password.
        // It gives the password back to anyone who decodes it, so only a marker leaves the object.
        if (isDigits(stored) && !m_lib.m_cFilePath.Decode(stored).isEmpty())
            return readResult<QString>::of(kOldFormMarker);
        return readResult<QString>::of(QString());
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<QString>::failed(e);
    }
}

QString libraryLocks::getPasswd(qint32 &id, bool forceGet)
{
    return getPasswdResult(id, forceGet).partialValue();
}

readResult<QList<qint32>> libraryLocks::categoriesWithItemContent()
{
    QList<qint32> ids;
    if (!m_lib.m_openOK)
        return readResult<QList<qint32>>::failed(QStringLiteral("书库未打开"));
    try {
        dao::Snapshot s = m_lib.m_myDB.OpenRecordset(
            QStringLiteral(
                "SELECT c.[id], c.[nr] FROM %1 t JOIN %2 c ON c.[id] = t.[id] WHERE coalesce(t.[path], 0) <> 0")
                .arg(dao::Database::quoteName(m_lib.m_myTabName), dao::Database::quoteName(m_lib.m_myNRTabName)));
        for (s.MoveFirst(); !s.Eof(); s.MoveNext()) {
            const QVariant v = s.value(1);
            const QByteArray bytes = v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
            // A password row holds a hash or an older digits-only text (or nothing, once unprotected and
            // emptied); anything else is no password.
            const QString stored = fromUtf16le(bytes).trimmed();
            if (stored.isEmpty() || platform::isPasswordHash(stored) || isDigits(stored))
                continue;
            ids << s.value(0).toInt();
        }
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<QList<qint32>>::failed(e, ids);
    }
    return ids.isEmpty() ? readResult<QList<qint32>>::none() : readResult<QList<qint32>>::of(ids);
}

bool libraryLocks::verifyPasswd(qint32 id, const QString &pwd)
{
    const readResult<bool> right = verifyPasswdResult(id, pwd);
    return right.ok() && right.value();
}

readResult<bool> libraryLocks::verifyPasswdResult(qint32 id, const QString &pwd)
{
    const readResult<PasswdCheck> check = passwdCheckResult(id);
    // An empty entry is wrong without a read; a closed library or a change in doubt is said first.
    if (pwd.isEmpty() && !check.isFailed())
        return readResult<bool>::of(false);
    if (check.isFailed())
        return readResult<bool>::failed(check.reason(), false);
    return readResult<bool>::of(check.value().matches(pwd));
}

readResult<libraryLocks::PasswdCheck> libraryLocks::passwdCheckResult(qint32 id)
{
    if (id == 0)
        id = 1;
    if (!m_lib.m_openOK)
        return readResult<PasswdCheck>::failed(QStringLiteral("书库未打开"));
    if (isPasswdInDoubt(id))
        return readResult<PasswdCheck>::failed(inDoubtReason());
    PasswdCheck check;
    try {
        const QString stored = storedPasswdText(id).trimmed();
        if (platform::isPasswordHash(stored))
            check.m_hash = stored;
        else if (isDigits(stored))
            check.m_decoded = m_lib.m_cFilePath.Decode(stored);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<PasswdCheck>::failed(e);
    }
    return readResult<PasswdCheck>::of(check);
}

bool libraryLocks::PasswdCheck::matches(const QString &pwd) const
{
    if (pwd.isEmpty())
        return false;
    if (!m_hash.isEmpty())
        return platform::verifyPassword(m_hash, pwd);
    return !m_decoded.isEmpty() && m_decoded == pwd;
}

bool libraryLocks::putPasswd(const QString &pwd, qint32 &id)
{
    return putPasswdOutcome(pwd, id).complete();
}

libraryLocks::PreparedPasswd libraryLocks::preparePasswd(const QString &pwd)
{
    PreparedPasswd prepared;
    // Blanks only: a tab or an ideographic space is part of the password, as the prompt hands it over.
    prepared.m_password = vb::Trim(pwd);
    if (!prepared.m_password.isEmpty() && prepared.m_password != kNoPassword)
        prepared.m_stored = platform::hashPassword(prepared.m_password);
    return prepared;
}

writeOutcome libraryLocks::putPasswdOutcome(const QString &pwd, qint32 &id)
{
    // Hash first: it takes a moment, and the transaction should not wait for it.
    return putPasswdOutcome(preparePasswd(pwd), id);
}

writeOutcome libraryLocks::putPasswdOutcome(const PreparedPasswd &prepared, qint32 &id)
{
    if (id == 0)
        id = 1;
    if (!m_lib.m_openOK)
        return writeOutcome::refused(QStringLiteral("书库未打开"));
    const readResult<bool> category = libraryRecords(m_lib).isPathResult(id);
    if (category.isFailed())
        return writeOutcome::of(0, true, category.reason());
    if (!category.value())
        return writeOutcome::refused(QStringLiteral("非书类无口令"));
    const QString &password = prepared.m_password;
    if (password.isEmpty())
        return writeOutcome::refused(QStringLiteral("口令为空"));
    const QString &stored = prepared.m_stored;
    if (password != kNoPassword && stored.isEmpty())
        return writeOutcome::refused(QStringLiteral("口令无法加密"));
    try {
        dao::Transaction t(m_lib.m_myDB);
        try {
            if (password != kNoPassword) {
                m_lib.editOrAddByID(m_lib.m_nrRS, id);
                m_lib.m_nrRS.AppendChunk(QStringLiteral("nr"), utf16le(stored));
                m_lib.m_nrRS.Update();
            }
            if (!m_lib.seekID(m_lib.m_myRS, id))
                return writeOutcome::refused(QStringLiteral("没有这个记录"));
            const qint32 attr = m_lib.m_myRS.value(QStringLiteral("attr")).toInt();
            const qint32 wanted =
                password == kNoPassword ? (attr & ~ctreebook::passwdAttr) : (attr | ctreebook::passwdAttr);
            if (wanted != attr) {
                m_lib.m_myRS.Edit();
                m_lib.m_myRS.setValue(QStringLiteral("attr"), wanted);
                m_lib.m_myRS.Update();
            }
        } catch (const dao::Error &) {
            // Undoes the half-made edit; the error itself goes on to the catch below.
            m_lib.cancelPending(m_lib.m_nrRS);
            m_lib.cancelPending(m_lib.m_myRS);
            throw;
        }
        t.commit();
        // The flag and the stored form are in the file as written now, whatever an earlier change left.
        m_lib.m_passwdInDoubt.remove(id);
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        if (e.mayBeStored())
            m_lib.m_passwdInDoubt.insert(id);
        return writeOutcome::of(0, true, e.description()).withInDoubt(e.mayBeStored() ? 1 : 0);
    }
}

void libraryLocks::setPasswdCheckOK(qint32 id)
{
    if (!m_lib.m_openOK)
        return;
    m_lib.m_passwdCheckCache.insert(libraryRecords::KeyById(id));
}

bool libraryLocks::unpasswordedAllPath()
{
    return unpasswordedAllPathOutcome().complete();
}

writeOutcome libraryLocks::unpasswordedAllPathOutcome()
{
    if (!m_lib.m_openOK)
        return writeOutcome::refused(QStringLiteral("书库未打开"));
    QList<qint32> cleared;
    try {
        dao::Transaction t(m_lib.m_myDB);
        const QString table = dao::Database::quoteName(m_lib.m_myTabName);
        // The records the update clears, read in its transaction: the ones whose state a failed sync leaves open.
        dao::Snapshot flagged = m_lib.m_myDB.OpenRecordset(
            QStringLiteral("SELECT \"id\" FROM %1 WHERE \"attr\" & ? <> 0").arg(table), {ctreebook::passwdAttr});
        for (; !flagged.Eof(); flagged.MoveNext())
            cleared << flagged.value(0).toInt();
        m_lib.m_myDB.Execute(QStringLiteral("UPDATE %1 SET \"attr\" = \"attr\" & ? WHERE \"attr\" & ? <> 0").arg(table),
                             {~ctreebook::passwdAttr, ctreebook::passwdAttr});
        t.commit();
        return writeOutcome::of(cleared.size(), false);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        if (!e.mayBeStored())
            return writeOutcome::of(0, true, e.description());
        for (const qint32 id : std::as_const(cleared))
            m_lib.m_passwdInDoubt.insert(id);
        return writeOutcome::of(0, true, e.description()).withInDoubt(cleared.size());
    }
}

QString libraryLocks::inDoubtReason()
{
    return writeOutcome::inDoubtOf(QStringLiteral("口令"), QStringLiteral("更改"));
}

bool libraryLocks::isPasswdInDoubt(qint32 id) const
{
    return m_lib.m_passwdInDoubt.contains(id == 0 ? 1 : id);
}

readResult<QList<qint32>> libraryLocks::lockedCategoriesAboveResult(qint32 id)
{
    return protectedAboveResult(id, false);
}

readResult<std::vector<qint32>> libraryLocks::openRecordsOf(const std::vector<qint32> &ids, qint32 count)
{
    std::vector<qint32> open;
    QString unread;
    for (qint32 i = 1; i <= count && static_cast<size_t>(i) < ids.size(); ++i) {
        const qint32 id = ids[static_cast<size_t>(i)];
        if (id <= 0)
            continue;
        const readResult<QList<qint32>> locked = lockedCategoriesAboveResult(id);
        if (locked.isFailed() && unread.isEmpty())
            unread = locked.reason();
        if (!locked.isFailed() && locked.value().isEmpty())
            open.push_back(id);
    }
    return unread.isEmpty() ? readResult<std::vector<qint32>>::of(std::move(open))
                            : readResult<std::vector<qint32>>::failed(unread, std::move(open));
}

readResult<QList<qint32>> libraryLocks::protectedAboveResult(qint32 id, bool evenOpened)
{
    QList<qint32> locked;
    if (!m_lib.m_openOK)
        return readResult<QList<qint32>>::of(locked);
    qint32 cur = id == 0 ? 1 : id;
    try {
        // Parent links come from the file: stop at a repeated id, so a loop cannot hold the walk.
        QSet<qint32> seen;
        while (cur > 0 && !seen.contains(cur)) {
            seen.insert(cur);
            if (!m_lib.seekID(m_lib.m_myRS, cur))
                break;
            const qint32 parent = m_lib.m_myRS.value(QStringLiteral("pid")).toInt();
            if (isProtectedCategory(cur, evenOpened))
                locked.prepend(cur);
            cur = parent;
        }
        return readResult<QList<qint32>>::of(locked);
    } catch (const dao::Error &e) {
        // Closed, not open: the record whose lock or parent could not be read counts as locked, so whatever
        // lies above it is never reached without a password.
        m_lib.m_lastError = e.description();
        if (cur > 0 && !locked.contains(cur))
            locked.prepend(cur);
        return readResult<QList<qint32>>::failed(e, locked);
    }
}

bool libraryLocks::isLockedCategory(qint32 id)
{
    return isProtectedCategory(id, false);
}

bool libraryLocks::isProtectedCategory(qint32 id, bool evenOpened)
{
    // Neither the old state nor the new one is taken: closed until the library is opened again.
    if (isPasswdInDoubt(id))
        return true;
    if (!m_lib.seekID(m_lib.m_myRS, id))
        return false;
    return m_lib.m_myRS.value(QStringLiteral("path")).toBool() &&
           (m_lib.m_myRS.value(QStringLiteral("attr")).toInt() & ctreebook::passwdAttr) != 0 &&
           (evenOpened || !isPasswdChecked(id));
}

namespace {
// A walk's list as a yes: a walk that failed keeps the record it could not read in its list, so its value is
// true, closed, and the failure goes with it for the caller to say.
readResult<bool> anyLocked(const readResult<QList<qint32>> &above)
{
    if (above.isFailed())
        return readResult<bool>::failed(above.reason(), true);
    return readResult<bool>::of(!above.value().isEmpty());
}
} // namespace

readResult<bool> libraryLocks::isBelowLockedCategory(qint32 id)
{
    return anyLocked(lockedCategoriesAboveResult(id));
}

readResult<bool> libraryLocks::isBelowProtectedCategory(qint32 id)
{
    return anyLocked(protectedAboveResult(id, true));
}
