#include "ui/BusyWaitNotice.h"

#include "common/gui/WrappedLabel.h"
#include "platform/db/BusyWait.h"
#include "platform/paintonly.h"
#include "platform/pump.h"
#include "ui/LongCommand.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <memory>
#include <utility>

namespace {
QPointer<QLabel> &busyNoticeLabel()
{
    static QPointer<QLabel> label;
    return label;
}

// The scope the wait runs in when no command runs already (inside one, the command's scope holds).
std::unique_ptr<LongCommand> &busyWaitCommand()
{
    static std::unique_ptr<LongCommand> command;
    return command;
}

// The splash windows the notice put aside: a splash stays above the windows shown after it, the notice too.
QList<QPointer<QWidget>> &busyHiddenSplashes()
{
    static QList<QPointer<QWidget>> splashes;
    return splashes;
}

// A start's splash would stand over the notice (or the notice over a part of it): it goes while the wait lasts.
void hideSplashesForNotice()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != busyNoticeLabel() && w->isVisible() && w->windowType() == Qt::SplashScreen) {
            busyHiddenSplashes().append(w);
            w->hide();
        }
}

void showHiddenSplashes()
{
    const QList<QPointer<QWidget>> splashes = std::exchange(busyHiddenSplashes(), {});
    for (const QPointer<QWidget> &w : splashes)
        if (w)
            w->show();
}

// The window the wait is made for: a close of it, or of one that owns it, is done once the wait is over.
QWidget *busyWaitOwner()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != busyNoticeLabel() && w->windowType() == Qt::Window)
            return w;
    return nullptr;
}

void showBusyNotice(qint64 waitedMs)
{
    QPointer<QLabel> &label = busyNoticeLabel();
    const bool first = !label || !label->isVisible();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (!label) {
        // Its sentence wraps, as any text, in a font too large for one line of the screen.
        auto *notice = new WrappedLabel;
        notice->setWidestLine(free.width() * 3 / 4);
        label = notice;
        label->setObjectName(QStringLiteral("BusyWaitNotice"));
        label->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setMargin(16);
        label->setAlignment(Qt::AlignCenter);
    }
    label->setText(dao::BusyWait::waitingText() + QStringLiteral("（%1 秒）").arg((waitedMs + 999) / 1000));
    // As large as its lines, over the window waited for (or the screen's middle), inside the screen's free area.
    const int width = qMin(label->sizeHint().width(), free.width());
    const QSize size(width, qMin(label->heightForWidth(width), free.height()));
    if (!first && label->size() == size)
        return;
    QPoint centre = label->geometry().center();
    if (first) {
        hideSplashesForNotice();
        const QWidget *over = busyWaitOwner();
        centre = (over ? over->frameGeometry() : free).center();
    }
    label->resize(size);
    label->move(qBound(free.left(), centre.x() - size.width() / 2, free.right() + 1 - size.width()),
                qBound(free.top(), centre.y() - size.height() / 2, free.bottom() + 1 - size.height()));
    if (first) {
        label->show();
        label->raise();
    }
}
} // namespace

bool BusyWaitNotice::passStep(qint64 waitedMs, int stepMs)
{
    if (!qApp || QThread::currentThread() != qApp->thread() || platform::PaintOnly::active())
        return false;
    // Messages run only in a command's scope; the wait is one when no command runs already.
    if (!LongCommand::running())
        busyWaitCommand() = std::make_unique<LongCommand>(busyWaitOwner());
    showBusyNotice(waitedMs);
    platform::pumpMessagesFor(stepMs);
    return true;
}

void BusyWaitNotice::waitEnded()
{
    if (!qApp || QThread::currentThread() != qApp->thread())
        return;
    if (QLabel *label = busyNoticeLabel())
        label->hide();
    showHiddenSplashes();
    busyWaitCommand().reset();
}

void BusyWaitNotice::install()
{
    dao::BusyWait::setWaiter(&BusyWaitNotice::passStep, &BusyWaitNotice::waitEnded);
}

QWidget *BusyWaitNotice::shown()
{
    QLabel *label = busyNoticeLabel();
    return label && label->isVisible() ? label : nullptr;
}
