#include "ui/ModUIStartup.h"

#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "platform/apppath.h"
#include "platform/pump.h"
#include "store/storehooks.h"
#include "ui/LibraryIconListFactory.h"
#include "ui/ModPublicInit.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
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

bool prepareSharedProcess(const QString &program, const QString &logName)
{
    ModPublic::initGlobals();
    const QString log = platform::appPath() + logName;
    const bool logOpen = ModUI::openLog(log);
    if (!logOpen)
        std::fprintf(stderr, "%s: cannot create the log file %s; running without a log.\n",
                     program.toLocal8Bit().constData(), QFile::encodeName(log).constData());
    storehooks::setMessageBox([](const QString &prompt, int buttons, const QString &title) {
        return MessageBox::show(QApplication::activeWindow(), prompt, buttons, title);
    });
    storehooks::setBeep([] { QApplication::beep(); });
    storehooks::setPump([] { platform::pumpMessages(); });
    LibraryIconListFactory::install();
    return logOpen;
}
} // namespace ModUI
