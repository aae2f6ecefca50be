#pragma once
// What the click-to-text benchmarks of both programs share: a library with a GBK novel of 50 KB and of 50 MB,
// each stored compressed and stored as it is; a real mouse click (or double click) on the item's row in the
// tree, timed to the first paint of the text pane's viewport that shows the item's text; and each step of the
// way measured on its own against the same item, so that the share of each is seen beside the whole.
//
// The novel is varied prose made from a word list with a fixed seed, so that it compresses about as real
// prose does (near 2:1) and not as one repeated line does.
#include "benchsupport.h"
#include "display/TextView.h"
#include "platform/codepage.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"
#include "ui/LibraryTreeSink.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace clickpane {

// ---- the novel ----

// GBK prose of `bytes` bytes: chapters of paragraphs of sentences of words; words of one to four common
// characters, both drawn by rank (a few frequent, many rare), as in real text.
inline QByteArray novel(qint64 bytes)
{
    std::mt19937 gen(20261213);
    auto uniform = [&gen] { return static_cast<double>(gen() >> 5) / static_cast<double>(1u << 27); };
    auto byRank = [&](const std::vector<double> &cumulative) {
        return static_cast<size_t>(
            std::upper_bound(cumulative.begin(), cumulative.end(), uniform() * cumulative.back()) - cumulative.begin());
    };
    auto zipf = [](size_t n, double s) {
        std::vector<double> c(n);
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
            c[i] = sum += 1.0 / std::pow(static_cast<double>(i + 1), s);
        return c;
    };
    // The 3755 characters of the first level of GB2312, in an order of their own.
    std::vector<QByteArray> chars;
    for (int hi = 0xB0; hi <= 0xD7; ++hi)
        for (int lo = 0xA1; lo <= 0xFE; ++lo)
            if (!(hi == 0xD7 && lo > 0xF9))
                chars.push_back(QByteArray().append(static_cast<char>(hi)).append(static_cast<char>(lo)));
    std::shuffle(chars.begin(), chars.end(), gen);
    const std::vector<double> charRank = zipf(chars.size(), 1.0);
    std::vector<QByteArray> words(8000);
    for (QByteArray &w : words) {
        const double r = uniform();
        const int n = r < 0.35 ? 1 : r < 0.85 ? 2 : r < 0.95 ? 3 : 4;
        for (int i = 0; i < n; ++i)
            w += chars[byRank(charRank)];
    }
    const std::vector<double> wordRank = zipf(words.size(), 1.05);
    static const char *const stops[] = {"\xA3\xAC", "\xA3\xAC", "\xA3\xAC", "\xA1\xA3",
                                        "\xA1\xA3", "\xA3\xA1", "\xA3\xBF", "\xA3\xBB"}; // ，，，。。！？；
    QByteArray text;
    text.reserve(bytes + 4096);
    int chapter = 0;
    qint64 nextChapter = 0;
    while (text.size() < bytes) {
        if (text.size() >= nextChapter) {
            // 第N章 and a title of a few words.
            text += "\xB5\xDA" + QByteArray::number(++chapter) + "\xD5\xC2\xA1\xA1";
            for (int i = 0; i < 3; ++i)
                text += words[byRank(wordRank)];
            text += "\r\n\r\n";
            nextChapter = text.size() + 6000 + static_cast<qint64>(uniform() * 6000);
        }
        text += "\xA1\xA1\xA1\xA1"; // the paragraph's indent
        const int sentences = 2 + static_cast<int>(uniform() * 7);
        for (int s = 0; s < sentences; ++s) {
            const bool spoken = uniform() < 0.2;
            if (spoken)
                text += "\xA3\xBA\xA1\xB0"; // ：“
            const int n = 4 + static_cast<int>(uniform() * 14);
            for (int i = 0; i < n; ++i)
                text += words[byRank(wordRank)];
            text += stops[gen() % 8];
            if (spoken)
                text += "\xA1\xB1"; // ”
        }
        text += "\r\n";
    }
    // Cut after a whole character: every byte of the text is a pair but the ASCII of headings and line ends.
    qint64 cut = bytes;
    for (qint64 i = 0; i < cut;)
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            if (i + 2 > cut) {
                cut = i;
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    text.truncate(cut);
    return text;
}

// ---- the library ----

struct Item
{
    qint32 id = 0;
    QByteArray plain;
    contentCodec::StoredContent stored;
};

struct Library
{
    QTemporaryDir dir;
    QString path;
    qint32 category = 0;
    qint32 preface = 0; // a short text, shown before each measured click
    // Keyed by size in KB and whether stored compressed.
    std::map<std::pair<int, bool>, Item> items;
};

inline Library &library()
{
    static std::unique_ptr<Library> made;
    if (made)
        return *made;
    made = std::make_unique<Library>();
    Library &l = *made;
    l.path = l.dir.filePath(QStringLiteral("novels.mdb"));
    ctreebook b;
    if (!b.createBookMDB(l.path) || !b.openDB(l.path))
        qFatal("clickpane: the library could not be made");
    l.category = b.insertPathBT(QStringLiteral("小说"), 1, 0);
    CompressZIt zip;
    auto add = [&](const QString &title, const QByteArray &plain, bool zed) {
        Item item;
        item.plain = plain;
        const std::optional<contentCodec::StoredContent> stored = contentCodec::encode(plain, zed, zip);
        if (!stored || stored->zed != zed)
            qFatal("clickpane: the item could not be stored as asked");
        item.stored = *stored;
        item.id = b.insertRec(l.category, title, QStringLiteral("txt"), stored->bytes, stored->size, stored->crc,
                              stored->zed, 32);
        if (item.id <= 0)
            qFatal("clickpane: the item could not be stored");
        return item;
    };
    l.preface = add(QStringLiteral("序"), novel(2000), true).id;
    for (int kb : {50, 50 * 1024}) {
        const QByteArray plain = novel(qint64(kb) * 1024);
        for (bool zed : {true, false})
            l.items[{kb, zed}] = add(QStringLiteral("%1 KB %2").arg(kb).arg(zed ? "z" : "raw"), plain, zed);
        const Item &z = l.items[{kb, true}];
        std::printf("novel of %d KB: stored compressed in %lld KB (%.2f:1)\n", kb,
                    static_cast<long long>(z.stored.bytes.size() / 1024),
                    static_cast<double>(plain.size()) / static_cast<double>(z.stored.bytes.size()));
    }
    b.closeDB();
    return l;
}

// ---- one click, timed ----

inline double msSince(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Times from the click to the first paint of the pane's viewport that shows `start`, and notes what else was
// painted on the way: a frame flushed while neither the previous content nor the new text showed.
class PaintWatch : public QObject
{
public:
    PaintWatch(TextView *pane, std::function<bool()> contentShown)
        : m_pane(pane), m_contentShown(std::move(contentShown))
    {
        m_pane->viewport()->installEventFilter(this);
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    void arm(const QString &start, const QElapsedTimer *clock)
    {
        m_start = start;
        m_clock = clock;
        m_paintMs = -1;
        m_emptyFrames = 0;
        m_frames = 0;
    }
    double paintMs() const { return m_paintMs; }
    int emptyFrames() const { return m_emptyFrames; }
    int frames() const { return m_frames; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_clock || m_paintMs >= 0)
            return false;
        if (watched == m_pane->viewport() && event->type() == QEvent::Paint) {
            if (m_pane->isVisible() && m_pane->document()->firstBlock().text().startsWith(m_start))
                m_paintMs = msSince(*m_clock);
        } else if (event->type() == QEvent::UpdateRequest && watched == m_pane->window()) {
            // A frame of the whole window about to be drawn.
            ++m_frames;
            if (!m_contentShown())
                ++m_emptyFrames;
        }
        return false;
    }

private:
    TextView *m_pane;
    std::function<bool()> m_contentShown;
    QString m_start;
    const QElapsedTimer *m_clock = nullptr;
    double m_paintMs = -1;
    int m_emptyFrames = 0;
    int m_frames = 0;
};

// Lets every pending event through, the text's reading behind the screen included.
inline void settle(TextView *pane)
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        while (pane->filling())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QApplication::processEvents();
}

inline QPoint rowCentre(QTreeWidget *tree, qint32 id)
{
    QTreeWidgetItem *item = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(id));
    if (!item)
        qFatal("clickpane: the item is not in the tree");
    tree->scrollToItem(item);
    return tree->visualItemRect(item).center();
}

// The files the click may write: the library (and SQLite's side files) and the settings files beside it.
inline std::map<QString, std::pair<qint64, qint64>> fileStamps(const QString &folder)
{
    std::map<QString, std::pair<qint64, qint64>> stamps;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
        stamps[f.fileName()] = {f.lastModified().toMSecsSinceEpoch(), f.size()};
    return stamps;
}

inline int filesWritten(const std::map<QString, std::pair<qint64, qint64>> &before,
                        const std::map<QString, std::pair<qint64, qint64>> &after, QStringList *names)
{
    int n = 0;
    for (const auto &[name, stamp] : after) {
        auto it = before.find(name);
        if (it == before.end() || it->second != stamp) {
            ++n;
            *names << name;
        }
    }
    return n;
}

// What a program gives the benchmark: its window's parts and its own click on a row.
struct Program
{
    QTreeWidget *tree = nullptr;
    TextView *pane = nullptr;
    // Clicks the row as a user does; `clicked` is called between the first click and the double click of
    // a program that opens on a double click (not timed: a person's hand takes longer).
    std::function<void(QPoint, const std::function<void()> &)> click;
    // Whether the window shows a content (the last one or the new text), for the empty-frame count.
    std::function<bool()> contentShown;
    // The folder whose files a click might write.
    QString folder;
};

// Whether the window shows a content: its list, or the text pane with a text in it.
inline std::function<bool()> contentShownIn(QWidget *list, TextView *pane)
{
    return [list, pane] { return list->isVisible() || (pane->isVisible() && !pane->document()->isEmpty()); };
}

// The cases both programs are measured on: 50 KB and 50 MB, stored compressed (1) and as it is (0).
inline void clickCases(benchmark::internal::Benchmark *b)
{
    b->Args({50, 1})->Args({50, 0})->Args({50 * 1024, 1})->Args({50 * 1024, 0});
    b->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double medianMs(int runs, F &&run)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        v.push_back(msSince(t));
    }
    return median(v);
}

// The click, timed, and the steps of the way measured on their own; into the benchmark's counters.
inline void measure(benchmark::State &state, const char *program, Program &p)
{
    Library &l = library();
    const int kb = static_cast<int>(state.range(0));
    const bool zed = state.range(1) != 0;
    const Item &item = l.items.at({kb, zed});
    const QString start = platform::fromAnsi(item.plain.left(64)).section(QLatin1Char('\r'), 0, 0);
    PaintWatch watch(p.pane, p.contentShown);
    std::vector<double> clicks, firstClicks, handlers;
    int emptyFrames = 0, frames = 0, writes = 0;
    QStringList written;
    for (auto _ : state) {
        state.PauseTiming();
        p.click(rowCentre(p.tree, l.preface), {});
        settle(p.pane);
        const auto before = fileStamps(p.folder);
        const QPoint at = rowCentre(p.tree, item.id);
        state.ResumeTiming();
        QElapsedTimer clock;
        double firstClick = 0;
        clock.start();
        watch.arm(start, &clock);
        p.click(at, [&] {
            firstClick = msSince(clock);
            settle(p.pane);
            clock.restart();
        });
        const double handled = msSince(clock);
        QElapsedTimer limit;
        limit.start();
        while (watch.paintMs() < 0 && limit.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        state.PauseTiming();
        if (watch.paintMs() < 0)
            state.SkipWithError("the text was never painted");
        clicks.push_back(watch.paintMs());
        firstClicks.push_back(firstClick);
        handlers.push_back(handled);
        emptyFrames += watch.emptyFrames();
        frames += watch.frames();
        settle(p.pane);
        writes += filesWritten(before, fileStamps(p.folder), &written);
        state.ResumeTiming();
    }
    watch.arm(QString(), nullptr);

    // The steps, each on its own, on the same item.
    ctreebook b;
    b.openDB(l.path);
    contentCodec::StoredContent row;
    QString gs;
    // Another row between: the store keeps the row it stands on.
    std::vector<double> reads;
    for (int i = 0; i < 5; ++i) {
        b.getNRStored(l.preface, row, gs);
        reads.push_back(medianMs(1, [&] { b.getNRStored(item.id, row, gs); }));
    }
    const double readRow = median(reads);
    // What the window reads of a long item itself since the rest went to a worker.
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        b.getNRStored(l.preface, row, gs);
        bool whole = true;
        ctreebook::StoredRowPlace place;
        starts.push_back(medianMs(1, [&] {
            b.getNRStart(item.id, TextView::kHeadBytes + TextView::kHeadBytes / 256 + 4096, row, gs, whole, place);
        }));
    }
    const double readStart = median(starts);
    QByteArray plain;
    const bool streamed = item.plain.size() >= TextView::kStreamFrom;
    CompressZIt zip;
    // What the window waits for: a long text's start only, a short one's whole, checked.
    const double inflate = medianMs(5, [&] {
        if (streamed)
            contentCodec::decodeHead(item.stored, TextView::kHeadBytes, plain);
        else
            contentCodec::decode(item.stored.bytes, item.stored.zed, item.stored.size, item.stored.crc, zip, plain);
    });
    const QByteArray firstWindow = item.plain.left(2 * TextView::kWindow + 1024);
    const double decode = medianMs(5, [&] { benchmark::DoNotOptimize(platform::fromAnsi(firstWindow).size()); });
    // The box's fill and its first paint (which lays the lines out), in the program's own pane.
    std::vector<double> fills, paints;
    for (int i = 0; i < 5; ++i) {
        fills.push_back(medianMs(1, [&] { p.pane->setAnsiText(firstWindow); }));
        paints.push_back(medianMs(1, [&] { p.pane->viewport()->repaint(); }));
    }
    const double layout = median(fills) - decode;
    const double paint = median(paints);
    b.closeDB();

    const double total = median(clicks);
    const double windowRead = streamed ? readStart : readRow;
    state.counters["click_to_text_ms"] = total;
    state.counters["handler_ms"] = median(handlers);
    state.counters["first_click_ms"] = median(firstClicks);
    state.counters["read_row_ms"] = readRow;
    state.counters["read_start_ms"] = readStart;
    state.counters["inflate_ms"] = inflate;
    state.counters["decode_ms"] = decode;
    state.counters["fill_ms"] = layout;
    state.counters["paint_ms"] = paint;
    state.counters["empty_frames"] = emptyFrames;
    state.counters["frames"] = frames;
    state.counters["files_written"] = writes;
    std::printf(
        "%s %d KB %s: click→text %.1f ms (the click's handler returns at %.1f: the text is painted inside it%s)\n"
        "  whole row read %.1f, its start %.1f (the window reads the start of a long text, a short one whole)\n"
        "  shares of it: read on the window %.1f (%.0f%%), inflate %.1f (%.0f%%), decode %.1f (%.0f%%), "
        "fill %.1f (%.0f%%), layout and paint %.1f (%.0f%%); the rest (tree, status, history, panes) %.1f (%.0f%%)\n"
        "  frames %d, empty %d; files written: %s\n",
        program, kb, zed ? "compressed" : "raw", total, median(handlers),
        firstClicks.back() > 0
            ? QStringLiteral(", first click %1 before").arg(median(firstClicks), 0, 'f', 1).toUtf8().constData()
            : "",
        readRow, readStart, windowRead, 100 * windowRead / total, inflate, 100 * inflate / total, decode,
        100 * decode / total, layout, 100 * layout / total, paint, 100 * paint / total,
        total - windowRead - inflate - decode - layout - paint,
        100 * (total - windowRead - inflate - decode - layout - paint) / total, frames, emptyFrames,
        written.isEmpty() ? "none" : written.join(QLatin1Char(' ')).toUtf8().constData());
    std::fflush(stdout);
}

} // namespace clickpane
