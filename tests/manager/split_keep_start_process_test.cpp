// A split killed while users' files stood under hidden names (a kill, or a power cut, at that step): the next start
// of ZelvaneManager finds the folder the split had written down in the program folder, puts each user's file back
// whose name is free, and names the others with where they are, in its log and status bar.
#include "manager/batch/SplitKeepRecord.h"
#include "manager/batch/TextSplit.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "store/ctreebook.h"

#include "programrun.h"
#include "testsupport.h"
#include "waitdeadline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
constexpr const char *kKeepAppVar = "ZELVANE_SPLITKEEP_APP";
constexpr const char *kKeepBookVar = "ZELVANE_SPLITKEEP_BOOK";
constexpr const char *kKeepStepVar = "ZELVANE_SPLITKEEP_STEP";
constexpr const char *kKeepFdVar = "ZELVANE_SPLITKEEP_FD";

QByteArray keepStartBook()
{
    QByteArray out;
    for (int i = 0; out.size() < 350 * 1024; ++i)
        out += "line " + QByteArray::number(i) + " of the book to cut\r\n";
    return out;
}

QString keepStartKeepOf(const QString &path, pid_t pid)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".zelvane-keep-") +
           QString::number(pid);
}

QStringList keepStartRecords(const QString &app)
{
    return QDir(app + QStringLiteral("splitkeeps")).entryList(QDir::Files | QDir::Hidden);
}

// The work folder: book.txt (four segments of 100 K) and the user's own files under two segments' names.
struct KeepStartFolder
{
    QString app;  // the program folder, with its trailing '/'
    QString book; // work/book.txt
    QString mine2, mine4;
};

KeepStartFolder keepStartFolder(const QString &root)
{
    KeepStartFolder f;
    f.app = root + QStringLiteral("/app/");
    f.book = root + QStringLiteral("/work/book.txt");
    f.mine2 = root + QStringLiteral("/work/book/book_002.txt");
    f.mine4 = root + QStringLiteral("/work/book/book_004.txt");
    EXPECT_TRUE(QDir().mkpath(f.app));
    testsupport::writeFile(f.book, keepStartBook());
    testsupport::writeFile(f.mine2, "mine, 002");
    testsupport::writeFile(f.mine4, "mine, 004");
    return f;
}

// Runs the split in a child of its own (this program, exec'd at once) and kills it at `step`; answers its pid.
pid_t keepStartKilledAt(const KeepStartFolder &f, const char *step)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 0;
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return 0;
    const std::string vars[] = {
        std::string(kKeepAppVar) + "=" + f.app.toStdString(), std::string(kKeepBookVar) + "=" + f.book.toStdString(),
        std::string(kKeepStepVar) + "=" + step, std::string(kKeepFdVar) + "=" + std::to_string(pipefd[1])};
    std::vector<char *> env;
    for (char **e = environ; *e; ++e)
        env.push_back(*e);
    for (const std::string &v : vars)
        env.push_back(const_cast<char *>(v.c_str()));
    env.push_back(nullptr);
    char filter[] = "--gtest_filter=SplitKeepStart.DISABLED_SplitChild";
    char alsoDisabled[] = "--gtest_also_run_disabled_tests";
    char *argv[] = {self, filter, alsoDisabled, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, nullptr, nullptr, argv, env.data());
    ::close(pipefd[1]);
    if (spawned != 0) {
        ::close(pipefd[0]);
        return 0;
    }
    std::string said;
    char buf[64];
    for (ssize_t n; said.find('\n') == std::string::npos && (n = ::read(pipefd[0], buf, sizeof buf)) > 0;)
        said.append(buf, size_t(n));
    ::close(pipefd[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(said, std::string("at ") + step + "\n");
    return child;
}
} // namespace

// Child mode: splits the book with the program folder given, and at the step asked says so and waits for the kill.
// Only the tests below run it (a disabled test, so a run of the file neither runs nor counts it as skipped).
TEST(SplitKeepStart, DISABLED_SplitChild)
{
    const char *app = std::getenv(kKeepAppVar);
    const char *book = std::getenv(kKeepBookVar);
    const char *step = std::getenv(kKeepStepVar);
    const char *fd = std::getenv(kKeepFdVar);
    if (!app || !book || !step || !fd)
        FAIL() << "only runs as the split of the SplitKeepStart tests";
    platform::setAppPath(QString::fromLocal8Bit(app));
    const int out = std::atoi(fd);
    batch::setSplitStepHook([&](const char *at) {
        if (std::string(at) != step)
            return;
        const std::string line = std::string("at ") + at + "\n";
        if (::write(out, line.data(), line.size()) < 0)
            std::_Exit(2);
        for (;;)
            ::pause();
    });
    batch::splitTextFile(QString::fromLocal8Bit(book), {.segmentK = 100});
    FAIL() << "the split never reached " << step;
}

// Killed at each step, what the next start finds: before the segments took the names the user's files are at them
// and only the hidden names go; after, a name the user freed gets its file back, and one a segment holds is named
// with where the user's file is, each start again until it is put back. The record goes once nothing stays hidden.
TEST(SplitKeepStart, TheStartAfterAKilledSplitPutsBackOrNamesEachHiddenFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        SCOPED_TRACE("killed once the hidden names stood");
        const KeepStartFolder f = keepStartFolder(dir.filePath(QStringLiteral("kept")));
        const pid_t child = keepStartKilledAt(f, "kept");
        ASSERT_GT(child, 0);
        ASSERT_EQ(keepStartRecords(f.app).size(), 1);
        ASSERT_TRUE(QFileInfo::exists(keepStartKeepOf(f.mine2, child)));
        platform::setAppPath(f.app);
        const batch::SplitKeepRecord::Recovery r = batch::SplitKeepRecord::recoverEnded();
        EXPECT_TRUE(r.restored.isEmpty());
        EXPECT_TRUE(r.displaced.isEmpty()) << r.displaced.join(u'|').toStdString();
        EXPECT_TRUE(r.leftovers.isEmpty()) << r.leftovers.join(u'|').toStdString();
        EXPECT_EQ(testsupport::readFile(f.mine2), "mine, 002");
        EXPECT_EQ(testsupport::readFile(f.mine4), "mine, 004");
        EXPECT_FALSE(QFileInfo::exists(keepStartKeepOf(f.mine2, child)));
        EXPECT_FALSE(QFileInfo::exists(keepStartKeepOf(f.mine4, child)));
        EXPECT_TRUE(keepStartRecords(f.app).isEmpty());
    }
    {
        SCOPED_TRACE("killed once the segments took the names");
        const KeepStartFolder f = keepStartFolder(dir.filePath(QStringLiteral("placed")));
        const pid_t child = keepStartKilledAt(f, "placed");
        ASSERT_GT(child, 0);
        ASSERT_NE(testsupport::readFile(f.mine2), "mine, 002");
        // The user removes one segment; the other keeps the name.
        ASSERT_TRUE(QFile::remove(f.mine4));
        platform::setAppPath(f.app);
        batch::SplitKeepRecord::Recovery r = batch::SplitKeepRecord::recoverEnded();
        EXPECT_EQ(r.restored, QStringList{f.mine4});
        EXPECT_EQ(testsupport::readFile(f.mine4), "mine, 004");
        ASSERT_EQ(r.displaced.size(), 1);
        EXPECT_EQ(r.displaced.first(), QStringLiteral("原有文件<%1>现在只在<%2>（<%1>处已是另一个文件）")
                                           .arg(f.mine2, keepStartKeepOf(f.mine2, child)));
        EXPECT_EQ(testsupport::readFile(keepStartKeepOf(f.mine2, child)), "mine, 002");
        EXPECT_EQ(keepStartRecords(f.app).size(), 1);
        // The name freed, the next start puts it back and the record goes.
        ASSERT_TRUE(QFile::remove(f.mine2));
        r = batch::SplitKeepRecord::recoverEnded();
        EXPECT_EQ(r.restored, QStringList{f.mine2});
        EXPECT_TRUE(r.displaced.isEmpty());
        EXPECT_EQ(testsupport::readFile(f.mine2), "mine, 002");
        EXPECT_TRUE(keepStartRecords(f.app).isEmpty());
    }
    platform::setAppPath(QString());
}

// The program itself, started after a split killed once its segments took the names: its log and status say what
// it put back and what stays hidden, and the files are where they said.
TEST(SplitKeepStart, TheProgramsStartSaysWhatItPutBack)
{
    QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/splitkeep-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const KeepStartFolder f = keepStartFolder(dir.path());
    testsupport::ProgramRun program(QStringLiteral(ZELVANE_MANAGER_EXE), f.app, QStringLiteral("ZelvaneManager"));
    ASSERT_TRUE(program.installed());
    const pid_t child = keepStartKilledAt(f, "placed");
    ASSERT_GT(child, 0);
    ASSERT_TRUE(QFile::remove(f.mine4));
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    {
        ctreebook book;
        ASSERT_TRUE(book.createBookMDB(lib));
    }
    program.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
    ASSERT_TRUE(program.start({lib})) << program.errorString().toStdString();
    const QString log = f.app + QStringLiteral("zelvm_log.txt");
    const QString restored = QStringLiteral("已放回上次分解中断时留下的原有文件 1 个：<%1>。").arg(f.mine4);
    const QString displaced = QStringLiteral("原有文件<%1>现在只在<%2>（<%1>处已是另一个文件）")
                                  .arg(f.mine2, keepStartKeepOf(f.mine2, child));
    const bool said = testsupport::waitUntil(
        [&] { return platform::fromAnsi(testsupport::readFile(log)).contains(restored); }, "the start's line");
    program.signal(SIGTERM);
    program.finish();
    ASSERT_TRUE(said) << platform::fromAnsi(testsupport::readFile(log)).toStdString();
    EXPECT_TRUE(platform::fromAnsi(testsupport::readFile(log)).contains(displaced))
        << platform::fromAnsi(testsupport::readFile(log)).toStdString();
    EXPECT_EQ(testsupport::readFile(f.mine4), "mine, 004");
    EXPECT_EQ(testsupport::readFile(keepStartKeepOf(f.mine2, child)), "mine, 002");
}
