// The memory one open of a large GBK text item adds to a fresh process of either program, as the process sees it
// (/proc/self/statm), and how soon it shows: for bench/text-open-memory.sh, which runs each open in a process of
// its own, so that nothing an earlier step freed hides what the open takes.
//   text-open-memory make <MB> <library.mdb>         a library holding one GBK novel of MB megabytes (item id printed)
//   text-open-memory open browser|manager <library.mdb> <id>
// Prints one line of figures: first screen ms, whole read ms, the window's longest stall, RSS added at the peak
// and once settled (the text still open), and the text's UTF-16 size.
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModUIBrowser.h"
#include "display/TextView.h"
#include "manager/FormZelvaneManager.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {
// Resident memory as the process sees it.
long rssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

int make(qint64 mb, const QString &library)
{
    const qint64 want = mb * 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(want + 256);
    const QString line = QStringLiteral("第%1回 话说天下大势，分久必合，合久必分。周末七国分争，并入于秦。\r\n");
    for (int i = 1; bytes.size() < want; ++i)
        bytes += platform::toAnsi(line.arg(i));
    bytes.truncate(want);
    CompressZIt zip;
    std::optional<contentCodec::StoredContent> stored = contentCodec::encode(std::move(bytes), true, zip);
    if (!stored || !stored->zed) {
        std::fprintf(stderr, "the novel could not be compressed\n");
        return 2;
    }
    ctreebook b;
    b.createBookMDB(library);
    b.openDB(library);
    const qint32 id = b.insertRec(1, QStringLiteral("长篇"), QStringLiteral("txt"), stored->bytes, stored->size,
                                  stored->crc, stored->zed, 32);
    b.closeDB();
    std::printf("%d\n", id);
    return id > 0 ? 0 : 2;
}

double ms(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

int open(const QString &program, const QString &library, qint32 id)
{
    QTemporaryDir home;
    platform::setAppPath(home.path());
    std::unique_ptr<QWidget> window;
    TextView *pane = nullptr;
    std::function<void()> show;
    if (program == u"browser") {
        ModUI::prepareBrowserProcess();
        auto *w = new FormZelvaneBrowser;
        window.reset(w);
        w->resize(1270, 880);
        w->show();
        w->formLoad(library);
        pane = w->rt1;
        show = [w, id] { w->gotoBookID(id, true, false); };
    } else {
        ModUI::prepareProcess();
        auto *w = new FormZelvaneManager;
        window.reset(w);
        w->resize(1270, 880);
        w->show();
        w->formLoad(library, nullptr);
        pane = w->rt1;
        show = [w, id] { w->showID(id); };
    }
    // Settled before: the start's own allocations are done.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const long before = rssKb();

    // The window's clock: its longest lateness while the text opens and is read.
    QElapsedTimer clock;
    clock.start();
    double last = 0, worst = 0;
    long peak = before;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = ms(clock);
        worst = qMax(worst, now - last - 10);
        last = now;
        peak = qMax(peak, rssKb());
    });
    QElapsedTimer t;
    t.start();
    last = ms(clock);
    tick.start();
    show();
    pane->repaint();
    const double first = ms(t);
    // A synchronous open has stalled the clock for all of it.
    worst = qMax(worst, ms(clock) - last - 10);
    while (pane->filling())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double whole = ms(t);
    tick.stop();
    idle.restart();
    while (idle.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const long settled = rssKb();
    peak = qMax(peak, settled);
    const double utf16 = static_cast<double>(pane->length()) * 2 / 1048576.0;
    std::printf("%-8s first %8.1f ms  whole %9.1f ms  stall %7.1f ms  peak +%7.1f MB  settled +%7.1f MB  "
                "utf16 %7.1f MB  settled/utf16 %.2f%s\n",
                qPrintable(program), first, whole, worst, (peak - before) / 1024.0, (settled - before) / 1024.0, utf16,
                (settled - before) / 1024.0 / utf16, pane->isDamaged() ? "  DAMAGED" : "");
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "make")
        return make(QByteArray(argv[2]).toLongLong(), QString::fromLocal8Bit(argv[3]));
    if (argc == 5 && QByteArray(argv[1]) == "open") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return open(QString::fromLocal8Bit(argv[2]), QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath(),
                    QByteArray(argv[4]).toInt());
    }
    std::fprintf(stderr, "usage: text-open-memory make <MB> <library.mdb> | open browser|manager <library.mdb> <id>\n");
    return 2;
}
