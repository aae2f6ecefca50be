#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
