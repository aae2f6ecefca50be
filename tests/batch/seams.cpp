// The seams this folder's libraries add, put back after every test (support/seamreset.h).
#include "seamreset.h"
#include "seams_batch.h"

void testsupport::resetFolderSeams()
{
    resetBatchSeams();
}

// Window tests: a message pump outside a long command fails the test.
bool testsupport::folderCountsPumps()
{
    return true;
}
