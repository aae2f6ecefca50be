#pragma once
// Reading folders for the file pane's commands, on their worker: a folder that cannot be opened or read is said
// with its errno, never taken for an empty one; names are read by their bytes, links are never walked into.
#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class FolderWalk
{
public:
    struct Entry
    {
        enum class Kind { file, folder, other };
        QString name;      // as shown: UTF-8, or the ANSI code page for a name written in it
        QByteArray native; // as the file system holds it
        Kind kind = Kind::other;
        qint64 size = 0; // of a file (a link to a file: of the file it leads to)
        int error = 0;   // errno when the entry itself could not be looked at
    };
    // The entries directly in folder, in the order the system gives them; 0, or the errno of the open or of the
    // read that failed (the entries read before it are kept).
    static int list(const QString &folder, std::vector<Entry> &out);

    struct Totals
    {
        qint64 files = 0;
        qint64 folders = 0;
        double bytes = 0;
        bool stopped = false;
        QString failedAt; // the first folder or entry that could not be read
        int error = 0;    // its errno; 0 when everything was read
    };
    // Files (links to files included), folders and bytes below folder at every depth, the folder itself not
    // counted. goOn is asked after each folder with the entries seen so far; false stops the walk there.
    static Totals totals(const QString &folder, const std::function<bool(qint64 seen)> &goOn);
};
