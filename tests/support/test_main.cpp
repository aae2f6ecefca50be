// The main() of every test program: GoogleTest under a QApplication on the offscreen platform, so widget
// tests run headless and core tests may still use Qt's event loop.
//
// A test folder is one program. CTest runs it once per source file with --test-file=<name>_test.cpp, so each
// file's tests still get a process of their own (a crash ends only that file's run and names the running test),
// while the folder is linked once. A file whose tests take long is run as several parts (--test-part=<i>/<n>: the
// i-th of every n of its tests, in the order they are defined), which CTest spreads over the cores.
#include "common/gui/MessageBoxDialog.h"
#include "platform/framewatch.h"
#include "platform/mediabackend.h"
#include "platform/passwordhash.h"
#include "seamreset.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <string>
#include <utility>

namespace {
const char kFileFlag[] = "--test-file=";
const char kPartFlag[] = "--test-part=";

// Removes --test-file=<name> and --test-part=<i>/<n> from the arguments and answers their values ("" when absent).
std::pair<std::string, std::string> takeTestFile(int &argc, char **argv)
{
    std::string file, part;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFileFlag, sizeof kFileFlag - 1) == 0)
            file = argv[i] + sizeof kFileFlag - 1;
        else if (std::strncmp(argv[i], kPartFlag, sizeof kPartFlag - 1) == 0)
            part = argv[i] + sizeof kPartFlag - 1;
        else
            argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return {file, part};
}

// Reads "<i>/<n>" with 1 <= i <= n; false for anything else.
bool readPart(const std::string &text, int &index, int &count)
{
    char tail = 0;
    return std::sscanf(text.c_str(), "%d/%d%c", &index, &count, &tail) == 2 && count >= 1 && index >= 1 &&
           index <= count;
}

bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The filter that selects exactly the tests defined in `file`, or the index-th of every `count` of them; "" when
// there are none.
std::string filterForFile(const std::string &file, int index, int count)
{
    std::string filter;
    int seen = 0;
    const auto *unit = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const auto *suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const auto *test = suite->GetTestInfo(j);
            if (test->file() && endsWith(test->file(), "/" + file) && seen++ % count == index - 1)
                filter += std::string(suite->name()) + "." + test->name() + ":";
        }
    }
    return filter;
}
// The exit code of a run with a skipped test and no failure; realscreen.sh uses it too when it has no server.
constexpr int skippedExitCode = 77;

// The disks a test mounts (one that never answers, a small full one) are seen by this run alone and go with it,
// even when it is killed: another test program running beside it lists every volume, and would wait on them.
// Only root has its own mount table; an ordinary user's runs share theirs (fusermount3), as the message says.
void keepMountsToThisRun()
{
    if (::geteuid() != 0)
        return;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        std::fprintf(stderr, "note: this run's test mounts are seen by other programs too (%s)\n",
                     std::strerror(errno));
}
} // namespace

int main(int argc, char **argv)
{
    keepMountsToThisRun();
    const auto [file, part] = takeTestFile(argc, argv);
    int partIndex = 1, partCount = 1;
    if (!part.empty() && (file.empty() || !readPart(part, partIndex, partCount))) {
        std::fprintf(stderr, "%s: --test-part=%s needs --test-file and the form <i>/<n>\n", argv[0], part.c_str());
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs' own choice, so tests play media as they do.
    platform::chooseMediaBackEnd();
    // Passwords set and checked by the hundred: hashed at the least cost (one test checks the programs' own).
    platform::setHashCost(platform::HashCost::least);
    QApplication app(argc, argv);
    // Message boxes show as they do in the programs.
    MessageBoxDialog::install();
    // On a real X server windows know their frames as they do in the programs.
    platform::watchWindowFrames();
    ::testing::InitGoogleTest(&argc, argv);
    // Whatever a test set for the whole process is put back before the next one, so any order passes.
    testsupport::installSeamReset();
    // An explicit --gtest_filter (a test that runs one of its own tests as a child) wins over the file.
    if (!file.empty() && ::testing::GTEST_FLAG(filter) == "*") {
        const std::string filter = filterForFile(file, partIndex, partCount);
        if (filter.empty()) {
            std::fprintf(stderr, "%s: no test is defined in %s%s%s\n", argv[0], file.c_str(),
                         part.empty() ? "" : " for part ", part.c_str());
            return 1;
        }
        ::testing::GTEST_FLAG(filter) = filter;
    }
    const int failed = RUN_ALL_TESTS();
    // A run in which a test skipped itself (a missing server, no right to mount) and none failed says so with the
    // code CTest takes for a skip (SKIP_RETURN_CODE in tests/CMakeLists.txt), so its summary lists the file as
    // skipped instead of passed; the skipped tests are named in the output above.
    if (failed == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return skippedExitCode;
    return failed;
}
