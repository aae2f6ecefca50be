#include "hangingmount.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {
bool HangingMount::mount(const QString &target, bool overFile)
{
    release();
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        m_why = QStringLiteral("/dev/fuse: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray options =
        QByteArrayLiteral("fd=") + QByteArray::number(fd) + (overFile ? ",rootmode=100000" : ",rootmode=40000") +
        ",user_id=" + QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
    const QByteArray where = QFile::encodeName(target);
    if (::mount("zelvane-hang", where.constData(), "fuse.zelvanehang", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
        m_why = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_target = target;
    return true;
}

void HangingMount::release()
{
    if (m_fd < 0)
        return;
    // Closing the connection aborts it: every call waiting on it fails (ENOTCONN) and returns.
    ::close(m_fd);
    m_fd = -1;
    ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
}
} // namespace testsupport
