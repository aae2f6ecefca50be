#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "powercut.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(AtomicFile, WritesAndReplaces)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("a.txt"));
    EXPECT_TRUE(platform::writeFileAtomic(f, QByteArray("one")));
    EXPECT_TRUE(platform::writeFileAtomic(f, QByteArray("two, longer")));
    EXPECT_EQ(contents(f), QByteArray("two, longer"));
    EXPECT_FALSE(platform::writeFileAtomic(QString(), QByteArray("x")));
    EXPECT_FALSE(platform::writeFileAtomic(dir.filePath(QStringLiteral("no/such/dir/x")), QByteArray("x")));
}

// A write cut short by the disk (here a file-size limit) of a small content, which a buffered writer only
// flushes at commit, must fail and keep the old file.
TEST(AtomicFile, ShortWriteOfASmallFileKeepsTheOldOne)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("keep.txt"));
    ASSERT_TRUE(platform::writeFileAtomic(f, QByteArray("old")));
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = platform::writeFileAtomic(f, QByteArray(600, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(contents(f), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
}

// The disk fails the real sync of the new content (or of the folder after the rename): the answer is a failure
// with the system's reason, and a failed sync of the content leaves the old file, with no temporary file.
TEST(AtomicFile, AFailedSyncIsAFailure)
{
    const struct
    {
        int nth; // 1: the file's sync, 2: its folder's
        int error;
        const char *reason;
        const char *left;
    } cases[] = {{1, EIO, "磁盘读写错误", "old"}, {1, ENOSPC, "磁盘空间不足", "old"}, {2, EIO, "磁盘读写错误", "new"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nth);
        QTemporaryDir dir;
        const QString f = dir.filePath(QStringLiteral("settings.ini"));
        ASSERT_TRUE(platform::writeFileAtomic(f, QByteArray("old")));
        QString why;
        bool ok = true;
        {
            testsupport::SyncFailure failing(dir.path(), c.nth, c.error);
            ok = platform::writeFileAtomic(f, QByteArray("new"), &why);
            EXPECT_GE(failing.failed(), 1) << "the real sync was asked for";
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, QString::fromUtf8(c.reason));
        EXPECT_EQ(contents(f), QByteArray(c.left));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.ini")});
    }
}

// A power cut at any moment of a replacement leaves the old file or the new one, never less; once the call
// answered true, the new one.
TEST(AtomicFile, APowerCutKeepsTheOldOrTheNewFile)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray old(5000, 'o'), now(7000, 'n');
    ASSERT_TRUE(platform::writeFileAtomic(f, old));
    testsupport::PowerCutRecorder recorder(dir.path());
    ASSERT_TRUE(platform::writeFileAtomic(f, now));
    recorder.mark(QStringLiteral("saved"));
    recorder.stop();
    const std::vector<testsupport::CutState> states = recorder.cutStates();
    EXPECT_GT(states.size(), 3u);
    for (const testsupport::CutState &s : states) {
        const auto it = s.files.find("settings.ini");
        ASSERT_NE(it, s.files.end()) << s.describe().toStdString();
        if (s.passed(QStringLiteral("saved")))
            EXPECT_EQ(it->second, now) << s.describe().toStdString();
        else
            EXPECT_TRUE(it->second == old || it->second == now) << s.describe().toStdString();
    }
}
