// A batch of settings writes: one replacement of the file with all of them, applied to the file as it is at the
// end (so another program's keys written meanwhile stay), and nothing at all when the file cannot be replaced.
#include "platform/IniFile.h"
#include "support/smalltmpfs.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::IniFile;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
class IniBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("ZelvaneBrowser.ini"));
    }
    QTemporaryDir dir;
    QString path;
};

ino_t inodeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(IniBatch, WritesReadBackAsWrittenAndReachTheFileOnlyAtTheCommit)
{
    writeFile(path, "[a]\r\nold=1\r\n");
    const ino_t before = inodeOf(path);
    IniFile::beginBatch(path);
    EXPECT_TRUE(IniFile::writeString(path, QStringLiteral("a"), QStringLiteral("old"), QStringLiteral(" 2 ")));
    EXPECT_TRUE(IniFile::writeString(path, QStringLiteral("新"), QStringLiteral("键"), QStringLiteral("值")));
    EXPECT_EQ(IniFile::readString(path, QStringLiteral("A"), QStringLiteral("OLD"), QString()), QStringLiteral("2"));
    EXPECT_EQ(IniFile::readString(path, QStringLiteral("新"), QStringLiteral("键"), QString()), QStringLiteral("值"));
    EXPECT_EQ(readFile(path), QByteArray("[a]\r\nold=1\r\n"));
    EXPECT_EQ(inodeOf(path), before);
    ASSERT_TRUE(IniFile::commitBatch(path));
    EXPECT_NE(inodeOf(path), before);
    EXPECT_EQ(IniFile::readString(path, QStringLiteral("a"), QStringLiteral("old"), QString()), QStringLiteral("2"));
    EXPECT_EQ(IniFile::readString(path, QStringLiteral("新"), QStringLiteral("键"), QString()), QStringLiteral("值"));
    // After the commit, writes go to the file one by one again.
    EXPECT_TRUE(IniFile::writeString(path, QStringLiteral("a"), QStringLiteral("later"), QStringLiteral("3")));
    EXPECT_EQ(IniFile::readString(path, QStringLiteral("a"), QStringLiteral("later"), QString()), QStringLiteral("3"));
}

TEST_F(IniBatch, KeysAnotherProgramWroteMeanwhileStay)
{
    writeFile(path, "[a]\r\nmine=1\r\n");
    IniFile::beginBatch(path);
    IniFile::writeString(path, QStringLiteral("a"), QStringLiteral("mine"), QStringLiteral("2"));
    // Another program replaces the file while the batch gathers.
    writeFile(path, "[a]\r\nmine=1\r\ntheirs=9\r\n");
    ASSERT_TRUE(IniFile::commitBatch(path));
    EXPECT_EQ(readFile(path), QByteArray("[a]\r\nmine=2\r\ntheirs=9\r\n"));
}

TEST_F(IniBatch, CommitThatCannotReplaceTheFileLeavesItWholeAndCancelDropsTheWrites)
{
    writeFile(path, "[a]\r\nk=1\r\n");
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".lock/in-the-way")));
    IniFile::beginBatch(path);
    IniFile::writeString(path, QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_FALSE(IniFile::commitBatch(path));
    EXPECT_EQ(readFile(path), QByteArray("[a]\r\nk=1\r\n"));
    ASSERT_TRUE(QDir(path + QStringLiteral(".lock")).removeRecursively());

    IniFile::beginBatch(path);
    IniFile::writeString(path, QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("3"));
    IniFile::cancelBatch(path);
    EXPECT_EQ(IniFile::readString(path, QStringLiteral("a"), QStringLiteral("k"), QString()), QStringLiteral("1"));
    EXPECT_EQ(readFile(path), QByteArray("[a]\r\nk=1\r\n"));
}

// A commit on a full disk, where not even the lock file can be written, names the full disk, not another
// program, and leaves the file as it was.
TEST(IniBatchDisk, ALockFileThatCannotBeWrittenIsNamedByTheDisksReason)
{
    testsupport::SmallTmpfs fs(256);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const QString file = fs.path() + QStringLiteral("/ZelvaneBrowser.ini");
    writeFile(file, "[a]\r\nk=1\r\n");
    testsupport::leaveRoom(fs.path(), 0);
    IniFile::beginBatch(file);
    IniFile::writeString(file, QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_FALSE(IniFile::commitBatch(file));
    EXPECT_EQ(IniFile::lastWriteError(), QStringLiteral("磁盘空间不足"));
    EXPECT_EQ(readFile(file), QByteArray("[a]\r\nk=1\r\n"));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
}
} // namespace
