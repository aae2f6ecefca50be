#pragma once
// A mount that never answers, as a network or FUSE mount whose server hangs: a FUSE connection of the test's own
// whose first request (the kernel's INIT) is never answered, so every look-up, statfs or open on it waits in the
// system until the connection closes. Mounted over a folder or over a file; release() (or the end of the object)
// closes the connection, which fails every waiting call at once, and takes the mount away.
#include <QString>

namespace testsupport {
class HangingMount
{
public:
    // Mounts over `target` (an existing folder, or an existing file when overFile); false when this process may
    // not mount (no /dev/fuse, no right to mount), with the reason in why(). An ordinary user mounts through the
    // system's setuid helper (fusermount3), where it is installed.
    bool mount(const QString &target, bool overFile = false);
    // The hung calls fail and the mount goes. Nothing when not mounted.
    void release();
    ~HangingMount() { release(); }
    QString why() const { return m_why; }
    bool mounted() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    QString m_target;
    QString m_why;
    bool m_throughHelper = false;
};
} // namespace testsupport
