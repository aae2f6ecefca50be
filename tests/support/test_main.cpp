// The main() of every test program: GoogleTest under a QApplication on the offscreen platform, so widget
// tests run headless and core tests may still use Qt's event loop.
#include "platform/mediabackend.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs' own choice, so tests play media as they do.
    platform::chooseMediaBackEnd();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
