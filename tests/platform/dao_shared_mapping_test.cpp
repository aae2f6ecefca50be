// A library on a file system whose shared mappings fail (refused, or made and failing when touched with SIGBUS) is
// refused before the engine maps anything, with the reason; the process lives. On a disk that maps, nothing
// changes.
#include "mappingfailsmount.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/SharedMapping.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
class DaoSharedMapping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dao::SharedMapping::forget();
        ASSERT_TRUE(dir.isValid());
        // A library made on the local disk, to be copied onto the mount.
        local = dir.path() + "/本地.mdb";
        dao::Connection::create(local, QStringLiteral("zh_CN"))->close();
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/mnt"));
    }
    void TearDown() override { dao::SharedMapping::forget(); }

    QTemporaryDir dir;
    QString local;
};

TEST_F(DaoSharedMapping, ALocalDiskMapsAndLeavesNothingBehind)
{
    EXPECT_EQ(dao::SharedMapping::refusal(local), QString());
    auto c = dao::Connection::open(local);
    EXPECT_TRUE(c->isOpen());
    c->exec(QStringLiteral("CREATE TABLE t(x)"));
    c->close();
    // The probe's own file is gone again.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".zelvane-mapping").size(), 0);
}

TEST_F(DaoSharedMapping, AMountWhoseMappingsFailRefusesTheLibraryWithTheReason)
{
    testsupport::MappingFailsMount mount;
    if (!mount.mount(dir.path() + "/mnt"))
        GTEST_SKIP() << "no mount of the test's own: " << mount.why().toStdString();
    std::printf("[ mount ] shared mappings %s\n",
                mount.mappingAllowed() ? "allowed, failing when touched (SIGBUS)" : "refused by the system");
    const QString there = dir.path() + "/mnt/书库.mdb";
    ASSERT_TRUE(QFile::copy(local, there));
    // The file itself reads back through the mount as written.
    EXPECT_EQ(testsupport::readFile(there), testsupport::readFile(local));

    const QString said = dao::SharedMapping::refusal(there);
    EXPECT_TRUE(said.contains(there)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("共享的内存映射"))) << said.toStdString();
    if (mount.mappingAllowed()) {
        EXPECT_TRUE(said.contains(QStringLiteral("SIGBUS"))) << said.toStdString();
        EXPECT_GT(mount.failedMappedReads(), 0);
    }

    // Every open of it, for writing, for reading and a new library there, is refused with that reason and leaves
    // the mount as it was: the library, and nothing beside it.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read only" : "read and write");
        try {
            auto c = readOnly ? dao::Connection::openReadOnly(there) : dao::Connection::open(there);
            ADD_FAILURE() << "opened";
        } catch (const dao::Error &e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("共享的内存映射"))) << e.description().toStdString();
        }
    }
    const QString made = dir.path() + "/mnt/新书库.mdb";
    try {
        dao::Connection::create(made, QStringLiteral("zh_CN"));
        ADD_FAILURE() << "created";
    } catch (const dao::Error &e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("共享的内存映射"))) << e.description().toStdString();
    }
    EXPECT_EQ(QDir(dir.path() + "/mnt").entryList(QDir::Files | QDir::Hidden), QStringList{"书库.mdb"});
    EXPECT_EQ(testsupport::readFile(there), testsupport::readFile(local));
}

// What the refusal keeps from happening: the engine alone, opening the library there, dies in its first read (the
// system's sqlite3 shell, started as a program of its own: no child of this process runs without exec).
TEST_F(DaoSharedMapping, TheEngineAloneDiesOnThatMount)
{
    testsupport::MappingFailsMount mount;
    if (!mount.mount(dir.path() + "/mnt"))
        GTEST_SKIP() << "no mount of the test's own: " << mount.why().toStdString();
    if (!mount.mappingAllowed())
        GTEST_SKIP() << "this system refuses the mapping itself: the engine fails there without a signal";
    const QString there = dir.path() + "/mnt/书库.mdb";
    ASSERT_TRUE(QFile::copy(local, there));
    const std::string name = QFile::encodeName(there).toStdString();
    std::string query = "SELECT count(*) FROM sqlite_master";
    char shell[] = "sqlite3";
    char *argv[] = {shell, const_cast<char *>(name.c_str()), query.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // Its words on the way down are not the test's output.
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, shell, &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        GTEST_SKIP() << "the sqlite3 shell cannot be started: " << std::strerror(spawned);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Killed by SIGBUS: never through to its end.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
    EXPECT_GT(mount.failedMappedReads(), 0);
}
} // namespace
