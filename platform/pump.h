#pragma once
#include <functional>

namespace platform {
// Lets pending window messages run between the steps of a long command. Messages run only inside a long
// command's scope (ui/LongCommand) and on the window thread; anywhere else this only paints what waits to be
// painted, so that a status line written from a click, a clock or a load drops no input. Does nothing without
// a Qt application (tests of the store, command-line tools) or on another thread.
void pumpMessages();
// Lets ms pass: inside a long command's scope running the messages that come meanwhile (sleeping while none
// come), anywhere else painting what waits and sleeping. For a wait that runs as a command (dao::BusyWait's).
void pumpMessagesFor(int ms);
// The same, ending as soon as done() holds once a message has run: a wait for a worker that posts a message to
// the application as it ends (any message wakes it) ends then, not at its next step. At least one turn of the
// messages is run, however soon done() holds.
void pumpMessagesUntil(int ms, const std::function<bool()> &done);
// Paints what waits to be painted (layouts, updates) and runs no other message.
void paintPending();
// The long command's scope: while open, pumpMessages lets messages run. Only ui/LongCommand opens it.
void openCommandScope();
void closeCommandScope();
bool commandScopeOpen();
// How many times pumpMessages was called outside a long command since the program started (for the tests:
// every such call is a status writer or a load that should paint instead).
int pumpsOutsideCommand();
} // namespace platform
