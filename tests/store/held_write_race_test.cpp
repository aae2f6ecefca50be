// A second thread turns a user's name, or the folder holding it, into a link to the open library's files while a
// writer acts on it, over and over. Each writer judges what it acts on where it acts (the folder opened once, the
// file it made or opened by what it is): whatever the swap catches, nothing is ever made, replaced, truncated or
// written in the library's folder (no -journal, no folder at a companion's name, the .waiters file untouched).
#include "heldlocks.h"
#include "testsupport.h"

#include "common/clsFilePath.h"
#include "platform/IniFile.h"
#include "platform/atomicfile.h"
#include "platform/durablebatch.h"
#include "platform/folderdoor.h"
#include "platform/writeopen.h"
#include "store/ctreebook.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A folder's names with their inodes and contents (the index, which every read marks, by its inode alone).
std::map<QString, QByteArray> raceFolderState(const QString &folder)
{
    std::map<QString, QByteArray> out;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QByteArray e = QByteArray::number(qulonglong(st.st_ino)) + ':' + QByteArray::number(int(st.st_mode & S_IFMT));
        if (S_ISREG(st.st_mode) && !name.endsWith(QLatin1String("-shm")))
            e += QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Sha256).toHex();
        out[name] = e;
    }
    return out;
}

QString raceDifference(const std::map<QString, QByteArray> &before, const std::map<QString, QByteArray> &after)
{
    QStringList diff;
    for (const auto &[name, e] : before)
        if (!after.count(name))
            diff << name + QStringLiteral(" gone");
        else if (after.at(name) != e)
            diff << name + QStringLiteral(" changed");
    for (const auto &[name, e] : after)
        if (!before.count(name))
            diff << name + QStringLiteral(" made");
    return diff.join(QStringLiteral(", "));
}

// What the second thread swaps: the user's name itself, or the folder holding it.
struct RaceSwap
{
    const char *what;
    bool folder;    // the folder user/sub swaps with a link to the library's folder; else the name user/笔记.txt
    QString suffix; // the library's file the link leads to (name swaps), or the name written in the folder
    bool hard;      // a hard link, not a symbolic one (name swaps)
};

// One writer onto a name: "" when it wrote, else what it said (or a mark that it refused).
struct RaceWriter
{
    const char *what;
    std::function<QString(const QString &name)> write;
    bool folderOnly = false; // acts on a folder's entries (the folder copy): only the folder swaps reach it
};

class HeldWriteRace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString parent = QDir(dir.path()).canonicalPath();
        folder = parent + QStringLiteral("/书库夹");
        user = parent + QStringLiteral("/用户");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(user + QStringLiteral("/源/sub")));
        library = folder + QStringLiteral("/我的书库.mdb");
        {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(library));
        }
        ASSERT_TRUE(book.openDB(library));
        qint32 holder = 0;
        ASSERT_TRUE(book.insertPathBTOutcome(QStringLiteral("一类"), 1, 16, holder).complete());
        testsupport::writeFile(library + QStringLiteral(".waiters"), QByteArray());
        ASSERT_TRUE(QFileInfo::exists(library + QStringLiteral("-shm"))) << "the library is not in log mode";
        // The folder copy's source: links under the names of the library's companions, leading nowhere.
        for (const char *name : {"我的书库.mdb-journal", "我的书库.mdb-wal", "我的书库.mdb.waiters"})
            ASSERT_EQ(
                ::symlink("nowhere",
                          QFile::encodeName(user + QStringLiteral("/源/sub/") + QString::fromUtf8(name)).constData()),
                0);
    }

    // Removes a name of the user's folder: a link as a link (never what it leads to), a folder with what is in it.
    static void raceRemove(const QString &path)
    {
        struct stat st = {};
        const QByteArray native = QFile::encodeName(path);
        if (::lstat(native.constData(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode))
            ASSERT_TRUE(QDir(path).removeRecursively());
        else
            ASSERT_EQ(::unlink(native.constData()), 0);
    }

    // The pair the second thread swaps, made afresh: the user's own (a file, or a folder) and the link.
    void raceReset(const RaceSwap &swap)
    {
        const QString alt = user + QStringLiteral("/替身");
        if (swap.folder) {
            raceRemove(user + QStringLiteral("/sub"));
            raceRemove(alt);
            ASSERT_TRUE(QDir().mkpath(user + QStringLiteral("/sub")));
            ASSERT_TRUE(QFile::link(folder, alt));
            return;
        }
        raceRemove(user + QStringLiteral("/笔记.txt"));
        raceRemove(alt);
        testsupport::writeFile(user + QStringLiteral("/笔记.txt"), "用户的文字");
        const QByteArray target = QFile::encodeName(library + swap.suffix);
        if (swap.hard)
            ASSERT_EQ(::link(target.constData(), QFile::encodeName(alt).constData()), 0);
        else
            ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(alt).constData()), 0);
    }

    QList<RaceWriter> writers()
    {
        const QString kRefused = QStringLiteral("(refused)");
        return {
            {"the atomic writer (另存为, settings)",
             [](const QString &n) {
                 QString why;
                 return platform::writeFileAtomic(n, "新内容", &why) ? QString() : why;
             }},
            {"a settings write",
             [kRefused](const QString &n) {
                 return platform::IniFile::writeString(n, QStringLiteral("节"), QStringLiteral("键"),
                                                       QStringLiteral("值"))
                            ? QString()
                            : kRefused;
             }},
            {"platform::makeFolder",
             [](const QString &n) {
                 QString why;
                 const int e = platform::makeFolder(n, 0777, &why);
                 return e == 0 ? QString() : why.isEmpty() ? QString::number(e) : why;
             }},
            {"platform::openForWrite (create, truncate)",
             [](const QString &n) {
                 QString why;
                 const int fd = platform::openForWrite(n, O_WRONLY | O_CREAT | O_TRUNC, 0666, &why);
                 if (fd < 0)
                     return why.isEmpty() ? QStringLiteral("(failed)") : why;
                 const bool wrote = ::write(fd, "x", 1) == 1;
                 ::close(fd);
                 return wrote ? QString() : QStringLiteral("(write failed)");
             }},
            {"a durable batch",
             [kRefused](const QString &n) {
                 platform::DurableBatch batch;
                 if (!batch.add(n, "新内容", QStringLiteral("一项")))
                     return kRefused;
                 return batch.commit().isEmpty() && batch.firstError() == 0 ? QString() : kRefused;
             }},
            {"the folder copy (its links copied as links)",
             [kRefused, this](const QString &) {
                 return clsFilePath().copyPath(user + QStringLiteral("/源/sub"), user, true) ? QString() : kRefused;
             },
             true},
        };
    }

    QTemporaryDir dir;
    QString folder;
    QString user;
    QString library;
    ctreebook book;
};

} // namespace

TEST_F(HeldWriteRace, NothingIsMadeOrReplacedInTheLibrarysFolderWhateverTheSwapCatches)
{
    const QList<RaceSwap> swaps = {
        {"name <-> symbolic link to -journal (not there)", false, QStringLiteral("-journal"), false},
        {"name <-> symbolic link to .waiters", false, QStringLiteral(".waiters"), false},
        {"name <-> hard link to .waiters", false, QStringLiteral(".waiters"), true},
        {"folder <-> link to the library's folder, -journal name", true, QStringLiteral("我的书库.mdb-journal"), false},
        {"folder <-> link to the library's folder, -wal name", true, QStringLiteral("我的书库.mdb-wal"), false},
        {"folder <-> link to the library's folder, .waiters name", true, QStringLiteral("我的书库.mdb.waiters"), false},
    };
    constexpr int kRuns = 25;
    int total = 0;
    int landedTotal = 0;
    for (const RaceWriter &writer : writers()) {
        for (const RaceSwap &swap : swaps) {
            if (writer.folderOnly && !swap.folder)
                continue;
            SCOPED_TRACE(std::string(writer.what) + " while swapping " + swap.what);
            const QString name =
                swap.folder ? user + QStringLiteral("/sub/") + swap.suffix : user + QStringLiteral("/笔记.txt");
            const QByteArray a =
                QFile::encodeName(user + (swap.folder ? QStringLiteral("/sub") : QStringLiteral("/笔记.txt")));
            const QByteArray b = QFile::encodeName(user + QStringLiteral("/替身"));
            std::mutex pause;
            std::atomic<bool> stop{false};
            std::atomic<long> swapsDone{0};
            std::thread swapper([&] {
                while (!stop.load()) {
                    const std::lock_guard<std::mutex> guard(pause);
                    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                        ++swapsDone;
                }
            });
            const std::map<QString, QByteArray> before = raceFolderState(folder);
            int wrote = 0;
            int refused = 0;
            int landed = 0;
            for (int run = 0; run < kRuns; ++run) {
                {
                    const std::lock_guard<std::mutex> guard(pause);
                    raceReset(swap);
                }
                const QString said = writer.write(name);
                (said.isEmpty() ? wrote : refused) += 1;
                const QString diff = raceDifference(before, raceFolderState(folder));
                if (!diff.isEmpty()) {
                    ++landed;
                    ADD_FAILURE() << "run " << run << ": " << diff.toStdString() << " (said " << said.toStdString()
                                  << ")";
                    const std::lock_guard<std::mutex> guard(pause);
                    // Put the library's folder back for the next run: only what was made there goes.
                    for (const char *extra : {"-journal"}) {
                        const QString made = library + QString::fromLatin1(extra);
                        if (!before.count(QFileInfo(made).fileName()))
                            raceRemove(made);
                    }
                }
            }
            stop = true;
            swapper.join();
            std::printf("race | %s | %s | runs %d | wrote %d | refused %d | landed %d | swaps %ld\n", writer.what,
                        swap.what, kRuns, wrote, refused, landed, swapsDone.load());
            total += kRuns;
            landedTotal += landed;
            EXPECT_GT(swapsDone.load(), 0);
        }
    }
    std::printf("race | total runs %d | landed %d\n", total, landedTotal);
    EXPECT_EQ(landedTotal, 0);
    // The library still writes as itself, with no stray journal beside it.
    qint32 after = 0;
    ASSERT_TRUE(book.insertPathBTOutcome(QStringLiteral("之后"), 1, 16, after).complete());
    EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
}

// Without a second thread, the same names reached once: a folder that is a link to the library's folder is
// judged as that folder, and nothing a refused create made is left.
TEST_F(HeldWriteRace, AFolderLinkedToTheLibrarysFolderIsJudgedAsThatFolder)
{
    const QString linked = user + QStringLiteral("/链接夹");
    ASSERT_TRUE(QFile::link(folder, linked));
    const std::map<QString, QByteArray> before = raceFolderState(folder);
    const QString journal = linked + QStringLiteral("/我的书库.mdb-journal");
    QString why;
    EXPECT_EQ(platform::makeFolder(journal, 0777, &why), EBUSY);
    EXPECT_TRUE(why.contains(QStringLiteral("回滚日志文件"))) << why.toStdString();
    EXPECT_EQ(platform::openForWrite(journal, O_WRONLY | O_CREAT, 0666, &why), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_FALSE(platform::writeFileAtomic(linked + QStringLiteral("/我的书库.mdb.waiters"), "x", &why));
    EXPECT_TRUE(why.contains(QStringLiteral("等待标记文件"))) << why.toStdString();
    EXPECT_EQ(raceDifference(before, raceFolderState(folder)), QString());
    // A name of the user's own in that folder is still made, and judged by what it is.
    EXPECT_TRUE(platform::writeFileAtomic(linked + QStringLiteral("/说明.txt"), "mine", &why)) << why.toStdString();
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/说明.txt")), "mine");
}
