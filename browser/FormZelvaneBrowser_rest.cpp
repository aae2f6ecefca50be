// The main window's two-second timer: the rest reminder's check, the reading times in status panel 2 and the
// change of the reading background.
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
        // A modal window (the rest window, a dialog, a prompt) keeps the window from being used: the tick ends.
        if (!isVisible() || !isEnabled() || QApplication::activeModalWidget())
            return;
        statusMsg(ModRestTime::sessionTimeText() + QStringLiteral("/") + ModRestTime::todayTimeText(), 2);
        backPicTick(ModRestTime::now().toSecsSinceEpoch());
    } catch (const std::exception &e) {
        statusMsg(QStringLiteral("Timer1: ") + QString::fromLocal8Bit(e.what()), 1);
    }
}
