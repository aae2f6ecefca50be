#pragma once
// File names as the disk holds them. Names are UTF-8 here, but a file made on a system that writes names in the
// ANSI code page keeps those bytes: such a name is shown in that code page, and a path that names it is turned
// back into the same bytes, so the file can still be opened, copied, moved, renamed and deleted.
#include <QByteArray>
#include <QString>

class QFile;

namespace platform {
// A directory entry's name for the user: UTF-8 when its bytes are UTF-8, else the ANSI code page.
QString nameFromDisk(const QByteArray &name);
// The bytes of a path for the system calls: its UTF-8 form, except that a component which is not in its folder
// in UTF-8 but is there in the ANSI code page (a name nameFromDisk shows) takes those bytes.
QByteArray pathOnDisk(const QString &path);
// Opens the file at path to be read, by its bytes on disk; false when it cannot be opened, or (errno EBUSY) when
// it is a file of a library this program has open (dao::HeldFiles), which only the engine may open.
bool openToRead(QFile &file, const QString &path);
} // namespace platform
