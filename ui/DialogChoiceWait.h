#pragma once
// The wait of a save dialog's looks at the chosen name (common/clsFilePath.h, getAfile) when its disk does not
// answer at once: the look runs on a worker while the window that asked paints, says what it waits for with the
// seconds and shows 中止 (Esc, a close of the window); a stopped wait chooses nothing. The main window says the
// wait in its status line; any other window in a line shown beside its 中止.
#include <QString>

#include <functional>

class QWidget;

namespace DialogChoiceWait {
// Puts the wait in place for the program's main window: area is where its 中止 shows, say writes its status line.
void install(QWidget *window, QWidget *area, std::function<void(const QString &)> say);
} // namespace DialogChoiceWait
