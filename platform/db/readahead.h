#pragma once

namespace dao {
// The name of the file layer every connection opens its file through (registered on first use): the
// system's own, reading a library file ahead where it is read in order. Null when it cannot be had; the
// system's layer is used then.
const char *readAheadVfs();
} // namespace dao
