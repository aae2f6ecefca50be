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
    } catch (const std::exception &) {
    }
    // The rest window's modal loop may outlive this window.
    if (!self || m_unloaded)
        return;
    try {
        // A modal window (the rest window, a dialog, a prompt) keeps the window from being used: the tick ends.
        if (!isVisible() || !isEnabled() || QApplication::activeModalWidget())
            return;
        statusMsg(ModRestTime::sessionTimeText() + QStringLiteral("/") + ModRestTime::todayTimeText(), 2);
        backPicTick(ModRestTime::now().toSecsSinceEpoch());
    } catch (const std::exception &) {
    }
}
