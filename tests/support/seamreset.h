#pragma once
// The process-wide seams a test may set (queued dialog answers, an armed disk fault, the program's settings,
// replaced helpers) are put back after every test, so the tests of a program pass in any order and none sees what
// another left behind.
namespace testsupport {
// Adds the listener that puts the seams back after each test: those of the platform and common libraries, then
// the folder's own through resetFolderSeams().
void installSeamReset();
// Puts back the seams of the libraries a test folder links beyond platform and common. Each test folder defines it
// in its seams.cpp (the build adds that file to every program of the folder), from the reset* functions of
// folderseams.h that match its libraries.
void resetFolderSeams();
// In the folders of window tests (folderCountsPumps, defined in each folder's seams.cpp), the listener also fails a
// test during which a message pump ran outside a long command (a status line, a load or a click that pumps drops
// the input arriving meanwhile), unless the test calls allowPumpsOutsideCommand: it pumps there on purpose.
bool folderCountsPumps();
void allowPumpsOutsideCommand();
} // namespace testsupport
