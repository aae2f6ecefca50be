#pragma once
// The main window's commands on whole library files: create an empty library, create a personal library
// with its ready top categories, copy the open library into another file and recompute a category's stored
// size. Opening from the dialog and from the history submenu are the window's own.
#include <QString>

class FormZelvaneManager;

namespace LibraryFileCommands {
// The top categories of a personal library, in the order they are made.
extern const QStringList personalCategories;

// Asks for a file, creates an empty library there and opens it; its path, "" when nothing was created.
QString createNewLibrary(FormZelvaneManager *w);
// Asks for a file (proposing 个人资料库.mdb in the work folder), creates the library with the personal
// categories and opens it.
void newPersonalLibrary(FormZelvaneManager *w);
// Asks for a file and makes it a copy of the open library; the copy is neither opened nor remembered. The
// open library's own file is refused.
void copyCurrentLibrary(FormZelvaneManager *w);
// Stores the byte total of the selected category's items (sub-categories included) as its size and shows it.
void recomputeCategorySize(FormZelvaneManager *w);

// Enables the window's menu entries of these commands and connects them.
void install(FormZelvaneManager *w);
} // namespace LibraryFileCommands
