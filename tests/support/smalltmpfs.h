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
    // A second view of it that is read-only (a bind mount), while path() stays writable: a disk one program
    // writes and another sees through a read-only mount. "" when it cannot be made.
    QString readOnlyView();

private:
    QTemporaryDir m_dir;
    QString m_path;
    QTemporaryDir m_viewDir;
    QString m_view;
    QByteArray m_options;
};

// Fills the file system at folder until about `room` bytes are left; fails the current test when it cannot.
void leaveRoom(const QString &folder, qint64 room);
} // namespace testsupport
