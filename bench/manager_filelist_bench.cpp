// The file pane's list filling with one folder's files, against the toolkit's own QFileSystemModel in a QTreeView
// on the same folder, one fill per process so that the memory each adds is its own. Run it on a real X server
// through bench/filelist-pairs.sh, which makes the folders and alternates the two in pairs:
//   manager_filelist_bench <ours|toolkit> <folder> <files> [select-at]
// prints one line: the time from the start of the fill until the list has every file and has painted, the
// resident memory the fill added (and per row), and the typing probe: a key posted to a text box above the list
// every 25 ms (the next once the last one has shown), each timed from its posting until the box's paint that
// shows it; how many took over 100 ms, and the longest; the window thread's longest turn: the longest gap
// between two runs of a 5 ms timer, and the most processor time the thread used between two runs; the longest
// paint of a screenful of the list after the fill, at five places from top to bottom; and a click on the first
// row after it, with its repaint: click_ms, the window thread's longest turn from the click on over the second after
// it (the selection it replaces is let go of), and input_ms, the click's handling until its repaint has ended (a
// sort waits for its worker there, running messages), and click_cpu_ms, the most processor time the window
// thread used in one of those turns. FILELIST_SHOT=<png> saves
// the window after the fill. FILELIST_VIEW=0|1|2 fills the large icons, small icons or list view instead of the
// details. FILELIST_AFTER names what is done after the fill instead of the click, as real input: click, ctrla,
// shiftend, shiftclick (on the 20th row), ctrlclick (on the 4th), sort (a click on the 名称 header, which
// reverses the order), switch (to an empty folder), timed as the click is.
#include "benchsupport.h"
#include "manager/FileListModel.h"
#include "manager/FileListView.h"
#include "manager/FilePane.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {
class FileListBenchPaints : public QObject
{
public:
    FileListBenchPaints(QWidget *widget, std::function<void()> painted) : m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
};

// Runs the event loop until done() or the deadline (in ms); false at the deadline.
bool fileListBenchRunUntil(const std::function<bool()> &done, qint64 deadlineMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > deadlineMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: manager_filelist_bench <ours|toolkit> <folder> <files> [select-at]\n");
        return 2;
    }
    const bool ours = qstrcmp(argv[1], "ours") == 0;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int files = QByteArray(argv[3]).toInt();
    const int selectAt = argc > 4 ? QByteArray(argv[4]).toInt() : 0;

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new QLineEdit(&window);
    layout->addWidget(box);
    std::unique_ptr<FilePane> pane;
    QTreeWidget *tree = nullptr;
    QAbstractItemView *list = nullptr;
    QFileSystemModel *model = nullptr;
    if (ours) {
        tree = new QTreeWidget(&window);
        tree->hide();
        auto *view = new FileListView(&window);
        layout->addWidget(view, 1);
        pane = std::make_unique<FilePane>(nullptr, tree, view);
        list = view;
        if (const QByteArray shown = qgetenv("FILELIST_VIEW"); !shown.isEmpty() && shown.toInt() < 3) {
            pane->setFileListView(shown.toInt());
            list = pane->ListView1Icons;
        }
    } else {
        auto *view = new QTreeView(&window);
        view->setUniformRowHeights(true);
        view->setRootIsDecorated(false);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        model = new QFileSystemModel(&window);
        view->setModel(model);
        layout->addWidget(view, 1);
        list = view;
    }
    window.resize(1000, 700);
    window.show();
    if (!fileListBenchRunUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 30000))
        qFatal("filelist bench: the window never showed");
    // The window settles: its first paints and the style's caches are no part of the fill.
    QElapsedTimer settle;
    settle.start();
    fileListBenchRunUntil([&] { return settle.elapsed() > 300; }, 1000);
    const long rssBefore = benchsupport::rssKb();

    QElapsedTimer clock;
    bool filled = false;
    qint64 filledAt = -1;
    qint64 shownAt = -1;
    FileListBenchPaints listPainted(list->viewport(), [&] {
        if (filled && shownAt < 0)
            shownAt = clock.nsecsElapsed();
    });
    // The typing probe.
    qint64 postedAt = -1;
    bool changed = false;
    int keys = 0;
    int slowKeys = 0;
    double worstKeyMs = 0;
    QObject::connect(box, &QLineEdit::textChanged, &window, [&] { changed = postedAt >= 0; });
    FileListBenchPaints boxPainted(box, [&] {
        if (!changed)
            return;
        const double ms = static_cast<double>(clock.nsecsElapsed() - postedAt) / 1e6;
        worstKeyMs = std::max(worstKeyMs, ms);
        slowKeys += ms > 100 ? 1 : 0;
        ++keys;
        postedAt = -1;
        changed = false;
    });
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, &window, [&] {
        if (postedAt >= 0)
            return;
        if (box->text().size() > 200)
            box->clear();
        postedAt = clock.nsecsElapsed();
        QCoreApplication::postEvent(box,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    });

    // The window thread's longest turn, in time and in the thread's own processor time (what the turn cost, less
    // the time other programs had the core: on a loaded machine the first is mostly theirs).
    qint64 lastPing = -1;
    double longestTurnMs = 0;
    const auto threadCpuNs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    qint64 lastPingCpu = -1;
    double longestTurnCpuMs = 0;
    QTimer ping;
    ping.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ping, &QTimer::timeout, &window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastPing >= 0)
            longestTurnMs = std::max(longestTurnMs, static_cast<double>(now - lastPing) / 1e6);
        lastPing = now;
        const qint64 cpu = threadCpuNs();
        if (lastPingCpu >= 0)
            longestTurnCpuMs = std::max(longestTurnCpuMs, static_cast<double>(cpu - lastPingCpu) / 1e6);
        lastPingCpu = cpu;
    });

    // The selection: a real Ctrl+A to the list, posted once select-at rows are in.
    int selected = 0;
    bool selectPosted = false;
    QTimer selecting;
    QObject::connect(&selecting, &QTimer::timeout, &window, [&] {
        const int rows = list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
        if (selectAt <= 0 || selectPosted || rows < selectAt)
            return;
        selectPosted = true;
        selecting.stop();
        QCoreApplication::postEvent(list, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier));
    });

    clock.start();
    if (selectAt > 0)
        selecting.start(1);
    typing.start(25);
    ping.start(5);
    const auto markFilled = [&] {
        if (!filled) {
            filled = true;
            filledAt = clock.nsecsElapsed();
            list->viewport()->update();
        }
    };
    if (ours) {
        QObject::connect(pane.get(), &FilePane::fileListFilled, &window, markFilled);
        pane->fillFileList(folder);
    } else {
        const auto check = [&] {
            if (model->rowCount(model->index(folder)) >= files)
                markFilled();
        };
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &window, check);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &window, check);
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &window, check);
        static_cast<QTreeView *>(list)->setRootIndex(model->setRootPath(folder));
    }
    if (!fileListBenchRunUntil([&] { return shownAt >= 0; }, 600000))
        qFatal("filelist bench: the list never filled");
    // The turns right after the fill's end (a selection put back in steps) are the fill's too.
    QElapsedTimer tail;
    tail.start();
    fileListBenchRunUntil([&] { return tail.elapsed() > 500; }, 1000);
    typing.stop();
    ping.stop();
    // The rows selected, as the pane reads them.
    selected = ours ? static_cast<int>(pane->selectedFileNames().size())
                    : static_cast<int>(list->selectionModel()->selectedRows().size());
    const int rows = list->model()->rowCount(list->rootIndex());
    QCoreApplication::processEvents();
    // A paint of the full list, at the top and at a few places down (the selection's cost per painted row).
    double worstPaintMs = 0;
    for (int step = 0; step < 5; ++step) {
        if (auto *bar = list->verticalScrollBar())
            bar->setValue(bar->maximum() * step / 4);
        QElapsedTimer painting;
        painting.start();
        list->viewport()->repaint();
        worstPaintMs = std::max(worstPaintMs, static_cast<double>(painting.nsecsElapsed()) / 1e6);
    }
    const long rssAfter = benchsupport::rssKb();
    // FILELIST_SHOT=<png>: the window after the fill, for a look at the rows and their selection.
    if (const QByteArray shot = qgetenv("FILELIST_SHOT"); !shot.isEmpty())
        window.grab().save(QString::fromLocal8Bit(shot));
    // A click on the first row after the fill (the selection it replaces is let go of), or FILELIST_AFTER's input:
    // its own handling and repaint, and the window thread's longest turn over the second after it.
    const QByteArray after = qgetenv("FILELIST_AFTER").isEmpty() ? QByteArray("click") : qgetenv("FILELIST_AFTER");
    double clickMs = 0;
    double inputMs = 0;
    double clickCpuMs = 0;
    double fillLongestTurnMs = longestTurnMs;
    double fillLongestTurnCpuMs = longestTurnCpuMs;
    if (auto *bar = list->verticalScrollBar())
        bar->setValue(0);
    if (auto *bar = list->horizontalScrollBar())
        bar->setValue(0);
    QCoreApplication::processEvents();
    const QTemporaryDir empty;
    {
        const auto clickAt = [&](QWidget *on, QPoint at, Qt::KeyboardModifiers mods) {
            QMouseEvent press(QEvent::MouseButtonPress, at, on->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
            QCoreApplication::sendEvent(on, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, on->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                mods);
            QCoreApplication::sendEvent(on, &release);
        };
        const auto rowAt = [&](int row) {
            return list->visualRect(list->model()->index(row, 0, list->rootIndex())).center();
        };
        const auto key = [&](int k, Qt::KeyboardModifiers mods) {
            QKeyEvent press(QEvent::KeyPress, k, mods);
            QCoreApplication::sendEvent(list, &press);
            QKeyEvent release(QEvent::KeyRelease, k, mods);
            QCoreApplication::sendEvent(list, &release);
        };
        list->setFocus();
        fillLongestTurnMs = longestTurnMs;
        fillLongestTurnCpuMs = longestTurnCpuMs;
        // The turns from just before the input: its own handling is one, or several where it runs messages
        // (a sort's wait for its worker).
        longestTurnMs = 0;
        longestTurnCpuMs = 0;
        ping.start(5);
        lastPing = clock.nsecsElapsed();
        lastPingCpu = threadCpuNs();
        QElapsedTimer clicking;
        clicking.start();
        if (after == "ctrla") {
            key(Qt::Key_A, Qt::ControlModifier);
        } else if (after == "shiftend") {
            key(Qt::Key_End, Qt::ShiftModifier);
        } else if (after == "shiftclick") {
            clickAt(list->viewport(), rowAt(20), Qt::ShiftModifier);
        } else if (after == "ctrlclick") {
            clickAt(list->viewport(), rowAt(3), Qt::ControlModifier);
        } else if (after == "sort" && pane) {
            QHeaderView *header = pane->ListView1->horizontalHeader();
            const int x = header->sectionViewportPosition(FileListModel::NameColumn) +
                          header->sectionSize(FileListModel::NameColumn) / 2;
            clickAt(header->viewport(), QPoint(x, header->height() / 2), Qt::NoModifier);
        } else if (after == "switch" && pane) {
            pane->fillFileList(empty.path());
        } else {
            clickAt(list->viewport(), rowAt(0), Qt::NoModifier);
        }
        list->viewport()->repaint();
        inputMs = static_cast<double>(clicking.nsecsElapsed()) / 1e6;
        // The turns after it (a selection let go of in steps, a folder's end).
        QElapsedTimer settle;
        settle.start();
        fileListBenchRunUntil([&] { return settle.elapsed() > 1000; }, 2000);
        ping.stop();
        clickMs = longestTurnMs;
        clickCpuMs = longestTurnCpuMs;
    }
    const double addedKb = static_cast<double>(rssAfter - rssBefore);
    std::printf("%s rows %d filled_ms %.0f shown_ms %.0f rss_added_MB %.1f bytes_per_row %.0f keys %d "
                "keys_over_100ms %d worst_key_ms %.0f longest_turn_ms %.0f selected %d paint_ms %.1f "
                "longest_turn_cpu_ms %.1f click_ms %.1f input_ms %.1f click_cpu_ms %.1f\n",
                ours ? "ours" : "toolkit", rows, static_cast<double>(filledAt) / 1e6,
                static_cast<double>(shownAt) / 1e6, addedKb / 1024.0, addedKb * 1024.0 / std::max(rows, 1), keys,
                slowKeys, worstKeyMs, fillLongestTurnMs, selected, worstPaintMs, fillLongestTurnCpuMs, clickMs, inputMs,
                clickCpuMs);
    std::fflush(stdout);
    return rows >= files ? 0 : 1;
}
