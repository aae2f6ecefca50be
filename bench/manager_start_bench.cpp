// ZelvaneManager's start with the file pane kept in a folder whose parent holds 10,000 sibling folders, against the
// same start where that parent holds none: from the window's making to its first paint, to its library shown (the
// load over: library open, its tree filled), and, with the event loop turning, to the 10,000 folders shown in the
// pane's tree. The two starts alternate in pairs, so that the machine's other load weighs on both alike; the counters
// are the medians of each and of the pair's ratios. Run it from a release build:
// `manager_start_bench --benchmark_counters_tabular=true` (STARTS=<pairs> in the environment, 5 by default).
#include "benchsupport.h"
#include "manager/FilePane.h"
#include "manager/FormZelvaneManager.h"
#include "manager/ModUIMain.h"
#include "platform/IniFile.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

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
