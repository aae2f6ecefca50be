#pragma once
// A close as the window manager asks it (the close box, Alt+F4): delivered through Qt's window-system entry, as
// the platform plugin delivers it, so that what Qt does with it applies: a window blocked by a modal box never
// sees it.
class QWidget;

namespace testsupport {
// What became of it is seen on the window: Qt says nothing to its sender when it drops the close.
void closeAsWindowManager(QWidget *window);
} // namespace testsupport

namespace testsupport {
// A close asked of the window manager by another client, as a task bar or pager asks it (_NET_CLOSE_WINDOW):
// on a real X server the window manager sends the window WM_DELETE_WINDOW. False without an X server.
bool askWindowManagerToClose(QWidget *window);
} // namespace testsupport
