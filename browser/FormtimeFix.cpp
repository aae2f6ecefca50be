/*
 * A modal rest window that stays up until the owed rest has been served. The constructor fixes the
 * end time as the start plus the owed seconds. A 100 ms timer then compares the clock with that
 * end, writes the seconds still owed through ModRestTime and refreshes the labels. Once the end
 * has passed, it sets m_over and accepts. Escape, the close box and reject are all refused while
 * m_over is false, so the timer's accept is the only way out.
 */
#include "browser/FormtimeFix.h"

#include "browser/ModRestTime.h"

#include "platform/fixeddialog.h"
#include "ui/ModPublicWallpaper.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Builds one centred bold label at the given point size, with red text when asked.
QLabel *line(QWidget *parent, const char *name, const QString &text, double points, bool red)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSizeF(points);
    font.setBold(true);
    label->setFont(font);
    if (red) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(pal);
    }
    return label;
}
} // namespace

FormtimeFix::FormtimeFix(double owed, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_owed(owed)
{
    setObjectName(QStringLiteral("FormtimeFix"));
    setWindowTitle(QStringLiteral("提示!"));
    setModal(true);
    // 7830 × 4320 twips of client area.
    setFixedSize(522, 288);
    auto *layout = new QVBoxLayout(this);
    Label1 = line(this, "Label1", QStringLiteral("辛苦了!请休息一会儿!"), 21.75, true);
    Label2 = line(this, "Label2", QString(), 36, false);
    Label3 = line(this, "Label3", QStringLiteral("你已经看了较长时间了"), 18, true);
    Label4 = line(this, "Label4", QString(), 36, false);
    for (QLabel *l : {Label1, Label2, Label3, Label4})
        layout->addWidget(l);
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The rest is served whole: no minimise or maximise, whatever the window manager offers other windows.
    platform::keepFromMinimising(winId());

    m_restStart = ModRestTime::now();
    // Owed seconds become milliseconds, rounded to the nearest one: 90.4 s owed ends the rest
    // 90400 ms after the start.
    m_restEnd = m_restStart.addMSecs(static_cast<qint64>(std::llround(owed * 1000)));
    showProgress(owed);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &FormtimeFix::Timer1_Timer);
    Timer1->start();
}

void FormtimeFix::Timer1_Timer()
{
    // Once the rest is over, a tick that still arrives does nothing, so accept runs only once.
    if (m_over)
        return;
    const QDateTime t = ModRestTime::now();
    if (t > m_restEnd) {
        m_over = true;
        Timer1->stop();
        accept();
        return;
    }
    // Owed seconds minus those elapsed since the start: owed 300 and 120.5 s elapsed leave 179.5.
    const double remaining = m_owed - static_cast<double>(m_restStart.msecsTo(t)) / 1000.0;
    ModRestTime::writeRestProgress(remaining);
    showProgress(remaining);
}

void FormtimeFix::showProgress(double remaining)
{
    const double length = ModRestTime::restSeconds();
    // A rest too short to round to a minute is told in seconds rather than as 0 minutes.
    const int minutes = ModRestTime::restMinutes(length);
    // With a positive length that rounds to 0 minutes, the seconds are rounded up: a 12.3 s rest
    // reads 13秒.
    const QString need = minutes > 0 || length <= 0 ? QString::number(minutes) + QStringLiteral("分钟")
                                                    : QString::number(std::ceil(length)) + QStringLiteral("秒");
    Label1->setText(QStringLiteral("辛苦了!请休息一会儿!(共需") + need + QStringLiteral(")"));
    // A resumed rest counts what was served before it was cut short.
    Label2->setText(ModRestTime::clockText(length - remaining));
    Label4->setText(ModRestTime::todayTimeText());
}

void FormtimeFix::reject()
{
    // Only the end of the rest closes the window.
    if (m_over)
        QDialog::reject();
}

void FormtimeFix::closeEvent(QCloseEvent *event)
{
    if (m_over)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void FormtimeFix::keyPressEvent(QKeyEvent *event)
{
    // Escape is swallowed here, before QDialog's own handling would turn it into a reject.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormtimeFix::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Another tile at every activation, as at the first showing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ModPublic::setFormWallpaper(this, 0);
}

void FormtimeFix::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The flag keeps a later showing from drawing the wallpaper again; activations redraw it in
    // changeEvent.
    if (!m_wallpaperSet) {
        m_wallpaperSet = true;
        ModPublic::setFormWallpaper(this, 0);
    }
}
