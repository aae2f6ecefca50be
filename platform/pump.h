#pragma once

namespace platform {
// Lets pending window messages run between the steps of a long operation; does nothing without a Qt
// application (tests of the store, command-line tools).
void pumpMessages();
} // namespace platform
