#pragma once
// The duplicate search over a list of libraries: every content record of positive size, ordered by signed
// CRC (then size, then id within one library, lower library numbers first), grouped into an original and
// its duplicates. Only the stored CRC and size are read, never the contents.
#include "manager/tools/DupModel.h"
#include "ui/ModPublic_passwords.h"

#include <QStringList>

#include <functional>

struct DupSearchHooks
{
    // A progress or failure text for status panel 1 to 3; lets window messages run.
    std::function<void(const QString &text, int panel)> status;
    // Asked before a library's rows are read: given when it may be searched (its password given).
    std::function<ModPublic::PasswordStep(ctreebook &book)> libraryPassword;
};

namespace DupSearch {
// Opens the listed libraries into libs (entry k for list entry k) and appends their records to result.items
// in library order, each library's block ordered by CRC, size and id; answers the number of entries. An
// entry whose file is already listed, or whose password is refused, is left null and reported in panel 2.
// A listed file that cannot be opened as a library ends the search with no records ("findSames: ..." in
// panel 2) and answers 0; the libraries opened before it stay in libs.
qint32 findSames(const QStringList &paths, DupLibraries &libs, DupResult &result, const DupSearchHooks &hooks);
// Appends the records of one open library as library number k; the number appended, 0 (reported in panel 2
// as "getAllNRInfo: ...") when it has none or cannot be read.
qint32 getAllNRInfo(ctreebook &book, qint16 k, std::vector<DupItem> &items, const DupSearchHooks &hooks);
// Orders blocks of records, each already ordered by CRC and laid out in library order, by signed CRC;
// records of equal CRC keep their order, so the lower library number comes first.
void mergeByCrc(std::vector<DupItem> &items, const DupSearchHooks &hooks);
// Groups the ordered records by equal CRC; the number of groups.
qint32 groupEqualCrc(const std::vector<DupItem> &items, std::vector<DupGroup> &groups, const DupSearchHooks &hooks);
// Looks up parent and title of the records that are in a group with duplicates; a library whose titles could not
// be read in one go is reported in panel 2 ("fillTitles: ...") and its records looked up one by one.
void fillTitles(DupResult &result, const DupLibraries &libs, const DupSearchHooks &hooks = {});
// The whole search: findSames, mergeByCrc, groupEqualCrc, fillTitles. result and libs are replaced.
void search(const QStringList &paths, DupLibraries &libs, DupResult &result, const DupSearchHooks &hooks);
} // namespace DupSearch
