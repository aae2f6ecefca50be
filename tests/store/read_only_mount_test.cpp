// A library on a file system mounted read-only (a CD, a write-protected stick): it is read as it stands, and
// nothing is made beside it.
#include "libfixture.h"
#include "libraryfixture.h"
#include "smalltmpfs.h"
#include "store/libverify.h"

#include <QFile>
#include <QFileInfo>

namespace {
using libfixture::contentOf;
using libfixture::filesBelow;

TEST(StoreReadOnlyMount, ALibraryThereIsReadWholeAndNothingIsMadeBesideIt)
{
    testsupport::SmallTmpfs fs(4096);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    // Characters that mean something in a file address, so that the name reaches the engine as it is.
    const QString path = fs.path() + QStringLiteral("/光盘 #1%?.mdb");
    const libraryfixture::Library lib = libraryfixture::makeLibrary(path);
    ASSERT_EQ(filesBelow(fs.path()), QStringList{QStringLiteral("光盘 #1%?.mdb")});
    ASSERT_TRUE(fs.remountReadOnly());

    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(path)) << b.lastError().toStdString();
    EXPECT_EQ(b.BTByIDResult(lib.novel).value(), QStringLiteral("红楼梦"));
    EXPECT_EQ(contentOf(b, lib.picture), libraryfixture::pngBytes());
    const libverify::report r = libverify::check(b);
    EXPECT_EQ(r.problems(), 0) << r.lines.join(QLatin1Char('\n')).toStdString();
    // A second reader at the same time, as the programs' own readers open one.
    ctreebook other;
    ASSERT_TRUE(other.openDBReadOnly(path)) << other.lastError().toStdString();
    EXPECT_EQ(contentOf(other, lib.picture2), libraryfixture::pngBytes(QColor(200, 60, 30)));
    other.closeDB();
    b.closeDB();

    // To be written it is refused for what it is.
    ctreebook w;
    EXPECT_FALSE(w.openDB(path));
    EXPECT_TRUE(w.lastError().contains(QStringLiteral("是只读文件"))) << w.lastError().toStdString();
    EXPECT_EQ(filesBelow(fs.path()), QStringList{QStringLiteral("光盘 #1%?.mdb")});
}

// Copied while a writer still held changes in its log: read without the log the library would look as it was
// before them, so the log is named instead.
TEST(StoreReadOnlyMount, ALogWithChangesNotInTheLibraryIsNamedNotPassedOver)
{
    testsupport::SmallTmpfs fs(4096);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("lib.mdb"));
    const libraryfixture::Library lib = libraryfixture::makeLibrary(made);
    const QString path = fs.path() + QStringLiteral("/lib.mdb");
    {
        ctreebook writer;
        ASSERT_TRUE(writer.openDB(made));
        writer.myDB().Execute(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        ASSERT_GT(writer.insertText(lib.novels, QStringLiteral("西游记"), QStringLiteral("话说"), 0), 0);
        ASSERT_GT(QFileInfo(made + QStringLiteral("-wal")).size(), 0);
        ASSERT_TRUE(QFile::copy(made, path));
        ASSERT_TRUE(QFile::copy(made + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        writer.closeDB();
    }
    ASSERT_TRUE(fs.remountReadOnly());

    ctreebook b;
    EXPECT_FALSE(b.openDBReadOnly(path));
    EXPECT_TRUE(b.lastError().contains(path + QStringLiteral("-wal"))) << b.lastError().toStdString();
    EXPECT_FALSE(b.openOK());
}
} // namespace
