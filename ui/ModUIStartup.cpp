#include "ui/ModUIStartup.h"

#include "common/MessageBox.h"
#include "common/ModUI.h"
#include "common/gui/MessageBoxDialog.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/framewatch.h"
#include "platform/pump.h"
#include "platform/termsignals.h"
#include "store/storehooks.h"
#include "ui/BusyWaitNotice.h"
#include "ui/LibraryIconListFactory.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <cstdio>

namespace {
bool g_ended = false;

// Closes a window that outlives the main window. A dialog is ended whatever its own close rules are (the rest
// window refuses a close until the rest is over): its modal loop returns with Rejected.
void closeLeftWindow(QWidget *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->done(QDialog::Rejected);
    else if (!window->close())
        window->hide();
}

class MainWindowEnd : public QObject
{
public:
    explicit MainWindowEnd(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && !g_ended) {
            // A close the window accepts hides it (later than the close event itself): that is its end. A close it
            // refused is forgotten once it shows again.
            if (event->type() == QEvent::Close)
                m_closeSeen = true;
            else if (event->type() == QEvent::Show)
                m_closeSeen = false;
            else if (event->type() == QEvent::Hide && m_closeSeen && !event->spontaneous())
                QTimer::singleShot(0, this, [this] { end(); });
        } else if (g_ended && event->type() == QEvent::Show && watched->isWidgetType()) {
            QPointer<QWidget> shown = static_cast<QWidget *>(watched);
            // After its modal loop has started, so that the loop ends with it.
            if (shown->isWindow() && shown != m_window)
                QTimer::singleShot(0, qApp, [shown] {
                    if (shown && shown->isVisible())
                        closeLeftWindow(shown);
                });
        }
        return false;
    }

private:
    void end()
    {
        if (g_ended)
            return;
        g_ended = true;
        qApp->installEventFilter(this);
        // A modal dialog of the main window was hidden with it, but its loop runs on: it is ended as well.
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (const QPointer<QWidget> window : windows)
            if (window && window != m_window && (window->isVisible() || window->isModal()))
                closeLeftWindow(window);
        // Every running loop ends, the nested ones of modal windows included.
        QCoreApplication::exit(0);
    }

    QPointer<QWidget> m_window;
    bool m_closeSeen = false;
};

class ModalReport : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w->isModal()) {
                QByteArray line = "modal=" + w->windowTitle().toUtf8() + "\n";
                // A message box's words too, on one line: the test reads what the user is told.
                if (const auto *label = w->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
                    line += "text=" + label->text().simplified().toUtf8() + "\n";
                std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
                std::fflush(stdout);
            }
        }
        return false;
    }
};
} // namespace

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
    installLogFailureNotice();
    MessageBoxDialog::install();
    // Windows are measured and their places stored from the frame the window manager gave them last.
    platform::watchWindowFrames();
    storehooks::setMessageBox([](const QString &prompt, int buttons, const QString &title) {
        return MessageBox::show(QApplication::activeWindow(), prompt, buttons, title);
    });
    storehooks::setBeep([] { QApplication::beep(); });
    storehooks::setPump([] { platform::pumpMessages(); });
    // The desktop's answer to which program takes a type is another program's: waited for like one. A close or a
    // signal meanwhile gives the question up, so the process ends with its window.
    platform::DesktopOpener::setWaitStep(
        [] {
            if (platform::commandScopeOpen())
                platform::pumpMessages();
            else
                platform::paintPending();
        },
        [] { return LongCommand::closeAsked() || g_ended; });
    LibraryIconListFactory::install();
    BusyWaitNotice::install();
    return logOpen;
}

void installLogFailureNotice()
{
    ModUI::setLogFailureReporter([](const QString &said) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            std::fprintf(stderr, "%s\n", said.toLocal8Bit().constData());
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [app, said] {
                LongCommand::atNextMessage(app, [said] {
                    MessageBox::show(QApplication::activeWindow(), said, MessageBox::vbExclamation,
                                     QStringLiteral("日志"));
                });
            },
            Qt::QueuedConnection);
    });
}

void endWithMainWindow(QWidget &window)
{
    g_ended = false;
    new MainWindowEnd(&window);
    closeOnTerminationSignals(window);
}

void closeOnTerminationSignals(QWidget &window)
{
    QPointer<QWidget> target = &window;
    platform::onTerminationSignals(&window, [target] {
        // Inside a long command (also while it asks a question) the command is stopped first and the window
        // closes after it.
        LongCommand::closeWhenDone(target.data());
    });
}

bool mainWindowEnded()
{
    return g_ended;
}

void reportModalWindows()
{
    auto *report = new ModalReport;
    report->setParent(qApp);
    qApp->installEventFilter(report);
}
} // namespace ModUI
