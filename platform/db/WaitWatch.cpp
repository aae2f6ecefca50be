#include "platform/db/WaitWatch.h"

#include "platform/db/WaitAnnouncement.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dao {
WaitWatch::WaitWatch(const QString &library)
    : m_library(library), m_side(QFile::encodeName(WaitAnnouncement::sideFile(library)))
{}

WaitWatch::~WaitWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WaitWatch::someoneWaits()
{
    struct stat named;
    if (::stat(m_side.constData(), &named) != 0)
        return false; // nobody has waited since it was made, or it was removed: nobody can announce there now
    if (m_fd >= 0 && (static_cast<unsigned long long>(named.st_dev) != m_device ||
                      static_cast<unsigned long long>(named.st_ino) != m_inode)) {
        ::close(m_fd); // replaced: waiters now lock the new file
        m_fd = -1;
    }
    if (m_fd < 0) {
        // Never made here: a writer with nobody waiting leaves no file behind.
        m_fd = ::open(m_side.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        struct stat opened;
        if (::fstat(m_fd, &opened) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        m_device = static_cast<unsigned long long>(opened.st_dev);
        m_inode = static_cast<unsigned long long>(opened.st_ino);
    }
    // A write lock would conflict with any waiter's shared lock: the system answers with the conflicting one.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0)
        return false; // the lock test itself failed: taken as nobody, the waiter then waits its time-out at most
    return fl.l_type != F_UNLCK;
}
} // namespace dao
