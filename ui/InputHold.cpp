#include "ui/InputHold.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

namespace {
int &holdDepth()
{
    static int depth = 0;
    return depth;
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}
} // namespace

InputHold::InputHold()
{
    ++holdDepth();
    if (qApp) {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

InputHold::~InputHold()
{
    --holdDepth();
    if (!qApp)
        return;
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    // Closed once the work has returned to the event loop, where the window's own close runs as usual; under
    // an outer hold the close is asked again, and that hold keeps it for its own end.
    for (const QPointer<QWidget> &w : std::as_const(m_closeAsked))
        QTimer::singleShot(0, qApp, [w] {
            if (w)
                w->close();
        });
}

bool InputHold::active()
{
    return holdDepth() > 0;
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserInput(event->type()))
        return true;
    if (event->type() == QEvent::Close) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->isWindow()) {
            if (!m_closeAsked.contains(w))
                m_closeAsked.append(w);
            event->ignore();
            return true;
        }
    }
    return false;
}
