#pragma once
// Settings files in the profile format: "[section]" lines, then "key=value" lines, in the ANSI code page.
//
// Reading follows the profile functions the settings files were made for: section and key names match without
// regard to case, blanks around names and values are ignored, one pair of quotes around a value ('…' or "…") is
// removed, and lines without "=" (or starting with ";") are no keys. A write changes only the line it concerns:
// every other line, comments included, keeps its bytes. New keys go after the last key of their section, new
// sections at the end of the file; new lines end in CR LF. A line ends at CR LF, LF or a lone CR, and a
// rewritten line keeps the end it had. The file is replaced atomically, so a failed write leaves the old file
// whole. Every call reads the file afresh; nothing is cached.
#include <QString>
#include <QStringList>

namespace platform {
class IniFile
{
public:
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
    // Removes the key's line; the section header stays even when no key is left. True when the key is gone.
    static bool deleteKey(const QString &path, const QString &section, const QString &key);
    // Removes the section: its header and every line up to the next section. True when the section is gone.
    static bool deleteSection(const QString &path, const QString &section);

    // The names as they are stored: cut at NUL, blanks around them removed, and the characters that would
    // change the file's structure (CR, LF, and "]" in a section, "=" or a leading "[" in a key) made "_".
    static QString sectionName(const QString &section);
    static QString keyName(const QString &key);
};
} // namespace platform
