#pragma once
// What the window benchmarks share: the resident memory of the process, the plain-text reference of the
// reading benchmarks and a main() that runs them offscreen.
#include <QApplication>
#include <QFile>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace benchsupport {

// Resident set size of this process in KB (0 when /proc cannot be read).
inline long rssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// QTextDocument::setPlainText of the text, and the memory it adds: what the reading panes are measured against.
inline void setPlainTextReference(benchmark::State &state, const QString &text)
{
    const long before = rssKb();
    long after = before;
    for (auto _ : state) {
        QTextDocument doc;
        doc.setPlainText(text);
        benchmark::DoNotOptimize(doc.characterCount());
        after = rssKb();
    }
    state.counters["rss_added_MB"] = static_cast<double>(after - before) / 1024.0;
}

// Runs the registered benchmarks inside an offscreen application.
inline int runOffscreen(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
