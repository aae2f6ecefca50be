// Category and library passwords in a real library file: the protection flag, the stored hash, the check
// cache of one opening, old digits-form passwords, and writes that keep row and flag together.
#include "libfixture.h"

#include "common/clsFilePath.h"
#include "platform/db/Recordset.h"
#include "platform/passwordhash.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using libfixture::storedBytesOf;

class Passwords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("书库1.mdb"));
        ASSERT_TRUE(book.createBookMDB(path));
        ASSERT_TRUE(book.openDB(path, QStringLiteral("tree"), QStringLiteral("nr")));
        addCategory(2, 1, QStringLiteral("文学"));
        addCategory(3, 2, QStringLiteral("小说"));
        item = book.insertRec(3, QStringLiteral("红楼梦"), QStringLiteral("txt"), QByteArray("abc"), 3, 0, false, 32);
        ASSERT_GT(item, 0);
    }

    void addCategory(qint32 id, qint32 pid, const QString &title)
    {
        dao::Recordset rs = book.myRS();
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), id);
        rs.setValue(QStringLiteral("pid"), pid);
        rs.setValue(QStringLiteral("bt"), title);
        rs.setValue(QStringLiteral("path"), true);
        rs.Update();
    }

    QString storedText(qint32 id)
    {
        const QByteArray b = storedBytesOf(book, id);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
    }

    // Writes a password row as an older program did: the digits form, UTF-16LE, and the flag.
    void putOldForm(qint32 id, const QString &password)
    {
        clsFilePath fp;
        const QString digits = fp.Encode(password);
        QByteArray bytes(reinterpret_cast<const char *>(digits.utf16()), digits.size() * 2);
        dao::Recordset nr = book.nrRS();
        nr.setIndex(QStringLiteral("primaryKey"));
        nr.AddNew();
        nr.setValue(QStringLiteral("id"), id);
        nr.AppendChunk(QStringLiteral("nr"), bytes);
        nr.Update();
        protect(id);
    }

    void protect(qint32 id)
    {
        book.myDB().Execute(QStringLiteral("UPDATE tree SET attr = attr | 4096 WHERE id = ?"), {id});
    }

    QTemporaryDir dir;
    QString path;
    ctreebook book;
    qint32 item = 0;
};
} // namespace

// On a fresh library, getPasswd turns id 0 into the root's id 1 and answers "ok", meaning there is
// nothing to ask; no category above the item is locked.
TEST_F(Passwords, ALibraryWithoutPasswordAsksNothing)
{
    qint32 id = 0;
    EXPECT_EQ(book.getPasswd(id), QStringLiteral("ok"));
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(book.isBelowLockedCategory(item).value());
    EXPECT_TRUE(book.lockedCategoriesAboveResult(item).value().isEmpty());
}

// The stored form is an argon2id hash rather than the typed text. setPasswdCheckOK marks category
// 3 as checked for this opening only, so after closeDB and a fresh openDB the same getPasswd asks
// again.
TEST_F(Passwords, AProtectedCategoryAsksOncePerOpening)
{
    qint32 id = 3;
    ASSERT_TRUE(book.putPasswd(QStringLiteral("秘密Pass1"), id));
    EXPECT_EQ(book.attrByid(3) & ctreebook::passwdAttr, ctreebook::passwdAttr);

    const QString stored = book.getPasswd(id);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_FALSE(stored.contains(QStringLiteral("秘密Pass1")));
    EXPECT_EQ(storedText(3), stored); // kept as its UTF-16LE code units

    EXPECT_TRUE(book.verifyPasswd(3, QStringLiteral("秘密Pass1")));
    EXPECT_FALSE(book.verifyPasswd(3, QStringLiteral("秘密pass1"))); // case counts
    EXPECT_FALSE(book.verifyPasswd(3, QString()));

    book.setPasswdCheckOK(3);
    EXPECT_EQ(book.getPasswd(id), QStringLiteral("ok"));
    EXPECT_EQ(book.getPasswd(id, true), stored); // forceGet bypasses the cache

    book.closeDB();
    ASSERT_TRUE(book.openDB(path));
    EXPECT_NE(book.getPasswd(id), QStringLiteral("ok")); // reopening asks again
    EXPECT_TRUE(book.verifyPasswd(3, QStringLiteral("秘密Pass1")));
}

// Putting "ok" only clears the protection bit and leaves the stored bytes as they were. A real
// password put afterwards overwrites them, so the old one no longer verifies.
TEST_F(Passwords, OkRemovesProtectionAndTheHashStays)
{
    qint32 id = 2;
    ASSERT_TRUE(book.putPasswd(QStringLiteral("abc"), id));
    const QByteArray before = storedBytesOf(book, 2);
    ASSERT_TRUE(book.putPasswd(QStringLiteral("ok"), id));
    EXPECT_EQ(book.getPasswd(id), QStringLiteral("ok"));
    EXPECT_EQ(book.attrByid(2) & ctreebook::passwdAttr, 0);
    EXPECT_EQ(storedBytesOf(book, 2), before);
    // A later password replaces the stored one.
    ASSERT_TRUE(book.putPasswd(QStringLiteral("xyz"), id));
    EXPECT_NE(storedBytesOf(book, 2), before);
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("xyz")));
    EXPECT_FALSE(book.verifyPasswd(2, QStringLiteral("abc")));
}

// putPasswd refuses the item, the missing id 999 and a text that is only blanks, and leaves the
// item's content and flag alone. Id 0 is still turned into 1 when the call is refused.
TEST_F(Passwords, AnItemOrAMissingRecordCannotGetAPassword)
{
    qint32 id = item;
    EXPECT_FALSE(book.putPasswd(QStringLiteral("abc"), id));
    EXPECT_EQ(book.attrByid(item) & ctreebook::passwdAttr, 0);
    EXPECT_EQ(storedBytesOf(book, item), QByteArray("abc")); // the content is untouched
    qint32 missing = 999;
    EXPECT_FALSE(book.putPasswd(QStringLiteral("abc"), missing));
    qint32 root = 0;
    EXPECT_FALSE(book.putPasswd(QStringLiteral("   "), root)); // nothing to type: refused
    EXPECT_EQ(root, 1);
    EXPECT_EQ(book.getPasswd(root), QStringLiteral("ok"));
}

// Trimming removes only the plain blank U+0020. A tab or U+3000 at either end is stored as part of
// the password, so "open" alone fails against the second one.
TEST_F(Passwords, BlanksAtTheEndsAreNotPartOfAPassword)
{
    qint32 id = 2;
    ASSERT_TRUE(book.putPasswd(QStringLiteral("  open sesame "), id));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("open sesame")));
    // Only blanks: a tab or an ideographic space at an end belongs to the password.
    ASSERT_TRUE(book.putPasswd(QStringLiteral(" \topen\u3000 "), id));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("\topen\u3000")));
    EXPECT_FALSE(book.verifyPasswd(2, QStringLiteral("open")));
}

// The library password is the root's: id 0 becomes 1. The locked list runs from the top down, so
// it is {1, 3}. unpasswordedAllPath clears every protection bit but keeps the root's hash bytes
// unchanged.
TEST_F(Passwords, TheLibraryPasswordIsTheRootsAndUnpasswordedAllPathClearsEveryFlag)
{
    qint32 root = 0, cat = 3;
    ASSERT_TRUE(book.putPasswd(QStringLiteral("lib"), root));
    ASSERT_TRUE(book.putPasswd(QStringLiteral("cat"), cat));
    EXPECT_EQ(root, 1);
    EXPECT_EQ(book.lockedCategoriesAboveResult(item).value(), (QList<qint32>{1, 3}));
    const QByteArray rootHash = storedBytesOf(book, 1);
    ASSERT_TRUE(book.unpasswordedAllPath());
    qint32 a = 1, b = 3;
    EXPECT_EQ(book.getPasswd(a), QStringLiteral("ok"));
    EXPECT_EQ(book.getPasswd(b), QStringLiteral("ok"));
    EXPECT_EQ(storedBytesOf(book, 1), rootHash);
    EXPECT_FALSE(book.isBelowLockedCategory(item).value());
}

// A checked category drops out of the list: after checking 2 only {3} is left, and after checking
// 3 as well the item is open. Asking about 3 itself includes 3, while asking about the root gives
// an empty list.
TEST_F(Passwords, LockedCategoriesOnTheWayFollowTheCache)
{
    qint32 two = 2, three = 3;
    ASSERT_TRUE(book.putPasswd(QStringLiteral("a"), two));
    ASSERT_TRUE(book.putPasswd(QStringLiteral("b"), three));
    EXPECT_EQ(book.lockedCategoriesAboveResult(item).value(), (QList<qint32>{2, 3}));
    EXPECT_EQ(book.lockedCategoriesAboveResult(3).value(), (QList<qint32>{2, 3})); // the category itself counts
    EXPECT_EQ(book.lockedCategoriesAboveResult(1).value(), QList<qint32>{});
    book.setPasswdCheckOK(2);
    EXPECT_EQ(book.lockedCategoriesAboveResult(item).value(), QList<qint32>{3});
    book.setPasswdCheckOK(3);
    EXPECT_FALSE(book.isBelowLockedCategory(item).value());
}

// After this update 2's parent is 3 and 3's parent is 2, so the walk up from the item would cycle.
// It still ends, and reports only 2, the one protected category in the loop.
TEST_F(Passwords, AParentLoopDoesNotHoldTheWalk)
{
    qint32 two = 2;
    ASSERT_TRUE(book.putPasswd(QStringLiteral("a"), two));
    book.myDB().Execute(QStringLiteral("UPDATE tree SET pid = 3 WHERE id = 2"));
    EXPECT_EQ(book.lockedCategoriesAboveResult(item).value(), QList<qint32>{2});
}

// A row in the old digits form is reported as "$encoded$", so the decoded text is never returned.
// verifyPasswd decodes it to compare, and any later putPasswd stores an argon2id hash in its
// place.
TEST_F(Passwords, AnOldDigitsFormPasswordOpensAndIsReplacedByAHashWhenChanged)
{
    putOldForm(3, QStringLiteral("老口令9"));
    qint32 id = 3;
    // Protected, and nothing that decodes to the password leaves the object.
    EXPECT_EQ(book.getPasswd(id), QStringLiteral("$encoded$"));
    EXPECT_TRUE(book.verifyPasswd(3, QStringLiteral("老口令9")));
    EXPECT_FALSE(book.verifyPasswd(3, QStringLiteral("老口令")));

    ASSERT_TRUE(book.putPasswd(QStringLiteral("新口令"), id));
    EXPECT_TRUE(storedText(3).startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(book.verifyPasswd(3, QStringLiteral("新口令")));
    EXPECT_FALSE(book.verifyPasswd(3, QStringLiteral("老口令9")));
}

// The bit is set but no row exists. getPasswd then gives an empty string, not "ok", no text
// verifies, and the item counts as below a locked category.
TEST_F(Passwords, AProtectedCategoryWithoutAUsableStoredFormNeverOpens)
{
    protect(2);
    qint32 id = 2;
    EXPECT_EQ(book.getPasswd(id), QString());
    EXPECT_FALSE(book.verifyPasswd(2, QStringLiteral("anything")));
    EXPECT_TRUE(book.isBelowLockedCategory(item).value());
}

// The trigger aborts every update of attr on tree. putPasswd writes the row first and then fails
// on the flag, and afterwards neither the row nor the flag remains.
TEST_F(Passwords, AFailedFlagWriteLeavesNeitherRowNorFlag)
{
    // The flag's write fails after the password row was written: both must be undone.
    book.myDB().Execute(QStringLiteral(
        "CREATE TRIGGER no_attr BEFORE UPDATE OF attr ON tree BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    qint32 id = 2;
    EXPECT_FALSE(book.putPasswd(QStringLiteral("abc"), id));
    EXPECT_EQ(book.attrByid(2) & ctreebook::passwdAttr, 0);
    EXPECT_TRUE(storedBytesOf(book, 2).isEmpty());
    EXPECT_EQ(book.getPasswd(id), QStringLiteral("ok"));
}

// Here the row's insert is refused, so the flag is never set and the category stays open. Once the
// trigger is dropped, the same object stores and verifies a password.
TEST_F(Passwords, AFailedPasswordWriteLeavesTheCategoryOpen)
{
    book.myDB().Execute(
        QStringLiteral("CREATE TRIGGER no_nr BEFORE INSERT ON nr BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    qint32 id = 2;
    EXPECT_FALSE(book.putPasswd(QStringLiteral("abc"), id));
    EXPECT_EQ(book.attrByid(2) & ctreebook::passwdAttr, 0);
    EXPECT_EQ(book.getPasswd(id), QStringLiteral("ok"));
    // The object still works afterwards.
    book.myDB().Execute(QStringLiteral("DROP TRIGGER no_nr"));
    EXPECT_TRUE(book.putPasswd(QStringLiteral("abc"), id));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("abc")));
}

// An object with no library open returns an empty string from getPasswd and false from putPasswd,
// verifyPasswd and unpasswordedAllPath. setPasswdCheckOK is simply called with nothing open.
TEST_F(Passwords, NothingWorksWithoutAnOpenLibrary)
{
    ctreebook closed;
    qint32 id = 2;
    EXPECT_EQ(closed.getPasswd(id), QString());
    EXPECT_FALSE(closed.putPasswd(QStringLiteral("a"), id));
    EXPECT_FALSE(closed.verifyPasswd(2, QStringLiteral("a")));
    closed.setPasswdCheckOK(2);
    EXPECT_FALSE(closed.unpasswordedAllPath());
}
