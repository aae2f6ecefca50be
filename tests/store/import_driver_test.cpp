// The store's driver run as a process: its import exits 0 only when every file of the folder was stored, on
// a real disk that fills up and with a file it refuses; the files it prints are the ones in the library.
#include "libfixture.h"
#include "libraryfixture.h"
#include "smalltmpfs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
struct DriverImportCase
{
    const char *name;
    qint64 room;      // bytes left on the library's disk; -1 no disk limit
    bool withPipe;    // a named pipe in the folder, which import refuses
    int exitCode;     // what the driver must answer
    const char *told; // a line the driver must write to stderr; "" none
};

qint64 driverImportedItems(const QString &path)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path));
    return libfixture::count(b, QStringLiteral("SELECT count(*) FROM tree WHERE path = 0"));
}
} // namespace

TEST(ImportDriver, ExitsZeroOnlyWhenEveryFileWasStored)
{
#ifdef ZELVANE_BENCH_EXE
    const DriverImportCase cases[] = {
        {"all stored", -1, false, 0, ""},
        {"a refused file", -1, true, 1, "未导入 <"},
        {"disk full at the first files", 48 * 1024, false, 1, "导入没有完成: 磁盘空间不足, 已存入 "},
        {"disk full part way", 120 * 1024, false, 1, "导入没有完成: 磁盘空间不足, 已存入 "},
    };
    for (const DriverImportCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir source;
        const QString folder = source.filePath(QStringLiteral("书"));
        ASSERT_TRUE(QDir().mkpath(folder));
        constexpr int kFiles = 30;
        for (int i = 0; i < kFiles; ++i) {
            QFile f(folder + QStringLiteral("/文%1.txt").arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(libraryfixture::noise(8 * 1024, quint32(i + 1)));
        }
        if (c.withPipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/管道.txt")).constData(), 0600), 0);
        }
        testsupport::SmallTmpfs fs(1024);
        QTemporaryDir plain;
        if (c.room >= 0 && fs.path().isEmpty())
            GTEST_SKIP() << "needs root to mount a small tmpfs";
        const QString libDir = c.room >= 0 ? fs.path() : plain.path();
        const QString lib = libDir + QStringLiteral("/lib.mdb");
        {
            ctreebook maker;
            ASSERT_TRUE(maker.createBookMDB(lib));
        }
        if (c.room >= 0)
            testsupport::leaveRoom(libDir, c.room);

        QProcess p;
        p.start(QStringLiteral(ZELVANE_BENCH_EXE), {QStringLiteral("import"), folder, lib});
        ASSERT_TRUE(p.waitForFinished(180000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString told = QString::fromLocal8Bit(p.readAllStandardError());
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << told.toStdString();
        EXPECT_EQ(p.exitCode(), c.exitCode) << told.toStdString();
        if (*c.told) {
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
        }

        QFile::remove(libDir + QStringLiteral("/filler"));
        libraryfixture::expectSound(lib);
        const QRegularExpressionMatch files = QRegularExpression(QStringLiteral("^files (\\d+) ")).match(out);
        ASSERT_TRUE(files.hasMatch()) << out.toStdString();
        const qint64 stored = driverImportedItems(lib);
        EXPECT_EQ(files.captured(1).toLongLong(), stored) << "the count printed is what the library holds";
        if (c.exitCode == 0 || c.withPipe)
            EXPECT_EQ(stored, kFiles);
        else
            EXPECT_LT(stored, kFiles);
    }
#else
    GTEST_SKIP() << "zelvane-bench is not built";
#endif
}
