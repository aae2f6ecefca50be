// A process killed while it writes leaves a library that opens, passes SQLite's integrity check and holds
// every row it had committed. The writer is this test program itself, started again in child mode.
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
const char *kFileVar = "ZELVANE_KILL_FILE";
const char *kFdVar = "ZELVANE_KILL_FD";

void makeTable(const QString &file)
{
    dao::Database db = dao::Database::CreateDatabase(file, QString());
    dao::TableDef t = db.CreateTableDef(QStringLiteral("nr"));
    t.appendField(t.CreateField(QStringLiteral("id"), dao::dbLong));
    t.appendField(t.CreateField(QStringLiteral("nr"), dao::dbLongBinary));
    dao::Index pk = t.CreateIndex(QStringLiteral("primaryKey"));
    pk.Fields = QStringLiteral("+id");
    pk.Primary = pk.Unique = true;
    t.appendIndex(pk);
    db.appendTableDef(t);
}
} // namespace

// Child mode: writes rows, one transaction each, and reports every committed id on the inherited descriptor. Only
// KilledWriterLosesNothing runs it (a disabled test, so a run of the file neither runs nor counts it as skipped).
TEST(DaoDurability, DISABLED_WriterChild)
{
    const char *file = std::getenv(kFileVar);
    const char *fd = std::getenv(kFdVar);
    if (!file || !fd)
        FAIL() << "only runs as the writer of KilledWriterLosesNothing";
    const int out = std::atoi(fd);
    dao::Database db = dao::Database::OpenDatabase(QString::fromLocal8Bit(file));
    dao::Recordset rs = db.OpenTable(QStringLiteral("nr"));
    const QByteArray content(20000, 'z');
    for (int id = 1;; ++id) {
        dao::Transaction tx(db);
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), id);
        rs.AppendChunk(QStringLiteral("nr"), content);
        rs.Update();
        tx.commit();
        const std::string line = std::to_string(id) + "\n";
        if (write(out, line.data(), line.size()) < 0)
            return;
    }
}

TEST(DaoDurability, KilledWriterLosesNothing)
{
    if (std::getenv(kFileVar))
        GTEST_SKIP();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("k.mdb"));
    makeTable(file);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);

    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        const std::string fileVar = std::string(kFileVar) + "=" + file.toStdString();
        const std::string fdVar = std::string(kFdVar) + "=" + std::to_string(pipefd[1]);
        std::vector<char *> env;
        for (char **e = environ; *e; ++e)
            env.push_back(*e);
        env.push_back(const_cast<char *>(fileVar.c_str()));
        env.push_back(const_cast<char *>(fdVar.c_str()));
        env.push_back(nullptr);
        char filter[] = "--gtest_filter=DaoDurability.DISABLED_WriterChild";
        char alsoDisabled[] = "--gtest_also_run_disabled_tests";
        char *argv[] = {self, filter, alsoDisabled, nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv, env.data()), 0);
        close(pipefd[1]);

        // Let it commit a number of rows that differs each round, then kill it mid-write.
        const long target = 20 + round * 37;
        long committed = 0;
        std::string pending;
        char buf[256];
        while (committed < target) {
            const ssize_t n = read(pipefd[0], buf, sizeof buf);
            if (n <= 0)
                break;
            pending.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                committed = std::max(committed, std::atol(pending.substr(0, nl).c_str()));
                pending.erase(0, nl + 1);
            }
        }
        usleep(1000 * (round % 3));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipefd[0]);
        ASSERT_GE(committed, target);

        dao::Database db = dao::Database::OpenDatabase(file);
        dao::Snapshot check = db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"));
        EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
        dao::Snapshot count = db.OpenRecordset(QStringLiteral("SELECT count(*), max(id) FROM nr"));
        EXPECT_GE(count.value(1).toLongLong(), committed);
        EXPECT_EQ(count.value(0).toLongLong(), count.value(1).toLongLong()); // no gaps: rows 1..max
        db.Execute(QStringLiteral("DELETE FROM nr"));
    }
}
