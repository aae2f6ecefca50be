// Compiled by the test "rules_plain_reader_in_window" with the flags of the windows' folders: it must not build, as
// a window may not decide on a plain reader's default.
#include "store/libraryRecords.h"

QString plainReaderCallInWindow(libraryRecords &records)
{
    return records.BTByID(2);
}
