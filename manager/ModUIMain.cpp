#include "manager/ModUIMain.h"

#include "common/ModUI.h"
#include "common/Settings.h"
#include "display/CMediaShow.h"
#include "manager/FormZelvaneManager.h"
#include "platform/pump.h"
#include "ui/ClickTrace.h"
#include "ui/FormLoad.h"
#include "ui/ModPublicSettings.h"
#include "ui/SettingsSections.h"

#include <QAction>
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
    platform::paintPending();
    FormZelvaneManager window;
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
    // Ended during the load (a signal while a prompt of the load was up): nothing is left to run.
    if (mainWindowEnded()) {
        if (Settings::program().hasUnsaved())
            ModPublic::saveProgramSettings();
        ModUI::closeLog();
        return 0;
    }
    if (!quit.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, quit] {
            const QByteArray report = "visible=" + QByteArray(window.isVisible() ? "1" : "0") +
                                      "\ntitle=" + window.windowTitle().toUtf8() + "\n";
            std::fwrite(report.constData(), 1, static_cast<size_t>(report.size()), stdout);
            // For the signal test: a menu command run as the user would, once the load is over.
            const QString command = QString::fromUtf8(qgetenv("ZELVANE_COMMAND_AFTER_LOAD"));
            if (!command.isEmpty()) {
                QAction *action = window.findChild<QAction *>(command);
                if (action && action->isEnabled())
                    action->trigger();
                const QByteArray ran = "command=" + command.toUtf8() + (action ? "\n" : " missing\n");
                std::fwrite(ran.constData(), 1, static_cast<size_t>(ran.size()), stdout);
            }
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
