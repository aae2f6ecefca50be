/*
 * Changes a top-level window's frame. Both directions of toggleCaptionBar go through
 * setWindowFlagInPlace, which puts back the geometry and visibility that setWindowFlag loses. The
 * caption waits in the "Tag" property while the bar is hidden. showTaskbar does nothing.
 */
#include "display/Modsysapi.h"

#include <QVariant>
#include <QWidget>

namespace Modsysapi {
void setWindowFlagInPlace(QWidget *w, Qt::WindowType flag, bool on)
{
    // Changing window flags hides a window: put it back where it was.
    if (w->windowFlags().testFlag(flag) == on)
        return;
    const bool visible = w->isVisible();
    const QRect place = w->geometry();
    w->setWindowFlag(flag, on);
    w->setGeometry(place);
    if (visible)
        w->show();
}

void toggleCaptionBar(QWidget *form, bool show)
{
    if (!form)
        return;
    if (show) {
        form->setWindowTitle(form->property("Tag").toString());
        setWindowFlagInPlace(form, Qt::FramelessWindowHint, false);
    } else {
        if (!form->windowTitle().isEmpty())
            form->setProperty("Tag", form->windowTitle());
        form->setWindowTitle(QString());
        setWindowFlagInPlace(form, Qt::FramelessWindowHint, true);
    }
}

void showTaskbar(bool)
{}
} // namespace Modsysapi
