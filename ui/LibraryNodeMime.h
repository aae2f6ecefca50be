#pragma once
// The drag data of a library node: which library file and which record. Drops on the folder tree export a
// record only when the drag carries this type, so text dropped by another program never names a record.
#include <QString>

#include <cstdint>

class QMimeData;

namespace LibraryNodeMime {
// Our own private MIME type; the payload is the record id and the library file's path.
inline constexpr const char *mimeType = "application/x-zelvane-library-node";

// Drag data for record id of the library file: the private payload, plus the node's key ("<id>id") as text.
QMimeData *make(const QString &libraryFile, int32_t id);
// True when the data carries a library node; libraryFile and id are set then.
bool read(const QMimeData *data, QString &libraryFile, int32_t &id);
} // namespace LibraryNodeMime
