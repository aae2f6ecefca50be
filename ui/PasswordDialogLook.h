#pragma once
// What the password prompt and the password change dialog share: the window's kind and font, and the
// OK and Cancel buttons.
class QDialog;
class QFont;
class QPushButton;
class QString;

namespace PasswordDialogLook {
// A fixed modal dialog without system menu, minimise or maximise buttons, kept out of the task bar, in the
// dialogs' font, which is returned.
QFont setUp(QDialog *dialog, const QString &objectName, const QString &title);
// "Command1" (OK) and "Command2" (Cancel). Neither is a default button: Enter belongs to the entry boxes.
void makeButtons(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel);
} // namespace PasswordDialogLook
