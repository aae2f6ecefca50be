#pragma once
// The seams of the batch windows and below (seamreset.h).
#include "manager/batch/ChmConvert.h"
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/TextSplit.h"
#include "seams_display.h"

namespace testsupport {
inline void resetBatchSeams()
{
    resetDisplaySeams();
    // The converter the window starts with (an empty one would convert nothing).
    Form批量处理文件::setChmConverter([](const QString &chm, const QString &folder, BatchStepWorker::Parts &parts) {
        return batch::convertChmToHtm(chm, folder, &parts);
    });
    batch::setChmHelperPath(QString());
    batch::setChmLimits({});
    batch::setSplitStepHook({});
}
} // namespace testsupport
