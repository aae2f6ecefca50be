// Making the folders of a path durably: every level made is named to the caller, and its name is synced in the
// folder holding it (at once, or with the folders a run flushes) before anything in it can be called done.
#include "platform/filesync.h"
#include "platform/foldersync.h"
#include "platform/iofault.h"

#include "powercut.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <set>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {
// The folders (by inode) synced while it is set.
struct MakeFoldersSyncLog : testsupport::FileCallObserver
{
    MakeFoldersSyncLog() { testsupport::setFileCallObserver(this); }
    ~MakeFoldersSyncLog() override { testsupport::setFileCallObserver(nullptr); }
    void wrote(int) override {}
    void synced(int fd, bool) override
    {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            folders.insert(st.st_ino);
    }
    void renaming(int, const char *, const char *) override {}
    void entryChanged(int, const char *) override {}
    void unlinking(const char *) override {}
    std::set<ino_t> folders;
};

ino_t makeFoldersInode(const QString &path)
{
    struct stat st;
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_ino;
}
} // namespace

TEST(MakeFolders, MakesTheMissingLevelsAndNamesThemHighestFirst)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    testsupport::writeFile(root + QStringLiteral("/file"), "x");
    const struct
    {
        const char *path;
        int error;
        QStringList made;
    } cases[] = {
        {"a/b/c", 0, {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c")}},
        {"a/b/c", 0, {}},                         // there already: nothing made
        {"a/b/d/", 0, {QStringLiteral("a/b/d")}}, // a trailing slash names the same folder
        {"file/x", ENOTDIR, {}},                  // a file on the way
        {"file", ENOTDIR, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        QStringList made;
        EXPECT_EQ(platform::makeFolders(root + u'/' + QLatin1String(c.path), &made), c.error);
        QStringList expected;
        for (const QString &m : c.made)
            expected << root + u'/' + m;
        EXPECT_EQ(made, expected);
    }
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/a/b/c")).isDir());
}

// At once, or with a run's folders: the folder holding each level made is synced, and nothing else need be.
TEST(MakeFolders, TheFolderHoldingEachLevelMadeIsSynced)
{
    for (const bool withRun : {false, true}) {
        SCOPED_TRACE(withRun ? "with the run's folders" : "at once");
        QTemporaryDir dir;
        const QString root = dir.path();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/old")));
        MakeFoldersSyncLog log;
        const QString path = root + QStringLiteral("/old/new/deeper/deepest");
        if (withRun) {
            platform::FolderSync run;
            ASSERT_EQ(run.makePath(path), 0);
            EXPECT_TRUE(log.folders.empty()) << "nothing synced before the run flushes";
            ASSERT_EQ(run.flush(), 0);
        } else {
            ASSERT_EQ(platform::makeFoldersSynced(path), 0);
        }
        EXPECT_EQ(log.folders, (std::set<ino_t>{makeFoldersInode(root + QStringLiteral("/old")),
                                                makeFoldersInode(root + QStringLiteral("/old/new")),
                                                makeFoldersInode(root + QStringLiteral("/old/new/deeper"))}));
    }
}

TEST(MakeFolders, ASyncThatFailsIsAnsweredWithItsReason)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/n/m");
    platform::IoFaultScope scope({platform::IoFault::Sync, 1, EIO, true, dir.path()});
    EXPECT_EQ(platform::makeFoldersSynced(path), EIO);
    EXPECT_TRUE(platform::IoFault::fired());
    // Made all the same: a later try finds it there.
    EXPECT_TRUE(QFileInfo(path).isDir());
}
