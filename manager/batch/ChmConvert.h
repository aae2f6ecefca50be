#pragma once
// Unpacking a compiled help file (.chm) into a folder of its pages, pictures and style sheets. chmlib runs in
// the helper program zelvane-chm, one process per file under a time and memory limit, so a damaged file that
// crashes or exhausts it costs that file and never the program.
#include "manager/batch/BatchStepWorker.h"
#include "manager/batch/unpack/ChmUnpack.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace batch {

struct ChmResult
{
    bool ok = false;
    bool damaged = false;    // the file was refused as damaged (or the helper crashed or hit a limit on it)
    QString error;           // why the file was not converted (empty when ok)
    QStringList skipped;     // entries refused, each with the reason
    int files = 0;           // files now in the output folder from this conversion, on disk
    int unsure = 0;          // files whole at their names whose folder could not be synced: neither in nor lost
    bool diskFailed = false; // the result folder's disk failed (full, failing): the next file would fail too
    bool stopped = false;    // stopped by its wait: the helper ended, or the files after those moved in left out
};

// The message for a file refused as damaged.
inline constexpr char16_t kChmDamagedText[] = u"文件已损坏，未转换";

// What one conversion may take before it is stopped and its file counted as damaged.
struct ChmLimits
{
    int seconds = 300;                               // wall-clock time
    std::int64_t memoryBytes = 1024LL * 1024 * 1024; // address space of the helper
};

// Unpacks `chmPath` into <resultFolder>/<the file's name without extension>/, keeping the stored folders;
// an empty result folder means the .chm's own folder. A file already in the output folder is kept. The
// unpacking goes first into a fresh folder of this process's temporary folder, so a failed file leaves no
// half-written pages behind; the pages are copied into the result folder and take their names there only once
// their bytes are on disk. Runs on a worker: `parts`, where given, is its wait's (a stop ends the helper, or the
// copying at its next file, with what was moved in counted; the count says the files moved in so far).
ChmResult convertChmToHtm(const QString &chmPath, const QString &resultFolder, BatchStepWorker::Parts *parts = nullptr);

// The helper program: beside this program unless set (tests set the one they built). "" restores that.
void setChmHelperPath(const QString &path);
QString chmHelperPath();
void setChmLimits(const ChmLimits &limits);
ChmLimits chmLimits();

} // namespace batch
