#pragma once
// Cutting large text files into numbered ANSI segments at line breaks.
#include <QString>
#include <QStringList>

#include <functional>

namespace batch {

struct SplitOptions
{
    int segmentK = 100;                          // segment size in K (1024 bytes)
    bool ownFolder = true;                       // the segments of a file go into a folder named after it
    bool deleteSource = true;                    // the file goes once every segment is written and on disk
    std::function<void(const QString &)> status; // progress lines
    // A file whose segments could not all be written, with the reason; it is kept, and so is the rest.
    std::function<void(const QString &file, const QString &why)> failed;
    // A file whose segments all stand at their names, but whose folder could not be synced: a power cut may take
    // the names away, or not. The file is kept.
    std::function<void(const QString &file, const QString &why)> unsure;
    // A file split whole that was to be deleted and could not be, with the reason.
    std::function<void(const QString &file, const QString &why)> sourceKept;
    // Files of the run it could not take back or drop, each with its reason.
    std::function<void(const QStringList &left)> leftovers;
    // Users' files that stand only under a hidden second name, each line naming the file and where it is now
    // (its name taken by a segment it could not be put back over, or by another file since): said in full.
    std::function<void(const QStringList &lines)> displaced;
    // Users' files a run that had ended (a kill, a power cut) left under a hidden name, put back at their names.
    std::function<void(const QStringList &files)> restored;
    // A file split whole (and its folder synced).
    std::function<void(const QString &file)> split;
    // Asked before each segment and each file: true ends the run there. The file being cut stays as it was,
    // none of its segments put in place.
    std::function<bool()> stopped;
};

enum class SplitOutcome { Split, Empty, NotText, WriteFailed, InDoubt, Stopped };

struct SplitResult
{
    SplitOutcome outcome = SplitOutcome::Empty;
    int segments = 0;
    bool sourceDeleted = false;
    QString error;         // why not every segment was written (WriteFailed), or not surely on disk (InDoubt)
    QString sourceKeptWhy; // why the file stays though its deletion was asked for
    QStringList leftovers; // files of this run a failed split could not take back, each with its reason
    QStringList displaced; // users' files standing only under a hidden name, and where (see SplitOptions)
    QStringList restored;  // users' files an ended run left hidden, put back at their names
};

// The hidden second name a split gives a user's file under a segment's name until the split is whole:
// ".<name>.zelvane-keep-<pid>[-<k>]" beside it.
QString keepLinkBase(const QString &path);

// Puts back the users' files that splits no longer running (a killed run, one cut off by a power cut) left in
// `folder` under their hidden names: at its name when that is free, dropped when the name still is that file,
// else named in `displaced` with where it stands. Asked by every split before it writes into a folder, and at a
// start for the folders of splits a kill or a power cut ended (SplitKeepRecord). 0, or the errno when `folder`
// cannot be read (a folder that is not there holds nothing: 0).
int recoverKeptFiles(const QString &folder, QStringList &restored, QStringList &displaced, QStringList &leftovers);

// Tests stop a split at a step to kill it there: "kept" once users' files under segments' names have their hidden
// second names, "placed" once the segments took their names. Empty: none.
void setSplitStepHook(std::function<void(const char *step)> hook);

// The segment path of segment `number` (from 1) of `file`: <folder>/[<title>/]<title>_<nnn>[.<ext>].
QString segmentPath(const QString &file, int number, bool ownFolder);

// Splits one file. UTF-16 (with its byte-order mark) and UTF-8 become ANSI first; a file holding NUL
// bytes otherwise is no text and is left alone. A break (CR LF, LF or CR) stays whole at the end of its
// segment, so the segments joined give back the converted text.
SplitResult splitTextFile(const QString &file, const SplitOptions &options);

// Splits the .txt files of `folder` larger than limitK (and with `descend`, those below it), up to a stop.
// Answers the number of files split.
int splitFolder(const QString &folder, int limitK, bool descend, const SplitOptions &options);

} // namespace batch
