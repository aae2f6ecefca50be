/*
 * Gives the password dialogs one shared window look and font, and builds their OK and Cancel
 * buttons parented to the dialog, which then owns them.
 */
#include "ui/PasswordDialogLook.h"

#include "platform/fixeddialog.h"

#include <QDialog>
#include <QFont>
#include <QPushButton>
#include <QString>

namespace PasswordDialogLook {
QFont setUp(QDialog *dialog, const QString &objectName, const QString &title)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    // CustomizeWindowHint drops the default title bar buttons, so only the title is drawn.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setModal(true);
    // No minimise, whatever the window manager offers other windows.
    platform::keepFromMinimising(dialog->winId());
    QFont f(QStringLiteral("微软雅黑"));
    // The same font is set on the dialog and returned, so callers can match their own widgets to
    // it.
    f.setPointSizeF(10.5);
    dialog->setFont(f);
    return f;
}

void makeButtons(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel)
{
    ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("Command1"));
    cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("Command2"));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
}
} // namespace PasswordDialogLook
