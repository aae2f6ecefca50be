#pragma once
// The program's log file: one line per call, kept open for the whole run.
//
// Nothing is written until a program's start-up opens its log ("zelvm_log.txt" for the manager,
// "zelv_log.txt" for the browser, in the program folder), so shared code may write lines at any time.
#include <QString>

#include <functional>

namespace ModUI {
// Empties the file (creating it) and keeps it open for writeLog; an already open log is closed first.
// False when the file cannot be opened: the run then goes on without a log.
bool openLog(const QString &path);
// Closes the log; later lines are dropped until it is opened again.
void closeLog();
bool isLogOpen();
// Appends text as one line (ANSI code page, CR LF) and flushes it so that a crash keeps it. The first line
// that cannot be written (a full disk, a failing one) closes the log for the rest of the run: a log with holes
// would mislead its reader, and a disk that refuses one line refuses the next. The failure is then said once,
// through the reporter, naming the file and the cause. Any thread may write; lines do not interleave.
void writeLog(const QString &text);
// Why the log was closed on a failed write, "" while it has not been ("日志文件 <…> 不能写入: 磁盘空间不足，…").
QString logFailure();
// Told the words of logFailure() once, on the thread whose line failed, right after the log is closed; it must
// not write to the log nor wait (it hands the words to the window thread). Answers the reporter it replaces.
using LogFailureReporter = std::function<void(const QString &said)>;
LogFailureReporter setLogFailureReporter(LogFailureReporter reporter);
} // namespace ModUI
