// The memory one open of a large GBK text item adds to a fresh process of either program, as the process sees it
// (/proc/self/statm), and how soon it shows: for bench/text-open-memory.sh, which runs each open in a process of
// its own, so that nothing an earlier step freed hides what the open takes.
//   text-open-memory make <MB> <library.mdb>         a library holding one GBK novel of MB megabytes (item id printed)
//   text-open-memory open browser|manager <library.mdb> <id>
//   text-open-memory reader|save <library.mdb> <id> [joined]
//   text-open-memory next <library.mdb> <id> [joined]
//   text-open-memory edit <library.mdb> <id> [reading]
// Prints one line of figures: first screen ms, whole read ms, the window's longest stall, RSS added at the peak
// and once settled (the text still open), and the text's UTF-16 size. `reader` opens the browser's full-screen
// reader on the text read whole in the pane, `save` saves the manager's pane into the item (both measured from
// there on); with `joined`, the way both went before: the whole text joined and given to the reader's view, or
// joined and converted whole for the save. `next` opens the reader on the short text just before the item (make
// puts one there) and steps to the item with the reader's next button; with `joined`, the way the step went
// before: the item's whole text decoded and given to the reader. `edit` types a character at the top of the
// manager's pane, presses Ctrl+End and saves, as a user would (measured from the first key on); with `reading`,
// from the moment the text is shown, while the pane still reads it.
#include "browser/FormBook.h"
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
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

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
    // The short text the reader steps from.
    b.insertText(1, QStringLiteral("楔子"), QStringLiteral("列位看官：你道此书从何而来？\r\n"), 0);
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

// Either program's main window on the library, in a fresh process, at a desktop's size.
std::unique_ptr<FormZelvaneBrowser> startBrowser(const QString &library)
{
    ModUI::prepareBrowserProcess();
    auto w = std::make_unique<FormZelvaneBrowser>();
    w->resize(1270, 880);
    w->show();
    w->formLoad(library);
    return w;
}
std::unique_ptr<FormZelvaneManager> startManager(const QString &library)
{
    ModUI::prepareProcess();
    auto w = std::make_unique<FormZelvaneManager>();
    w->resize(1270, 880);
    w->show();
    w->formLoad(library, nullptr);
    return w;
}

int open(const QString &program, const QString &library, qint32 id)
{
    QTemporaryDir home;
    platform::setAppPath(home.path());
    std::unique_ptr<QWidget> window;
    TextView *pane = nullptr;
    std::function<void()> show;
    if (program == u"browser") {
        auto *w = startBrowser(library).release();
        window.reset(w);
        pane = w->rt1;
        show = [w, id] { w->gotoBookID(id, true, false); };
    } else {
        auto *w = startManager(library).release();
        window.reset(w);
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
void settle(int msWanted)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < msWanted)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The window's clock while a step runs: its longest lateness; and the resident memory's peak, sampled on a
// thread of its own, since a step that holds the window holds its timers too.
struct StepWatch
{
    QElapsedTimer clock;
    double last = 0, worst = 0;
    long peak = 0;
    QTimer tick;
    std::atomic<long> sampled{0};
    std::atomic<bool> stop{false};
    std::thread sampler;

    explicit StepWatch(long before) : peak(before), sampled(before)
    {
        sampler = std::thread([this] {
            while (!stop.load()) {
                const long now = rssKb();
                if (now > sampled.load())
                    sampled.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        clock.start();
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const double now = ms(clock);
            worst = qMax(worst, now - last - 10);
            last = now;
            peak = qMax(peak, rssKb());
        });
        last = ms(clock);
        tick.start();
    }
    ~StepWatch()
    {
        stop = true;
        sampler.join();
    }
    // After a step that held the window: the clock stood still for all of it.
    void held()
    {
        worst = qMax(worst, ms(clock) - last - 10);
        peak = qMax(peak, rssKb());
    }
    long peakKb() const { return qMax(peak, sampled.load()); }
};

int step(const QString &what, const QString &library, qint32 id, bool joined)
{
    QTemporaryDir home;
    platform::setAppPath(home.path());
    std::unique_ptr<QWidget> window;
    TextView *pane = nullptr;
    FormZelvaneBrowser *browser = nullptr;
    FormZelvaneManager *manager = nullptr;
    if (what == u"reader") {
        browser = startBrowser(library).release();
        window.reset(browser);
        browser->gotoBookID(id, true, false);
        pane = browser->rt1;
    } else {
        manager = startManager(library).release();
        window.reset(manager);
        manager->showID(id);
        pane = manager->rt1;
    }
    while (pane->filling())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    settle(1000);
    const long before = rssKb();
    StepWatch watch(before);
    QElapsedTimer t;
    t.start();
    std::unique_ptr<TextView> joinedView;
    TextView *shown = nullptr;
    bool ok = true;
    if (browser) {
        if (joined) {
            // As the reader took it before: the whole text joined and given to a view of the reader's windowing.
            joinedView = std::make_unique<TextView>();
            joinedView->setWindowing(FormBook::kWindow, FormBook::kMargin, FormBook::kSnap);
            joinedView->resize(1270, 880);
            joinedView->show();
            joinedView->setWholeText(TextView::oneCharLineEnds(pane->wholeText()));
            shown = joinedView.get();
        } else {
            browser->showFullScreenText();
            shown = browser->book()->rt1;
        }
        shown->repaint();
    } else if (joined) {
        // As the save went before: joined, line ends restored and converted whole, then stored.
        QByteArray bytes = platform::toAnsi(pane->wholeText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
        ok = manager->cbooks()->putNR(id, bytes);
    } else {
        manager->saveTextPane();
        ok = manager->panelText(1).endsWith(QStringLiteral("内容被保存。"));
    }
    watch.held();
    const double first = ms(t);
    settle(2000);
    const long settled = rssKb();
    const long peak = qMax(watch.peakKb(), settled);
    const double utf16 = static_cast<double>(pane->length()) * 2 / 1048576.0;
    std::printf("%-8s %-6s done %8.1f ms  stall %7.1f ms  peak +%7.1f MB  settled +%7.1f MB  utf16 %7.1f MB%s\n",
                qPrintable(what), joined ? "joined" : "shared", first, watch.worst, (peak - before) / 1024.0,
                (settled - before) / 1024.0, utf16, ok ? "" : "  FAILED");
    return ok ? 0 : 1;
}

// A key pressed and released on the widget, as the keyboard sends it.
void press(QWidget *to, int key, Qt::KeyboardModifiers modifiers, const QString &text = QString())
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(to, &up);
}

// The manager's pane edited at its top, taken to its end and saved.
int edit(const QString &library, qint32 id, bool reading)
{
    QTemporaryDir home;
    platform::setAppPath(home.path());
    const std::unique_ptr<FormZelvaneManager> manager = startManager(library);
    TextView *pane = manager->rt1;
    settle(1000);
    // Read whole first, or shown now and edited while it is read.
    if (!reading) {
        manager->showID(id);
        while (pane->filling())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        settle(1000);
    }
    const long before = rssKb();
    StepWatch watch(before);
    QElapsedTimer t;
    t.start();
    if (reading)
        manager->showID(id);
    const bool wasReading = pane->filling();
    pane->setFocus();
    pane->select(0, 0, true);
    press(pane, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("甲"));
    press(pane, Qt::Key_End, Qt::ControlModifier);
    watch.held();
    const double typed = ms(t);
    const double keysStall = watch.worst;
    manager->saveTextPane();
    const bool ok = manager->panelText(1).endsWith(QStringLiteral("内容被保存。"));
    watch.held();
    const double saved = ms(t);
    settle(2000);
    const long settled = rssKb();
    const long peak = qMax(watch.peakKb(), settled);
    const double utf16 = static_cast<double>(pane->length()) * 2 / 1048576.0;
    std::printf("edit     %-7s typed %8.1f ms  stall %7.1f ms  saved %9.1f ms  stall %7.1f ms  peak +%7.1f MB  "
                "settled +%7.1f MB  utf16 %7.1f MB  %s%s\n",
                reading ? "reading" : "read", typed, keysStall, saved, watch.worst, (peak - before) / 1024.0,
                (settled - before) / 1024.0, utf16,
                pane->sourceKind() == TextView::SourceKind::scratchFile ? "scratch file"
                : pane->sourceKind() == TextView::SourceKind::bytes     ? "bytes"
                                                                        : "decoded",
                ok ? (wasReading || !reading ? "" : "  (read before the keys)") : "  FAILED");
    return ok ? 0 : 1;
}

// The reader on the short text before the item, then its next button.
int next(const QString &library, qint32 id, bool joined)
{
    QTemporaryDir home;
    platform::setAppPath(home.path());
    const std::unique_ptr<FormZelvaneBrowser> browser = startBrowser(library);
    if (!browser->gotoBookID(id, true, false) || !browser->nextPrevItem(0) || browser->rt1->length() > 1000) {
        std::fprintf(stderr, "no short text before the item\n");
        return 2;
    }
    browser->showFullScreenText();
    FormBook *book = browser->book();
    settle(1000);
    const long before = rssKb();
    StepWatch watch(before);
    QElapsedTimer t;
    t.start();
    if (joined)
        book->showText(browser->showNextNR(1));
    else
        book->Command6->click();
    book->rt1->repaint();
    watch.held();
    const double first = ms(t);
    while (book->rt1->filling())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double whole = ms(t);
    settle(2000);
    const long settled = rssKb();
    const long peak = qMax(watch.peakKb(), settled);
    const double utf16 = static_cast<double>(book->rt1->length()) * 2 / 1048576.0;
    std::printf("next     %-6s first %8.1f ms  whole %9.1f ms  stall %7.1f ms  peak +%7.1f MB  settled +%7.1f MB  "
                "utf16 %7.1f MB%s\n",
                joined ? "joined" : "shared", first, whole, watch.worst, (peak - before) / 1024.0,
                (settled - before) / 1024.0, utf16, book->rt1->isDamaged() ? "  DAMAGED" : "");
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
    if ((argc == 4 || argc == 5) && (QByteArray(argv[1]) == "reader" || QByteArray(argv[1]) == "save")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return step(QString::fromLocal8Bit(argv[1]), QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(),
                    QByteArray(argv[3]).toInt(), argc == 5 && QByteArray(argv[4]) == "joined");
    }
    if ((argc == 4 || argc == 5) && QByteArray(argv[1]) == "next") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return next(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(), QByteArray(argv[3]).toInt(),
                    argc == 5 && QByteArray(argv[4]) == "joined");
    }
    if ((argc == 4 || argc == 5) && QByteArray(argv[1]) == "edit") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return edit(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(), QByteArray(argv[3]).toInt(),
                    argc == 5 && QByteArray(argv[4]) == "reading");
    }
    std::fprintf(stderr, "usage: text-open-memory make <MB> <library.mdb> | open browser|manager <library.mdb> <id> | "
                         "reader|save|next <library.mdb> <id> [joined] | edit <library.mdb> <id> [reading]\n");
    return 2;
}
