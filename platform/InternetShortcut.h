#pragma once
// An internet shortcut file (.url): INI text whose section [InternetShortcut] holds the key URL.
//
// The file is text in the ANSI code page (a UTF-8 byte-order mark is honoured when present). Like shortcut
// files, it is inert data here: nothing opens the URL.
#include <QByteArray>
#include <QString>

namespace platform {
class InternetShortcut
{
public:
    QString url;

    // Reads the URL from the file's bytes. False, and this object unchanged, when the bytes hold no
    // [InternetShortcut] section with a URL key.
    bool parse(const QByteArray &bytes);
    // The file bytes; empty for a URL holding CR, LF or NUL, which would break the line and forge keys.
    QByteArray serialize() const;

    bool load(const QString &file);
    // Replaces the file atomically: a failed save leaves the old file whole. `error` and `nameInDoubt` as
    // writeFileAtomic gives them (a file whole at its name whose folder could not be synced).
    bool save(const QString &file, QString *error = nullptr, bool *nameInDoubt = nullptr) const;

    static constexpr qint64 maxFileSize = 1 << 20;
};
} // namespace platform
