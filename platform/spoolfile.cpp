/*
 * Owns one descriptor of an unnamed file: open makes it in a folder, append writes at its end, and
 * readAt reads anywhere. m_size counts the bytes appended. The descriptor is closed on
 * destruction.
 */
#include "platform/spoolfile.h"

#include "platform/iofault.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
SpoolFile::~SpoolFile()
{
    if (m_fd >= 0)
        ::close(m_fd); // a scratch file without a name: nothing of it is kept, so its close cannot lose anything
}

int SpoolFile::open(const QString &folder)
{
    // A second open is refused, so the first file is kept.
    if (m_fd >= 0)
        return EBUSY;
    m_folder = QFile::encodeName(folder);
    m_size = 0;
    // O_TMPFILE on the folder makes a file that has no name from the start.
    m_fd = ::open(m_folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        return 0;
    // These three errnos stand for a kernel or file system without O_TMPFILE; any other is a real
    // failure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    // A file system without unnamed files: a named one, removed at once.
    QByteArray name = m_folder + "/.zelvane-spool-XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        return errno;
    // Unlinked at once, so only the descriptor keeps the file alive.
    if (::unlink(name.constData()) != 0) {
        const int e = errno;
        ::close(m_fd);
        m_fd = -1;
        return e;
    }
    return 0;
}

int SpoolFile::append(const char *data, qint64 size)
{
    if (m_fd < 0)
        return EBADF;
    if (const int e = IoFault::check(IoFault::Write, m_folder.constData()))
        return e;
    // Short writes continue from where they stopped, and EINTR is retried. m_size grows with each
    // part written, so after a failed append it includes the part that did land.
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= n;
        m_size += n;
    }
    return 0;
}

qint64 SpoolFile::readAt(qint64 offset, char *data, qint64 size) const
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        // pread leaves the file offset alone, so appends keep writing at the end between reads.
        const ssize_t n = ::pread(m_fd, data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}
} // namespace platform
