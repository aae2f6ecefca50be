#pragma once
// The seams of the shared windows and below (seamreset.h).
#include "seams_store.h"
#include "ui/LibraryCreateWait.h"
#include "ui/cBrowseForFolder.h"

#include <QTest>

#include <cstdio>

namespace testsupport {
inline void resetUiSeams()
{
    resetStoreSeams();
    LibraryCreateWait::setBeforeMaking({});
    if (const int unused = cBrowseForFolder::dropNextFolders())
        std::fprintf(stderr, "[ seams    ] %d queued folder answer(s) unused\n", unused);
    // A button a test pressed and never let go of would stay held in every mouse event sent after it (a
    // scroll bar ignores a click while another button is down).
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
}
} // namespace testsupport
