#pragma once

namespace dao {
// The name of the file layer every connection opens its file through (registered on first use): the
// system's own, reading a library file ahead where it is read in order. Null when it cannot be had; the
// system's layer is used then.
const char *readAheadVfs();

// The errno of the last write, sync, truncation or shared-memory growth through that layer on this thread that
// failed with the engine's result code `rc`, and forgets it; 0 when none did. The engine answers a failed sync,
// truncation or growth with an I/O error whatever the errno, so that a full disk is told apart only here.
int takeFileError(int rc);
// The errno of the last read of a file through that layer on this thread that failed (not one that read short),
// and forgets it; 0 when none did. The engine takes a page it could not read for a damaged one in places
// (SQLITE_CORRUPT), and the system layer answers a failing device's read as a damaged file system.
int takeReadError();
} // namespace dao
