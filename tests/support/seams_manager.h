#pragma once
// The seams of the manager's windows and below (seamreset.h).
#include "manager/FileListLoader.h"
#include "manager/FolderTreeLoader.h"
#include "manager/FormZelvaneManager.h"
#include "manager/programAbout.h"
#include "seams_batch.h"
#include "ui/FilePaneDiskJob.h"

namespace testsupport {
inline void resetManagerSeams()
{
    resetBatchSeams();
    programAbout::setStarter({});
    FormZelvaneManager::setPendingStatus(QString());
    FileListLoader::setReadSeam({});
    FolderTreeLoader::setBeforeListing({});
    FilePaneDiskJob::setBeforeWork({});
}
} // namespace testsupport
