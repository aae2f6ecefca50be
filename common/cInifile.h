#pragma once
// The access object for the settings files: a cursor over one file. Set path, section and key (and Default where
// wanted), then read or assign Value. Every call looks at the file (the engine keeps its parsed form only while
// the file is unchanged), so several running programs may share one settings file. A file that is no settings
// file (not a regular file, or larger than the engine's bound) reads as empty, is reported once to the log and
// stderr, and every write to it fails (Success is False).
//
// Window positions and sizes are stored in twips of the window's outer frame, 15 twips to a pixel.
#include <QString>

#include <cstdint>
#include <functional>

#include "common/vbarray.h"

class QFont;
class QWidget;

class cInifile
{
public:
    // Result of the last write or delete: non-zero when it worked.
    int32_t LastReturnCode() const { return m_lastReturnCode; }
    bool Success() const { return m_lastReturnCode != 0; }

    QString Default() const { return m_default; }
    void setDefault(const QString &text) { m_default = text; }
    QString path() const { return m_path; }
    void setPath(const QString &text);
    QString key() const { return m_key; }
    void setKey(const QString &text) { m_key = text; }
    QString section() const { return m_section; }
    void setSection(const QString &text) { m_section = text; }

    // The value of key in section, or Default when the key or the section is missing.
    QString Value() const;
    // Writes the text, without its NUL characters, as the value of key. A text holding CR or LF is refused.
    void setValue(const QString &text);
    // The writes from now on gather (and read back as written) until endWrites replaces the file once with all of
    // them; endWrites answers false when the file could not be replaced, which then stays as it was.
    void beginWrites();
    bool endWrites();
    // Drops the gathered writes; the file stays as it was.
    void cancelWrites();
    void DeleteKey();
    void DeleteSection();

    // The key names of section, each followed by a NUL; Default when the section is missing.
    QString INISection() const;
    // Removes section; the text itself is not stored.
    void setINISection(const QString &text);
    // The names of all sections, each followed by a NUL.
    QString Sections() const;
    // The key names of section into keys(1 .. count); an empty name between two NULs counts.
    void EnumerateCurrentSection(vb::Array1<QString> &keys, int32_t &count) const;
    // The section names into sections(1 .. count); empty names are skipped.
    void EnumerateAllSections(vb::Array1<QString> &sections, int32_t &count) const;

    // The font under the keys name, size, bold, Underline, Charset, Italic, Weight, Strikethrough of section.
    void loadFont(QFont &font);
    void SaveFont(const QFont &font);

    // The window's place in section: Maximised, and Left, Top, Width, Height of its normal state (a maximised
    // window's last normal frame in this run; none when it had none, so the file keeps the one read). A minimised
    // window writes nothing. These two are defined in gui/cInifile_formposition.cpp: code
    // that calls them links zcommongui.
    void SaveFormPosition(const QWidget *window);
    // Places the window's outer frame from section, at least minWidth × minHeight twips and whole on the screen
    // that holds most of it, four pixels off its edges, whatever numbers the file holds; maximises it when
    // Maximised says so.
    void LoadFormPosition(QWidget *window, double minWidth, double minHeight);
    // The same for any store of the keys: read answers "" for a missing key.
    using PlaceReader = std::function<QString(const QString &key)>;
    using PlaceWriter = std::function<void(const QString &key, const QString &value)>;
    static void describeFont(const QFont &font, const PlaceWriter &write);
    static void describeWindow(const QWidget *window, const PlaceWriter &write);
    static void placeWindow(QWidget *window, double minWidth, double minHeight, const PlaceReader &read);

    // The text as a 32-bit integer, rounded half to even; `fallback` when it is no number or does not fit.
    static int32_t CLngDefault(const QString &text, int32_t fallback);
    static float CSngDefault(const QString &text, float fallback);

private:
    QString m_path;
    QString m_key;
    QString m_section;
    QString m_default;
    int32_t m_lastReturnCode = 0;
};
