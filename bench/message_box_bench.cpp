// The long box: from asking for a message box to its text painted on the screen ("shown", the iteration time), and
// the repaint of its text in sight after a page of scrolling ("repaint_ms", over up to ten pages; the first page
// just after the box was shown and the slowest apart), for our box (Ours) and for the toolkit's
// own QMessageBox with the same text (Toolkit): 1, 100, 1,000, 10,000 and 100,000 names, one a line, and a text of
// a million characters (-1); for our box also a million characters of lines in every script (-2) and of one
// paragraph of them (-3), and of distinct words of joined letters (-4). The toolkit's box does not scroll: its repaint
// is its label's in sight. Run on a real X server with a window manager:
//   tests/support/realscreen.sh build/release/bench/message_box_bench --benchmark_filter=/100/
#include "common/MessageBox.h"
#include "common/gui/MessageBoxDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>

namespace {
QString boxBenchText(int names)
{
    QStringList lines;
    // A million characters of lines in every script the boxes meet (-2), or of one paragraph of them (-3): tabs,
    // kerned pairs, joined, reordered and stacked letters, flags and families, each line shaped otherwise than
    // its characters' advances add up.
    // A million characters of distinct words of joined letters, in lines (-4): each word shaped otherwise than
    // its letters alone.
    if (names == -4) {
        QString text;
        const QString letters = QStringLiteral("ابتثجحخدذرزسشصضطظعغفقكلمنهوي");
        for (quint32 i = 1; text.size() < 1000000; ++i) {
            for (quint32 n = i * 2654435761u; n > 0; n /= 28)
                text += letters[int(n % 28)];
            text += i % 12 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        }
        return text;
    }
    if (names <= -2) {
        const QStringList parts = {
            QStringLiteral("/home/读者/下载/第%1批\t甲\t乙.zip"),
            QStringLiteral("AVAV Ty To Wa LT AWAY office"),
            QStringLiteral("한국어 도서관 파일"),
            QStringLiteral("हिन्दी पुस्तकालय की फ़ाइलें"),
            QStringLiteral("ห้องสมุดหนังสือ ภาษาไทย"),
            QStringLiteral("הספרייה שלי 12 ספרים"),
            QStringLiteral("كتاب المكتبة العربية"),
            QStringLiteral("\U0001F1E8\U0001F1F3 \U0001F468\u200D\U0001F469\u200D\U0001F467 ひらがな")};
        QString text;
        const QChar between = names == -2 ? QLatin1Char('\n') : QLatin1Char(' ');
        for (int i = 0; text.size() < 1000000; ++i) {
            const QString part = parts[i % parts.size()];
            text += (part.contains(QStringLiteral("%1")) ? part.arg(i) : part) + between;
        }
        return text;
    }
    if (names < 0) {
        QString text;
        for (int i = 0; text.size() < 1000000; ++i)
            text += QStringLiteral("第%1段 the quick brown fox jumps over 书库里的文件 ").arg(i);
        return text;
    }
    lines.reserve(names);
    for (int i = 0; i < names; ++i)
        lines << QStringLiteral("/home/读者/下载/第%1个文件.txt").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// Watches the paints of the widget named `label` in the next modal box; once its first paint is on the screen
// (the events after it handled), times it, scrolls a page where it scrolls, times that repaint and closes the box.
class BoxBenchProbe : public QObject
{
public:
    BoxBenchProbe(const char *label, const QElapsedTimer &clock) : m_name(label), m_clock(clock)
    {
        qApp->installEventFilter(this);
    }
    ~BoxBenchProbe() override { qApp->removeEventFilter(this); }
    double shownMs = 0;
    // The repaint after a page of scrolling: on average, the first (just after the box was shown) and the slowest.
    double repaintMs = 0;
    double firstRepaintMs = 0;
    double worstRepaintMs = 0;

    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->objectName() == m_name) {
            m_seen = true;
            QPointer<QWidget> label = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, this, [this, label] { measure(label); });
        }
        return false;
    }

private:
    void measure(QWidget *label)
    {
        shownMs = double(m_clock.nsecsElapsed()) / 1e6;
        if (!label)
            return;
        auto *area =
            qobject_cast<QScrollArea *>(label->parentWidget() ? label->parentWidget()->parentWidget() : nullptr);
        // A page scrolled at a time, as a reader pages through the text: up to ten pages, while they take less than
        // a second in all (the toolkit's box repaints a long text for long).
        double spent = 0;
        int pages = 0;
        while (pages < 10 && spent < 1000) {
            QElapsedTimer repaint;
            repaint.start();
            if (area)
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() +
                                                    area->verticalScrollBar()->pageStep());
            label->repaint(label->visibleRegion());
            const double ms = double(repaint.nsecsElapsed()) / 1e6;
            firstRepaintMs = pages == 0 ? ms : firstRepaintMs;
            worstRepaintMs = qMax(worstRepaintMs, ms);
            spent += ms;
            ++pages;
        }
        repaintMs = spent / pages;
        if (auto *box = qobject_cast<QDialog *>(label->window()))
            box->done(0);
    }
    QString m_name;
    const QElapsedTimer &m_clock;
    bool m_seen = false;
};

QWidget &boxBenchOwner()
{
    static QWidget *owner = [] {
        auto *w = new QWidget;
        w->resize(1000, 700);
        w->show();
        QApplication::processEvents();
        return w;
    }();
    return *owner;
}

void boxBenchRun(benchmark::State &state, const char *label, const std::function<void(const QString &)> &ask)
{
    const QString text = boxBenchText(int(state.range(0)));
    boxBenchOwner();
    double repaint = 0, firstRepaint = 0, worstRepaint = 0;
    // One box first, untimed: the first box of a text shapes and caches its glyphs, in either kind of box.
    {
        QElapsedTimer clock;
        BoxBenchProbe probe(label, clock);
        clock.start();
        ask(text);
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        BoxBenchProbe probe(label, clock);
        // A box never painted (a window too tall for the X server is never mapped) is closed after two minutes.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&probe] {
            if (probe.seen())
                return;
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                box->done(0);
        });
        deadline.start(120000);
        clock.start();
        ask(text);
        if (!probe.seen()) {
            state.SkipWithError("the box was never painted in two minutes");
            break;
        }
        state.SetIterationTime(probe.shownMs / 1000.0);
        repaint += probe.repaintMs;
        firstRepaint += probe.firstRepaintMs;
        worstRepaint = qMax(worstRepaint, probe.worstRepaintMs);
        QApplication::processEvents();
    }
    state.counters["repaint_ms"] = repaint / double(state.iterations());
    state.counters["first_repaint_ms"] = firstRepaint / double(state.iterations());
    state.counters["worst_repaint_ms"] = worstRepaint;
}

void Ours(benchmark::State &state)
{
    boxBenchRun(state, "MessageBoxTextLabel", [](const QString &text) {
        MessageBox::show(&boxBenchOwner(), text, MessageBox::vbOKOnly | MessageBox::vbInformation,
                         QStringLiteral("提示"));
    });
}

void Toolkit(benchmark::State &state)
{
    boxBenchRun(state, "qt_msgbox_label", [](const QString &text) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, &boxBenchOwner());
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

// Five boxes of each size up to 10,000 names, one of the larger (the toolkit's takes minutes there).
void boxBenchSmall(benchmark::internal::Benchmark *b)
{
    for (const int names : {1, 100, 1000, 10000})
        b->Arg(names);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}
void boxBenchLarge(benchmark::internal::Benchmark *b)
{
    for (const int names : {100000, -1})
        b->Arg(names);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}
void boxBenchMixed(benchmark::internal::Benchmark *b)
{
    for (const int names : {-2, -3, -4})
        b->Arg(names);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(Ours)->Apply(boxBenchSmall);
BENCHMARK(Toolkit)->Apply(boxBenchSmall);
BENCHMARK(Ours)->Apply(boxBenchLarge);
BENCHMARK(Toolkit)->Apply(boxBenchLarge);
BENCHMARK(Ours)->Apply(boxBenchMixed);
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MessageBoxDialog::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
