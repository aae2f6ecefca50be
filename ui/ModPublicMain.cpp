/*
 * Keeps the main window and the start folder of the file dialogs as namespace globals. It also
 * finds a start folder for a dialog by checking candidate folders through a FilePaneDiskJob.
 */
#include "ui/ModPublicMain.h"

#include "ui/FilePaneDiskJob.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

namespace ModPublic {
namespace {
// A QPointer, so mainForm turns null by itself once the window is destroyed.
QPointer<QWidget> g_mainForm;
QString g_workPath;
} // namespace

QWidget *mainForm()
{
    return g_mainForm.data();
}

void setMainForm(QWidget *form)
{
    g_mainForm = form;
}

QString workPath()
{
    return g_workPath;
}

void setWorkPath(const QString &folder)
{
    // Always a folder with its separator: the folder part of "/a/b" would be "/a".
    g_workPath = folder;
    // An empty folder stays empty; "C:/data" becomes "C:/data/".
    if (!g_workPath.isEmpty() && !g_workPath.endsWith(QLatin1Char('/')))
        g_workPath += QLatin1Char('/');
}

std::optional<QString> userFilesFolder(const QStringList &preferred, QWidget *host, QWidget *area,
                                       std::function<void(const QString &)> say)
{
    const QStringList others{QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath()};
    FilePaneDiskJob job(host, area, std::move(say));
    // The lambda holds copies of the candidates for the worker; an empty QString means no
    // candidate qualified.
    return job.runAtOnceOrWait<QString>(QStringLiteral("正在查看文件夹…"), [preferred, others] {
        QStringList places;
        for (const QString &given : preferred) {
            if (given.isEmpty())
                continue;
            const QFileInfo info(given);
            // A path that is not a folder, whether or not it exists, stands for the folder that
            // holds it.
            places << (info.isDir() ? info.absoluteFilePath() : info.absolutePath());
        }
        places << others;
        for (const QString &folder : std::as_const(places)) {
            const QString clean = QDir::cleanPath(folder);
            if (!folder.isEmpty() && clean != QLatin1String("/") && QFileInfo(clean).isDir())
                return clean;
        }
        return QString();
    });
}
} // namespace ModPublic
