#include "browser/ModUIBrowser.h"

#include "browser/FormGetPath.h"
#include "browser/FormZelvaneBrowser.h"
#include "common/ModUI.h"
#include "common/Settings.h"
#include "display/CMediaShow.h"
#include "display/Formtree图像浏览.h"
#include "platform/pump.h"
#include "store/Modtree3.h"
#include "ui/ClickTrace.h"
#include "ui/FormLoad.h"
#include "ui/SettingsSections.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace ModUI {
bool prepareBrowserProcess()
{
    const bool logOpen = prepareSharedProcess(QStringLiteral("ZelvaneBrowser"), QStringLiteral("zelv_log.txt"));
    // The browser keeps no table of compression flags: whatever it stores is compressed.
    Modtree3::setCompressEveryFormat(true);
    CMediaShow::setDefaultDocEditable(false);
    // The picture browser's folder slideshow asks through the browser's own folder window.
    Formtree图像浏览::setDefaultFolderChooser(&Modtree2::browseFolder);
    return logOpen;
}

int BrowserMain(QApplication &app)
{
    installTranslations(app);
    prepareBrowserProcess();
    auto *splash = new FormLoad;
    splash->show();
    platform::paintPending();
    FormZelvaneBrowser window;
    window.show();
    endWithMainWindow(window);
    // For the start-up test: say what the user would see (the modal windows as they come, the window once the
    // load is over) and close the window as a user would, so that the close writes the settings ("report": say
    // it and stay).
    const QByteArray quit = qgetenv("ZELVANE_QUIT_AFTER_LOAD");
    if (!quit.isEmpty())
        reportModalWindows();
    window.formLoad(commandLinePath(app.arguments().mid(1)), splash);
    ClickTrace::installIfAsked(&window, window.tvw1, window.rt1);
    // Ended during the load (a signal while a start-up message was up): nothing is left to run.
    if (mainWindowEnded()) {
        ModUI::closeLog();
        return 0;
    }
    if (!quit.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, quit] {
            const QByteArray report = "visible=" + QByteArray(window.isVisible() ? "1" : "0") +
                                      "\ntitle=" + window.windowTitle().toUtf8() + "\n";
            std::fwrite(report.constData(), 1, static_cast<size_t>(report.size()), stdout);
            std::fflush(stdout);
            if (quit != "report")
                window.close();
        });
    }
    const int code = app.exec();
    // Windows that closed after the main window's save (those a signal ended with it) put their places in since.
    if (Settings::program().hasUnsaved())
        ModPublic::saveProgramSettings();
    ModUI::closeLog();
    return code;
}
} // namespace ModUI
