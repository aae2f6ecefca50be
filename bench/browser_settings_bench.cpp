// One save of ZelvaneBrowser's settings: all keys put in place as one replacement of the file, against the
// same keys written one by one (one replacement each). The outside reference is
// `dd if=/dev/zero of=x bs=<the size printed> count=1 conv=fdatasync`.
#include "benchsupport.h"
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModUIBrowser.h"
#include "common/cInifile.h"
#include "platform/IniFile.h"
#include "platform/apppath.h"
#include "ui/ModPublicMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
struct Key
{
    QString section;
    QString key;
    QString value;
};

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The keys a save writes, in order, as the window writes them.
std::vector<Key> &savedKeys()
{
    static std::vector<Key> keys;
    if (!keys.empty())
        return keys;
    platform::setAppPath(folder().path());
    ModUI::prepareBrowserProcess();
    {
        FormZelvaneBrowser w;
        w.show();
        w.formLoad(QString());
        w.saveSettings();
    }
    const QString ini = folder().filePath(QStringLiteral("ZelvaneBrowser.ini"));
    for (const QString &section : platform::IniFile::sectionNames(ini))
        for (const QString &key : platform::IniFile::keyNames(ini, section))
            keys.push_back({section, key, platform::IniFile::readString(ini, section, key, QString())});
    std::fprintf(stderr, "%zu keys, %lld bytes: %s\n", keys.size(), static_cast<long long>(QFileInfo(ini).size()),
                 qPrintable(ini));
    return keys;
}

void BM_SaveAsOneReplacement(benchmark::State &state)
{
    const std::vector<Key> &keys = savedKeys();
    const QString ini = folder().filePath(QStringLiteral("ZelvaneBrowser.ini"));
    for (auto _ : state) {
        platform::IniFile::beginBatch(ini);
        for (const Key &k : keys)
            platform::IniFile::writeString(ini, k.section, k.key, k.value);
        benchmark::DoNotOptimize(platform::IniFile::commitBatch(ini));
    }
    state.counters["keys"] = static_cast<double>(keys.size());
}

void BM_SaveKeyByKey(benchmark::State &state)
{
    const std::vector<Key> &keys = savedKeys();
    const QString ini = folder().filePath(QStringLiteral("ZelvaneBrowser.ini"));
    for (auto _ : state) {
        for (const Key &k : keys)
            platform::IniFile::writeString(ini, k.section, k.key, k.value);
    }
    state.counters["keys"] = static_cast<double>(keys.size());
}

BENCHMARK(BM_SaveAsOneReplacement)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveKeyByKey)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}
