#include "manager/ModUIMain.h"

#include "common/ModUI.h"
#include "display/CMediaShow.h"
#include "manager/FormZelvaneManager.h"
#include "platform/pump.h"
#include "ui/FormLoad.h"
#include "ui/ModPublicSettings.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace ModUI {
bool prepareProcess()
{
    ModPublic::setExplanationMode(2);
    const bool logOpen = prepareSharedProcess(QStringLiteral("ZelvaneManager"), QStringLiteral("zelvm_log.txt"));
    CMediaShow::setDefaultDocEditable(true);
    return logOpen;
}

int Main(QApplication &app)
{
    installTranslations(app);
    prepareProcess();
    auto *splash = new FormLoad;
    splash->show();
    platform::pumpMessages();
    FormZelvaneManager window;
    window.show();
    window.formLoad(commandLinePath(app.arguments().mid(1)), splash);
    // For the start-up test: once the load is over, say what the user would see and close the window as a user
    // would, so that the close writes the settings.
    if (!qEnvironmentVariableIsEmpty("ZELVANE_QUIT_AFTER_LOAD")) {
        QTimer::singleShot(0, &window, [&window] {
            const QByteArray report = "visible=" + QByteArray(window.isVisible() ? "1" : "0") +
                                      "\ntitle=" + window.windowTitle().toUtf8() + "\n";
            std::fwrite(report.constData(), 1, static_cast<size_t>(report.size()), stdout);
            std::fflush(stdout);
            window.close();
        });
    }
    const int code = app.exec();
    ModUI::closeLog();
    return code;
}
} // namespace ModUI
