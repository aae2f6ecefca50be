#pragma once
// The seams of the store and below that a folder's seams.cpp puts back (seamreset.h).
#include "platform/apppath.h"
#include "store/Modtree3.h"
#include "store/diskErrands.h"

#include <QString>

namespace testsupport {
inline void resetStoreSeams()
{
    // The program folder a program starts with.
    platform::setAppPath(QString());
    diskErrands::setBeforeErrand({});
    Modtree3::setAfterOldRow({});
}
} // namespace testsupport
