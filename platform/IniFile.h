#pragma once
// Settings files in the profile format: "[section]" lines, then "key=value" lines, in the ANSI code page.
//
// Reading follows the profile functions the settings files were made for: section and key names match without
// regard to case, blanks around names and values are ignored, one pair of quotes around a value ('…' or "…") is
// removed, and lines without "=" (or starting with ";") are no keys. A write changes only the line it concerns:
// every other line, comments included, keeps its bytes. New keys go after the last key of their section, new
// sections at the end of the file; new lines end in CR LF. A line ends at CR LF, LF or a lone CR, and a
// rewritten line keeps the end it had. The file is replaced atomically, so a failed write leaves the old file
// whole.
//
// Only a regular file of at most kMaxBytes is a settings file. Anything else in its place (a FIFO, a device, a
// folder, a link to one of them, a file grown too large) is reported once, reads as empty, and is never written
// over: writes and deletes fail. The parsed file is kept until its size, modification time (to the nanosecond)
// or inode changes, so that the many values read at start parse it once, and a change by another program is
// still seen at the next call.
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {
class IniFile
{
public:
    // Settings files are small; a larger file is no settings file this program wrote.
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    // The value of `key` in `section`, or `fallback` without its trailing blanks when the file, the section or
    // the key is missing.
    static QString readString(const QString &path, const QString &section, const QString &key, const QString &fallback);
    // The key names of the first section called `section`, in file order; empty when it is missing.
    static QStringList keyNames(const QString &path, const QString &section);
    // The names of all sections, in file order.
    static QStringList sectionNames(const QString &path);

    // Sets `key` in `section`, creating the file, the section or the key as needed. A value holding CR or LF is
    // refused (it would add lines to the file); a value is cut at its first NUL. False when the write failed.
    static bool writeString(const QString &path, const QString &section, const QString &key, const QString &value);
    // Gathers the writes to the file from now on (they read back as written) until commitBatch, which re-reads
    // the file under a lock file beside it, applies them in order by the rules of writeString and replaces the
    // file once. False when the file could not be replaced: it then stays as it was. cancelBatch drops them.
    static void beginBatch(const QString &path);
    static bool commitBatch(const QString &path);
    // Why the last replacement of a settings file by this thread failed (the disk's reason); "" after one that
    // worked or when no replacement was tried.
    static QString lastWriteError();
    // True when that failure was only the sync of the file's folder: the new file stands at its name, though a
    // power cut may bring the old one back.
    static bool lastWriteInDoubt();
    static void cancelBatch(const QString &path);
    // Removes the key's line; the section header stays even when no key is left. True when the key is gone.
    static bool deleteKey(const QString &path, const QString &section, const QString &key);
    // Removes the section: its header and every line up to the next section. True when the section is gone.
    static bool deleteSection(const QString &path, const QString &section);

    // The names as they are stored: cut at NUL, blanks around them removed, and the characters that would
    // change the file's structure (CR, LF, and "]" in a section, "=" or a leading "[" in a key) made "_".
    static QString sectionName(const QString &section);
    static QString keyName(const QString &key);

    // Receives the text of each refused file once, besides stderr (a program routes it to its log).
    using Reporter = std::function<void(const QString &)>;
    static void setReporter(Reporter reporter);
};
} // namespace platform
