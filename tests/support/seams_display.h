#pragma once
// The seams of the display windows and below (seamreset.h).
#include "display/CMediaShow.h"
#include "display/FormNote.h"
#include "display/Formtree图像浏览.h"
#include "display/Form书库列表.h"
#include "display/TextView.h"
#include "seams_ui.h"

#include <QTest>

#include <cstdio>

namespace testsupport {
inline void resetDisplaySeams()
{
    resetUiSeams();
    // Reading and counting a test started end before the next test starts, so that they do not hold the
    // shared pools (and their scratch files) into it.
    if (!QTest::qWaitFor([] { return TextView::tasksRunning() == 0; }, 30000))
        std::fprintf(stderr, "[ seams    ] text reading tasks still running 30 s after the test\n");
    TextView::setSpoolFrom(0);
    CMediaShow::setDefaultDocEditable(true);
    CMediaShow::setBackPicHandler({});
    Formtree图像浏览::setDefaultFolderChooser({});
    // One object per process each: a new one, as a program's first use finds it (its answer, start and
    // remembered dialog path).
    Form书库列表::dropInstance();
    FormNote::dropInstance();
}
} // namespace testsupport
