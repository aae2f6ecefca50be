#pragma once
// Steps on a library shared by the windows that shape its tree.
#include <cstdint>

class ctreebook;

namespace LibrarySteps {
// Deletes everything below the root record, all or nothing. The root (id 1) stays: it is the library itself,
// with its title and password. True when everything below it went.
bool deleteBelowRoot(ctreebook &book);
} // namespace LibrarySteps
