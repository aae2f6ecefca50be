// A file dropped from another program on the manager's picture pane through the X server's drag and drop (run
// by support/realscreen.sh under Xvfb and openbox; skipped elsewhere): the refusal box comes after the drop was
// answered, and SIGTERM with the box up ends the program cleanly.
#include "realdrop.h"

TEST(RealScreenManagerDrop, TheRefusalBoxComesAfterTheDropAndASignalWithItUpEndsTheProgramCleanly)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    testsupport::dropOnPicturePaneThenSignal({"ZelvaneManager", QStringLiteral(ZELVANE_MANAGER_EXE),
                                              "ZelvaneManager.INI", "currDB", QStringLiteral(ZELVANE_TEST_WORK)});
}
