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

// Copied while a writer still held changes in its log, with its index or without: read without the log the library
// would look as it was before them, and read through it as it happened to be copied. The log is named instead.
TEST(StoreReadOnlyMount, ALogWithChangesNotInTheLibraryIsNamedNotPassedOver)
{
    const struct
    {
        const char *copied;
        QStringList suffixes;
    } copies[] = {{"log alone", {QStringLiteral("-wal")}},
                  {"log and its index", {QStringLiteral("-wal"), QStringLiteral("-shm")}}};
    for (const auto &copy : copies) {
        SCOPED_TRACE(copy.copied);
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
            for (const QString &suffix : copy.suffixes)
                ASSERT_TRUE(QFile::copy(made + suffix, path + suffix));
            writer.closeDB();
        }
        ASSERT_TRUE(fs.remountReadOnly());

        ctreebook b;
        EXPECT_FALSE(b.openDBReadOnly(path));
        EXPECT_TRUE(b.lastError().contains(path + QStringLiteral("-wal"))) << b.lastError().toStdString();
        EXPECT_FALSE(b.openOK());
    }
}

// A disk one program writes, seen by the reader through a read-only mount: the log beside the library is the
// writer's live one, and the library is read with it, the writer's last commit included.
TEST(StoreReadOnlyMount, TheLiveLogOfAWriterIsReadThroughAReadOnlyView)
{
    testsupport::SmallTmpfs fs(4096);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const QString view = fs.readOnlyView();
    if (view.isEmpty())
        GTEST_SKIP() << "needs a read-only bind mount";
    const QString path = fs.path() + QStringLiteral("/lib.mdb");
    const libraryfixture::Library lib = libraryfixture::makeLibrary(path);
    ctreebook writer;
    ASSERT_TRUE(writer.openDB(path));
    writer.myDB().Execute(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    const qint32 added = writer.insertText(lib.novels, QStringLiteral("西游记"), QStringLiteral("话说"), 0);
    ASSERT_GT(added, 0);
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);

    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(view + QStringLiteral("/lib.mdb"))) << b.lastError().toStdString();
    EXPECT_EQ(b.BTByIDResult(added).value(), QStringLiteral("西游记"));
    b.closeDB();
    writer.closeDB();
}
} // namespace
