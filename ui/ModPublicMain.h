#pragma once
// Program-wide values of the running program: its main window and the folder its file dialogs start in (its
// settings are Settings::program()).
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
// quick Enter would put a file, nor the folder the program was started from. The folders are the user's and are
// looked at on a worker: one that answers at once with no message turn, a longer look in host's wait (area shows
// its 中止, say writes its line; Esc, a close of the window). Nothing when that wait was stopped.
std::optional<QString> userFilesFolder(const QStringList &preferred, QWidget *host, QWidget *area,
                                       std::function<void(const QString &)> say);
} // namespace ModPublic
