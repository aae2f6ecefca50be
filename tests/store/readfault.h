#pragma once
// A small library whose reads can be made to fail: the fixture of the tests that tell "could not be read"
// from "nothing there".
#include "libfixture.h"

#include "platform/iofault.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace readfault {
class ReadFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("lib.mdb"));
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(path));
        ASSERT_TRUE(b.openDB(path));
        shelf = b.insertPathBT(QStringLiteral("书架"), 1, 0);
        empty = b.insertPathBT(QStringLiteral("空书类"), 1, 0);
        book = b.insertText(shelf, QStringLiteral("一本书"), QStringLiteral("书的内容"), 0);
        ASSERT_GT(book, 0);
    }

    // Another program's write makes the object read the file afresh at its next read, past its page cache:
    // then every read of the file goes to the disk.
    void changedElsewhere()
    {
        ctreebook other;
        ASSERT_TRUE(other.openDB(path));
        ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
        other.closeDB();
    }

    QTemporaryDir dir;
    QString path;
    ctreebook b;
    qint32 shelf = 0, empty = 0, book = 0;
};
} // namespace readfault
