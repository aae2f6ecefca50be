#pragma once
// A long writer's look, after each of its commits, at whether a program of ours waits for the library's write lock
// (dao::WaitAnnouncement): a stat and a lock test on the side file, some microseconds. The side file is kept open
// between looks; it is opened again when it was replaced, and a library nobody ever waited for has none.
#include <QByteArray>
#include <QString>

namespace dao {
class WaitWatch
{
public:
    explicit WaitWatch(const QString &library);
    ~WaitWatch();
    WaitWatch(const WaitWatch &) = delete;
    WaitWatch &operator=(const WaitWatch &) = delete;

    QString library() const { return m_library; }
    // True while any program announces a wait on the library, this one's other threads and connections included.
    bool someoneWaits();

private:
    QString m_library;
    QByteArray m_side;
    int m_fd = -1;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};
} // namespace dao
