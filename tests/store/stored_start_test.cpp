// A content row read in two steps: its start on the library's own connection, the whole on a connection of
// its own from another thread.
#include "libfixture.h"

#include "platform/db/Transaction.h"

#include <QFile>
#include <QRandomGenerator>

#include <thread>

namespace {
class StoredStart : public libfixture::NewLibraryTest
{
protected:
    // An item of `n` varied bytes, stored compressed or as it is; its stored row.
    contentCodec::StoredContent addItem(qint32 &id, qsizetype n, bool zed)
    {
        QByteArray plain(n, Qt::Uninitialized);
        QRandomGenerator gen(7);
        for (char &c : plain)
            c = static_cast<char>('a' + gen.bounded(6));
        CompressZIt zip;
        const std::optional<contentCodec::StoredContent> stored = contentCodec::encode(plain, zed, zip);
        EXPECT_TRUE(stored && stored->zed == zed);
        id = b.insertRec(1, QStringLiteral("长篇"), QStringLiteral("txt"), stored->bytes, stored->size, stored->crc,
                         stored->zed, 32);
        EXPECT_GT(id, 0);
        return *stored;
    }
};

TEST_F(StoredStart, TheStartIsTheStoredBytesFirstPartAndTheWholeIsReadOnAnotherThread)
{
    for (bool zed : {true, false}) {
        SCOPED_TRACE(zed ? "compressed" : "as it is");
        qint32 id = 0;
        const contentCodec::StoredContent stored = addItem(id, 3 * 1024 * 1024, zed);
        contentCodec::StoredContent start;
        QString gs;
        bool whole = true;
        ctreebook::StoredRowPlace place;
        ASSERT_TRUE(b.getNRStart(id, 1000, start, gs, whole, place));
        EXPECT_FALSE(whole);
        EXPECT_EQ(gs, QStringLiteral("txt"));
        EXPECT_EQ(start.bytes, stored.bytes.left(1000));
        EXPECT_EQ(start.size, stored.size);
        EXPECT_EQ(start.crc, stored.crc);
        EXPECT_EQ(start.zed, zed);

        contentCodec::StoredContent rest;
        QString why;
        bool read = false;
        std::thread([&] { read = ctreebook::readStoredRow(place, rest, why); }).join();
        ASSERT_TRUE(read) << why.toStdString();
        EXPECT_EQ(rest.bytes, stored.bytes);
        EXPECT_EQ(rest.size, stored.size);
        EXPECT_EQ(rest.crc, stored.crc);
        EXPECT_EQ(rest.zed, zed);
        // A start asked longer than the row is the whole row.
        ASSERT_TRUE(b.getNRStart(id, stored.bytes.size() + 10, start, gs, whole, place));
        EXPECT_EQ(start.bytes, stored.bytes);
    }
}

TEST_F(StoredStart, ARowThisConnectionIsStillWritingIsReadWholeHere)
{
    qint32 id = 0;
    addItem(id, 200 * 1024, false);
    dao::Transaction t(b.myDB());
    const QByteArray changed(300 * 1024, 'z');
    b.myDB().Execute(QStringLiteral("UPDATE nr SET nr = ?, size = ? WHERE id = ?"), {changed, changed.size(), id});
    contentCodec::StoredContent start;
    QString gs;
    bool whole = false;
    ctreebook::StoredRowPlace place;
    ASSERT_TRUE(b.getNRStart(id, 1000, start, gs, whole, place));
    EXPECT_TRUE(whole);
    EXPECT_EQ(start.bytes, changed);
}

TEST_F(StoredStart, WhatCannotBeReadSaysWhy)
{
    qint32 id = 0;
    addItem(id, 100 * 1024, true);
    contentCodec::StoredContent row;
    QString gs;
    bool whole = true;
    ctreebook::StoredRowPlace place;
    EXPECT_FALSE(b.getNRStart(id + 100, 1000, row, gs, whole, place));
    ASSERT_TRUE(b.getNRStart(id, 1000, row, gs, whole, place));

    // The row deleted before the rest is read.
    b.myDB().Execute(QStringLiteral("DELETE FROM nr WHERE id = ?"), {id});
    QString why;
    EXPECT_FALSE(ctreebook::readStoredRow(place, row, why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(row.bytes.isEmpty());

    // Another library put in this one's place: nothing is read from it.
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    {
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(other));
    }
    ASSERT_TRUE(QFile::remove(place.file.path));
    ASSERT_TRUE(QFile::rename(other, place.file.path));
    why.clear();
    EXPECT_FALSE(ctreebook::readStoredRow(place, row, why));
    EXPECT_FALSE(why.isEmpty());
}
} // namespace
