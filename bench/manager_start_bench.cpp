// ZelvaneManager's start with the file pane kept in a folder whose parent holds 10,000 sibling folders, against the
// same start where that parent holds none: from the window's making to its first paint, to its library shown (the
// load over: library open, its tree filled), and, with the event loop turning, to the 10,000 folders shown in the
// pane's tree. The two starts alternate in pairs, so that the machine's other load weighs on both alike; the counters
// are the medians of each and of the pair's ratios. Run it from a release build:
// `manager_start_bench --benchmark_counters_tabular=true` (STARTS=<pairs> in the environment, 5 by default).
//
// BM_ManagerStartWhateverTheFileListHolds: the same start with the pane's kept folder holding 100,000 files, on a
// slow disk (each look-up of its 100 files takes 50 ms) and on a disk that hangs (its read waits until the
// measurement is over), each in pairs against a kept folder of 20 files. Beside first paint and library shown it
// reports the window thread's longest stall from the load's end until the list is in (or, for the hung folder,
// for a second): the longest wait of a key posted to the title box every 25 ms until the box's paint shows it,
// and the longest gap of a 10 ms timer beyond its interval.
#include "benchsupport.h"
#include "manager/FormZelvaneManager.h"
#include "manager/ModUIMain.h"
#include "platform/IniFile.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"

#include "manager/FileListLoader.h"
#include "manager/FilePane.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kCrowd = 10000;

struct Fixture
{
    QTemporaryDir dir;
    QString library;
    QString plainKept;   // plain/keep/内: plain holds keep only
    QString crowdedKept; // crowded/keep/内: crowded holds keep and 10,000 other folders
};

Fixture &fixture()
{
    static std::unique_ptr<Fixture> made;
    if (made)
        return *made;
    made = std::make_unique<Fixture>();
    Fixture &f = *made;
    const QString base = f.dir.path();
    f.plainKept = base + QStringLiteral("/plain/keep/内");
    f.crowdedKept = base + QStringLiteral("/crowded/keep/内");
    if (!QDir().mkpath(f.plainKept) || !QDir().mkpath(f.crowdedKept) || !QDir().mkpath(base + QStringLiteral("/app")))
        qFatal("start bench: the folders could not be made");
    QDir crowded(base + QStringLiteral("/crowded"));
    for (int i = 0; i < kCrowd; ++i) {
        if (!crowded.mkdir(QStringLiteral("书%1").arg(i, 5, 10, QLatin1Char('0'))))
            qFatal("start bench: a sibling folder could not be made");
    }
    f.library = base + QStringLiteral("/lib/藏书.mdb");
    QDir().mkpath(base + QStringLiteral("/lib"));
    ctreebook b;
    if (!b.createBookMDB(f.library) || !b.openDB(f.library))
        qFatal("start bench: the library could not be made");
    const qint32 category = b.insertPathBT(QStringLiteral("小说"), 1, 0);
    for (int i = 0; i < 200; ++i)
        b.insertText(category, QStringLiteral("第%1篇").arg(i), QStringLiteral("正文"), 0);
    b.closeDB();
    platform::setAppPath(base + QStringLiteral("/app"));
    ModUI::prepareProcess();
    return f;
}

// Calls back once, at the first paint of any widget of a window.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *window, QElapsedTimer &clock) : m_window(window), m_clock(clock)
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_at < 0 && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window)
            m_at = m_clock.nsecsElapsed();
        return false;
    }
    qint64 at() const { return m_at; }

private:
    QWidget *m_window;
    QElapsedTimer &m_clock;
    qint64 m_at = -1;
};

struct Times
{
    double paintMs = 0;
    double libraryMs = 0;
    double treeMs = 0;
};

// Whether the folder two above the chosen one (plain or crowded) shows all its subfolders.
bool crowdRead(QTreeWidget *tree, int expected)
{
    const QTreeWidgetItem *node = tree->currentItem();
    const QTreeWidgetItem *grand = node && node->parent() ? node->parent()->parent() : nullptr;
    return grand && grand->childCount() == expected;
}

Times startOnce(const QString &kept, int siblings)
{
    Fixture &f = fixture();
    const QString ini = platform::appPath() + QStringLiteral("ZelvaneManager.INI");
    platform::IniFile::writeString(ini, QStringLiteral("系统设置"), QStringLiteral("文件框目录"), kept);
    Times t;
    QElapsedTimer clock;
    clock.start();
    auto w = std::make_unique<FormZelvaneManager>();
    {
        const FirstPaint paint(w.get(), clock);
        w->resize(1270, 880);
        w->show();
        w->formLoad(f.library, nullptr);
        t.libraryMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        while (paint.at() < 0 || !crowdRead(w->tvw2, siblings + 1))
            QApplication::processEvents();
        t.treeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        t.paintMs = static_cast<double>(paint.at()) / 1e6;
    }
    if (!w->cbooks()->openOK())
        qFatal("start bench: the library did not open");
    w->close();
    QApplication::processEvents();
    w.reset();
    QApplication::processEvents();
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void BM_ManagerStartBesideTenThousandFolders(benchmark::State &state)
{
    Fixture &f = fixture();
    const int pairs =
        std::max(1, qEnvironmentVariableIntValue("STARTS") > 0 ? qEnvironmentVariableIntValue("STARTS") : 5);
    startOnce(f.plainKept, 0); // the first start of a process loads what every later one finds ready
    std::vector<double> plainPaint, crowdPaint, plainLib, crowdLib, crowdTree, ratioPaint, ratioLib;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            const Times plain = startOnce(f.plainKept, 0);
            const Times crowd = startOnce(f.crowdedKept, kCrowd);
            std::printf("pair %d: first paint %.0f / %.0f ms, library shown %.0f / %.0f ms, %d folders "
                        "read %.0f ms (none / %d beside)\n",
                        i + 1, plain.paintMs, crowd.paintMs, plain.libraryMs, crowd.libraryMs, kCrowd, crowd.treeMs,
                        kCrowd);
            std::fflush(stdout);
            plainPaint.push_back(plain.paintMs);
            crowdPaint.push_back(crowd.paintMs);
            plainLib.push_back(plain.libraryMs);
            crowdLib.push_back(crowd.libraryMs);
            crowdTree.push_back(crowd.treeMs);
            ratioPaint.push_back(crowd.paintMs / plain.paintMs);
            ratioLib.push_back(crowd.libraryMs / plain.libraryMs);
        }
    }
    state.counters["paint_none_ms"] = median(plainPaint);
    state.counters["paint_10k_ms"] = median(crowdPaint);
    state.counters["paint_ratio"] = median(ratioPaint);
    state.counters["library_none_ms"] = median(plainLib);
    state.counters["library_10k_ms"] = median(crowdLib);
    state.counters["library_ratio"] = median(ratioLib);
    state.counters["read_10k_ms"] = median(crowdTree);
}

BENCHMARK(BM_ManagerStartBesideTenThousandFolders)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the file list's own folder ----

constexpr int kManyFiles = 100000;
constexpr int kSlowFiles = 100;

struct ListFolders
{
    QString small;   // 20 files
    QString many;    // 100,000 files
    QString slow;    // 100 files, each look-up 50 ms
    QString blocked; // 100 files, its read hangs
};

void writeEmptyFiles(const QString &folder, int count)
{
    if (!QDir().mkpath(folder))
        qFatal("start bench: the folder could not be made");
    for (int i = 0; i < count; ++i) {
        const QByteArray name =
            QFile::encodeName(folder + QStringLiteral("/文件%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "x", 1) != 1)
            qFatal("start bench: a file could not be made");
        ::close(fd);
    }
}

const ListFolders &listFolders()
{
    static std::unique_ptr<ListFolders> made;
    if (made)
        return *made;
    const QString base = fixture().dir.path() + QStringLiteral("/list");
    made = std::make_unique<ListFolders>();
    made->small = base + QStringLiteral("/small");
    made->many = base + QStringLiteral("/many");
    made->slow = base + QStringLiteral("/slow");
    made->blocked = base + QStringLiteral("/blocked");
    writeEmptyFiles(made->small, 20);
    writeEmptyFiles(made->many, kManyFiles);
    writeEmptyFiles(made->slow, kSlowFiles);
    writeEmptyFiles(made->blocked, kSlowFiles);
    return *made;
}

// The hung disk: every read of the blocked folder waits at its open until the start's measurement is over.
struct HungDisk
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// Calls back at each paint of one widget.
class ShownPaint : public QObject
{
public:
    ShownPaint(QWidget *widget, std::function<void()> painted) : m_painted(std::move(painted))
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

struct ListTimes
{
    double paintMs = 0;
    double libraryMs = 0;
    double listedMs = -1; // the list in, from the window's making; -1 when it never came
    double keyMs = 0;     // the longest wait of a key until the title box shows it
    double gapMs = 0;     // the longest gap of the 10 ms timer beyond 10 ms
};

ListTimes startWithList(const QString &kept, bool hangs)
{
    Fixture &f = fixture();
    const ListFolders &folders = listFolders();
    const QString ini = platform::appPath() + QStringLiteral("ZelvaneManager.INI");
    platform::IniFile::writeString(ini, QStringLiteral("系统设置"), QStringLiteral("文件框目录"), kept);
    auto disk = std::make_shared<HungDisk>();
    FileListLoader::setReadSeam([disk, slow = folders.slow, blocked = folders.blocked](const QString &folder, int) {
        if (folder == slow) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else if (folder == blocked) {
            std::unique_lock<std::mutex> lock(disk->mutex);
            disk->opened.wait(lock, [&] { return disk->open; });
        }
        return 0;
    });
    ListTimes t;
    QElapsedTimer clock;
    clock.start();
    auto w = std::make_unique<FormZelvaneManager>();
    {
        const FirstPaint paint(w.get(), clock);
        w->resize(1270, 880);
        w->show();
        w->formLoad(f.library, nullptr);
        t.libraryMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        w->showPane(w->frame1);
        FilePane *pane = w->filePane();
        QObject::connect(pane, &FilePane::fileListFilled, w.get(),
                         [&] { t.listedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6; });
        if (!pane->fileListReading())
            t.listedMs = t.libraryMs;
        // The user types into the title box every 25 ms; each key is timed from its posting to the title box's
        // paint that shows it.
        QLineEdit *title = w->Text1;
        title->clear();
        qint64 postedAt = -1;
        bool changed = false;
        int shown = 0;
        QObject::connect(title, &QLineEdit::textChanged, w.get(), [&] { changed = postedAt >= 0; });
        ShownPaint titlePainted(title, [&] {
            if (!changed)
                return;
            t.keyMs = std::max(t.keyMs, static_cast<double>(clock.nsecsElapsed() - postedAt) / 1e6);
            postedAt = -1;
            changed = false;
            ++shown;
        });
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, w.get(), [&] {
            if (postedAt >= 0)
                return;
            postedAt = clock.nsecsElapsed();
            QCoreApplication::postEvent(
                title, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        });
        keys.start(25);
        qint64 lastTick = clock.nsecsElapsed();
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, w.get(), [&] {
            const qint64 now = clock.nsecsElapsed();
            t.gapMs = std::max(t.gapMs, static_cast<double>(now - lastTick) / 1e6 - 10.0);
            lastTick = now;
        });
        ticks.start(10);
        // A hung folder is watched for 40 keys (a second); the others until their list is in, and 8 keys at least.
        const auto over = [&] { return paint.at() >= 0 && (hangs ? shown >= 40 : t.listedMs >= 0 && shown >= 8); };
        while (!over())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        t.paintMs = static_cast<double>(paint.at()) / 1e6;
        if (hangs && pane->fileListNote().isEmpty())
            qFatal("start bench: the hung folder's list did not say it was being read");
        if (!hangs && w->ListView1->model()->rowCount() == 0)
            qFatal("start bench: the kept folder's files were not listed");
    }
    if (!w->cbooks()->openOK())
        qFatal("start bench: the library did not open");
    w->close();
    QApplication::processEvents();
    w.reset();
    disk->release();
    QApplication::processEvents();
    FileListLoader::setReadSeam({});
    return t;
}

void BM_ManagerStartWhateverTheFileListHolds(benchmark::State &state)
{
    const ListFolders &folders = listFolders();
    const int pairs =
        std::max(1, qEnvironmentVariableIntValue("STARTS") > 0 ? qEnvironmentVariableIntValue("STARTS") : 5);
    startWithList(folders.small, false); // the first start of a process loads what every later one finds ready
    struct Case
    {
        const char *name;
        QString kept;
        bool hangs;
        std::vector<double> smallPaint, paint, smallLib, lib, paintRatio, libRatio, key, gap, smallKey, listed;
    };
    Case cases[] = {{"100k", folders.many, false, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
                    {"slow", folders.slow, false, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
                    {"hung", folders.blocked, true, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}};
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            for (Case &c : cases) {
                const ListTimes small = startWithList(folders.small, false);
                const ListTimes other = startWithList(c.kept, c.hangs);
                std::printf("pair %d %s: first paint %.0f / %.0f ms, library shown %.0f / %.0f ms, longest key wait "
                            "%.0f / %.0f ms, longest timer gap %.0f / %.0f ms, list in %.0f / %.0f ms (small / %s)\n",
                            i + 1, c.name, small.paintMs, other.paintMs, small.libraryMs, other.libraryMs, small.keyMs,
                            other.keyMs, small.gapMs, other.gapMs, small.listedMs, other.listedMs, c.name);
                std::fflush(stdout);
                c.smallPaint.push_back(small.paintMs);
                c.paint.push_back(other.paintMs);
                c.smallLib.push_back(small.libraryMs);
                c.lib.push_back(other.libraryMs);
                c.paintRatio.push_back(other.paintMs / small.paintMs);
                c.libRatio.push_back(other.libraryMs / small.libraryMs);
                c.key.push_back(other.keyMs);
                c.gap.push_back(other.gapMs);
                c.smallKey.push_back(small.keyMs);
                c.listed.push_back(other.listedMs);
            }
        }
    }
    for (const Case &c : cases) {
        const std::string n = c.name;
        state.counters["paint_small_ms_" + n] = median(c.smallPaint);
        state.counters["paint_" + n + "_ms"] = median(c.paint);
        state.counters["paint_ratio_" + n] = median(c.paintRatio);
        state.counters["library_small_ms_" + n] = median(c.smallLib);
        state.counters["library_" + n + "_ms"] = median(c.lib);
        state.counters["library_ratio_" + n] = median(c.libRatio);
        state.counters["key_max_small_ms_" + n] = *std::max_element(c.smallKey.begin(), c.smallKey.end());
        state.counters["key_max_" + n + "_ms"] = *std::max_element(c.key.begin(), c.key.end());
        state.counters["gap_max_" + n + "_ms"] = *std::max_element(c.gap.begin(), c.gap.end());
        if (!c.hangs)
            state.counters["listed_" + n + "_ms"] = median(c.listed);
    }
}

BENCHMARK(BM_ManagerStartWhateverTheFileListHolds)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the tree's own case: the kept folder beside 100,000 sibling folders ----
// The kept folder tree100k/keep lies beside 100,000 folders a000000… that sort before it, so each of them comes
// into the tree above the selected node; against the small plain/keep/内. From the window's making: first paint,
// library shown, and the longest time the window thread answered nothing (a message posted every 2 ms from another
// thread, the longest it waited) from the library shown until the folder's 100,000 siblings are all in the tree.
constexpr int kTreeCrowd = 100000;

struct TreeFixture
{
    QTemporaryDir dir;
    QString kept; // tree100k/keep, beside 100,000 folders
};

TreeFixture &treeFixture()
{
    static std::unique_ptr<TreeFixture> made;
    if (made)
        return *made;
    fixture();
    made = std::make_unique<TreeFixture>();
    TreeFixture &f = *made;
    const QString crowd = f.dir.path() + QStringLiteral("/tree100k");
    f.kept = crowd + QStringLiteral("/keep");
    if (!QDir().mkpath(f.kept))
        qFatal("start bench: the tree's kept folder could not be made");
    QDir dir(crowd);
    for (int i = 0; i < kTreeCrowd; ++i) {
        if (!dir.mkdir(QStringLiteral("a%1").arg(i, 6, 10, QLatin1Char('0'))))
            qFatal("start bench: a sibling folder could not be made");
    }
    return f;
}

// The longest wait of a message posted to the window thread every 2 ms, while measuring.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_clock.start();
        m_poster = std::thread([this] {
            while (!m_stop.load()) {
                QCoreApplication::postEvent(this, new Ping(m_clock.nsecsElapsed()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~StallProbe() override
    {
        m_stop = true;
        m_poster.join();
        QCoreApplication::removePostedEvents(this);
    }
    void measure(bool on)
    {
        m_measuring = on;
        if (on)
            m_longest = 0;
    }
    double longestMs() const { return static_cast<double>(m_longest) / 1e6; }
    bool event(QEvent *event) override
    {
        if (event->type() != pingType())
            return QObject::event(event);
        if (m_measuring)
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() - static_cast<Ping *>(event)->postedAt);
        return true;
    }

private:
    static QEvent::Type pingType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    struct Ping : QEvent
    {
        explicit Ping(qint64 at) : QEvent(pingType()), postedAt(at) {}
        qint64 postedAt;
    };
    QElapsedTimer m_clock;
    std::atomic<bool> m_stop{false};
    std::thread m_poster;
    bool m_measuring = false;
    qint64 m_longest = 0;
};

struct TreeTimes
{
    double paintMs = 0;
    double libraryMs = 0;
    double readMs = 0;
    double stallMs = 0;
    bool keptInView = false;
};

TreeTimes startForTree(const QString &kept, int siblings, StallProbe &probe)
{
    Fixture &f = fixture();
    const QString ini = platform::appPath() + QStringLiteral("ZelvaneManager.INI");
    platform::IniFile::writeString(ini, QStringLiteral("系统设置"), QStringLiteral("文件框目录"), kept);
    TreeTimes t;
    QElapsedTimer clock;
    clock.start();
    auto w = std::make_unique<FormZelvaneManager>();
    {
        const FirstPaint paint(w.get(), clock);
        w->resize(1270, 880);
        w->show();
        w->formLoad(f.library, nullptr);
        t.libraryMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        probe.measure(true);
        // The user brings the file pane to the front: the tree is painted as its folders come in.
        w->showPane(w->frame1);
        const auto read = [&] {
            const QTreeWidgetItem *node = w->tvw2->currentItem();
            return node && node->parent() && node->parent()->childCount() == siblings + 1 &&
                   !w->filePane()->readingFolders();
        };
        while (paint.at() < 0 || !read())
            QApplication::processEvents();
        // The probe's last message waits for the turns that took the last folders in.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        probe.measure(false);
        t.readMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        t.paintMs = static_cast<double>(paint.at()) / 1e6;
        t.stallMs = probe.longestMs();
        const QTreeWidgetItem *node = w->tvw2->currentItem();
        t.keptInView = node && w->tvw2->viewport()->rect().contains(w->tvw2->visualItemRect(node));
    }
    if (!w->cbooks()->openOK())
        qFatal("start bench: the library did not open");
    w->close();
    QApplication::processEvents();
    w.reset();
    QApplication::processEvents();
    return t;
}

void BM_ManagerStartBesideHundredThousandFolders(benchmark::State &state)
{
    Fixture &f = fixture();
    TreeFixture &tf = treeFixture();
    const int pairs =
        std::max(1, qEnvironmentVariableIntValue("STARTS") > 0 ? qEnvironmentVariableIntValue("STARTS") : 5);
    StallProbe probe;
    startForTree(f.plainKept, 0, probe); // the first start of a process loads what every later one finds ready
    std::vector<double> plainPaint, crowdPaint, plainLib, crowdLib, plainStall, crowdStall, crowdRead, ratioPaint,
        ratioLib;
    int inView = 0;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            const TreeTimes plain = startForTree(f.plainKept, 0, probe);
            const TreeTimes crowd = startForTree(tf.kept, kTreeCrowd, probe);
            std::printf("pair %d: first paint %.0f / %.0f ms, library shown %.0f / %.0f ms, longest stall while "
                        "read %.0f / %.0f ms, %d folders read %.0f ms, kept folder %s (small / %d beside)\n",
                        i + 1, plain.paintMs, crowd.paintMs, plain.libraryMs, crowd.libraryMs, plain.stallMs,
                        crowd.stallMs, kTreeCrowd, crowd.readMs, crowd.keptInView ? "in view" : "NOT in view",
                        kTreeCrowd);
            std::fflush(stdout);
            plainPaint.push_back(plain.paintMs);
            crowdPaint.push_back(crowd.paintMs);
            plainLib.push_back(plain.libraryMs);
            crowdLib.push_back(crowd.libraryMs);
            plainStall.push_back(plain.stallMs);
            crowdStall.push_back(crowd.stallMs);
            crowdRead.push_back(crowd.readMs);
            ratioPaint.push_back(crowd.paintMs / plain.paintMs);
            ratioLib.push_back(crowd.libraryMs / plain.libraryMs);
            inView += crowd.keptInView ? 1 : 0;
        }
    }
    state.counters["paint_small_ms"] = median(plainPaint);
    state.counters["paint_100k_ms"] = median(crowdPaint);
    state.counters["paint_ratio"] = median(ratioPaint);
    state.counters["library_small_ms"] = median(plainLib);
    state.counters["library_100k_ms"] = median(crowdLib);
    state.counters["library_ratio"] = median(ratioLib);
    state.counters["stall_small_ms"] = median(plainStall);
    state.counters["stall_100k_ms"] = median(crowdStall);
    state.counters["stall_100k_max_ms"] = *std::max_element(crowdStall.begin(), crowdStall.end());
    state.counters["read_100k_ms"] = median(crowdRead);
    state.counters["kept_in_view"] = inView;
}

BENCHMARK(BM_ManagerStartBesideHundredThousandFolders)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}
