#pragma once
// Dialogs that may not be minimised. Qt tells the window manager so through the Motif hints; a window manager
// that ignores them for minimising (openbox) still draws its button and offers the action, and leaves it out only
// for a window of the toolbar type, which keeps its title bar there.
#include <QtGui/qwindowdefs.h>

namespace platform {
// Marks the native window, not yet shown, so that the window manager offers no minimise for it. Nothing happens
// off X11 or under a window manager that keeps to the Motif hints.
void keepFromMinimising(WId window);
} // namespace platform
