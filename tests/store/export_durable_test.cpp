// A folder export puts no file at its final name before its bytes are whole on disk: a write that fails in
// the middle of a batch, and an export killed while it runs, leave only temporary files, which the next
// export into that folder removes.
#include "libfixture.h"

#include "platform/durablebatch.h"
#include "platform/iofault.h"
#include "store/Modtree3.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
class ExportDurable : public libfixture::NewLibraryTest
{
protected:
    void SetUp() override
    {
        Modtree3::clearTypeCompress();
        NewLibraryTest::SetUp();
        out = dir.path() + QStringLiteral("/out");
    }
    // Every file below out, relative to it, hidden ones included.
    QStringList filesBelowOut() const
    {
        QStringList all;
        QDirIterator it(out, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(out).relativeFilePath(it.next());
        all.sort();
        return all;
    }
    static bool isPart(const QString &relative) { return relative.contains(QStringLiteral(".zelvane-part-")); }
    QString out;
};

QByteArray itemBytes(int i, int size)
{
    QByteArray bytes = QByteArray::number(i) + ':';
    bytes += libfixture::textOf(size);
    return bytes;
}
} // namespace

// A size limit that stops one item's write in the middle of a batch: that item is reported and has no file,
// no temporary file stays, and the items before and after it are whole.
TEST_F(ExportDurable, AWriteFailingInTheMiddleOfABatchLeavesNoFileForThatItem)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addItem(b, 3, 2, QStringLiteral("before"), QStringLiteral("txt"), itemBytes(3, 5000));
    libfixture::addItem(b, 4, 2, QStringLiteral("too big"), QStringLiteral("txt"), itemBytes(4, 200000));
    libfixture::addItem(b, 5, 2, QStringLiteral("after"), QStringLiteral("txt"), itemBytes(5, 7000));
    ASSERT_TRUE(QDir().mkpath(out));

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const qint32 met = b.saveToFileLX(2, out);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(met, 3) << "an item that gave no file still counts";
    EXPECT_EQ(b.exportMissed(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("导出 <too big失败。 文件太大"))) << lines.join('\n').toStdString();
    EXPECT_EQ(filesBelowOut(), (QStringList{"c/after.txt", "c/before.txt"}));
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/c/before.txt")), itemBytes(3, 5000));
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/c/after.txt")), itemBytes(5, 7000));
}

// Files get the mode a new file gets, not the private mode of their temporary files; a file of the name is
// replaced, a folder in the way is not, and the item is reported.
TEST_F(ExportDurable, FilesTakeTheirPlaceWithTheUsualMode)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addItem(b, 3, 2, QStringLiteral("a"), QStringLiteral("txt"), "new a");
    libfixture::addItem(b, 4, 2, QStringLiteral("b"), QStringLiteral("txt"), "new b");
    testsupport::writeFile(out + QStringLiteral("/c/a.txt"), "old a");
    const mode_t mask = ::umask(022);
    EXPECT_EQ(b.saveToFileLX(2, out), 2);
    ::umask(mask);
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/c/a.txt")), QByteArray("new a"));
    for (const char *name : {"/c/a.txt", "/c/b.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QFileInfo(out + QString::fromLatin1(name)).permissions() & 0x7777,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    EXPECT_EQ(filesBelowOut(), (QStringList{"c/a.txt", "c/b.txt"}));
}

// Temporary files of writers that have ended are removed by the next export into their folder; those of a
// writer still running, and files that only look alike, stay.
TEST_F(ExportDurable, TheNextExportRemovesLeftTemporaryFiles)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addCategory(b, 3, 2, QStringLiteral("sub"));
    libfixture::addItem(b, 4, 3, QStringLiteral("x"), QStringLiteral("txt"), "x");
    const QString dead = QString::number(testsupport::endedPid());
    const QString alive = QString::number(::getppid());
    const QStringList stale = {"c/.x.txt.zelvane-part-" + dead, "c/sub/.长 名字.txt.zelvane-part-" + dead + "-2",
                               "c/sub/.x.txt.zelvane-part-" + dead};
    const QStringList kept = {"c/.y.txt.zelvane-part-" + alive, "c/sub/x.zelvane-part-" + dead,
                              "c/sub/.x.txt.zelvane-part-" + dead + ".txt"};
    for (const QString &f : stale + kept)
        testsupport::writeFile(out + '/' + f, "half");

    EXPECT_EQ(b.saveToFileLX(2, out), 1);
    QStringList expected = kept;
    expected << QStringLiteral("c/sub/x.txt");
    expected.sort();
    EXPECT_EQ(filesBelowOut(), expected);
}

// The export driver killed while it writes, into folders that were there (files go in batches) and into a
// new folder (written as a hidden tree): every file at a final name holds its item's whole content, and the
// next export removes what the killed one left and writes every item.
TEST_F(ExportDurable, AKilledExportLeavesNoPartialFileAtAFinalName)
{
#ifdef ZELVANE_BENCH_EXE
    constexpr int kItems = 1500;
    constexpr int kSize = 40000;
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    for (int i = 0; i < kItems; ++i)
        libfixture::addItem(b, 3 + i, 2, QString::number(i), QStringLiteral("bin"), itemBytes(i, kSize));
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    const QString rootTitle = b.getBTByID(1);
    const QString category = out + QLatin1Char('/') + rootTitle + QStringLiteral("/c");
    b.closeDB();

    for (const bool folderThere : {true, false}) {
        SCOPED_TRACE(folderThere ? "into a folder that was there" : "into a new folder");
        QDir(out).removeRecursively();
        if (folderThere) {
            ASSERT_TRUE(QDir().mkpath(category));
        }
        QProcess p;
        // One worker: the export then runs long enough to be killed in the middle even on a busy machine,
        // where this test may be late to see its files.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVANE_THREADS"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZELVANE_BENCH_EXE), {QStringLiteral("export"), lib, out});
        ASSERT_TRUE(p.waitForStarted());
        // Killed once a first batch stands in place, while the next one is being written; a new folder
        // shows nothing at a final name until its end, so that export is killed once it has written files.
        const auto seen = [this, folderThere] {
            const QStringList files = filesBelowOut();
            return std::count_if(files.begin(), files.end(),
                                 [folderThere](const QString &f) { return !folderThere || !isPart(f); });
        };
        QElapsedTimer waited;
        waited.start();
        while (p.state() == QProcess::Running && waited.elapsed() < 60000 && seen() < (folderThere ? 1 : 100))
            QThread::usleep(1000);
        ASSERT_EQ(p.state(), QProcess::Running) << "the export ended before it could be killed";
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(10000));

        int whole = 0;
        for (const QString &f : filesBelowOut()) {
            if (isPart(f))
                continue;
            const int i = QFileInfo(f).completeBaseName().toInt();
            ASSERT_EQ(testsupport::readFile(out + '/' + f), itemBytes(i, kSize)) << f.toStdString();
            ++whole;
        }
        if (folderThere) {
            EXPECT_GT(whole, 0);
        } else {
            EXPECT_EQ(whole, 0) << "a new folder's files are named all at once, at the end";
        }
        EXPECT_LT(whole, kItems) << "the kill came after the export";

        ASSERT_TRUE(b.openDBReadOnly(lib));
        EXPECT_EQ(b.saveToFileLX(1, out), kItems) << "the driver exports from the root";
        EXPECT_EQ(b.exportMissed(), 0);
        b.closeDB();
        const QStringList after = filesBelowOut();
        EXPECT_EQ(after.filter(QStringLiteral(".zelvane-part-")), QStringList());
        EXPECT_EQ(after.size(), kItems);
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{rootTitle})
            << "nothing hidden is left beside the export";
    }
#else
    GTEST_SKIP() << "zelvane-bench is not built";
#endif
}

// A new folder is written whole before any file of it stands at its final name: while its items are being
// written, nothing is below the export folder but one hidden folder.
TEST_F(ExportDurable, ANewFolderShowsNoFileBeforeItIsWhole)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addCategory(b, 3, 2, QStringLiteral("sub"));
    for (int i = 0; i < 6; ++i)
        libfixture::addItem(b, 4 + i, i < 3 ? 2 : 3, QString::number(i), QStringLiteral("txt"), itemBytes(i, 3000));
    QStringList visibleMidway;
    int progress = 0;
    QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
        if (text.startsWith(QStringLiteral("正在导出 <")) && ++progress == 5) {
            visibleMidway = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            visibleMidway += filesBelowOut().filter(QRegularExpression(QStringLiteral("^[^.]")));
        }
    });
    EXPECT_EQ(b.saveToFileLX(2, out), 6);
    ASSERT_EQ(visibleMidway.size(), 1) << visibleMidway.join(' ').toStdString();
    EXPECT_TRUE(isPart(visibleMidway.first())) << visibleMidway.first().toStdString();
    EXPECT_EQ(filesBelowOut(),
              (QStringList{"c/0.txt", "c/1.txt", "c/2.txt", "c/sub/3.txt", "c/sub/4.txt", "c/sub/5.txt"}));
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/c/sub/4.txt")), itemBytes(4, 3000));
    EXPECT_EQ(b.lastWrite().count(), 6);
}

// Another writer makes a folder of the export's name while the export writes it: the export's files are not
// put into it nor over it; every item is reported and counted as not exported, and the other folder is
// left as it was.
TEST_F(ExportDurable, AFolderMadeAtTheNameMeanwhileIsLeftAloneAndTheItemsReported)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addItem(b, 3, 2, QStringLiteral("a"), QStringLiteral("txt"), itemBytes(3, 3000));
    libfixture::addItem(b, 4, 2, QStringLiteral("b"), QStringLiteral("txt"), itemBytes(4, 3000));
    QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) {
        if (text == QStringLiteral("正在导出 <a>"))
            testsupport::writeFile(out + QStringLiteral("/c/a.txt"), "the other writer's");
    });
    EXPECT_EQ(b.saveToFileLX(2, out), 2);
    EXPECT_EQ(b.exportMissed(), 2);
    EXPECT_EQ(b.lastWrite().count(), 0);
    EXPECT_TRUE(lines.contains(QStringLiteral("导出 <a失败。 文件已存在"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("导出 <b失败。 文件已存在")));
    EXPECT_EQ(filesBelowOut(), QStringList{"c/a.txt"});
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/c/a.txt")), QByteArray("the other writer's"));
}

// The flush that makes the files' names durable fails after every file took its name: the files stand whole,
// but a power cut could take them away, so none of them is counted as exported, nor as failed: they are in
// doubt, and the last line says so with the disk's failure.
TEST_F(ExportDurable, NamesWhoseFolderFlushFailedAreInDoubtNeitherExportedNorFailed)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    for (int i = 0; i < 3; ++i)
        libfixture::addItem(b, 3 + i, 2, QString::number(i), QStringLiteral("txt"), itemBytes(i, 3000));
    ASSERT_TRUE(QDir().mkpath(out));
    int syncs = 0;
    {
        platform::IoFaultScope count({platform::IoFault::Sync, 0, EIO, true, out});
        ASSERT_EQ(b.saveToFileLX(2, out), 3);
        syncs = platform::IoFault::seen();
    }
    ASSERT_TRUE(b.lastWrite().complete());
    ASSERT_GE(syncs, 2) << "the data and then the names are flushed";
    ASSERT_TRUE(QDir(out + QStringLiteral("/c")).removeRecursively());
    lines.clear();
    {
        platform::IoFaultScope last({platform::IoFault::Sync, syncs, EIO, true, out});
        EXPECT_EQ(b.saveToFileLX(2, out), 3);
        ASSERT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(filesBelowOut(), (QStringList{"c/0.txt", "c/1.txt", "c/2.txt"})) << "whole files are not removed";
    EXPECT_EQ(b.lastWrite().count(), 0);
    EXPECT_TRUE(b.lastWrite().mayHaveStood());
    EXPECT_EQ(b.lastWrite().inDoubt(), 3);
    EXPECT_EQ(b.lastWrite().reason(), platform::IoFault::reason(EIO));
    EXPECT_EQ(b.exportMissed(), 0);
    for (const QString &line : std::as_const(lines))
        EXPECT_FALSE(line.contains(QStringLiteral("失败"))) << line.toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("没有完成: 磁盘读写错误，已保存 0 个文件，最后一批 3 "
                                           "个文件是否已保存不能确定，请重新打开目录查看。"));
}
