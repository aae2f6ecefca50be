#include "platform/fileexists.h"

#include <QFileInfo>

namespace platform {
bool isExistingFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}
} // namespace platform
