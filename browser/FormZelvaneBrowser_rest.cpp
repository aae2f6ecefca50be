// The main window's two-second timers: the rest reminder's check and the change of the reading background, kept
// for after a command or a wait (Timer1), and the reading times in status panel 2, which only paint and so go on
// during one (clockTimer).
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModRestTime.h"

#include <QApplication>
#include <QPointer>

#include <exception>

void FormZelvaneBrowser::timer1Tick()
{
    QPointer<FormZelvaneBrowser> self(this);
    try {
        ModRestTime::restCheck(this);
    } catch (const std::exception &e) {
        if (self && !m_unloaded)
            statusMsg(QStringLiteral("休息提醒: ") + QString::fromLocal8Bit(e.what()), 1);
    }
    // The rest window's modal loop may outlive this window.
    if (!self || m_unloaded)
        return;
    const QString restFailure = ModRestTime::takeFailure();
    if (!restFailure.isEmpty())
        statusMsg(restFailure, 1);
    try {
        if (!clockTick())
            return;
        backPicTick(ModRestTime::now().toSecsSinceEpoch());
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("Timer1: ") + QString::fromLocal8Bit(e.what()), 1);
    }
}

bool FormZelvaneBrowser::clockTick()
{
    // A modal window (the rest window, a dialog, a prompt) keeps the window from being used: the tick ends.
    if (m_unloaded || !isVisible() || !isEnabled() || QApplication::activeModalWidget())
        return false;
    // Reads only the reminder's times in memory, never a library: it runs inside commands and waits.
    statusMsg(ModRestTime::sessionTimeText() + QStringLiteral("/") + ModRestTime::todayTimeText(), 2);
    return true;
}
