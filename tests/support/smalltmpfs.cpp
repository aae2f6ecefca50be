/*
 * Mounts a size-limited tmpfs on a temporary folder when running as root, can remount it read-only
 * or bind a read-only second view, and detaches both on destruction; leaveRoom nearly fills a file
 * system.
 */
#include "smalltmpfs.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {
SmallTmpfs::SmallTmpfs(int kilobytes)
{
    // Without root m_path stays empty, and the other methods then do nothing.
    if (::geteuid() != 0)
        return;
    // For 64 kilobytes this is "size=64k", kept so the read-only remount passes the same size.
    m_options = "size=" + QByteArray::number(kilobytes) + "k";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, m_options.constData()) == 0)
        m_path = m_dir.path();
}

bool SmallTmpfs::remountReadOnly()
{
    return !m_path.isEmpty() && ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                                        m_options.constData()) == 0;
}

QString SmallTmpfs::readOnlyView()
{
    if (m_path.isEmpty() || !m_view.isEmpty())
        return m_view;
    const QByteArray view = QFile::encodeName(m_viewDir.path());
    if (::mount(QFile::encodeName(m_path).constData(), view.constData(), nullptr, MS_BIND, nullptr) != 0)
        return QString();
    // A bind mount becomes read-only only through a remount of the bind.
    if (::mount(nullptr, view.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        ::umount2(view.constData(), MNT_DETACH);
        return QString();
    }
    m_view = m_viewDir.path();
    return m_view;
}

SmallTmpfs::~SmallTmpfs()
{
    // The view goes first, as it is bound onto the tmpfs.
    if (!m_view.isEmpty())
        ::umount2(QFile::encodeName(m_view).constData(), MNT_DETACH);
    if (!m_path.isEmpty())
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

void leaveRoom(const QString &folder, qint64 room)
{
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    // A short or failed write of a 4096-byte block means the disk is full.
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    // Free a little, so that the next small writes still go through.
    ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - room)));
}
} // namespace testsupport
