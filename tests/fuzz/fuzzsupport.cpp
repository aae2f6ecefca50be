// What every fuzz target needs: a Qt application object (offscreen, with widgets: code under test may make a
// message box) and a scratch folder, made once; and, for the replay program, main() over the seed corpus.
#include "fuzztarget.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {
std::unique_ptr<QTemporaryDir> g_scratch;

// The application object lives as long as the process: libFuzzer ends it with exit(), and static destructors
// run after Qt's own global state is gone.
void initialise(int *argc, char ***argv)
{
    static QApplication *app = nullptr;
    if (app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(*argc, *argv);
    g_scratch = std::make_unique<QTemporaryDir>();
}

std::map<std::string, fuzz::Target> &targets()
{
    static std::map<std::string, fuzz::Target> all;
    return all;
}
} // namespace

namespace fuzz {
bool registerTarget(const char *name, Target target)
{
    targets()[name] = target;
    return true;
}

const char *scratchFolder()
{
    static const std::string path = QFile::encodeName(g_scratch->path()).toStdString();
    return path.c_str();
}
} // namespace fuzz

#ifdef ZELVANE_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    initialise(argc, argv);
    return 0;
}
#else
// fuzz_replay <target> <file or folder>…: runs the target once on every file; fails when there is none.
int main(int argc, char **argv)
{
    initialise(&argc, &argv);
    if (argc < 3 || !targets().count(argv[1])) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>…; targets:", argv[0]);
        for (const auto &t : targets())
            std::fprintf(stderr, " %s", t.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const fuzz::Target target = targets()[argv[1]];
    int runs = 0;
    for (int i = 2; i < argc; ++i) {
        QStringList files;
        const QString arg = QFile::decodeName(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
        } else {
            files << arg;
        }
        for (const QString &f : files) {
            QFile file(f);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(f));
                return 2;
            }
            const QByteArray bytes = file.readAll();
            // Named before it runs, so that a crash names its input.
            std::fprintf(stderr, "%s\n", qPrintable(f));
            target(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()));
            ++runs;
        }
    }
    if (runs == 0) {
        std::fprintf(stderr, "%s %s: no input to run\n", argv[0], argv[1]);
        return 1;
    }
    std::fprintf(stderr, "%s: %d inputs ran\n", argv[1], runs);
    g_scratch.reset();
    std::fflush(nullptr);
    // Skips the destructors: the application object is never deleted (see initialise).
    std::_Exit(0);
}
#endif
