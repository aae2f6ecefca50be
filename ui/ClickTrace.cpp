/*
 * Writes one stderr line per step of a tree click, each stamped in monotonic microseconds. The
 * native filter logs X button events. The application filter logs tree presses, releases, timers,
 * frame starts and pane paints. Signal hooks mark when the tree's click handlers end and when the
 * pane's text changes. A tree press arms the trace, and the pane's first paint after a text change
 * disarms it, so the lines between them belong to one click.
 */
#include "ui/ClickTrace.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {
// Whole seconds times a million plus the nanoseconds cut to microseconds: 2 s and 500000 ns give
// 2000500.
long long monotonicMicros()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The screen x and y of the rectangle's corner, then its size. A 100x20 rectangle at local (0,0)
// in a widget at screen (50,80) gives "50 80 100 20".
QString rectText(const QWidget *w, const QRect &local)
{
    const QPoint at = w->mapToGlobal(local.topLeft());
    return QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(local.width()).arg(local.height());
}
} // namespace

void ClickTrace::installIfAsked(QWidget *window, QTreeWidget *tree, QTextEdit *pane)
{
    if (qEnvironmentVariableIsEmpty("ZELVANE_CLICK_TRACE") || !window || !tree || !pane)
        return;
    // Parented to the window, so it is deleted with it. Both filters sit on the application, so
    // every object's events, the QWindow's included, pass through them.
    auto *trace = new ClickTrace(window, tree, pane);
    qApp->installEventFilter(trace);
    qApp->installNativeEventFilter(trace);
}

ClickTrace::ClickTrace(QWidget *window, QTreeWidget *tree, QTextEdit *pane)
    : QObject(window), m_window(window), m_tree(tree), m_pane(pane)
{
    // Connected after the window's own handlers: this marks their end.
    connect(tree, &QTreeWidget::itemClicked, this, [this] { line("clicked-handled"); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { line("doubleclicked-handled"); });
    connect(pane->document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_armed && !m_textChanged) {
            m_textChanged = true;
            line("text-set");
        }
    });
    line("trace-installed");
}

void ClickTrace::line(const char *what, const QString &detail) const
{
    // Each line is "zct <micros> <what>" plus " <detail>" when given. It is flushed so a reader on
    // a pipe gets it at once.
    std::fprintf(stderr, "zct %lld %s%s%s\n", monotonicMicros(), what, detail.isEmpty() ? "" : " ",
                 detail.toUtf8().constData());
    std::fflush(stderr);
}

void ClickTrace::writePlaces()
{
    QString places = QStringLiteral("pane ") + rectText(m_pane->viewport(), m_pane->viewport()->rect()) +
                     (m_pane->isVisible() ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QRect r = m_tree->visualItemRect(*it);
        // Only rows that at least partly show in the viewport are written.
        if (r.isValid() && m_tree->viewport()->rect().intersects(r))
            places += QStringLiteral("\nrow ") + rectText(m_tree->viewport(), r) + QLatin1Char(' ') + (*it)->text(0);
    }
    // The whole text is compared, so a move that changes no row or pane place writes nothing.
    if (places == m_lastPlaces)
        return;
    m_lastPlaces = places;
    for (const QString &one : places.split(QLatin1Char('\n')))
        line("place", one);
    line("places-end");
}

bool ClickTrace::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // The first byte of an X event is its type: 4 a button press, 5 its release.
    if (eventType == "xcb_generic_event_t" && message) {
        // The top bit marks an event sent by another client, so it is masked off before the type
        // is compared.
        const int type = *static_cast<const unsigned char *>(message) & 0x7f;
        if (type == 4)
            line("x-press");
        else if (type == 5)
            line("x-release");
    }
    return false;
}

bool ClickTrace::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        // Only moves delivered to the window's QWindow count.
        if (watched == static_cast<QObject *>(m_window->windowHandle()))
            writePlaces();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched == m_tree->viewport()) {
            // Each press or double-click on the tree starts a new measurement and forgets any text
            // change seen before.
            m_armed = true;
            m_textChanged = false;
            line(event->type() == QEvent::MouseButtonPress ? "tree-press" : "tree-doubleclick");
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == m_tree->viewport())
            line("tree-release");
        break;
    case QEvent::Timer:
        if (m_armed)
            line("timer", QString::fromLatin1(watched->metaObject()->className()));
        break;
    case QEvent::UpdateRequest:
        if (m_armed && watched == m_window) {
            line("frame-start");
            // Runs once the frame is painted and handed to the window system.
            QTimer::singleShot(0, this, [this] { line("frame-end"); });
        }
        break;
    case QEvent::Paint:
        if (m_armed && watched == m_pane->viewport()) {
            line(m_textChanged ? "pane-paint-text" : "pane-paint");
            // This paint ends the click's trace: timers, frames and pane paints are not written
            // again until the next tree press.
            if (m_textChanged)
                m_armed = false;
        }
        break;
    default:
        break;
    }
    // No event is ever consumed.
    return false;
}
