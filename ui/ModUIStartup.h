#pragma once
// The start-up steps both programs run before their first window: the command line, Qt's own texts in
// Chinese, the start-up tables, the log, what the library store asks of the user interface and the icon lists.
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace ModUI {
// The library named on the command line: the arguments (without the program) joined with blanks, so a path
// with blanks arrives whole whether it was quoted or not; one pair of quotes around the whole is removed.
QString commandLinePath(const QStringList &arguments);
// Qt's own button and dialog texts in Chinese, when the translation is installed.
void installTranslations(QApplication &app);
// The start-up tables, the log `logName` in the program folder (the run goes on without it when it cannot be
// made, saying so on stderr under `program`), the windows' message box for MessageBox, the store's message box,
// beep and message pump, the notice of a wait for another program's lock, and the icon lists. False when the log could
// not be opened.
bool prepareSharedProcess(const QString &program, const QString &logName);
// A log closed on a line it could not write is said once in a box, from the event loop outside any long command
// (the line may come from a worker or from inside a command's pump); part of prepareSharedProcess.
void installLogFailureNotice();
// The process ends with its main window. SIGTERM, SIGHUP (a logout) and SIGINT (Ctrl+C) close the window as its close
// box does; once it has closed, every other window still open (a message box, a dialog, the rest window) closes with
// it, every modal loop ends, and a window shown later closes at once, so no process runs on without its window.
void endWithMainWindow(QWidget &window);
// The part of endWithMainWindow that SIGTERM, SIGHUP and SIGINT take: the window closes as its close box closes it, and
// while a long command runs it is stopped first and the window closes once it has ended (ui/LongCommand).
void closeOnTerminationSignals(QWidget &window);
// Whether the main window has closed (during its load, a signal may close it before the event loop runs).
bool mainWindowEnded();
// For the start-up tests: each modal window says "modal=" and its title on stdout as it is shown.
void reportModalWindows();
} // namespace ModUI
