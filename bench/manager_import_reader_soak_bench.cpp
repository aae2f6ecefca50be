// A soak of the manager's hold on its library: a large folder import through the main window while another
// program opens the library, reads it and closes it every 100 ms (the sqlite3 shell, as a reader of another
// program would), and while code of the manager's own process opens, reads and closes the library's files as
// plain files every 50 ms (what a file dialog's type look-up or a thumbnail did). Each such close used to drop
// the engine's locks, and the other program then rebuilt the log's index under the writer (SIGBUS, damage).
// Not a speed measurement: a check run by hand, too large for the tests.
//
//   manager_import_reader_soak_bench [--files=N]   (default 20000 files of 1 KB in 20 folders)
//
// Counters: files, stored (items of the imported category), reads (the other program's), read_failures,
// plain_closes (of the library's files in this process), locks_lost (times after such a close that this process
// no longer held byte 128 of the -shm or a lock on the library), integrity_ok, import_s. A SIGBUS ends the run.
#include "benchsupport.h"
#include "importsetup.h"
#include "manager/FormZelvaneManager.h"
#include "manager/LibraryImport.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "soakprobes.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace {
int g_files = 20000;
QString g_self;
constexpr int kFolders = 20;

void BM_ImportBesideAReaderAndPlainCloses(benchmark::State &state)
{
    for (auto _ : state) {
        benchsupport::ImportSetUp setUp(g_files, kFolders, QStringLiteral("我的书库.mdb"));
        const QString &folder = setUp.folder;
        const QString &library = setUp.library;
        std::unique_ptr<FormZelvaneManager> &w = setUp.window;

        QProcess other;
        other.start(g_self, {QStringLiteral("--reader=") + library});
        other.waitForStarted();
        other.waitForReadyRead(10000);

        // Code of this process that opens and closes the library's files beside the engine.
        int plainCloses = 0;
        int locksLost = 0;
        QTimer plain;
        plain.setInterval(50);
        QObject::connect(&plain, &QTimer::timeout, [&] {
            for (const char *suffix : {"", "-wal", "-shm"}) {
                QFile f(library + QString::fromLatin1(suffix));
                if (f.open(QIODevice::ReadOnly)) {
                    f.read(4096);
                    f.close();
                    ++plainCloses;
                }
            }
            if (!benchsupport::holdsLock(library + QStringLiteral("-shm"), 128) ||
                !benchsupport::holdsLock(library, -1))
                ++locksLost;
        });
        plain.start();

        QString status;
        FormZelvaneManager *win = w.get();
        const auto connection = QObject::connect(LibraryImport::of(win), &LibraryImport::statusLine,
                                                 [&status](const QString &text) { status = text; });
        QElapsedTimer clock;
        clock.start();
        LibraryImport::of(win)->importFolderTree(QStringLiteral("1id"), folder, false, false);
        const qint64 ms = clock.elapsed();
        plain.stop();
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
        state.counters["files"] = g_files;
        state.counters["stored"] = static_cast<double>(stored);
        state.counters["reads"] = last.size() == 2 ? last.at(0).toInt() : 0;
        state.counters["read_failures"] = last.size() == 2 ? last.at(1).toInt() : 0;
        state.counters["plain_closes"] = plainCloses;
        state.counters["locks_lost"] = locksLost;
        state.counters["integrity_ok"] = integrity == QLatin1String("ok") ? 1 : 0;
        state.counters["import_s"] = double(ms) / 1000.0;
        std::fprintf(stderr, "status: %s\nintegrity_check: %s\n", status.toUtf8().constData(),
                     integrity.toUtf8().constData());
        if (!otherErrors.isEmpty())
            std::fprintf(stderr, "%s", otherErrors.constData());
        platform::setAppPath(QString());
    }
}

BENCHMARK(BM_ImportBesideAReaderAndPlainCloses)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    g_self = QString::fromLocal8Bit(argv[0]);
    QString reader;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            g_files = std::max(kFolders, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--reader=", 9) == 0)
            reader = QString::fromLocal8Bit(argv[i] + 9);
    }
    if (!reader.isEmpty()) {
        QCoreApplication app(argc, argv);
        return benchsupport::readEvery100ms(reader);
    }
    return benchsupport::runOffscreen(argc, argv);
}
