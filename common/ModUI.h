#pragma once
// The program's log file: one line per call, kept open for the whole run.
//
// Nothing is written until a program's start-up opens its log ("zelvm_log.txt" for the manager,
// "zelv_log.txt" for the browser, in the program folder), so shared code may write lines at any time.
#include <QString>

namespace ModUI {
// Empties the file (creating it) and keeps it open for writeLog; an already open log is closed first.
// False when the file cannot be opened: the run then goes on without a log.
bool openLog(const QString &path);
// Closes the log; later lines are dropped until it is opened again.
void closeLog();
bool isLogOpen();
// Appends text as one line (ANSI code page, CR LF) and flushes it so that a crash keeps it; errors are ignored.
void writeLog(const QString &text);
} // namespace ModUI
