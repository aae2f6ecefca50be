#pragma once
// A logout (SIGHUP), a polite kill (SIGTERM) or Ctrl+C in the terminal that started it (SIGINT) ends a program as its
// close box would: the handler runs on the user-interface thread, from the event loop, so the program saves what it
// saves when it closes.
#include <functional>

class QObject;

namespace platform {
// Installs the handler for SIGTERM, SIGHUP and SIGINT; it runs in context's thread while context lives. A later call
// replaces the handler.
void onTerminationSignals(QObject *context, std::function<void()> handler);
} // namespace platform
