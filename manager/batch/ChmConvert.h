#pragma once
// Unpacking a compiled help file (.chm) into a folder of its pages, pictures and style sheets, in process.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace batch {

struct ChmResult
{
    bool ok = false;
    QString error;       // why the file was not converted (empty when ok)
    QStringList skipped; // entries refused, each with the reason
    int files = 0;       // files now in the output folder from this conversion
};

// Unpacks `chmPath` into <resultFolder>/<the file's name without extension>/, keeping the stored folders;
// an empty result folder means the .chm's own folder. A file already in the output folder is kept. The
// unpacking goes first into a fresh folder of this process's temporary folder, so a failed file leaves no
// half-written pages behind.
ChmResult convertChmToHtm(const QString &chmPath, const QString &resultFolder, const std::function<void()> &pump = {});

// An entry larger than the .chm times this is taken for a damaged or hostile file.
inline constexpr std::int64_t kChmMaxExpansion = 200;

} // namespace batch
