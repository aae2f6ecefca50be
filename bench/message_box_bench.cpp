// The long box: from asking for a message box to its text painted on the screen ("show", the iteration time), and
// the repaints of its text in sight (each painted and put on the screen at once): after a page scrolled ("page",
// twenty), a line scrolled ("line", twenty; each step a tenth of a second after the last) and its text's area made
// seven pixels narrower ("resize", ten, each at a width not asked before), their median ("_med"), mean ("_avg") and
// slowest ("_max") in milliseconds; for our box (Ours) and for the toolkit's own QMessageBox with the same text
// (Toolkit). Arguments: the text's kind (see BoxBenchKind) and its names or characters: 1 to 100,000 names, one a line
// (0/n), a paragraph of 1,000 to a million characters (1/n); for our box also a million characters of lines in every
// script (2/...) and of one paragraph of them (3/...), of distinct words of joined letters (4/...), and a paragraph of
// colour emoji (5/n). The toolkit's box does not scroll: its repaint is its label's in sight. Run on a real X server
// with a window manager:
//   tests/support/realscreen.sh build/release/bench/message_box_bench --benchmark_filter=Ours/0/
#include "common/MessageBox.h"
#include "common/gui/MessageBoxDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {
// What a box's text is made of: names one a line (`size` names), one paragraph of Chinese and Latin words, lines or
// one paragraph of every script the boxes meet, distinct words of joined letters in lines, one paragraph of colour
// emoji (flags, families, skin tones); `size` characters of each of the others.
enum BoxBenchKind { kBoxNames, kBoxParagraph, kBoxMixedLines, kBoxMixedParagraph, kBoxArabicWords, kBoxEmoji };

QString boxBenchText(int kind, int size)
{
    QString text;
    switch (kind) {
    case kBoxNames: {
        QStringList lines;
        lines.reserve(size);
        for (int i = 0; i < size; ++i)
            lines << QStringLiteral("/home/读者/下载/第%1个文件.txt").arg(i);
        return lines.join(QLatin1Char('\n'));
    }
    case kBoxParagraph:
        for (int i = 0; text.size() < size; ++i)
            text += QStringLiteral("第%1段 the quick brown fox jumps over 书库里的文件 ").arg(i);
        break;
    case kBoxArabicWords: {
        // Each word shaped otherwise than its letters alone.
        const QString letters = QStringLiteral("ابتثجحخدذرزسشصضطظعغفقكلمنهوي");
        for (quint32 i = 1; text.size() < size; ++i) {
            for (quint32 n = i * 2654435761u; n > 0; n /= 28)
                text += letters[int(n % 28)];
            text += i % 12 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        }
        break;
    }
    case kBoxEmoji: {
        const QStringList parts = {QStringLiteral("\U0001F1E8\U0001F1F3"),
                                   QStringLiteral("\U0001F1EF\U0001F1F5"),
                                   QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
                                   QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB"),
                                   QStringLiteral("\U0001F600"),
                                   QStringLiteral("\U0001F389"),
                                   QStringLiteral("\u2764\uFE0F"),
                                   QStringLiteral("\U0001F44D\U0001F3FF")};
        for (int i = 0; text.size() < size; ++i)
            text += parts[i % parts.size()] + (i % 3 == 2 ? QStringLiteral(" ") : QString());
        break;
    }
    default: {
        // Tabs, kerned pairs, joined, reordered and stacked letters, flags and families: each line shaped
        // otherwise than its characters' advances add up.
        const QStringList parts = {
            QStringLiteral("/home/读者/下载/第%1批\t甲\t乙.zip"),
            QStringLiteral("AVAV Ty To Wa LT AWAY office"),
            QStringLiteral("한국어 도서관 파일"),
            QStringLiteral("हिन्दी पुस्तकालय की फ़ाइलें"),
            QStringLiteral("ห้องสมุดหนังสือ ภาษาไทย"),
            QStringLiteral("הספרייה שלי 12 ספרים"),
            QStringLiteral("كتاب المكتبة العربية"),
            QStringLiteral("\U0001F1E8\U0001F1F3 \U0001F468\u200D\U0001F469\u200D\U0001F467 ひらがな")};
        const QChar between = kind == kBoxMixedLines ? QLatin1Char('\n') : QLatin1Char(' ');
        for (int i = 0; text.size() < size; ++i) {
            const QString part = parts[i % parts.size()];
            text += (part.contains(QStringLiteral("%1")) ? part.arg(i) : part) + between;
        }
    }
    }
    return text;
}

// The median, the mean and the slowest of some times.
struct BoxBenchSpread
{
    double median = 0;
    double mean = 0;
    double worst = 0;
};
BoxBenchSpread boxBenchSpread(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    double sum = 0;
    for (const double t : times)
        sum += t;
    return {n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, sum / double(n), times.back()};
}

// Watches the paints of the widget named `label` in the next modal box; once its first paint is on the screen
// (the events after it handled), times it, then times the repaints of the text in sight (each painted and put on
// the screen at once) after a page scrolled, after a line scrolled, and after the text's area was made narrower
// (its lines broken again at the new width, no width asked twice), and closes the box.
class BoxBenchProbe : public QObject
{
public:
    BoxBenchProbe(const char *label, const QElapsedTimer &clock) : m_name(label), m_clock(clock)
    {
        qApp->installEventFilter(this);
    }
    ~BoxBenchProbe() override { qApp->removeEventFilter(this); }
    double shownMs = 0;
    std::vector<double> page, line, resize;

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
    // Up to `times` repaints after `step`, a tenth of a second apart, while they take less than a second in all (the
    // toolkit's box repaints a long text for long).
    static void timed(QWidget *label, int times, std::vector<double> &out, const std::function<void(int)> &step)
    {
        double spent = 0;
        for (int i = 0; i < times && spent < 1000; ++i) {
            QElapsedTimer repaint;
            repaint.start();
            step(i);
            label->repaint(label->visibleRegion());
            const double ms = double(repaint.nsecsElapsed()) / 1e6;
            out.push_back(ms);
            spent += ms;
            // A reader's next key comes a tenth of a second later at the soonest: the window's work between
            // events runs meanwhile.
            QEventLoop between;
            QTimer::singleShot(100, &between, &QEventLoop::quit);
            between.exec();
        }
    }

    void measure(QWidget *label)
    {
        shownMs = double(m_clock.nsecsElapsed()) / 1e6;
        if (!label)
            return;
        auto *area =
            qobject_cast<QScrollArea *>(label->parentWidget() ? label->parentWidget()->parentWidget() : nullptr);
        QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
        // A page at a time, as a reader pages through the text; then a line (the arrow's step) at a time.
        timed(label, 20, page, [bar](int) {
            if (bar)
                bar->setValue(bar->value() + bar->pageStep());
        });
        timed(label, 20, line, [bar](int) {
            if (bar)
                bar->setValue(bar->value() + bar->singleStep());
        });
        // The area seven pixels narrower each time, and the box's layout done, as when the box is sized again.
        if (area) {
            const QSize was = area->size();
            timed(label, 10, resize, [area, was](int i) {
                area->resize(was.width() - 7 * (i + 1), was.height());
                QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            });
        }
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
    const QString text = boxBenchText(int(state.range(0)), int(state.range(1)));
    boxBenchOwner();
    std::vector<double> shown, page, line, resize;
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
        shown.push_back(probe.shownMs);
        page.insert(page.end(), probe.page.begin(), probe.page.end());
        line.insert(line.end(), probe.line.begin(), probe.line.end());
        resize.insert(resize.end(), probe.resize.begin(), probe.resize.end());
        QApplication::processEvents();
    }
    const auto put = [&state](const char *name, const std::vector<double> &times) {
        const BoxBenchSpread spread = boxBenchSpread(times);
        state.counters[std::string(name) + "_med"] = spread.median;
        state.counters[std::string(name) + "_avg"] = spread.mean;
        state.counters[std::string(name) + "_max"] = spread.worst;
    };
    state.counters["chars"] = double(text.size());
    put("show", shown);
    put("page", page);
    put("line", line);
    put("resize", resize);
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

// Five boxes of each text up to 10,000 names, one of the larger (the toolkit's takes minutes there).
void boxBenchSmall(benchmark::internal::Benchmark *b)
{
    for (const int names : {1, 100, 1000, 10000})
        b->Args({kBoxNames, names});
    b->Args({kBoxParagraph, 1000});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}
void boxBenchLarge(benchmark::internal::Benchmark *b)
{
    b->Args({kBoxNames, 100000});
    b->Args({kBoxParagraph, 100000});
    b->Args({kBoxParagraph, 1000000});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}
void boxBenchMixed(benchmark::internal::Benchmark *b)
{
    b->Args({kBoxMixedLines, 1000000});
    b->Args({kBoxMixedParagraph, 1000000});
    b->Args({kBoxArabicWords, 1000000});
    b->Args({kBoxEmoji, 100000});
    b->Args({kBoxEmoji, 1000000});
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
