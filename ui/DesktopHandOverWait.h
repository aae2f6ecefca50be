#pragma once
// The wait of a hand-over to the desktop on the window thread: its look at the disk and its questions to the
// desktop (xdg-mime, seconds the first time on a busy machine) run on a worker, while the window paints, says what
// it waits for with the seconds and shows 中止 (Esc, a close of the window). One road for every caller: the
// desktop opener runs them through it.
#include <QString>

#include <functional>

class QWidget;

namespace DesktopHandOverWait {
// Puts the wait in place for the main window: area is where its 中止 shows, say writes its status line. A modal
// dialog open over the window holds the 中止 itself.
void install(QWidget *window, QWidget *area, std::function<void(const QString &)> say);
} // namespace DesktopHandOverWait
