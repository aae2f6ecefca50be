#pragma once
// A real file system that fills up: a small tmpfs mounted for one test, for the cases that hold the injected
// write faults to what the kernel really answers.
#include <QString>
#include <QTemporaryDir>

namespace testsupport {
// A mounted tmpfs of the given size, taken away again at the end; no path when this process may not mount.
class SmallTmpfs
{
public:
    explicit SmallTmpfs(int kilobytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;
    QString path() const { return m_path; }
    // Makes it read-only, as a CD or a write-protected stick: nothing can be written or made in it any more.
    bool remountReadOnly();

private:
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_options;
};

// Fills the file system at folder until about `room` bytes are left; fails the current test when it cannot.
void leaveRoom(const QString &folder, qint64 room);
} // namespace testsupport
