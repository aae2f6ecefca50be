#pragma once
// The seams of the manager's windows and below (seamreset.h).
#include "manager/FolderTreeLoader.h"
#include "manager/FormZelvaneManager.h"
#include "manager/programAbout.h"
#include "seams_batch.h"

namespace testsupport {
inline void resetManagerSeams()
{
    resetBatchSeams();
    programAbout::setStarter({});
    FormZelvaneManager::setPendingStatus(QString());
    FolderTreeLoader::setBeforeListing({});
}
} // namespace testsupport
