#pragma once
// The pictures and icons built into the programs, by the numbers the windows use for them.
//
// Resources of type "CUSTOM" hold JPEG wallpapers (200, 201, 211 to 219, 301 to 368) and whole .ico files
// (101 to 104, 137, 139 to 142, 145, 146, 152); icon groups (1, 101, 102, 1001 to 1116) are .ico files too.
#include <QByteArray>
#include <QIcon>
#include <QString>

namespace ModResource {
// The bytes of a CUSTOM resource; empty when no resource has that number.
QByteArray customResource(int id);
// The .ico bytes of an icon group; empty when there is none.
QByteArray iconGroupResource(int id);
// An icon group with all its sizes; a null icon when there is none.
QIcon iconGroup(int id);
// The program's own icon (icon group 1).
QIcon programIcon();
} // namespace ModResource
