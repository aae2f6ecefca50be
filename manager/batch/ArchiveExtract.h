#pragma once
// Extraction of one archive (any format libarchive reads) into a folder, in process and defensively:
// archives come from outside, so no entry may land outside the target, write through a link, or fill the disk.
#include "manager/batch/BatchStepWorker.h"
#include "manager/batch/unpack/EntryPath.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace batch {

// Limits against archives built to exhaust the disk; counted on the bytes actually written.
struct ExtractLimits
{
    static constexpr std::int64_t kMaxEntries = 100000;
    static constexpr std::int64_t kFreeSpaceReserve = 512LL * 1024 * 1024;
    static constexpr std::int64_t kRatioFloor = 1024LL * 1024 * 1024;
    static constexpr std::int64_t kMaxRatio = 200;

    std::int64_t maxEntries = kMaxEntries;
    // Never write more than the target's free space less this.
    std::int64_t freeSpaceReserve = kFreeSpaceReserve;
    // Once more than ratioFloor bytes are written, stop when they exceed maxRatio times the archive's size.
    std::int64_t ratioFloor = kRatioFloor;
    std::int64_t maxRatio = kMaxRatio;
};

struct ExtractOptions
{
    QString password;
    bool keepFolders = true; // false: every entry goes straight into the target under its own name
    bool overwrite = false;  // false: an existing file is kept
    ExtractLimits limits;
    // Its wait's, on a worker: a stop ends the archive at its next entry (or block), what was written put in place
    // and counted; the count says the files written so far.
    BatchStepWorker::Parts *parts = nullptr;
};

struct ExtractResult
{
    bool ok = false;
    QString error;           // why the archive failed (empty when ok)
    QStringList skipped;     // entries refused or left out, each with the reason
    QStringList renamed;     // "entry → name it was written under", for entries whose own name was taken in this run
    int files = 0;           // files written and on disk under their names
    int folders = 0;         // folders made or found (only when keeping folders)
    int kept = 0;            // files already in the target, kept because overwriting was not asked for
    int lost = 0;            // files that did not come out whole: the one a failure stopped at, those of a batch
                             // that could not be put in place
    int unsure = 0;          // files standing whole at their names whose folder could not be synced: a power cut
                             // may take them away, or not; counted neither in files nor in lost
    int unread = 0;          // entries after the one a failure stopped at, never tried (folders not counted)
    bool unreadAll = true;   // false when the archive could not be read to its end to count them
    QString cleanup;         // why emptied folders could not be removed, or their removal not put on disk
    qint64 entries = 0;      // entries the archive listed
    bool diskFailed = false; // the target's disk failed a write (full, failing): the next archive would fail too
    bool stopped = false;    // its wait was stopped: the entries from there on were left (not counted in unread)
};

// Files are written beside their final names under temporary names and take those names in batches, once their
// bytes are on disk (a file they replace stays whole until then); the folders are on disk before this answers.
// Temporary files of runs whose process is gone are removed when a later run writes into the same folder.
ExtractResult extractArchive(const QString &archivePath, const QString &targetFolder, const ExtractOptions &options);

// The reason the user is told, in Chinese, for a failure the archive reader gave with its errno and its own
// (English) text: a wrong password, a damaged or unknown archive, or the system's reason.
QString archiveReason(int error, const QString &text);

} // namespace batch
