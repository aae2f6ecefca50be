// A soak of the rule that the engine opens a file of the open library only as what it is: a large folder import
// through the main window while another program opens the library, reads it and closes it every 100 ms (the
// sqlite3 shell), while the process asks of every file of the library's folder whether it is a library, as a
// double click in the file pane does (every 50 ms, on the window's thread), and while another thread of the
// process opens each of those files through the engine directly, as a library, every 20 ms. A -shm opened as a
// library used to be unlocked whole at that connection's close, on the index's own description: the other
// program then truncated the index under the import (SIGBUS, damage).
// Not a speed measurement: a check run by hand, too large for the tests.
//
//   manager_import_probe_soak_bench [--files=N]   (default 20000 files of 1 KB in 20 folders)
//
// Counters: files, stored (items of the imported category), reads and read_failures (the other program's),
// probes (the double click's test, per file), engine_opens (the other thread's), engine_refused (of those, the
// ones the engine refused), locks_lost (times after a probe or an engine open that this process no longer held
// byte 128 of the -shm or a lock on the library), shm_shrinks (times the -shm was seen shorter, or another file,
// than just before: a rebuild of the index), integrity_ok, import_s. A SIGBUS ends the run.
#include "benchsupport.h"
#include "common/clsFilePath.h"
#include "importsetup.h"
#include "manager/FormZelvaneManager.h"
#include "manager/LibraryImport.h"
#include "platform/apppath.h"
#include "soakprobes.h"
#include "store/ctreebook.h"
#include "ui/LibraryPlaces.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace {
int g_probeFiles = 20000;
QString g_probeSelf;
constexpr int kProbeFolders = 20;

void BM_ImportWhileEveryFileOfTheFolderIsProbed(benchmark::State &state)
{
    for (auto _ : state) {
        benchsupport::ImportSetUp setUp(g_probeFiles, kProbeFolders, QStringLiteral("我的书库.mdb"));
        const QString &library = setUp.library;
        const QString libraryFolder = QFileInfo(library).absolutePath();
        const QByteArray shm = QFile::encodeName(library + QStringLiteral("-shm"));
        std::unique_ptr<FormZelvaneManager> &w = setUp.window;

        QProcess other;
        other.start(g_probeSelf, {QStringLiteral("--reader=") + library});
        other.waitForStarted();
        other.waitForReadyRead(10000);

        std::atomic<int> locksLost{0};
        const auto checkLocks = [&] {
            if (!benchsupport::holdsLock(library + QStringLiteral("-shm"), 128) ||
                !benchsupport::holdsLock(library, -1))
                ++locksLost;
        };
        const auto folderFiles = [&] {
            QStringList files;
            for (const QString &name : QDir(libraryFolder).entryList(QDir::Files))
                files << libraryFolder + QLatin1Char('/') + name;
            return files;
        };

        // The double click's test of each file, on the window's thread.
        int probes = 0;
        QTimer probe;
        probe.setInterval(50);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            for (const QString &file : folderFiles()) {
                clsFilePath().isTreeBookDB(file);
                ModPublic::libraryLockRefusal(file);
                ++probes;
                checkLocks();
            }
        });
        probe.start();

        // The engine called directly on each file, as a library, from another thread; and a watch on the index.
        std::atomic<bool> stop{false};
        std::atomic<int> engineOpens{0}, engineRefused{0}, shmShrinks{0};
        std::thread opener([&] {
            while (!stop) {
                for (const QString &file : folderFiles()) {
                    sqlite3 *db = nullptr;
                    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
                    if (rc == SQLITE_OK)
                        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
                    sqlite3_close(db);
                    ++engineOpens;
                    if ((rc & 0xff) == SQLITE_CANTOPEN)
                        ++engineRefused;
                    checkLocks();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::thread watch([&] {
            struct stat last = {};
            ::stat(shm.constData(), &last);
            while (!stop) {
                struct stat now = {};
                if (::stat(shm.constData(), &now) == 0) {
                    if (now.st_ino != last.st_ino || now.st_size < last.st_size)
                        ++shmShrinks;
                    last = now;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

        QString status;
        FormZelvaneManager *win = w.get();
        const auto connection = QObject::connect(LibraryImport::of(win), &LibraryImport::statusLine,
                                                 [&status](const QString &text) { status = text; });
        QElapsedTimer clock;
        clock.start();
        LibraryImport::of(win)->importFolderTree(QStringLiteral("1id"), setUp.folder, false, false);
        const qint64 ms = clock.elapsed();
        probe.stop();
        stop = true;
        opener.join();
        watch.join();
        QObject::disconnect(connection);
        other.terminate();
        other.waitForFinished();
        const QList<QByteArray> said = other.readAllStandardOutput().trimmed().split('\n');
        const QByteArray otherErrors = other.readAllStandardError();
        w.reset();

        qint64 stored = 0;
        QString integrity;
        {
            ctreebook r;
            r.openDBReadOnly(library);
            stored = r.myDB()
                         .OpenRecordset(QStringLiteral("SELECT count(*) FROM tree WHERE path = 0"))
                         .value(0)
                         .toLongLong();
            integrity = r.myDB().OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString();
        }
        const QList<QByteArray> last = said.isEmpty() ? QList<QByteArray>() : said.last().split(' ');
        state.counters["files"] = g_probeFiles;
        state.counters["stored"] = static_cast<double>(stored);
        state.counters["reads"] = last.size() == 2 ? last.at(0).toInt() : 0;
        state.counters["read_failures"] = last.size() == 2 ? last.at(1).toInt() : 0;
        state.counters["probes"] = probes;
        state.counters["engine_opens"] = engineOpens.load();
        state.counters["engine_refused"] = engineRefused.load();
        state.counters["locks_lost"] = locksLost.load();
        state.counters["shm_shrinks"] = shmShrinks.load();
        state.counters["integrity_ok"] = integrity == QLatin1String("ok") ? 1 : 0;
        state.counters["import_s"] = double(ms) / 1000.0;
        std::fprintf(stderr, "status: %s\nintegrity_check: %s\n", status.toUtf8().constData(),
                     integrity.toUtf8().constData());
        if (!otherErrors.isEmpty())
            std::fprintf(stderr, "%s", otherErrors.constData());
        platform::setAppPath(QString());
    }
}

BENCHMARK(BM_ImportWhileEveryFileOfTheFolderIsProbed)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    g_probeSelf = QString::fromLocal8Bit(argv[0]);
    QString reader;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            g_probeFiles = std::max(kProbeFolders, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--reader=", 9) == 0)
            reader = QString::fromLocal8Bit(argv[i] + 9);
    }
    if (!reader.isEmpty()) {
        QCoreApplication app(argc, argv);
        return benchsupport::readEvery100ms(reader);
    }
    return benchsupport::runOffscreen(argc, argv);
}
