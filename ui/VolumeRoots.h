#pragma once
// The places a folder chooser offers as drives: the root first, then the home folder, then every other
// mounted volume.
#include <QStringList>

namespace ModPublic {
// Each ends with "/". Asks every mounted volume whether it is ready: a mount that hangs holds the caller.
QStringList volumeRoots();
// The mount point (ending with "/") of the volume that holds path, as the system's table of mounts names it,
// without asking the volume anything; "" when none but the root holds it.
QString mountRootOf(const QString &path);
} // namespace ModPublic
