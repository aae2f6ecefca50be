#pragma once
// Program-wide values of the running program: its main window, its settings object and the folder its file
// dialogs start in.
#include <QString>

class QWidget;
class cInifile;

namespace ModPublic {
// The main window, for windows that call its members by name; null before its load and after it is gone.
QWidget *mainForm();
void setMainForm(QWidget *form);
// The one settings object of the program (its file is set by the main window).
cInifile &m_cIni();
// The folder the file dialogs start in, with its trailing "/"; "" until a folder was chosen for it.
QString workPath();
void setWorkPath(const QString &folder);
} // namespace ModPublic
