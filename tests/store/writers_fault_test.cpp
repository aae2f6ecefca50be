// The single-record writers (notes, bookmarks, passwords, titles, items, deletes) on a disk that fails: each
// answers its failure with the reason in lastError, the library keeps what it held and stays sound, and the
// same call succeeds once the disk has room again.
#include "libfixture.h"
#include "writercases.h"

#include "platform/iofault.h"
#include "store/libverify.h"

#include <gtest/gtest.h>

#include <functional>

using namespace libfixture;
using platform::IoFault;

namespace {
using WritersFault = WriterLibraryTest;
} // namespace

TEST_F(WritersFault, EachWriterFailsWholeWithTheReason)
{
    const QList<writerCase> cases = singleRecordWriters();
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
