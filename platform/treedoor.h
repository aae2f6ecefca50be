#pragma once
// One walk of a folder's tree that asks the door of every file in it and then acts on exactly what it saw: a
// delete, a move or a copy of a whole folder. The walk opens each folder relative to the one above it, never
// through a link, and asks dao::HeldFiles::walkedEntryRefusal of every file it meets (a file the engine holds
// here, a library another program has open, or one of which that cannot be told), with one look at the other
// processes' open files for the whole walk. What it then deletes is the list it walked, relative to the folders
// it opens again, each entry only while it is still the file or folder walked (its device and inode, and for a
// file its status change time): a name added or swapped in since stays, and the folder with it.
#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace platform {

class TreeDoor
{
public:
    enum class Kind { folder, file, link, other };

    // Walks the real folder `folder` (a link under its name is not followed: false, ENOTDIR). True when every
    // entry was seen and none refused; else refusal() says why, naming the file and the cause (a file refused by
    // the door, EBUSY; a listing or a look that failed, with its errno).
    bool walk(const QString &folder);
    QString refusal() const { return m_refusal; }
    int error() const { return m_error; }
    // The entries walked, folders before what they hold, by their paths relative to the folder walked.
    void visit(const std::function<bool(const QString &relative, Kind kind)> &each) const;
    // Deletes the folder walked and what the walk saw in it. Without force, a file or folder its owner may not
    // write stops it. False when anything stayed: what changed or was added since the walk (ENOTEMPTY), what
    // could not be deleted (its errno); refusal() then names where.
    bool remove(bool force);
    // For tests: called with a folder's path once the delete has emptied it, just before the folder itself goes
    // (another program may rename a folder over it then). Empty: none.
    static void setBeforeFolderRemoval(std::function<void(const QString &path)> hook);

private:
    struct Node
    {
        QByteArray name;
        dev_t dev = 0;
        ino_t ino = 0;
        struct timespec changed = {}; // a file's status change time: a number reused by a new file differs

        Kind kind = Kind::other;
        bool ownerMayWrite = true;
        std::vector<Node> children;
    };
    bool walkFolder(int fd, Node &node, const QString &path);
    bool removeChildren(int fd, const Node &node, const QString &path, bool force);
    bool fail(const QString &words, int error);

    QString m_folder;
    QByteArray m_native;
    Node m_root;
    bool m_walked = false;
    QString m_refusal;
    int m_error = 0;
};

} // namespace platform
