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
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

// What the power-cut recorder makes of new folders: a file in folders whose names were not synced in their
// parents is gone after a cut under the model that keeps a name only once its folder is synced, however synced
// the file and its own folder are; once each level's parent is synced it stays.
TEST(MakeFolders, ACutTakesAFileWhoseNewFoldersWereNotSyncedInTheirParents)
{
    for (const bool synced : {false, true}) {
        SCOPED_TRACE(synced ? "levels synced in their parents" : "levels only made");
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/new/deep");
        testsupport::PowerCutRecorder recorder(dir.path());
        ASSERT_EQ(synced ? platform::makeFoldersSynced(folder) : platform::makeFolders(folder), 0);
        const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/f")).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "abc", 3), 3);
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
        ASSERT_EQ(platform::syncFolder(folder), 0);
        recorder.mark(QStringLiteral("told"));
        recorder.stop();
        // The models under which some state after the mark lacks the file (a state alike under two models is
        // listed under the first).
        std::set<QString> lostUnder;
        for (const testsupport::CutState &s : recorder.cutStates()) {
            const auto it = s.files.find("new/deep/f");
            if (s.passed(QStringLiteral("told")) && (it == s.files.end() || it->second != "abc"))
                lostUnder.insert(s.model.section(u'/', 0, 0).trimmed());
        }
        EXPECT_EQ(lostUnder, synced ? std::set<QString>{} : std::set<QString>{QStringLiteral("folder sync")});
    }
}

// A folder renamed takes what is in it to the new name only once the rename is synced; a folder made and
// removed again is recorded as both.
TEST(MakeFolders, ACutKeepsARenamedFolderWholeUnderOneOfItsNames)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.path() + QStringLiteral("/a/f"), "x");
    testsupport::PowerCutRecorder recorder(dir.path());
    ASSERT_EQ(::rename(QFile::encodeName(dir.path() + QStringLiteral("/a")).constData(),
                       QFile::encodeName(dir.path() + QStringLiteral("/b")).constData()),
              0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("c")));
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("c")));
    recorder.mark(QStringLiteral("renamed"));
    ASSERT_EQ(platform::syncFolder(dir.path()), 0);
    recorder.mark(QStringLiteral("synced"));
    recorder.stop();
    QStringList kinds;
    for (const testsupport::FileCall &c : recorder.calls())
        if (c.kind == testsupport::FileCall::MakeFolder || c.kind == testsupport::FileCall::RemoveFolder)
            kinds << QString::fromUtf8(c.path) + (c.kind == testsupport::FileCall::MakeFolder ? u'+' : u'-');
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("c+"), QStringLiteral("c-")}));
    for (const testsupport::CutState &s : recorder.cutStates()) {
        SCOPED_TRACE(s.describe().toStdString());
        ASSERT_EQ(s.files.size(), 1u);
        const bool renamed =
            s.model.startsWith(QStringLiteral("in order")) ? s.calls > 0 : s.passed(QStringLiteral("synced"));
        EXPECT_EQ(s.files.begin()->first, renamed ? "b/f" : "a/f");
    }
}

// Files moved out of several folders into one: the run's flush syncs the folder they went to before the folders
// they left, so that no cut finds a file under neither name.
TEST(MakeFolders, AFlushPutsTheMovedToFolderOnDiskBeforeTheFoldersMovedFrom)
{
    QTemporaryDir dir;
    QStringList from; // of eight folders, so that a flush in no set order is seldom right by chance
    for (int i = 0; i < 8; ++i)
        from << QStringLiteral("d%1/f%1").arg(i);
    for (const QString &f : from)
        testsupport::writeFile(dir.path() + u'/' + f, f.toUtf8());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("to")));
    testsupport::PowerCutRecorder recorder(dir.path());
    platform::FolderSync run;
    for (const QString &f : from) {
        const QString old = dir.path() + u'/' + f, moved = dir.path() + QStringLiteral("/to/") + f.section(u'/', 1);
        ASSERT_EQ(::rename(QFile::encodeName(old).constData(), QFile::encodeName(moved).constData()), 0);
        run.addSourceParentOf(old);
        run.addParentOf(moved);
    }
    ASSERT_EQ(run.flush(), 0);
    recorder.mark(QStringLiteral("flushed"));
    recorder.stop();
    for (const testsupport::CutState &s : recorder.cutStates()) {
        SCOPED_TRACE(s.describe().toStdString());
        for (const QString &f : from) {
            const int under = int(s.files.count(f.toUtf8())) + int(s.files.count("to/" + f.section(u'/', 1).toUtf8()));
            EXPECT_GE(under, 1) << f.toStdString();
            if (s.passed(QStringLiteral("flushed"))) {
                EXPECT_EQ(s.files.count(f.toUtf8()), 0u) << f.toStdString();
            }
        }
    }
}
