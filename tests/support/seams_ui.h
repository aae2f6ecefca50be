#pragma once
// The seams of the shared windows and below (seamreset.h).
#include "seams_store.h"
#include "ui/cBrowseForFolder.h"

#include <cstdio>

namespace testsupport {
inline void resetUiSeams()
{
    resetStoreSeams();
    if (const int unused = cBrowseForFolder::dropNextFolders())
        std::fprintf(stderr, "[ seams    ] %d queued folder answer(s) unused\n", unused);
}
} // namespace testsupport
