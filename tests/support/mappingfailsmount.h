#pragma once
// A mount that answers every call but whose files cannot be mapped and shared: a FUSE file system of the test's own,
// served from memory by a thread of the test, whose files are read and written straight through (the system's
// "direct" mode) and whose pages, when a shared mapping asks the server for them, fail. Where the system lets such
// a file be mapped, touching the mapping raises SIGBUS, as on the network and user-space mounts where a library
// crashed the programs at its open; where it does not, the mapping itself is refused. Files copied onto it read and
// write as on any disk.
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace testsupport {
class MappingFailsMount
{
public:
    // Mounts over `target` (an existing, empty folder); false when this process may not mount (no /dev/fuse, no
    // right to mount), with the reason in why().
    bool mount(const QString &target);
    // Takes the mount away and ends its server. Nothing when not mounted.
    void release();
    ~MappingFailsMount() { release(); }
    QString why() const { return m_why; }
    // Whether the system lets its files be mapped shared at all (then a touch of the mapping raises SIGBUS); known
    // once the system has said how it speaks (after mount()).
    bool mappingAllowed() const { return m_mapAllowed.load(); }
    // How many page reads through a mapping the server failed.
    int failedMappedReads() const { return m_failedMapped.load(); }

private:
    void serve();

    int m_fd = -1;
    long m_connection = -1; // the system's number of the connection (the mount's device)
    QString m_target;
    QString m_why;
    std::thread m_server;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_mapAllowed{false};
    std::atomic<int> m_failedMapped{0};
};
} // namespace testsupport
