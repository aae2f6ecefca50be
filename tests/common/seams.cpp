// The seams this folder's libraries add, put back after every test (support/seamreset.h).
#include "seamreset.h"

void testsupport::resetFolderSeams()
{
    // Only the platform and common seams, which the listener puts back itself.
}
