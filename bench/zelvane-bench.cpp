// zelvane-bench: drives the store without windows, for measurements and for checks from outside.
//
//   zelvane-bench import <folder> <library.mdb>   imports the folder under a top category (the library is
//                                                  created when missing); prints the files stored, bytes and
//                                                  seconds; exits 1 when a file was not stored (the disk
//                                                  failed, or the file was refused)
//   zelvane-bench export <library.mdb> <folder>   writes the whole library into the folder; prints the items
//                                                  met and written; exits 1 when an item was not written
//                                                  (failed, or cut off from the root)
//   zelvane-bench verify <library.mdb>            reads every item through the content codec, walks the tree
//                                                  from the root, runs the engine's quick check; exits 1 on
//                                                  any damage, 3 when the disk failed a read (no damage seen)
//   export, verify, copy and search open the library read-only: nothing is written into it.
//   zelvane-bench copy <library.mdb> <copy.mdb>   duplicates the library into a new file (dupicateDB) and, when
//                                                  the sqlite3 shell is there, times its ".backup" of the same
//                                                  file; prints both times and their ratio
//   zelvane-bench copy --alone <library.mdb> <copy.mdb>
//                                                  only the copy, so that the whole process can be timed
//                                                  against the sqlite3 shell's whole process
//   zelvane-bench search titles <library.mdb> <key>
//                                                  times the item title search and the sqlite3 shell's LIKE
//                                                  count on the same file; prints both and their ratio
//   zelvane-bench search content <library.mdb> <key> <format> [<exported folder> [<gzipped folder>]]
//                                                  times the content search below the root (items of that
//                                                  format), its processor time (and the whole process's up to
//                                                  its end, the start included), grep -rlF over the exported
//                                                  files and ugrep -z -rlF over the same files gzip-compressed
//   zelvane-bench search fill-titles <new library.mdb> <items>
//                                                  makes a library of that many titled items to search
//   zelvane-bench search floor <library.mdb>      times inflating every compressed item once on one thread,
//                                                  rows read beforehand: the least the content search can cost;
//                                                  and the CRC pass over the same plain bytes (and libdeflate's)
//
// The environment variable ZELVANE_THREADS sets how many threads import compresses on at most (it starts more
// only while its writing waits for them), and export, verify and the content search inflate on (one per core
// when unset, at most four for export), to compare one thread with many.
//
// Exit codes: 0 done, 1 damage found, files not imported or items not exported, 2 the library or folder could not be
// used, 64 usage.
#include "common/clsFilePath.h"
#include "platform/codepage.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/pump.h"
#include "store/Modcrc32.h"
#include "store/ctreebook.h"
#include "store/librarySearch.h"
#include "store/libverify.h"
#include "store/storehooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <libdeflate.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// The driver has no windows: its pump only runs the event loop's pending work. Defined here, it keeps the
// platform's pump, which flushes the window system's connection through Qt Gui, out of the link, and with it
// Qt Gui and the dozens of window-system libraries every start would map and relocate.
namespace platform {
void pumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
} // namespace platform

namespace {
void out(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void err(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

int usage()
{
    err(QStringLiteral(
        "usage: zelvane-bench import <folder> <library.mdb>\n"
        "       zelvane-bench export <library.mdb> <folder>\n"
        "       zelvane-bench verify <library.mdb>\n"
        "       zelvane-bench copy [--alone] <library.mdb> <copy.mdb>\n"
        "       zelvane-bench search fill-titles <new library.mdb> <items>\n"
        "       zelvane-bench search floor <library.mdb>\n"
        "       zelvane-bench search titles <library.mdb> <key>\n"
        "       zelvane-bench search content <library.mdb> <key> <format> [<exported folder> [<gzipped folder>]]"));
    return 64;
}

// Damage and refusals are reported by the store as status lines; the driver passes them on to stderr.
void echoStatusLines(ctreebook &book, bool verbose)
{
    QObject::connect(&book, &ctreebook::showmsg, [verbose](qintptr &, const QString &text, bool &handled) {
        handled = true;
        if (verbose || !(text.startsWith(QStringLiteral("正在")) || text == QStringLiteral("导出完成.")))
            err(text);
    });
}

// Checks, exports and searches only read: the file is opened so that nothing can be written into it.
bool openToRead(ctreebook &book, const QString &file)
{
    if (!book.openDBReadOnly(file)) {
        err(QStringLiteral("cannot open %1: %2").arg(file, book.lastError()));
        return false;
    }
    return true;
}

bool openLibrary(ctreebook &book, const QString &file)
{
    if (!book.openDB(file)) {
        err(QStringLiteral("cannot open %1: %2").arg(file, book.lastError()));
        return false;
    }
    return true;
}

QString rate(double bytes, double seconds)
{
    return seconds > 0 ? QString::number(bytes / seconds / 1e6, 'f', 1) : QStringLiteral("-");
}

int runImport(const QString &folder, const QString &library, bool verbose)
{
    clsFilePath fp;
    if (!fp.pathExist(folder)) {
        err(QStringLiteral("no such folder: %1").arg(folder));
        return 2;
    }
    const double sourceBytes = fp.pathTotalSize(folder);
    ctreebook book;
    echoStatusLines(book, verbose);
    if (!QFileInfo::exists(library) && !book.createBookMDB(library)) {
        err(QStringLiteral("cannot create %1: %2").arg(library, book.lastError()));
        return 2;
    }
    if (!openLibrary(book, library))
        return 2;
    QElapsedTimer timer;
    timer.start();
    QString path = QFileInfo(folder).absoluteFilePath();
    const qint32 files = book.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false);
    const writeOutcome stored = book.lastWrite();
    book.closeDB();
    const double seconds = timer.nsecsElapsed() / 1e9;
    out(QStringLiteral("files %1 bytes %2 seconds %3 MB/s %4")
            .arg(files)
            .arg(qint64(sourceBytes))
            .arg(seconds, 0, 'f', 3)
            .arg(rate(sourceBytes, seconds)));
    // The store has said which files were left out and why; "done" is only for an import that stored all.
    return stored.complete() ? 0 : 1;
}

int runExport(const QString &library, const QString &folder, bool verbose)
{
    ctreebook book;
    echoStatusLines(book, verbose);
    if (!openToRead(book, library))
        return 2;
    QElapsedTimer timer;
    timer.start();
    QString path = folder;
    const qint32 items = book.saveToFileLX(1, path);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint32 missed = book.exportMissed();
    const qint64 written = book.lastWrite().count();
    const qsizetype catalogDamage = book.catalogDamage().size();
    book.closeDB();
    // The store counts the files it wrote; walking the folder again would time work unzip does not do.
    out(QStringLiteral("items %1 written %2 not-written %3 seconds %4")
            .arg(items)
            .arg(written)
            .arg(missed)
            .arg(seconds, 0, 'f', 3));
    if (missed > 0 || catalogDamage > 0)
        return 1;
    return items > 0 ? 0 : 2;
}

int runVerify(const QString &library, bool verbose)
{
    ctreebook book;
    echoStatusLines(book, verbose);
    if (!openToRead(book, library))
        return 2;
    QElapsedTimer timer;
    timer.start();
    const libverify::report r = libverify::check(book);
    const double seconds = timer.nsecsElapsed() / 1e9;
    book.closeDB();
    for (const QString &line : r.lines)
        err(line);
    // A read the disk failed is not damage: it is counted apart, and the check is not whole.
    out(QStringLiteral("items %1 bytes %2 damaged %3 unreadable %4 unreachable %5 orphans %6 seconds %7")
            .arg(r.items)
            .arg(r.bytes)
            .arg(r.problems())
            .arg(r.unreadable)
            .arg(r.unreachable)
            .arg(r.orphanContent)
            .arg(seconds, 0, 'f', 3));
    return r.problems() > 0 ? 1 : r.unreadable > 0 ? 3 : 0;
}

int runCopy(const QString &library, const QString &copy, bool alone, bool verbose)
{
    if (QFileInfo::exists(copy)) {
        err(QStringLiteral("%1 exists; the copy needs a new file").arg(copy));
        return 2;
    }
    ctreebook book;
    echoStatusLines(book, verbose);
    // The copy only reads its source.
    if (!openToRead(book, library))
        return 2;
    const double bytes = QFileInfo(library).size();
    QElapsedTimer timer;
    timer.start();
    const bool ok = book.dupicateDB(copy, QString(), QString());
    const double ours = timer.nsecsElapsed() / 1e9;
    book.closeDB();
    out(QStringLiteral("dupicateDB ok %1 bytes %2 seconds %3 MB/s %4")
            .arg(ok ? 1 : 0)
            .arg(qint64(bytes))
            .arg(ours, 0, 'f', 3)
            .arg(rate(bytes, ours)));
    if (!ok) {
        err(QStringLiteral("copy failed: %1").arg(book.lastWrite().reason()));
        return 2;
    }
    if (alone)
        return 0;

    // The engine's own page copy of the same file is the floor any row-by-row copy is measured against.
    const QString backup = copy + QStringLiteral(".backup");
    QFile::remove(backup);
    QProcess shell;
    timer.restart();
    const QString quoted = QString(backup).replace(QLatin1Char('\''), QStringLiteral("''"));
    shell.start(QStringLiteral("sqlite3"), {library, QStringLiteral(".backup '%1'").arg(quoted)});
    if (!shell.waitForStarted() || !shell.waitForFinished(-1) || shell.exitCode() != 0) {
        err(QStringLiteral("sqlite3 .backup not run: %1").arg(QString::fromLocal8Bit(shell.readAllStandardError())));
        return 0;
    }
    const double theirs = timer.nsecsElapsed() / 1e9;
    QFile::remove(backup);
    out(QStringLiteral("sqlite3 .backup seconds %1 MB/s %2 ratio %3")
            .arg(theirs, 0, 'f', 3)
            .arg(rate(bytes, theirs))
            .arg(theirs > 0 ? ours / theirs : 0.0, 0, 'f', 2));
    return 0;
}
// ---- search: title and content searches against the sqlite3 shell and grep ----

// Counts the hits a search lists, without any widget.
class countingList : public viewsinks::ListSink
{
public:
    int rows = 0;
    void setEnabled(bool) override {}
    void clear() override { rows = 0; }
    int count() const override { return rows; }
    bool addRow(const viewsinks::ListRow &) override
    {
        ++rows;
        return true;
    }
    void setTag(const QString &) override {}
};

// Runs a program and answers its seconds (-1 when it could not run) and its standard output.
double timedRun(const QString &program, const QStringList &arguments, QByteArray &output)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(program, arguments);
    if (!p.waitForStarted() || !p.waitForFinished(-1))
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    output = p.readAllStandardOutput();
    return seconds;
}

// A library of n items in 200 categories whose titles mix Chinese words, Latin letters and numbers.
int fillTitles(const QString &library, qint32 n)
{
    ctreebook book;
    if (QFileInfo::exists(library)) {
        err(QStringLiteral("%1 exists").arg(library));
        return 2;
    }
    if (!book.createBookMDB(library) || !openLibrary(book, library))
        return 2;
    static const char *const words[] = {"书库", "文章",  "目录",    "内容",   "标题", "历史",   "地理",
                                        "数学", "语文",  "故事",    "诗词",   "小说", "春天",   "秋天",
                                        "山水", "江河",  "城市",    "乡村",   "学生", "老师",   "Alpha",
                                        "Beta", "notes", "Chapter", "O'Neil", "data", "report", "guide"};
    constexpr int nWords = int(sizeof(words) / sizeof(words[0]));
    quint32 seed = 42;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    try {
        dao::Recordset rs = book.myRS();
        qint32 id = 1;
        for (qint32 done = 0; done < n;) {
            dao::Transaction t(book.myDB());
            for (int k = 0; k < 5000 && done < n; ++k) {
                const bool category = (done + k) % 1000 == 0 || id == 1;
                ++id;
                QString title;
                for (int w = 0, nw = 2 + int(next() % 4); w < nw; ++w)
                    title += QString::fromUtf8(words[next() % nWords]);
                title += QString::number(next());
                rs.AddNew();
                rs.setValue(QStringLiteral("id"), id);
                rs.setValue(QStringLiteral("pid"), category ? 1 : 2 + ((id - 2) / 1000) * 1000);
                rs.setValue(QStringLiteral("bt"), title.left(book.btSize()));
                rs.setValue(QStringLiteral("path"), category);
                rs.setValue(QStringLiteral("attr"), category ? 16 : 32);
                rs.Update();
                if (!category)
                    ++done;
            }
            t.commit();
        }
    } catch (const dao::Error &e) {
        err(QStringLiteral("cannot fill %1: %2").arg(library, e.description()));
        return 2;
    }
    book.closeDB();
    out(QStringLiteral("items %1").arg(n));
    return 0;
}

// Runs a file search tool in the C locale and answers its seconds (-1 when it could not run) and the number of
// files it listed.
double timedFileSearch(const QString &program, const QStringList &arguments, int &files)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    p.start(program, arguments);
    files = 0;
    if (!p.waitForStarted() || !p.waitForFinished(-1)) {
        err(QStringLiteral("%1 did not run: %2").arg(program, p.errorString()));
        return -1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    files = int(p.readAllStandardOutput().count('\n'));
    return seconds;
}

// The processor time of every thread of this process so far, in seconds.
double processCpuSeconds()
{
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0)
        return 0; // shown as no time: the figure beside it, the wall time, still stands
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Where the floor keeps what it computes, so that no pass is left out as unused.
volatile quint32 kept = 0;

// search floor <library>: the least one core must spend on the content search, inflating every compressed
// item once into one buffer with the store's inflater, the rows read beforehand and not counted.
int runInflateFloor(const QString &library)
{
    std::vector<std::pair<QByteArray, qint64>> rows;
    try {
        const std::shared_ptr<dao::Connection> c = dao::Connection::openReadOnly(library);
        dao::Statement s(*c, QStringLiteral("SELECT [nr], [size] FROM [nr] WHERE [zed] AND [nr] IS NOT NULL"));
        while (s.step())
            rows.emplace_back(s.column(0).toByteArray(), s.column(1).toLongLong());
    } catch (const dao::Error &e) {
        err(QStringLiteral("cannot read %1: %2").arg(library, e.description()));
        return 2;
    }
    qint64 largest = 0, plainBytes = 0;
    for (const auto &row : rows)
        largest = std::max(largest, row.second);
    std::vector<char> buffer(static_cast<size_t>(std::max<qint64>(largest, 1)));
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    if (!d) {
        err(QStringLiteral("no memory for the inflater"));
        return 2;
    }
    // The best of three runs: the floor is what the work needs, not what the other load of the machine adds.
    double best = -1;
    qint64 failed = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        failed = plainBytes = 0;
        for (const auto &[stored, size] : rows) {
            size_t produced = 0;
            if (libdeflate_zlib_decompress(d, stored.constData(), size_t(stored.size()), buffer.data(), size_t(size),
                                           &produced) != LIBDEFLATE_SUCCESS)
                ++failed;
            plainBytes += qint64(produced);
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = best < 0 ? seconds : std::min(best, seconds);
    }
    // The CRC check the search adds to each item, over its plain bytes while they are in cache, with the store's
    // CRC and with libdeflate's; best of three as well.
    double crcBest = -1, libdeflateBest = -1;
    quint32 sink = 0;
    for (int run = 0; run < 3; ++run) {
        qint64 ours = 0, theirs = 0;
        for (const auto &[stored, size] : rows) {
            libdeflate_zlib_decompress(d, stored.constData(), size_t(stored.size()), buffer.data(), size_t(size),
                                       nullptr);
            QElapsedTimer timer;
            timer.start();
            sink ^= Modcrc32::crc32Update(0, buffer.data(), size);
            const qint64 mid = timer.nsecsElapsed();
            sink ^= libdeflate_crc32(0, buffer.data(), size_t(size));
            theirs += timer.nsecsElapsed() - mid;
            ours += mid;
        }
        crcBest = crcBest < 0 ? ours / 1e9 : std::min(crcBest, ours / 1e9);
        libdeflateBest = libdeflateBest < 0 ? theirs / 1e9 : std::min(libdeflateBest, theirs / 1e9);
    }
    libdeflate_free_decompressor(d);
    out(QStringLiteral("inflate floor items %1 bytes %2 seconds %3")
            .arg(rows.size())
            .arg(plainBytes)
            .arg(best, 0, 'f', 4));
    kept = sink;
    out(QStringLiteral("crc pass seconds %1 (libdeflate's %2)").arg(crcBest, 0, 'f', 4).arg(libdeflateBest, 0, 'f', 4));
    if (failed > 0) {
        err(QStringLiteral("%1 items did not inflate").arg(failed));
        return 1;
    }
    return 0;
}

// search titles <library> <key>: the item title search, then the sqlite3 shell's LIKE count on the file.
// search content <library> <key> <filter> [<exported folder> [<gzipped folder>]]: the content search below the
// root, then grep -rlF of the key's ANSI bytes over the exported files of that format, and ugrep -z -rlF over
// the gzipped ones.
int runSearch(const QStringList &args, bool verbose)
{
    if (args.size() == 4 && args[1] == QLatin1String("fill-titles"))
        return fillTitles(args[2], args[3].toInt());
    if (args.size() == 3 && args[1] == QLatin1String("floor"))
        return runInflateFloor(args[2]);
    const bool titles = args.size() == 4 && args[1] == QLatin1String("titles");
    const bool content = args.size() >= 5 && args.size() <= 7 && args[1] == QLatin1String("content");
    if (!titles && !content)
        return usage();
    const QString library = args[2], key = args[3];
    ctreebook book;
    echoStatusLines(book, verbose);
    if (!openToRead(book, library))
        return 2;
    countingList list;
    QElapsedTimer timer;
    const double cpuBefore = processCpuSeconds();
    timer.start();
    book.clearLastError();
    contentSearchOutcome found;
    QString titleError;
    if (titles) {
        const readResult<qint32> titleHits = book.searchKeyToLVW(key, list, false);
        found.hits = titleHits.value();
        titleError = titleHits.reason();
    } else {
        found = librarySearch(book).searchKeyToLVWNROutcome(key, list, 1, args[4]);
    }
    const qint32 hits = found.hits;
    const double ours = timer.nsecsElapsed() / 1e9;
    const double processAtEnd = processCpuSeconds();
    const double cpu = processAtEnd - cpuBefore;
    book.closeDB();
    out(QStringLiteral("%1 hits %2 seconds %3").arg(titles ? "titles" : "content").arg(hits).arg(ours, 0, 'f', 4));
    // A search that could not read everything is no measurement, and its count is no answer.
    if (!found.complete() || (titles && !titleError.isEmpty())) {
        err(titles ? QStringLiteral("查找没有完成: ") + titleError : found.note());
        return 1;
    }
    // Every thread's time, the workers' included: what the search costs the machine beside how long it took.
    out(QStringLiteral("cpu seconds %1").arg(cpu, 0, 'f', 4));
    // And the whole process's so far: its start, the library's opening and the search.
    out(QStringLiteral("process cpu seconds %1").arg(processAtEnd, 0, 'f', 4));

    QByteArray output;
    double theirs = -1;
    if (titles) {
        QString literal = key;
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        theirs = timedRun(
            QStringLiteral("sqlite3"),
            {library, QStringLiteral("SELECT count(*) FROM tree WHERE path = 0 AND bt LIKE '%%1%'").arg(literal)},
            output);
        out(QStringLiteral("sqlite3 LIKE hits %1 seconds %2")
                .arg(QString::fromLatin1(output.trimmed()))
                .arg(theirs, 0, 'f', 4));
    } else if (args.size() >= 6) {
        // The tools get the key as the ANSI bytes the items hold, from a file (arguments are UTF-8), in the C locale.
        QTemporaryFile keyFile;
        if (!keyFile.open() || keyFile.write(platform::toAnsi(key)) < 0 || !keyFile.flush()) {
            err(QStringLiteral("cannot write the key for grep"));
            return 2;
        }
        int files = 0;
        theirs = timedFileSearch(QStringLiteral("grep"),
                                 {QStringLiteral("-rlF"), QStringLiteral("--include=*.") + args[4],
                                  QStringLiteral("-f"), keyFile.fileName(), args[5]},
                                 files);
        out(QStringLiteral("grep -rlF files %1 seconds %2").arg(files).arg(theirs, 0, 'f', 4));
        if (args.size() == 7) {
            // The same files gzip-compressed: ugrep must inflate every one of them, as the search must.
            const double zipped = timedFileSearch(QStringLiteral("ugrep"),
                                                  {QStringLiteral("-z"), QStringLiteral("-rlF"),
                                                   QStringLiteral("--include=*.") + args[4] + QStringLiteral(".gz"),
                                                   QStringLiteral("-f"), keyFile.fileName(), args[6]},
                                                  files);
            out(QStringLiteral("ugrep -z -rlF files %1 seconds %2").arg(files).arg(zipped, 0, 'f', 4));
            if (zipped > 0)
                out(QStringLiteral("ugrep ratio %1").arg(ours / zipped, 0, 'f', 2));
        }
    }
    if (theirs > 0)
        out(QStringLiteral("ratio %1").arg(ours / theirs, 0, 'f', 2));
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Nothing here may wait for a person.
    storehooks::setMessageBox([](const QString &prompt, int, const QString &) {
        err(prompt);
        return int(storehooks::vbNo);
    });
    QStringList args = app.arguments().mid(1);
    const bool verbose = args.removeAll(QStringLiteral("-v")) > 0;
    if (args.size() == 3 && args[0] == QLatin1String("import"))
        return runImport(args[1], args[2], verbose);
    if (args.size() == 3 && args[0] == QLatin1String("export"))
        return runExport(args[1], args[2], verbose);
    if (args.size() == 2 && args[0] == QLatin1String("verify"))
        return runVerify(args[1], verbose);
    if (args.size() == 3 && args[0] == QLatin1String("copy"))
        return runCopy(args[1], args[2], false, verbose);
    if (args.size() == 4 && args[0] == QLatin1String("copy") && args[1] == QLatin1String("--alone"))
        return runCopy(args[2], args[3], true, verbose);
    if (args.size() >= 2 && args[0] == QLatin1String("search"))
        return runSearch(args, verbose);
    return usage();
}
