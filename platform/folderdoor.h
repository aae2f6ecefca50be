#pragma once
// The one way a folder is made at a name a user can choose: the name passes the same door as every file written
// (dao::HeldFiles::writeRefusal) first. A folder under a library's journal, log or index name would keep every
// program out of that library, whoever has it open, and the program that made it could not remove it again.
#include <QString>

#include <sys/types.h>

namespace platform {
// Makes the one folder `path` (the folder holding it must be there): 0 when made; EEXIST when anything stands
// there already (a link is neither followed nor changed); EBUSY when the door refuses the name, with its words in
// `refusal`; else the system's errno.
int makeFolder(const QString &path, mode_t mode = 0777, QString *refusal = nullptr);
// The door's words for the highest missing level of `folder` that may not be made, or "" when every missing
// level may be: what a maker that answered EBUSY says. Decided by the same door, on the same names.
QString folderMakeRefusal(const QString &folder);
} // namespace platform
