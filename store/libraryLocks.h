#pragma once
// Passwords of an open library's categories, and the locks they make.
//
// A protected category has ctreebook::passwdAttr in tree.attr; its own content row holds the password's
// stored form: an Argon2id hash, or (from older files) a digits-only encoded text, which is read and replaced
// by a hash the next time a password is written. The text is kept as UTF-16LE code units. "ok" means "no
// password" and is never stored. The library remembers, from openDB to closeDB, the categories whose
// password was given (its check cache); these objects read and fill it. Every walk that asks for locks
// fails closed: a lock that cannot be read counts as locked. No exception leaves a public member.
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QList>
#include <QString>

#include <vector>

class ctreebook;
class openLibrary;

class libraryLocks
{
public:
    // library must outlive the object.
    explicit libraryLocks(openLibrary &library);
    explicit libraryLocks(ctreebook &library);

    // "ok" when no password is needed: the category is not protected, or (unless forceGet) its password was
    // given since the library was opened. Otherwise the stored hash (or "$encoded$" for an older encoded text),
    // never the password itself: check a typed password with verifyPasswd. "" when protected without a stored
    // form, and on failure. id 0 stands for the root and is written back as 1.
    ZELVANE_PLAIN_READER QString getPasswd(qint32 &id, bool forceGet = false);
    // The same in the whole shape: a failure (value "") when the mark or the stored form cannot be read, or when
    // a change of the password is in doubt (see putPasswdOutcome).
    readResult<QString> getPasswdResult(qint32 &id, bool forceGet = false);
    // Categories whose content row holds something other than a password's stored form: an item's content
    // whose tree row was damaged into a category's. Nothing shows or exports such content. A failure holds
    // those found before it.
    [[nodiscard]] readResult<QList<qint32>> categoriesWithItemContent();
    // Protects the category with pwd (blanks at its ends removed), or removes its protection for "ok" (the
    // stored form stays). The stored form and the flag are written together or not at all. False for an item,
    // a missing record, an empty password or a failed write. id 0 stands for the root and is written back.
    bool putPasswd(const QString &pwd, qint32 &id);
    // The same, saying why: refused (an item, a missing record, an empty password), failed (a read or the write
    // failed: nothing changed), or in doubt when the commit failed at its sync (inDoubt() 1): the file may hold
    // the old password or the new one. The category then counts as closed, and its password cannot be read or
    // checked, until the library is opened again (inDoubtReason() says so).
    writeOutcome putPasswdOutcome(const QString &pwd, qint32 &id);
    // A password made ready for putPasswdOutcome: blanks at its ends removed and its stored form (the hash)
    // made. The hash takes a moment (a good part of a second, more on a busy machine) and touches no library, so
    // a window makes it on a worker thread while its messages run, then writes.
    class PreparedPasswd
    {
    public:
        PreparedPasswd() = default;

    private:
        friend class libraryLocks;
        QString m_password;
        QString m_stored;
    };
    static PreparedPasswd preparePasswd(const QString &pwd);
    writeOutcome putPasswdOutcome(const PreparedPasswd &prepared, qint32 &id);
    // True when pwd is not empty and is the category's stored password (id 0: the root). False also when the
    // password could not be read: a window asks verifyPasswdResult.
    ZELVANE_PLAIN_READER bool verifyPasswd(qint32 id, const QString &pwd);
    // The same in the whole shape: true (right), false (wrong, empty, or no usable stored password), or a failure
    // (value false) when the stored password could not be read or its change is in doubt (inDoubtReason()): no
    // password is taken then, and none is called wrong.
    [[nodiscard]] readResult<bool> verifyPasswdResult(qint32 id, const QString &pwd);
    // What a typed password is checked against, read from the library once: the check itself (a hash's takes a
    // good part of a second) then touches no library, so a window runs it on a worker while its messages run.
    class PasswdCheck
    {
    public:
        PasswdCheck() = default;
        // True when pwd is not empty and is the stored password. Safe on any thread.
        bool matches(const QString &pwd) const;

    private:
        friend class libraryLocks;
        QString m_hash;    // a stored hash
        QString m_decoded; // or the older digits form, decoded
    };
    // The check of the category's password (id 0: the root), or the failure verifyPasswdResult would answer.
    [[nodiscard]] readResult<PasswdCheck> passwdCheckResult(qint32 id);
    // Remembers until the library is closed that the category's password was given.
    void setPasswdCheckOK(qint32 id);
    // The category's password was given since the library was opened (nothing is read).
    bool isPasswdChecked(qint32 id) const;
    // Removes the protection of every record, the root included; the stored forms stay.
    bool unpasswordedAllPath();
    // The same, counting the records cleared; when the commit failed at its sync, every one of them is in doubt
    // (inDoubt()) and closed until the library is opened again, as after putPasswdOutcome.
    writeOutcome unpasswordedAllPathOutcome();
    // The reason a password read or check gives for a category whose change is in doubt.
    static QString inDoubtReason();
    // The protected categories whose password was not given since the library was opened, on the way from
    // the root down to id (id included when it is one), top first; empty when id may be reached freely. When
    // the way up cannot be read it fails closed: the result is a failure with its reason, and its list ends
    // with the record that could not be read, so nothing above it counts as open.
    [[nodiscard]] readResult<QList<qint32>> lockedCategoriesAboveResult(qint32 id);
    // The records of a listing (ids[1..count], as the listers fill it; ids 0 and below skipped) that may be
    // reached freely. A record whose way up cannot be read is left out as well, and the result is then a
    // failure with the first such reason, holding the records kept.
    [[nodiscard]] readResult<std::vector<qint32>> openRecordsOf(const std::vector<qint32> &ids, qint32 count);
    // True when some category on the way to id (id included) is protected and was not opened in this run. A
    // way up that cannot be read is a failure whose value is true (closed): the caller says why it refused.
    [[nodiscard]] readResult<bool> isBelowLockedCategory(qint32 id);
    // True when some category on the way to id (id included) is protected, opened in this run or not: what
    // outlives the run (a file on the disk) keeps such titles out. A way up that cannot be read is a failure
    // whose value is true (protected).
    [[nodiscard]] readResult<bool> isBelowProtectedCategory(qint32 id);
    // id is a protected category whose password was not given in this run. Throws dao::Error.
    bool isLockedCategory(qint32 id);

private:
    openLibrary &m_lib;

    bool isPasswdInDoubt(qint32 id) const;
    // lockedCategoriesAboveResult; with evenOpened, the categories opened in this run count too.
    readResult<QList<qint32>> protectedAboveResult(qint32 id, bool evenOpened);
    // id is a protected category (and, unless evenOpened, one not opened in this run). Throws dao::Error.
    bool isProtectedCategory(qint32 id, bool evenOpened);
    // The category's stored password text; empty when it has no content row. Throws dao::Error.
    QString storedPasswdText(qint32 id);
};
