#include "platform/fileexists.h"

#include "platform/diskname.h"

#include <sys/stat.h>

namespace platform {
bool isExistingFile(const QString &path)
{
    // By the bytes on disk, so a name made in the ANSI code page is found too.
    struct stat st;
    return !path.isEmpty() && ::stat(pathOnDisk(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace platform
