#pragma once
// The start-up of ZelvaneManager: the process-wide values every window relies on, the log, the splash window
// and the main window.
#include "ui/ModUIStartup.h"

class QApplication;

namespace ModUI {
// Everything before the first window: explanation mode, the shared start-up (log "zelvm_log.txt") and
// editable documents. False when the log could not be opened.
bool prepareProcess();
// The program: prepares the process, shows the splash and the main window, runs until the main window closes.
// SIGTERM, SIGHUP and SIGINT close the main window as its close box does, so the settings are saved; every other
// window ends with it.
int Main(QApplication &app);
} // namespace ModUI
