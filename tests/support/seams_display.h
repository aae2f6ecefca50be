#pragma once
// The seams of the display windows and below (seamreset.h).
#include "display/CMediaShow.h"
#include "display/Formtree图像浏览.h"
#include "display/TextView.h"
#include "seams_ui.h"

namespace testsupport {
inline void resetDisplaySeams()
{
    resetUiSeams();
    TextView::setSpoolFrom(0);
    CMediaShow::setDefaultDocEditable(true);
    CMediaShow::setBackPicHandler({});
    Formtree图像浏览::setDefaultFolderChooser({});
}
} // namespace testsupport
