#pragma once
// The start-up of ZelvaneBrowser: the process-wide values every window relies on, the log, the splash window
// and the main window.
#include "ui/ModUIStartup.h"

class QApplication;

namespace ModUI {
// Everything before the first window: the shared start-up (log "zelv_log.txt"), the browser's storing rule
// (every format compressed) and documents opened read-only. False when the log could not be opened.
bool prepareBrowserProcess();
// The program: prepares the process, shows the splash and the main window, runs until the main window closes.
// SIGTERM, SIGHUP and SIGINT close the main window as its close box does, so the settings are saved.
int BrowserMain(QApplication &app);
} // namespace ModUI
