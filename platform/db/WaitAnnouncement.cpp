#include "platform/db/WaitAnnouncement.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace dao {
QString WaitAnnouncement::sideFile(const QString &library)
{
    // One side file whatever name a program opened the library by (a link, a relative path).
    const QString canonical = QFileInfo(library).canonicalFilePath();
    return (canonical.isEmpty() ? library : canonical) + QStringLiteral(".waiters");
}

WaitAnnouncement::WaitAnnouncement(const QString &library)
{
    if (library.isEmpty())
        return;
    // Read access is enough for a shared lock, and lets a program of another user announce through a side file
    // the first one made.
    // Never through a link planted under its name, nor a pipe that would block the open.
    const int fd = ::open(QFile::encodeName(sideFile(library)).constData(),
                          O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0)
        return; // not announced: see the header
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd); // only the side file's own descriptor; not announced
        return;
    }
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd); // only the side file's own descriptor; not announced
        return;
    }
    m_fd = fd;
}

WaitAnnouncement::~WaitAnnouncement()
{
    if (m_fd >= 0)
        ::close(m_fd); // ends the lock: it belongs to this descriptor alone
}

WaitAnnouncement::WaitAnnouncement(WaitAnnouncement &&other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{}

WaitAnnouncement &WaitAnnouncement::operator=(WaitAnnouncement &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}
} // namespace dao
