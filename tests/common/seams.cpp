// The seams this folder's libraries add, put back after every test (support/seamreset.h).
#include "seamreset.h"

void testsupport::resetFolderSeams()
{
    // Only the platform and common seams, which the listener puts back itself.
}

// No windows here: the store and the helpers pump as their callers let them, with no command of their own.
bool testsupport::folderCountsPumps()
{
    return false;
}
