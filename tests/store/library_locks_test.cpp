// The locks on their own: a password given through one object opens the category for every walk of the
// library until it is closed, however many objects ask.
#include "libfixture.h"

#include "store/libraryLocks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

TEST(LocksAlone, AGivenPasswordOpensTheCategoryForTheWholeLibraryUntilItIsClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ctreebook book;
    openNewLibrary(book, dir);
    // 2 locked { 3 inner { 4 item } }
    addCategory(book, 2, 1, QStringLiteral("locked"));
    addCategory(book, 3, 2, QStringLiteral("inner"));
    addItem(book, 4, 3, QStringLiteral("item"), QStringLiteral("txt"), QByteArray("secret"));
    qint32 id = 2;
    ASSERT_TRUE(libraryLocks(book).putPasswd(QStringLiteral("pw"), id));

    EXPECT_EQ(libraryLocks(book).lockedCategoriesAboveResult(4).value(), QList<qint32>{2});
    EXPECT_TRUE(book.isBelowLockedCategory(4).value());
    EXPECT_FALSE(libraryLocks(book).verifyPasswd(2, QStringLiteral("wrong")));
    ASSERT_TRUE(libraryLocks(book).verifyPasswd(2, QStringLiteral("pw")));
    libraryLocks(book).setPasswdCheckOK(2);
    // Another object, and the library's own members, see it open.
    EXPECT_TRUE(libraryLocks(book).lockedCategoriesAboveResult(4).value().isEmpty());
    EXPECT_FALSE(book.isBelowLockedCategory(4).value());
    qint32 asked = 2;
    EXPECT_EQ(libraryLocks(book).getPasswd(asked), QStringLiteral("ok"));

    // Opened again, the library has forgotten the password.
    const QString name = book.myDBName();
    book.closeDB();
    ASSERT_TRUE(book.openDB(name));
    EXPECT_EQ(libraryLocks(book).lockedCategoriesAboveResult(4).value(), QList<qint32>{2});
    EXPECT_TRUE(book.isBelowLockedCategory(4).value());
}
