#pragma once
// Frame operations of the picture browser's views: hiding and restoring a window's title bar, and the desktop
// panel, which the desktops here keep to themselves.
#include <Qt>

class QWidget;

namespace Modsysapi {
// Hides (show false) or restores the window's title bar where it stands. While hidden, the caption is kept in
// the window's "Tag" property; an empty caption means the bar is hidden already and the kept caption stays.
void toggleCaptionBar(QWidget *form, bool show);
// Turns a window flag on or off, keeping the window where it stands and shown when it was.
void setWindowFlagInPlace(QWidget *form, Qt::WindowType flag, bool on);
// Leaves the desktop's panels as they are: a full-screen window covers them without hiding them.
void showTaskbar(bool show);
} // namespace Modsysapi
