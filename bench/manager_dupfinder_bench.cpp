// Measures the duplicate finder's search over real libraries, and the byte confirmation of its pairs.
//
//   manager_dupfinder_bench make <folder> [items=6000] [libraries=3] [minKB=1] [maxKB=200]
//       makes <folder>/lib1.mdb … with items of random size, about a fifth of them copies of others within
//       and across the libraries; half the contents are text (stored compressed), half random bytes. Titles
//       are L<library>_<id>, so an exported file names its record.
//   manager_dupfinder_bench search <library.mdb>…
//       the search alone: time, records, groups, pairs, peak memory of the process.
//   manager_dupfinder_bench confirm <library.mdb>… <groups-out.txt>
//       the search and then both items of every pair read back and compared (on every core, one library
//       object per thread and library); writes the confirmed groups, one line each, names sorted.
//   manager_dupfinder_bench dropindex <library.mdb>
//       removes the content table's facts index from a copy made for measuring the search without it.
//   manager_dupfinder_bench
//       as `make bench` runs it: makes 6000 items of 1-64 KB over 3 libraries in a temporary folder, then
//       the search and the confirmation over them; the folder goes at the end.
#include "manager/tools/DupPairs.h"
#include "manager/tools/DupSearch.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"
#include "store/libformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

namespace {
long peakKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

QByteArray makeContent(QRandomGenerator &rng, int size, bool textLike)
{
    QByteArray b(size, '\0');
    if (textLike) {
        static const char *words[] = {"library ", "content ",  "chapter ", "history ", "story ", "notes ",
                                      "river ",   "mountain ", "city ",    "科学 ",    "文化 ",  "诗词 "};
        int at = 0;
        while (at < size) {
            const char *w = words[rng.bounded(12)];
            const int n = std::min(int(qstrlen(w)), size - at);
            memcpy(b.data() + at, w, size_t(n));
            at += n;
            if (rng.bounded(9) == 0 && at < size)
                b[at++] = char('0' + rng.bounded(10));
        }
    } else {
        for (int i = 0; i < size; ++i)
            b[i] = char(rng.bounded(256));
    }
    return b;
}

int make(const QString &folder, int items, int libraries, int minKB, int maxKB)
{
    QDir().mkpath(folder);
    QRandomGenerator rng(6000);
    std::vector<std::unique_ptr<ctreebook>> books;
    std::vector<std::unique_ptr<dao::Transaction>> txs;
    for (int k = 1; k <= libraries; ++k) {
        const QString path = folder + QStringLiteral("/lib%1.mdb").arg(k);
        QFile::remove(path);
        auto b = std::make_unique<ctreebook>();
        if (!b->createBookMDB(path) || !b->openDB(path))
            return 2;
        dao::Recordset tree = b->myRS();
        tree.AddNew();
        tree.setValue(QStringLiteral("id"), 2);
        tree.setValue(QStringLiteral("pid"), 1);
        tree.setValue(QStringLiteral("bt"), QStringLiteral("文学"));
        tree.setValue(QStringLiteral("path"), true);
        tree.Update();
        txs.push_back(std::make_unique<dao::Transaction>(b->myDB()));
        books.push_back(std::move(b));
    }
    CompressZIt zip;
    std::vector<std::pair<QByteArray, bool>> distinct;
    std::vector<qint32> nextId(size_t(libraries), 10);
    qint64 bytes = 0;
    for (int i = 0; i < items; ++i) {
        QByteArray content;
        bool textLike = false;
        if (!distinct.empty() && rng.bounded(5) == 0) {
            const auto &d = distinct[rng.bounded(quint32(distinct.size()))];
            content = d.first;
            textLike = d.second;
        } else {
            textLike = rng.bounded(2) == 0;
            const int size = int(minKB * 1024 + rng.bounded(quint32((maxKB - minKB) * 1024 + 1)));
            content = makeContent(rng, size, textLike);
            distinct.emplace_back(content, textLike);
        }
        const int k = int(rng.bounded(quint32(libraries)));
        ctreebook &b = *books[size_t(k)];
        const qint32 id = nextId[size_t(k)]++;
        const auto stored = contentCodec::encode(content, textLike, zip);
        dao::Recordset tree = b.myRS();
        tree.AddNew();
        tree.setValue(QStringLiteral("id"), id);
        tree.setValue(QStringLiteral("pid"), 2);
        tree.setValue(QStringLiteral("bt"), QStringLiteral("L%1_%2").arg(k + 1).arg(id));
        tree.setValue(QStringLiteral("path"), false);
        tree.setValue(QStringLiteral("size"), stored->size);
        tree.setValue(QStringLiteral("attr"), 32);
        tree.Update();
        dao::Recordset nr = b.nrRS();
        nr.AddNew();
        nr.setValue(QStringLiteral("id"), id);
        nr.setValue(QStringLiteral("gs"), textLike ? QStringLiteral("txt") : QStringLiteral("bin"));
        nr.setValue(QStringLiteral("size"), stored->size);
        nr.setValue(QStringLiteral("crc"), stored->crc);
        nr.setValue(QStringLiteral("zed"), stored->zed);
        nr.AppendChunk(QStringLiteral("nr"), stored->bytes);
        nr.Update();
        bytes += content.size();
        if (i % 2000 == 1999) {
            for (auto &t : txs)
                t->commit();
            txs.clear();
            for (auto &bk : books)
                txs.push_back(std::make_unique<dao::Transaction>(bk->myDB()));
        }
    }
    for (auto &t : txs)
        t->commit();
    txs.clear();
    for (auto &b : books)
        b->closeDB();
    out(QStringLiteral("made %1 items (%2 distinct), %3 MB in %4 libraries")
            .arg(items)
            .arg(distinct.size())
            .arg(double(bytes) / 1048576.0, 0, 'f', 1)
            .arg(libraries));
    return 0;
}

DupSearchHooks quietHooks()
{
    DupSearchHooks hooks;
    hooks.status = [](const QString &text, int panel) {
        if (panel == 2)
            out(QStringLiteral("panel 2: ") + text);
    };
    return hooks;
}

int search(const QStringList &paths)
{
    const long before = peakKB();
    QElapsedTimer t;
    t.start();
    DupLibraries libs;
    DupResult result;
    const DupSearchHooks hooks = quietHooks();
    // The steps of DupSearch::search, timed one by one.
    DupSearch::findSames(paths, libs, result, hooks);
    const qint64 readMs = t.elapsed();
    DupSearch::mergeByCrc(result.items, hooks);
    DupSearch::groupEqualCrc(result.items, result.groups, hooks);
    const qint64 groupMs = t.elapsed();
    DupSearch::fillTitles(result, libs);
    const qint64 ms = t.elapsed();
    out(QStringLiteral("  open and read %1 ms, merge and group %2 ms, titles %3 ms")
            .arg(readMs)
            .arg(groupMs - readMs)
            .arg(ms - groupMs));
    DupPairs pairs;
    pairs.fill(result);
    out(QStringLiteral("search: %1 ms, %2 records, %3 groups, %4 pairs; peak RSS %5 MB (%6 MB before)")
            .arg(ms)
            .arg(result.items.size())
            .arg(result.groupCount())
            .arg(pairs.count())
            .arg(double(peakKB()) / 1024.0, 0, 'f', 1)
            .arg(double(before) / 1024.0, 0, 'f', 1));
    return 0;
}

int confirm(const QStringList &paths, const QString &groupsOut)
{
    QElapsedTimer t;
    t.start();
    DupLibraries libs;
    DupResult result;
    DupSearch::search(paths, libs, result, quietHooks());
    const qint64 searchMs = t.elapsed();
    for (auto &b : libs)
        if (b)
            b->closeDB();
    // Every group with duplicates: each member read whole and compared with its original, spread over the
    // cores, each thread with its own library objects (a library object belongs to one thread).
    std::vector<const DupGroup *> work;
    for (const DupGroup &g : result.groups)
        if (g.dupCount > 0)
            work.push_back(&g);
    std::atomic<size_t> next{0};
    std::vector<std::vector<std::set<QString>>> found(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t w = 0; w < found.size(); ++w) {
        threads.emplace_back([&, w] {
            std::vector<std::unique_ptr<ctreebook>> own;
            for (const QString &p : paths) {
                auto b = std::make_unique<ctreebook>();
                b->openDBReadOnly(p);
                own.push_back(std::move(b));
            }
            for (size_t i = next++; i < work.size(); i = next++) {
                const DupGroup &g = *work[i];
                const DupItem &o = result.items[size_t(g.orig)];
                QByteArray ob;
                own[size_t(o.libNo - 1)]->getNR(o.id, ob);
                // Members equal to the original form one group; the others are left (equal CRC only).
                std::set<QString> names{QStringLiteral("L%1_%2").arg(o.libNo).arg(o.id)};
                for (qint32 d = 1; d <= g.dupCount; ++d) {
                    const DupItem &it = result.items[size_t(g.orig + d)];
                    QByteArray db;
                    if (own[size_t(it.libNo - 1)]->getNR(it.id, db) > 0 && db == ob)
                        names.insert(QStringLiteral("L%1_%2").arg(it.libNo).arg(it.id));
                }
                if (names.size() > 1)
                    found[w].push_back(std::move(names));
            }
        });
    }
    for (auto &th : threads)
        th.join();
    const qint64 totalMs = t.elapsed();
    std::vector<QString> lines;
    for (auto &per : found)
        for (auto &g : per) {
            QStringList l(g.begin(), g.end());
            lines.push_back(l.join(QLatin1Char(' ')));
        }
    std::sort(lines.begin(), lines.end());
    QFile f(groupsOut);
    if (!f.open(QIODevice::WriteOnly)) {
        out(QStringLiteral("cannot write %1: %2").arg(groupsOut, f.errorString()));
        return 2;
    }
    QTextStream ts(&f);
    for (const QString &l : lines)
        ts << l << "\n";
    ts.flush();
    if (ts.status() != QTextStream::Ok || !f.flush()) {
        out(QStringLiteral("cannot write %1: %2").arg(groupsOut, f.errorString()));
        return 2;
    }
    out(QStringLiteral("search %1 ms, search + confirmation %2 ms on %3 threads, %4 confirmed groups")
            .arg(searchMs)
            .arg(totalMs)
            .arg(found.size())
            .arg(lines.size()));
    return 0;
}

int dropIndex(const QString &path)
{
    try {
        dao::Database db = dao::Database::OpenDatabase(path);
        const QString index = db.sqliteIndexName(QStringLiteral("nr"), libformat::kContentIndex);
        if (!index.isEmpty())
            db.Execute(QStringLiteral("DROP INDEX ") + dao::Database::quoteName(index));
        db.Execute(QStringLiteral("DELETE FROM dao_indexes WHERE tbl='nr' AND name=?"), {libformat::kContentIndex});
        db.Close();
        out(QStringLiteral("dropped ") + (index.isEmpty() ? QStringLiteral("nothing") : index));
        return 0;
    } catch (const std::exception &e) {
        out(QString::fromLocal8Bit(e.what()));
        return 2;
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        QTemporaryDir dir;
        if (!dir.isValid()) {
            out(QStringLiteral("no temporary folder: ") + dir.errorString());
            return 2;
        }
        const int libraries = 3;
        if (const int failed = make(dir.path(), 6000, libraries, 1, 64))
            return failed;
        QStringList paths;
        for (int k = 1; k <= libraries; ++k)
            paths << dir.filePath(QStringLiteral("lib%1.mdb").arg(k));
        if (const int failed = search(paths))
            return failed;
        return confirm(paths, dir.filePath(QStringLiteral("groups.txt")));
    }
    if (args.size() >= 2 && args[0] == QLatin1String("make"))
        return make(args[1], args.value(2, QStringLiteral("6000")).toInt(), args.value(3, QStringLiteral("3")).toInt(),
                    args.value(4, QStringLiteral("1")).toInt(), args.value(5, QStringLiteral("200")).toInt());
    if (args.size() >= 2 && args[0] == QLatin1String("search"))
        return search(args.mid(1));
    if (args.size() >= 3 && args[0] == QLatin1String("confirm"))
        return confirm(args.mid(1, args.size() - 2), args.last());
    if (args.size() >= 2 && args[0] == QLatin1String("open")) {
        // Opening alone, for comparison with the search.
        QElapsedTimer t;
        t.start();
        std::vector<std::unique_ptr<ctreebook>> books;
        for (const QString &p : args.mid(1)) {
            books.push_back(std::make_unique<ctreebook>());
            books.back()->setMyDBName(p);
            books.back()->Initialize();
        }
        out(QStringLiteral("open: %1 ms").arg(t.elapsed()));
        return 0;
    }
    if (args.size() >= 2 && args[0] == QLatin1String("searchro")) {
        // The search's reading over libraries opened read-only, so that an open adds nothing to the file (an
        // ordinary open puts a missing facts index back): for measuring the search without that index.
        QElapsedTimer t;
        t.start();
        DupLibraries libs;
        DupResult result;
        for (const QString &p : args.mid(1)) {
            auto b = std::make_shared<ctreebook>();
            b->openDBReadOnly(p);
            DupSearch::getAllNRInfo(*b, qint16(libs.size() + 1), result.items, quietHooks());
            libs.push_back(b);
        }
        DupSearch::mergeByCrc(result.items, {});
        DupSearch::groupEqualCrc(result.items, result.groups, {});
        DupSearch::fillTitles(result, libs);
        out(QStringLiteral("read-only search: %1 ms, %2 records, %3 groups")
                .arg(t.elapsed())
                .arg(result.items.size())
                .arg(result.groupCount()));
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("dropindex"))
        return dropIndex(args[1]);
    std::fprintf(stderr, "usage: see the head of manager_dupfinder_bench.cpp\n");
    return 64;
}
