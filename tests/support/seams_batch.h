#pragma once
// The seams of the batch windows and below (seamreset.h).
#include "manager/batch/ChmConvert.h"
#include "manager/batch/Form批量处理文件.h"
#include "seams_display.h"

namespace testsupport {
inline void resetBatchSeams()
{
    resetDisplaySeams();
    Form批量处理文件::setChmConverter({});
    batch::setChmHelperPath(QString());
    batch::setChmLimits({});
}
} // namespace testsupport
