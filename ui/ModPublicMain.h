#pragma once
// Program-wide values of the running program: its main window and the folder its file dialogs start in (its
// settings are Settings::program()).
#include <QString>

class QWidget;

namespace ModPublic {
// The main window, for windows that call its members by name; null before its load and after it is gone.
QWidget *mainForm();
void setMainForm(QWidget *form);
// The folder the file dialogs start in, with its trailing "/"; "" until a folder was chosen for it.
QString workPath();
void setWorkPath(const QString &folder);
} // namespace ModPublic
