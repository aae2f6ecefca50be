// Import of a folder and export of a library on a disk that fails at every point (or a dense sample): the
// count answered is what was really stored, the failure comes back with its reason, the library stays
// sound, and no half-written or temporary file is left at a final name.
#include "libfixture.h"
#include "libraryfixture.h"

#include "platform/batchclock.h"
#include "platform/iofault.h"
#include "store/importDiskWait.h"
#include "store/libraryExporter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace libfixture;
using libraryfixture::expectSound;
using libraryfixture::noise;
using platform::IoFault;

namespace {
QList<int> ieSamplePoints(int total, int most = 30)
{
    QList<int> out;
    for (int k = 0; k < std::min(total, most); ++k)
        out << 1 + int(qint64(total - 1) * k / std::max(1, std::min(total, most) - 1));
    return out;
}

// A window's wait for the export's disk that never stops it: every disk step then runs on the export's own thread.
class ieNeverStops : public importDiskWait
{
public:
    bool waiting(const QString &, qint64) override { return true; }
    void waited() override {}
    QString stoppedBy() const override { return QString(); }
};

qint64 items(const QString &path)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path));
    return count(b, QStringLiteral("SELECT count(*) FROM tree WHERE path = 0"));
}

class ImportExportFault : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString folder, libDir, lib;
    QHash<QString, QByteArray> contents; // by file title

    void SetUp() override
    {
        // The batch clock stands still: an import's batches end at their count of files, so a run that counts the
        // disk's operations and each run that fails one of them write alike, however busy the machine is.
        platform::setBatchClock([] { return qint64(0); });
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("书"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/子")));
        for (int i = 0; i < 40; ++i) {
            const QString title = QStringLiteral("文%1").arg(i);
            contents.insert(title, noise(6 * 1024, i + 1));
            const QString sub = i < 30 ? folder : folder + QStringLiteral("/子");
            QFile f(sub + QLatin1Char('/') + title + QStringLiteral(".txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(contents.value(title));
        }
        libDir = dir.filePath(QStringLiteral("lib"));
        ASSERT_TRUE(QDir().mkpath(libDir));
    }

    QString freshLibrary()
    {
        lib = libDir + QStringLiteral("/lib.mdb");
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(lib + QLatin1String(suffix));
        ctreebook maker;
        EXPECT_TRUE(maker.createBookMDB(lib));
        return lib;
    }
};
} // namespace

TEST_F(ImportExportFault, FolderImportCountsOnlyWhatWasStored)
{
    int total = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(freshLibrary()));
        platform::IoFaultScope scope({IoFault::Write, 0, ENOSPC, true, libDir});
        QString path = folder;
        EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 40);
        EXPECT_TRUE(b.lastWrite().complete());
        total = IoFault::seen();
    }
    ASSERT_GT(total, 0);
    int fired = 0;
    for (const int n : ieSamplePoints(total)) {
        SCOPED_TRACE(n);
        freshLibrary();
        qint32 answered = 0;
        writeOutcome outcome;
        QStringList lines;
        bool didFire = false;
        {
            ctreebook b;
            ASSERT_TRUE(b.openDB(lib));
            QObject::connect(&b, &ctreebook::showmsg, [&lines](qintptr &, const QString &t, bool &) { lines << t; });
            platform::IoFaultScope scope({IoFault::Write, n, ENOSPC, true, libDir});
            QString path = folder;
            answered = b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false);
            outcome = b.lastWrite();
            didFire = IoFault::fired();
        }
        const qint64 stored = items(lib);
        EXPECT_EQ(answered, stored);
        if (didFire && stored < 40) {
            ++fired;
            EXPECT_TRUE(outcome.interrupted());
            EXPECT_EQ(outcome.reason(), QStringLiteral("磁盘空间不足"));
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.last(), QStringLiteral("导入没有完成: 磁盘空间不足, 已存入 %1 个文件。").arg(stored));
        } else {
            EXPECT_TRUE(outcome.complete());
        }
        expectSound(lib);
        // The disk has room again: the same import finishes, over what the failed one stored.
        ctreebook again;
        ASSERT_TRUE(again.openDB(lib));
        QString path = folder;
        again.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false);
        EXPECT_TRUE(again.lastWrite().complete());
        again.closeDB();
        EXPECT_EQ(items(lib), 40);
    }
    EXPECT_GT(fired, 0);
}

// Each write, sync and rename of an export fails in turn: without a window's wait, and with one, where every step
// at the disk runs on the export's own thread.
TEST_F(ImportExportFault, ExportLeavesOnlyWholeFilesAndSaysWhy)
{
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(freshLibrary()));
        QString path = folder;
        ASSERT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 40);
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    for (const bool withWait : {false, true})
        for (const IoFault::Op op : {IoFault::Write, IoFault::Sync, IoFault::Rename}) {
            SCOPED_TRACE(withWait ? "with the window's wait" : "without a wait");
            ieNeverStops wait;
            qint32 missed = 0;
            const auto exportAll = [&](ctreebook &b) {
                libraryExporter exporter(b);
                if (withWait)
                    exporter.setDiskWait(&wait);
                QString path = out;
                exporter.saveToFileLX(1, path);
                missed = exporter.exportMissed();
            };
            int total = 0;
            {
                QDir(out).removeRecursively();
                ctreebook b;
                ASSERT_TRUE(b.openDBReadOnly(lib));
                platform::IoFaultScope scope({op, 0, ENOSPC, true, out});
                exportAll(b);
                EXPECT_TRUE(b.lastWrite().complete());
                total = IoFault::seen();
            }
            ASSERT_GT(total, 0) << op;
            for (const int n : ieSamplePoints(total, 12)) {
                SCOPED_TRACE(QStringLiteral("op %1 at %2").arg(int(op)).arg(n).toStdString());
                QDir(out).removeRecursively();
                ctreebook b;
                ASSERT_TRUE(b.openDBReadOnly(lib));
                QStringList lines;
                QObject::connect(&b, &ctreebook::showmsg,
                                 [&lines](qintptr &, const QString &t, bool &) { lines << t; });
                bool didFire = false;
                {
                    platform::IoFaultScope scope({op, n, ENOSPC, true, out});
                    exportAll(b);
                    didFire = IoFault::fired();
                }
                const QStringList files = filesBelow(out);
                for (const QString &f : files) {
                    EXPECT_FALSE(f.contains(QStringLiteral(".zelvane-part-"))) << f.toStdString();
                    QFile file(out + QLatin1Char('/') + f);
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    EXPECT_EQ(file.readAll(), contents.value(QFileInfo(f).completeBaseName())) << f.toStdString();
                }
                // Files whose names were not flushed stand whole but are not counted: a power cut could take them.
                if (op == IoFault::Sync)
                    EXPECT_LE(b.lastWrite().count(), files.size());
                else
                    EXPECT_EQ(b.lastWrite().count(), files.size());
                if (didFire) {
                    // Files that did not take their place are counted as not exported; those whose names were not
                    // flushed stand whole and are in doubt, neither; the disk's failure is said.
                    EXPECT_EQ(missed, 40 - b.lastWrite().count() - b.lastWrite().inDoubt());
                    EXPECT_TRUE(b.lastWrite().interrupted());
                    EXPECT_EQ(b.lastWrite().reason(), QStringLiteral("磁盘空间不足"));
                    if (missed > 0) {
                        EXPECT_TRUE(lines.last().contains(QStringLiteral(" (磁盘空间不足)")))
                            << lines.last().toStdString();
                    } else {
                        EXPECT_EQ(lines.last(), QStringLiteral("没有完成: 磁盘空间不足，已保存 %1 个文件，最后一批 %2 "
                                                               "个文件是否已保存不能确定，请重新打开目录查看。")
                                                    .arg(b.lastWrite().count())
                                                    .arg(b.lastWrite().inDoubt()));
                    }
                }
            }
        }
}

// A folder import whose commit fails at its sync: the files of that batch may be in the file at the next open
// (its log frames reached the disk), so they are neither counted nor said to be lost. Each sync of the import
// fails in turn, the disk failing on through the close of the library; what is stored at the next open lies
// between the count answered and that count with the batch in doubt.
TEST_F(ImportExportFault, AFolderImportWhoseSyncFailedCountsNothingItCannotKnow)
{
    int syncs = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(freshLibrary()));
        platform::IoFaultScope scope({IoFault::Sync, 0, EIO, true, libDir});
        QString path = folder;
        EXPECT_EQ(b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false), 40);
        syncs = IoFault::seen();
    }
    ASSERT_GT(syncs, 0);
    int inDoubt = 0;
    for (int n = 1; n <= syncs; ++n) {
        SCOPED_TRACE(n);
        freshLibrary();
        writeOutcome outcome;
        QStringList lines;
        {
            ctreebook b;
            ASSERT_TRUE(b.openDB(lib));
            QObject::connect(&b, &ctreebook::showmsg, [&lines](qintptr &, const QString &t, bool &) { lines << t; });
            platform::IoFaultScope scope({IoFault::Sync, n, EIO, true, libDir});
            QString path = folder;
            b.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false);
            outcome = b.lastWrite();
            b.closeDB();
        }
        const qint64 stored = items(lib);
        EXPECT_GE(stored, outcome.count());
        EXPECT_LE(stored, outcome.count() + outcome.inDoubt());
        if (outcome.inDoubt() > 0) {
            ++inDoubt;
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(
                lines.last(),
                QStringLiteral("导入没有完成: 磁盘读写错误, 已存入 %1 个文件。最后一批 %2 个文件是否已保存不能确定，"
                               "请重新打开书库查看。")
                    .arg(outcome.count())
                    .arg(outcome.inDoubt()));
        }
        expectSound(lib);
    }
    EXPECT_GT(inDoubt, 0) << "no sync failed at a commit";
}
