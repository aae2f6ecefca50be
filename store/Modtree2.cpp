/*
 * Every format counts as compressible; the format argument is never read.
 */
#include "store/Modtree2.h"

namespace Modtree2 {
bool isCompressType(const QString &)
{
    return true;
}
} // namespace Modtree2
