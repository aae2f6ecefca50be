#pragma once
#include <functional>

namespace platform {
// Lets pending window messages run between the steps of a long operation; does nothing without a Qt
// application (tests of the store, command-line tools).
void pumpMessages();
// Called before every pump: the programs set it to hold the user off while a command pumps (ui/InputHold).
void setPumpHold(std::function<void()> beginHold);
// True while pumpMessages lets messages run: a handler called now runs inside a command that pumps.
bool pumping();
} // namespace platform
