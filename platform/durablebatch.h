#pragma once
// Writing many files durably without one disk flush per file. Each file is written under a temporary name
// beside its final one; once a batch is due, every temporary file is flushed to disk, then renamed into
// place, then the folders are flushed. No file stands at its final name before its bytes are on disk, and a
// killed writer leaves only temporary files, which removeStaleParts finds by their name.
#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <vector>

namespace platform {
class DurableBatch
{
public:
    // A batch is committed once it holds maxFiles files or its first file is maxMs old.
    explicit DurableBatch(int maxFiles = 500, int maxMs = 250);
    ~DurableBatch(); // commits what is left
    DurableBatch(const DurableBatch &) = delete;
    DurableBatch &operator=(const DurableBatch &) = delete;

    // Writes bytes to a temporary file beside `path`. False, with nothing left behind, when it cannot be
    // written whole; `tag` names the file in failures() when a later step fails.
    bool add(const QString &path, const QByteArray &bytes, const QString &tag);

    // The same in two steps, so that the writing can run on another thread: writePart writes the temporary
    // file (and touches nothing of a batch); adopt hands it to this batch. A part never adopted is removed
    // when it is destroyed.
    class Part
    {
    public:
        Part() = default;
        ~Part();
        Part(Part &&other) noexcept;
        Part &operator=(Part &&other) noexcept;
        bool isNull() const { return m_fd < 0; }

    private:
        friend class DurableBatch;
        QString m_path;
        QByteArray m_part;
        int m_fd = -1;
    };
    static Part writePart(const QString &path, const QByteArray &bytes);
    void adopt(Part part, const QString &tag);
    // Marks a folder whose entries changed outside the batch (a folder made in it), to be flushed too.
    void touchFolder(const QString &folder);
    // Commits when the batch is due; answers the tags of files that failed to reach their final names.
    QStringList commitIfDue();
    // Flushes, renames and flushes the folders of everything added; answers the tags of the files that
    // failed (their temporary files are removed). A regular file at a final name is replaced; anything
    // else there (a folder, a link, a device) makes that file fail.
    QStringList commit();

    // The temporary name of `path` in its folder: ".<name>.zelvane-part-<pid>".
    static QString partPath(const QString &path);
    // Removes the temporary files in folder that writers no longer running left behind; answers how many.
    static int removeStaleParts(const QString &folder);

private:
    struct Entry
    {
        QString path;
        QByteArray part; // temporary name, file-system encoding
        QString tag;
        int fd;
    };
    std::vector<Entry> m_entries;
    QSet<QString> m_folders;
    QElapsedTimer m_age;
    int m_maxFiles;
    int m_maxMs;
    mode_t m_mode;
};
} // namespace platform
