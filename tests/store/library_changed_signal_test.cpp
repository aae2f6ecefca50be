// The library object tells its listeners when the library it stands for changes: every open (also one that
// fails) and every close of an open library.
#include "store/ctreebook.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LibraryChanged, RaisedByEveryOpenAndByTheCloseOfAnOpenLibrary)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.mdb"));
    const QString b = dir.filePath(QStringLiteral("b.mdb"));
    {
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(a));
        ASSERT_TRUE(maker.createBookMDB(b));
    }
    ctreebook book;
    int raised = 0;
    bool openWhenRaised = false;
    QObject::connect(&book, &ctreebook::libraryChanged, [&] {
        ++raised;
        openWhenRaised = book.openOK();
    });

    book.closeDB(); // nothing open: nothing changes
    EXPECT_EQ(raised, 0);
    ASSERT_TRUE(book.openDB(a));
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(openWhenRaised); // listeners see the new library
    ASSERT_TRUE(book.openDB(b)); // the close of a, then the open of b
    EXPECT_GE(raised, 3);
    EXPECT_TRUE(openWhenRaised);
    const int before = raised;
    EXPECT_FALSE(book.openDB(dir.filePath(QStringLiteral("missing.mdb"))));
    EXPECT_GT(raised, before);
    EXPECT_FALSE(openWhenRaised);
    const int closed = raised;
    book.closeDB();
    EXPECT_EQ(raised, closed);
}
