#include "manager/ModUIMain.h"

#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "display/CMediaShow.h"
#include "manager/FormZelvaneManager.h"
#include "platform/apppath.h"
#include "platform/pump.h"
#include "store/storehooks.h"
#include "ui/FormLoad.h"
#include "ui/LibraryIconListFactory.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicSettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace ModUI {
QString commandLinePath(const QStringList &arguments)
{
    QString line = arguments.join(QLatin1Char(' '));
    if (line.size() >= 2 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
        line = line.mid(1, line.size() - 2);
    return line;
}

void installTranslations(QApplication &app)
{
    auto *qt = new QTranslator(&app);
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QStringLiteral("/usr/share/qt6/translations")};
    for (const QString &folder : folders) {
        if (qt->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            app.installTranslator(qt);
            return;
        }
    }
    delete qt;
}

bool prepareProcess()
{
    ModPublic::setExplanationMode(2);
    ModPublic::initGlobals();
    const QString log = platform::appPath() + QStringLiteral("zelvm_log.txt");
    const bool logOpen = ModUI::openLog(log);
    if (!logOpen)
        std::fprintf(stderr, "ZelvaneManager: cannot create the log file %s; running without a log.\n",
                     QFile::encodeName(log).constData());
    storehooks::setMessageBox([](const QString &prompt, int buttons, const QString &title) {
        return MessageBox::show(QApplication::activeWindow(), prompt, buttons, title);
    });
    storehooks::setBeep([] { QApplication::beep(); });
    storehooks::setPump([] { platform::pumpMessages(); });
    LibraryIconListFactory::install();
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
