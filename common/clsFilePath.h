#pragma once
// The file utility object: paths and names, file and folder operations, text files and encodings,
// temporary files, sorting, file-type tests and display widths. One shared instance per process
// (ModPublic::m_cFilePath), though any code may make its own.
//
// The members are grouped by area; each group is implemented in its own source file, named in the
// group's heading.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "common/vbarray.h"

class clsFilePath
{
public:
    clsFilePath();
    ~clsFilePath();

    // ---- paths and names (clsFilePath.cpp) ----

    // ---- file and folder operations and walks (clsFilePath_files.cpp) ----

    // ---- display widths and size texts (clsFilePath_widths.cpp) ----

    // ---- text files and encodings (clsFilePath_text.cpp) ----

    // ---- file-type tests (clsFilePath_types.cpp) ----

    // ---- temporary files, backups, file dialog and shell opening (clsFilePath_tmp.cpp) ----

    // ---- colour and font dialogs (clsFilePath_dialogs.cpp) ----

    // ---- file-name sorting (clsFilePath_sort.cpp) ----

    // ---- shortcut files and links (clsFilePath_links.cpp) ----

private:
    // ---- state of the paths and names group ----

    // ---- state of the temporary files group ----
};
