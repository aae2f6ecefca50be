#pragma once
// The places a folder chooser offers as drives: the root first, then the home folder, then every other
// mounted volume.
#include <QStringList>

namespace ModPublic {
// Each ends with "/".
QStringList volumeRoots();
} // namespace ModPublic
