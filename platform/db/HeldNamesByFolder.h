#pragma once
// The write door of a run over many names in few folders (an extraction, a batch rename): each folder's held
// names are fetched once (HeldFiles::heldNamesIn, and the sub-folders that hold one, HeldFiles::namesHoldingIn),
// and every name of the run is then compared in memory; only the in-use question is asked of each existing file. The
// writers' own doors stay: a no-replace rename takes no held name, and a replacement asks for the name it replaces.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace dao {

class HeldNamesByFolder
{
public:
    // "" when a file may be written, replaced or made at `name` in `folder`: none the engine holds there (the
    // open library, its -wal, -shm, -journal, .waiters), nor a library another program has open (or of which
    // that cannot be told: HeldFiles::inUseRefusal, asked of the file only); else why not, in the door's words
    // (HeldFiles::writeRefusal). A run asks inside an OpenElsewhere::Scope, so that the other processes'
    // descriptors are looked at once for it.
    QString writeRefusal(QStringView folder, QStringView name);
    // The same for a path, split at its last '/'.
    QString writeRefusal(const QString &path);
    // "" when the file or folder at `path` may be renamed, moved or deleted: neither a held name nor a folder
    // that holds one at any depth, nor another program's open library; else why not (writeRefusal's words, or
    // HeldFiles::folderRefusal).
    QString moveRefusal(const QString &path);
    // Forgets what was fetched: the next run asks again.
    void clear()
    {
        m_folders.clear();
        m_last = nullptr;
    }

private:
    struct Names
    {
        QByteArray native;
        QList<QByteArray> held;
        QList<QByteArray> holding;
        bool holdingKnown = false; // asked for at the first move out of the folder
    };
    Names &namesIn(QStringView folder);
    QString refusal(QStringView folder, QStringView name, bool moving);

    QHash<QString, Names> m_folders;
    // The folder asked last: a run asks about one folder many times in a row, and a name that is none of the
    // held ones then costs no allocation at all.
    QString m_lastFolder;
    Names *m_last = nullptr;
};

} // namespace dao
