#pragma once
// What the text-pane benchmarks of both programs share: a GBK text item of a given size in a library, the
// figures of one open in a pane (first screen, longest stall while the rest is read, a place at 90 %, memory),
// and the outside references they are set against: QTextDocument::setPlainText of the decoded text,
// `iconv -f GB18030 -t UTF-8` of the whole file and `less +G` on it.
#include "benchsupport.h"
#include "display/TextView.h"
#include "platform/codepage.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>

namespace textpane {

struct Corpus
{
    QTemporaryDir dir;
    QString library;
    QString file; // the bytes, for the outside tools
    qint32 id = 0;
    qsizetype chars = 0;
    double setPlainTextMs = 0, iconvMs = 0, lessMs = 0;
};

inline double msOf(const std::function<void()> &run)
{
    QElapsedTimer t;
    t.start();
    run();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

inline double toolMs(const QString &shell)
{
    // The better of three runs: the file is in the page cache after the first.
    double best = 1e12;
    for (int i = 0; i < 3; ++i) {
        best = qMin(best, msOf([&] {
                        QProcess p;
                        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
                        env.remove(QStringLiteral("LESS"));
                        env.remove(QStringLiteral("LESSOPEN"));
                        p.setProcessEnvironment(env);
                        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shell});
                        p.waitForFinished(120000);
                    }));
    }
    return best;
}

// A GBK novel of `mb` megabytes as an item of a library, with its references measured once.
inline Corpus &corpus(int mb)
{
    static std::map<int, std::unique_ptr<Corpus>> made;
    std::unique_ptr<Corpus> &slot = made[mb];
    if (slot)
        return *slot;
    slot = std::make_unique<Corpus>();
    Corpus &c = *slot;
    const qint64 bytesWanted = qint64(mb) * 1024 * 1024;
    const QString line = QStringLiteral("第%1回 话说天下大势，分久必合，合久必分。周末七国分争，并入于秦。\r\n");
    QString text;
    text.reserve(bytesWanted / 2 + 64);
    for (int i = 1; text.size() * 2 < bytesWanted; ++i)
        text += line.arg(i);
    QByteArray bytes = platform::toAnsi(text).left(bytesWanted);
    const QString decoded = platform::fromAnsi(bytes);
    c.file = c.dir.filePath(QStringLiteral("text.gbk"));
    QFile out(c.file);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    out.close();
    c.library = c.dir.filePath(QStringLiteral("big.mdb"));
    ctreebook b;
    b.createBookMDB(c.library);
    b.openDB(c.library);
    // Stored compressed, as a library made with the programs' default settings holds it: whatever table of
    // formats to compress an earlier case of this process left behind (the manager's start reads its own).
    CompressZIt zip;
    const std::optional<contentCodec::StoredContent> stored = contentCodec::encode(bytes, true, zip);
    if (!stored || !stored->zed)
        qFatal("textpane: the corpus could not be compressed");
    c.id = b.insertRec(1, QStringLiteral("长篇"), QStringLiteral("txt"), stored->bytes, stored->size, stored->crc,
                       stored->zed, 32);
    b.closeDB();
    c.chars = QString(decoded).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).size();
    c.setPlainTextMs = msOf([&] {
        QTextDocument doc;
        doc.setPlainText(decoded);
        benchmark::DoNotOptimize(doc.characterCount());
    });
    c.iconvMs = toolMs(QStringLiteral("iconv -f GB18030 -t UTF-8 '%1' > /dev/null").arg(c.file));
    c.lessMs = toolMs(QStringLiteral("printf q | script -qfec \"less +G '%1'\" /dev/null > /dev/null").arg(c.file));
    return c;
}

// The longest lateness of a 10 ms timer while it runs, and the peak of the resident memory.
class LoopWatch
{
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
            m_worst = qMax(m_worst, now - m_last - 10);
            m_last = now;
            m_peakKb = qMax(m_peakKb, benchsupport::rssKb());
        });
        m_clock.start();
        m_timer.start();
    }
    double worstMs() const { return m_worst; }
    long peakKb() const { return qMax(m_peakKb, benchsupport::rssKb()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_worst = 0;
    long m_peakKb = 0;
};

// One open of the item in the pane by `open` (the program's own click path), `empty` showing something else
// first; the figures go into the benchmark's counters beside the references.
inline void measure(benchmark::State &state, TextView *pane, const std::function<void(qint32)> &open,
                    const std::function<void()> &empty)
{
    Corpus &c = corpus(static_cast<int>(state.range(0)));
    double first = 0, stall = 0, fill = 0, jump = 0;
    long added = 0, settled = 0;
    for (auto _ : state) {
        empty();
        QApplication::processEvents();
        const long before = benchsupport::rssKb();
        first = msOf([&] {
            open(c.id);
            pane->repaint();
        });
        {
            LoopWatch watch;
            fill = first + msOf([&] {
                       while (pane->filling())
                           QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                   });
            stall = watch.worstMs();
            added = watch.peakKb() - before;
        }
        // What the open keeps once its workers have let go and the freed memory has gone back: the text stays open.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settled = benchsupport::rssKb() - before;
        empty();
        QApplication::processEvents();
        const qsizetype place = c.chars * 9 / 10;
        jump = msOf([&] {
            open(c.id);
            pane->select(place, 4, true);
            while (pane->placeWaiting())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            pane->repaint();
        });
    }
    const double utf16Mb = static_cast<double>(c.chars) * 2 / 1048576.0;
    state.counters["first_screen_ms"] = first;
    state.counters["setPlainText_ms"] = c.setPlainTextMs;
    state.counters["first_vs_setPlainText"] = first / c.setPlainTextMs;
    state.counters["iconv_ms"] = c.iconvMs;
    state.counters["first_vs_iconv"] = first / c.iconvMs;
    state.counters["fill_ms"] = fill;
    state.counters["worst_stall_ms"] = stall;
    state.counters["jump90_ms"] = jump;
    state.counters["less_G_ms"] = c.lessMs;
    state.counters["jump_vs_less"] = jump / c.lessMs;
    state.counters["peak_added_MB"] = static_cast<double>(added) / 1024.0;
    state.counters["utf16_MB"] = utf16Mb;
    state.counters["peak_vs_utf16"] = static_cast<double>(added) / 1024.0 / utf16Mb;
    state.counters["settled_added_MB"] = static_cast<double>(settled) / 1024.0;
    state.counters["settled_vs_utf16"] = static_cast<double>(settled) / 1024.0 / utf16Mb;
}

} // namespace textpane
