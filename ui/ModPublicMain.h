#pragma once
// Program-wide values of the running program: its main window and the folder its file dialogs start in (its
// settings are Settings::program()).
#include <QString>
#include <QStringList>

class QWidget;

namespace ModPublic {
// The main window, for windows that call its members by name; null before its load and after it is gone.
QWidget *mainForm();
void setMainForm(QWidget *form);
// The folder the file dialogs start in, with its trailing "/"; "" until a folder was chosen for it.
QString workPath();
void setWorkPath(const QString &folder);
// Where a file dialog starts when no place was chosen for it: the first of `preferred` that is a folder (a file
// stands for its folder), else the user's documents folder, else home; never the file system's root, where a
// quick Enter would put a file, nor the folder the program was started from.
QString userFilesFolder(const QStringList &preferred);
} // namespace ModPublic
