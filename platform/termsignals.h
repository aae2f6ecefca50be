#pragma once
// A logout (SIGHUP) or a polite kill (SIGTERM) ends a program as its close box would: the handler runs on the
// user-interface thread, from the event loop, so the program saves what it saves when it closes.
#include <functional>

class QObject;

namespace platform {
// Installs the handler for SIGTERM and SIGHUP; it runs in context's thread while context lives. A later call
// replaces the handler.
void onTerminationSignals(QObject *context, std::function<void()> handler);
} // namespace platform
