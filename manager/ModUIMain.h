#pragma once
// The start-up of ZelvaneManager: the process-wide values every window relies on, the log, the splash window
// and the main window.
#include <QString>
#include <QStringList>

class QApplication;

namespace ModUI {
// The library named on the command line: the arguments (without the program) joined with blanks, so a path
// with blanks arrives whole whether it was quoted or not; one pair of quotes around the whole is removed.
QString commandLinePath(const QStringList &arguments);
// Qt's own button and dialog texts in Chinese, when the translation is installed.
void installTranslations(QApplication &app);
// Everything before the first window: explanation mode, start-up tables, the log "zelvm_log.txt" (the run goes
// on without it when it cannot be made, saying so on stderr), and what the library store asks of the user
// interface. False when the log could not be opened.
bool prepareProcess();
// The program: prepares the process, shows the splash and the main window, runs until the main window closes.
int Main(QApplication &app);
} // namespace ModUI
