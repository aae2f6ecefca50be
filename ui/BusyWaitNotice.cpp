#include "ui/BusyWaitNotice.h"

#include "platform/db/BusyWait.h"
#include "platform/pump.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {
QPointer<QLabel> &busyNoticeLabel()
{
    static QPointer<QLabel> label;
    return label;
}

} // namespace

void BusyWaitNotice::showWaited(qint64 waitedMs)
{
    if (!qApp || QThread::currentThread() != qApp->thread())
        return;
    QPointer<QLabel> &label = busyNoticeLabel();
    const bool first = !label || !label->isVisible();
    if (!label) {
        label = new QLabel;
        label->setObjectName(QStringLiteral("BusyWaitNotice"));
        label->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setMargin(16);
        label->setAlignment(Qt::AlignCenter);
    }
    label->setText(dao::BusyWait::waitingText() + QStringLiteral("（%1 秒）").arg((waitedMs + 999) / 1000));
    if (first) {
        label->adjustSize();
        const QWidget *over = QApplication::activeWindow();
        const QRect area = over ? over->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
        label->move(area.center() - label->rect().center());
        label->show();
        // Gone once the program runs its messages again: the wait has ended by then.
        QTimer::singleShot(0, label, [l = label] {
            if (l)
                l->hide();
        });
        // What a dialog closed just before the wait covered is painted again, so nothing stays frozen on screen.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != label && w->isVisible())
                w->repaint();
    }
    label->repaint();
    platform::paintPending();
}

void BusyWaitNotice::install()
{
    dao::BusyWait::setNotice(&BusyWaitNotice::showWaited);
}

QWidget *BusyWaitNotice::shown()
{
    QLabel *label = busyNoticeLabel();
    return label && label->isVisible() ? label : nullptr;
}
