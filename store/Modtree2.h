#pragma once
// ZelvaneBrowser's compress-by-type rule. The browser keeps no compress-by-type table: new content of
// every format counts as compressible. Its start-up makes this the rule of the process with
// Modtree3::setCompressEveryFormat(true).
#include <QString>

namespace Modtree2 {
bool isCompressType(const QString &format);
} // namespace Modtree2
