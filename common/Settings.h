#pragma once
// The settings file of a program, held in memory: read once when the program starts, changed in memory while it
// runs, and written at a save in one replacement of the file. Keys and sections this program does not know keep
// their lines; a key is written only when it was set, so another program sharing the file keeps what it wrote.
//
// Values read as the settings file reads them (platform::IniFile): names match without regard to case, blanks
// around a value are dropped. Windows bind a writer that puts what they show into the settings: every save runs
// the writers first, so a window still open when the program ends (a close, SIGTERM, a logout) is saved too.
//
// Colours and fonts are read and written as such through their entry; a window that shows them follows
// changed() rather than reading them again at guessed moments.
#include "common/FontRecord.h"
#include "common/SettingKeys.h"

#include <QColor>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class Settings : public QObject
{
    Q_OBJECT

public:
    // The settings of the running program (its file is set by the main window).
    static Settings &program();

    // Reads the whole file; a missing file is no settings yet. Changes not saved are dropped.
    void load(const QString &path);
    QString path() const { return m_path; }
    bool isLoaded() const { return !m_path.isEmpty(); }

    // The value of key in section; `fallback` when the key is missing.
    QString value(const QString &section, const QString &key, const QString &fallback = QString()) const;
    bool contains(const QString &section, const QString &key) const;
    // Sets the value (NUL characters removed) for the next save. A value holding CR or LF is refused: it would add
    // lines to the file. False when refused.
    bool setValue(const QString &section, const QString &key, const QString &value);
    // The key names of section, in file order and then in the order they were set.
    QStringList keys(const QString &section) const;

    // A declared setting: its value or its default; `section` names the section of an entry kept per library.
    QString text(const settings::Entry &entry, const QString &section = QString()) const;
    bool has(const settings::Entry &entry, const QString &section = QString()) const;
    bool setText(const settings::Entry &entry, const QString &value, const QString &section = QString());
    bool setNumber(const settings::Entry &entry, qint64 value, const QString &section = QString());

    // A Colour entry: its stored COLORREF, or the entry's default when the key is missing, blank, no whole
    // number or no colour (outside 0 .. 0xFFFFFF). Written as the decimal COLORREF the files always held.
    QColor colour(const settings::Entry &entry) const;
    // Like setText, false when a value was refused; changed() follows a set that changed what the entry reads.
    bool setColour(const settings::Entry &entry, const QColor &colour);
    // A Font entry: the record of its section (名称, 大小, 粗体, 下划线, 斜体, 划去, 颜色); a missing key reads as the
    // default record's field, an empty 颜色 as -999 (not set).
    ModPublic::FontRecord font(const settings::Entry &entry) const;
    bool setFont(const settings::Entry &entry, const ModPublic::FontRecord &record);
    // While held (a settings dialog open), changed() waits: the last release announces each colour and font that
    // then reads differently from before its first change, so a dialog cancelled announces nothing.
    void holdChanges() { ++m_holds; }
    void releaseChanges();

    // Runs before every save while owner lives: puts what a window shows into the settings. A later binding of the
    // same owner and tag replaces the earlier one.
    void bindWriter(QObject *owner, const void *tag, std::function<void()> writer);
    // Runs the writers, then writes every value set since the last save in one replacement of the file. False when
    // the file could not be replaced: it stays as it was, lastError() says why, and the values stay to be saved.
    bool save();
    QString lastError() const { return m_lastError; }
    // True when the last save failed only at the sync of the file's folder: the new file stands, and may not
    // after a power cut. lastReason() is the disk's reason alone.
    bool lastSaveInDoubt() const { return m_lastInDoubt; }
    QString lastReason() const { return m_lastReason; }
    bool hasUnsaved() const { return !m_pending.empty(); }

signals:
    // A colour or a font now reads differently; setting the value it already has says nothing.
    void changed(const settings::Entry &entry);

private:
    struct Section
    {
        QString name;
        QStringList keys;               // in order, as stored
        QHash<QString, QString> values; // by lower-case key
    };
    struct Pending
    {
        QString section;
        QString key;
        QString value;
    };
    Section *find(const QString &section);
    const Section *find(const QString &section) const;
    static QString sectionOf(const settings::Entry &entry, const QString &section);

    QString m_path;
    QHash<QString, Section> m_sections; // by lower-case section name
    std::vector<Pending> m_pending;
    struct Writer
    {
        QPointer<QObject> owner;
        const void *tag;
        std::function<void()> write;
    };
    std::vector<Writer> m_writers;
    QString m_lastError;
    QString m_lastReason;
    bool m_lastInDoubt = false;

    // What a colour or a font entry reads as, to tell whether a set changed it.
    QString readingOf(const settings::Entry &entry) const;
    void announce(const settings::Entry &entry, const QString &before);
    int m_holds = 0;
    std::vector<std::pair<const settings::Entry *, QString>> m_held; // entry, what it read before
};
