#pragma once
// A scratch file with no name: bytes too large to hold in memory are written to it and read back, and
// nothing is ever left behind, not even after a kill, since the file has no name in any folder. Writes go
// through the test seam of failing disks under the folder's path.
#include <QByteArray>
#include <QString>

namespace platform {
class SpoolFile
{
public:
    SpoolFile() = default;
    ~SpoolFile();
    SpoolFile(const SpoolFile &) = delete;
    SpoolFile &operator=(const SpoolFile &) = delete;

    // Makes the file in `folder` (on that folder's disk, which must hold the bytes anyway): 0, or errno.
    int open(const QString &folder);
    // Appends `size` bytes: 0, or errno (a write that makes no progress is a full disk).
    int append(const char *data, qint64 size);
    qint64 size() const { return m_size; }
    // Reads up to `size` bytes at `offset` into `data`: the count read (0 at the end), or -1 with errno.
    qint64 readAt(qint64 offset, char *data, qint64 size) const;

private:
    int m_fd = -1;
    qint64 m_size = 0;
    QByteArray m_folder; // for the test seam
};
} // namespace platform
