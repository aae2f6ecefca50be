// Compiled by the test "rules_toolkit_deprecation_in_window" with the flags of the windows' folders: it must build,
// as a toolkit's deprecated call there is a warning, whatever a newer toolkit marks.
#include "store/libraryRecords.h"

[[deprecated("marked by a newer toolkit")]] int toolkitCallMarkedDeprecated();

int toolkitDeprecationCallInWindow(libraryRecords &records)
{
    const readResult<QString> title = records.BTByIDResult(2);
    return title.isFailed() ? 0 : toolkitCallMarkedDeprecated();
}
