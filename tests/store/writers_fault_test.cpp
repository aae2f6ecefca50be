// The single-record writers (notes, bookmarks, passwords, titles, items, deletes) on a disk that fails: each
// answers its failure with the reason in lastError, the library keeps what it held and stays sound, and the
// same call succeeds once the disk has room again.
#include "libfixture.h"

#include "platform/iofault.h"
#include "store/libverify.h"

#include <gtest/gtest.h>

#include <functional>

using namespace libfixture;
using platform::IoFault;

namespace {
// The library's rows in one text, to tell "nothing changed" at a glance.
QString snapshotOf(ctreebook &b)
{
    QString out;
    for (const QString &sql :
         {QStringLiteral("SELECT group_concat(id||':'||pid||':'||bt||':'||attr, ',') FROM tree"),
          QStringLiteral("SELECT group_concat(id||':'||size||':'||crc, ',') FROM nr"),
          QStringLiteral("SELECT group_concat(id||':'||coalesce(Note2,'')||':'||length(Note1), ',') FROM note"),
          QStringLiteral("SELECT group_concat(bookmarkName||':'||bookID||':'||bookPos, ',') FROM bookmark")}) {
        dao::Snapshot s = b.myDB().OpenRecordset(sql);
        out += s.value(0).toString() + QLatin1Char('|');
    }
    return out;
}

struct writerCase
{
    const char *name;
    std::function<bool(ctreebook &)> write;
};

class WritersFault : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString lib;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ctreebook b;
        openNewLibrary(b, dir);
        lib = b.myDBName();
        addCategory(b, 2, 1, QStringLiteral("类"));
        addItem(b, 3, 2, QStringLiteral("书"), QStringLiteral("txt"), textOf(5000));
        addItem(b, 4, 2, QStringLiteral("另"), QStringLiteral("txt"), textOf(3000));
        ASSERT_TRUE(b.insertNode2(3, QStringLiteral("旧笔记")));
        ASSERT_TRUE(b.addBookmark(3, 10, QStringLiteral("旧书签"), false));
    }
};
} // namespace

TEST_F(WritersFault, EachWriterFailsWholeWithTheReason)
{
    const QList<writerCase> cases = {
        {"text note", [](ctreebook &b) { return b.insertNode2(3, QStringLiteral("新笔记")); }},
        {"file note", [](ctreebook &b) { return b.insertNode1(4, QByteArray(9000, 'n'), QStringLiteral("doc")); }},
        {"add bookmark", [](ctreebook &b) { return b.addBookmark(4, 5, QStringLiteral("新书签"), false); }},
        {"rename bookmark",
         [](ctreebook &b) { return b.renameBookmark(QStringLiteral("旧书签"), QStringLiteral("改名")); }},
        {"delete bookmark", [](ctreebook &b) { return b.delBookmark(QStringLiteral("旧书签")); }},
        {"password",
         [](ctreebook &b) {
             qint32 id = 2;
             return b.putPasswd(QStringLiteral("secret"), id);
         }},
        {"title", [](ctreebook &b) { return b.changeBT(3, QStringLiteral("新标题")); }},
        {"new item",
         [](ctreebook &b) { return b.insertText(2, QStringLiteral("新书"), QString(4000, QChar(u'字')), 0) > 0; }},
        {"delete item", [](ctreebook &b) { return b.deletePath(4); }},
    };
    for (const writerCase &c : cases) {
        for (const int n : {1, 2, 3}) {
            SCOPED_TRACE(QStringLiteral("%1 at write %2").arg(QString::fromUtf8(c.name)).arg(n).toStdString());
            const QString copy = dir.filePath(QStringLiteral("w.mdb"));
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(copy + QLatin1String(suffix));
            ASSERT_TRUE(QFile::copy(lib, copy));
            ctreebook b;
            ASSERT_TRUE(b.openDB(copy));
            const QString before = snapshotOf(b);
            bool ok = true, didFire = false;
            {
                platform::IoFaultScope scope({IoFault::Write, n, ENOSPC, true, dir.path()});
                ok = c.write(b);
                didFire = IoFault::fired();
            }
            if (n == 1) {
                EXPECT_TRUE(didFire) << "every writer writes";
            }
            if (didFire) {
                EXPECT_FALSE(ok) << "a failed write is never answered as done";
                EXPECT_EQ(b.lastError(), QStringLiteral("磁盘空间不足"));
                EXPECT_EQ(snapshotOf(b), before) << "nothing of the call is kept";
            }
            EXPECT_EQ(b.myDB().OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(),
                      QStringLiteral("ok"));
            // The disk has room again: the same call goes through.
            if (didFire) {
                EXPECT_TRUE(c.write(b));
            }
            b.closeDB();
            ctreebook check;
            ASSERT_TRUE(check.openDBReadOnly(copy));
            EXPECT_EQ(libverify::check(check).problems(), 0);
        }
    }
}
