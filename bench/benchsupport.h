#pragma once
// What the window benchmarks share: the resident memory of the process, the plain-text reference of the
// reading benchmarks, the removal of fixtures kept to the end and a main() that runs them offscreen.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// The large imports' folder: `files` files of 1 KB, each starting with its number, spread over `folders`
// sub-folders d00, d01, … as file00000.txt, file00001.txt, ….
inline void writeNumberedCorpus(const QString &folder, int files, int folders)
{
    QByteArray block(1024, 'x');
    for (int i = 0; i < files; ++i) {
        const QString sub = folder + QStringLiteral("/d%1").arg(i % folders, 2, 10, QLatin1Char('0'));
        QDir().mkpath(sub);
        QFile f(sub + QStringLiteral("/file%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the corpus file %s", qPrintable(f.fileName()));
        block.replace(0, 12, QByteArray::number(i).rightJustified(12, '0'));
        f.write(block);
    }
}

// Removes `folder` and everything in it when the process ends: for the fixtures that live to the end on purpose
// (never torn down, as windows and libraries outlive the benchmarks), which would otherwise stay in /tmp run
// after run, a gigabyte at a time.
inline void removeAtExit(const QString &folder)
{
    static std::vector<std::string> folders; // made before the handler is registered, so destroyed after it ran
    if (folders.empty())
        std::atexit([] {
            for (const std::string &f : folders) {
                std::error_code failed;
                std::filesystem::remove_all(f, failed);
                if (failed)
                    std::fprintf(stderr, "could not remove %s: %s\n", f.c_str(), failed.message().c_str());
            }
        });
    folders.push_back(QFile::encodeName(folder).toStdString());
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
