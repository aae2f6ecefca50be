#pragma once
// A Windows shortcut file (.lnk) as a plain value: read from bytes and written back to bytes.
//
// Shortcuts travel with libraries and exports between Windows and here; on Linux they are inert data. The
// reader treats every file as hostile: each count, size and offset is checked against the bytes it points
// into before anything is read, and any inconsistency in the header, the sizes of the item-ID list, the link
// information or the strings answers "not a shortcut". The trailing extra-data blocks are optional: a
// damaged one ends the reading of extra data and keeps what came before it.
//
// The target is taken from the link information (local path or network share), else from the environment
// block (unexpanded, as stored), else from the item-ID list when it names a drive and file entries; a list
// it cannot follow gives no target rather than a refusal.
//
// The writer stores the target as a local base path in the link information (ANSI and UTF-16 forms) and
// every string as UTF-16. It writes no item-ID list: a target here is a path text, not a shell object.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {
class ShellLink
{
public:
    QString targetPath;
    QString workingDirectory;
    QString arguments;
    QString description;
    QString relativePath;
    QString iconLocation;
    int32_t iconIndex = 0;
    uint32_t showCommand = 1; // 1 normal window, 3 maximised, 7 minimised
    uint16_t hotKey = 0;

    // Reads a shortcut from its file bytes. False, and this object unchanged, when they are not one.
    bool parse(const QByteArray &bytes);
    // The shortcut as file bytes; empty when a text does not fit the format (a string of more than 65,535
    // code units, or a target holding NUL).
    QByteArray serialize() const;

    // Reads a shortcut file (at most maxFileSize bytes). False, and this object unchanged, on failure.
    bool load(const QString &file);
    // Replaces the file atomically: a failed save leaves the old file whole. `error` and `nameInDoubt` as
    // writeFileAtomic gives them (a file whole at its name whose folder could not be synced).
    bool save(const QString &file, QString *error = nullptr, bool *nameInDoubt = nullptr) const;

    static constexpr qint64 maxFileSize = 1 << 20;
};
} // namespace platform
