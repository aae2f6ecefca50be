#include "ui/ModPublicMain.h"

#include <QPointer>
#include <QWidget>

namespace ModPublic {
namespace {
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
    if (!g_workPath.isEmpty() && !g_workPath.endsWith(QLatin1Char('/')))
        g_workPath += QLatin1Char('/');
}
} // namespace ModPublic
