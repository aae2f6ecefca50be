// ZelvaneBrowser: reads the libraries ZelvaneManager makes.
#include "browser/ModUIBrowser.h"
#include "platform/mediabackend.h"

#include <QApplication>

// Picks the media back end before the QApplication exists, names the application, then runs the
// browser's start-up and event loop.
int main(int argc, char *argv[])
{
    platform::chooseMediaBackEnd();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelvaneBrowser"));
    return ModUI::BrowserMain(app);
}
