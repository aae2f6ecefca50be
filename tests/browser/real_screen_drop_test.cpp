// A file dropped from another program on the browser's picture pane through the X server's drag and drop (run
// by support/realscreen.sh under Xvfb and openbox; skipped elsewhere): the refusal box comes after the drop was
// answered, and SIGTERM with the box up ends the program cleanly.
#include "realdrop.h"

TEST(RealScreenBrowserDrop, TheRefusalBoxComesAfterTheDropAndASignalWithItUpEndsTheProgramCleanly)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    testsupport::dropOnPicturePaneThenSignal({"ZelvaneBrowser", QStringLiteral(ZELVANE_BROWSER_EXE),
                                              "ZelvaneBrowser.ini", "myDBName", QStringLiteral(ZELVANE_TEST_WORK)});
}
