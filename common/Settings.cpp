/*
 * Keeps one in-memory copy of a settings file, keyed by section and key without regard to case,
 * and queues each change so that save writes only what was set. load parses the file once into
 * m_sections; value, contains and keys read from that copy; setValue updates it and records a
 * Pending write. The entry-based accessors map a settings::Entry to its section and key and decode
 * colours and fonts from text; setColour and setFont compare a reading taken before and after, so
 * changed is emitted only on a real change, or held back until releaseChanges. save first runs
 * each bound writer, then writes all pending values in one batch.
 */
#include "common/Settings.h"

#include "common/SettingForms.h"
#include "common/vbnum.h"
#include "platform/IniFile.h"

#include <cmath>

namespace {
// The map key of every section and key, so lookups ignore case.
QString lower(const QString &name)
{
    return name.toLower();
}

QString fontKey(int i)
{
    return QString::fromUtf8(settings::parts::fontKeys[i]);
}

// The COLORREF a colour text stands for; false for a text that is no whole number or no colour.
bool colourRefOfText(const QString &text, uint32_t &ref)
{
    const QString t = text.trimmed();
    if (!SettingForms::isWholeNumberText(t))
        return false;
    const double v = vb::Val(t);
    if (v < 0 || v > 0xFFFFFF)
        return false;
    ref = static_cast<uint32_t>(SettingForms::wholeNumber(t));
    return true;
}
} // namespace

Settings &Settings::program()
{
    static Settings settings;
    return settings;
}

void Settings::load(const QString &path)
{
    m_path = path;
    m_sections.clear();
    m_pending.clear();
    m_lastError.clear();
    // The file parses once: the reads below share its parsed form.
    for (const QString &name : platform::IniFile::sectionNames(path)) {
        // Sections whose names differ only in case merge into one, named with the first spelling
        // met.
        Section &s = m_sections[lower(name)];
        if (s.name.isEmpty())
            s.name = name;
        for (const QString &key : platform::IniFile::keyNames(path, name)) {
            const QString k = lower(key);
            // A key repeated in any case keeps its first value, and keys keeps its first spelling
            // in file order.
            if (s.values.contains(k))
                continue;
            s.keys << key;
            s.values.insert(k, platform::IniFile::readString(path, name, key, QString()));
        }
    }
}

Settings::Section *Settings::find(const QString &section)
{
    // The name goes through IniFile::sectionName first, the same normalisation setValue stores
    // under, so a read finds what a set wrote.
    const auto it = m_sections.find(lower(platform::IniFile::sectionName(section)));
    return it == m_sections.end() ? nullptr : &*it;
}

const Settings::Section *Settings::find(const QString &section) const
{
    const auto it = m_sections.constFind(lower(platform::IniFile::sectionName(section)));
    return it == m_sections.cend() ? nullptr : &*it;
}

QString Settings::value(const QString &section, const QString &key, const QString &fallback) const
{
    const Section *s = find(section);
    if (!s)
        return fallback;
    const auto it = s->values.constFind(lower(platform::IniFile::keyName(key)));
    return it == s->values.cend() ? fallback : *it;
}

bool Settings::contains(const QString &section, const QString &key) const
{
    const Section *s = find(section);
    return s && s->values.contains(lower(platform::IniFile::keyName(key)));
}

bool Settings::setValue(const QString &section, const QString &key, const QString &value)
{
    // A CR or LF would split the value over lines of the file, so such a value is refused and
    // nothing in memory or in the queue changes.
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        return false;
    QString v = value;
    // NUL characters are dropped rather than refused.
    v.remove(QChar(0));
    const QString sec = platform::IniFile::sectionName(section);
    const QString k = platform::IniFile::keyName(key);
    Section &s = m_sections[lower(sec)];
    if (s.name.isEmpty())
        s.name = sec;
    // A key new to the section goes to the end of keys; setting an existing one keeps its place.
    if (!s.values.contains(lower(k)))
        s.keys << k;
    // The file drops the blanks around a value: the value in memory reads as the file will.
    s.values.insert(lower(k), v.trimmed());
    // A key new to the file goes where it was last set: a save that sets its keys in order writes them in order,
    // whatever a load set before.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        // Matched without regard to case, as the map is keyed; each set removes its earlier entry,
        // so at most one can match.
        if (lower(it->section) == lower(sec) && lower(it->key) == lower(k)) {
            m_pending.erase(it);
            break;
        }
    }
    // The queue keeps the untrimmed text; only the in-memory copy is trimmed.
    m_pending.push_back({sec, k, v});
    return true;
}

QStringList Settings::keys(const QString &section) const
{
    const Section *s = find(section);
    return s ? s->keys : QStringList();
}

QString Settings::sectionOf(const settings::Entry &entry, const QString &section)
{
    // A per-library entry takes the caller's section, any other entry its own, whatever is passed.
    return entry.perLibrary() ? section : entry.sectionName();
}

QString Settings::text(const settings::Entry &entry, const QString &section) const
{
    return value(sectionOf(entry, section), entry.keyName(), entry.defaultText());
}

bool Settings::has(const settings::Entry &entry, const QString &section) const
{
    return contains(sectionOf(entry, section), entry.keyName());
}

bool Settings::setText(const settings::Entry &entry, const QString &value, const QString &section)
{
    const QString sec = sectionOf(entry, section);
    // A per-library setting without a library has no section to go to.
    if (sec.trimmed().isEmpty())
        return false;
    return setValue(sec, entry.keyName(), value);
}

bool Settings::setNumber(const settings::Entry &entry, qint64 value, const QString &section)
{
    // 42 is written as "42"; the text goes through the same checks as setText.
    return setText(entry, QString::number(value), section);
}

QColor Settings::colour(const settings::Entry &entry) const
{
    uint32_t ref = 0;
    // A stored text that is no whole number or lies outside 0..0xFFFFFF falls back to the entry's
    // default, and if that fails too the colour is 0. Stored "abc" or "-1" both give the default.
    if (!colourRefOfText(value(entry.sectionName(), entry.keyName()), ref) &&
        !colourRefOfText(entry.defaultText(), ref))
        ref = 0;
    return SettingForms::colourOfRef(ref);
}

bool Settings::setColour(const settings::Entry &entry, const QColor &colour)
{
    // The reading before the write lets announce emit changed only when the colour really differs.
    const QString before = readingOf(entry);
    const bool ok = setText(entry, QString::number(SettingForms::refOfColour(colour)));
    announce(entry, before);
    return ok;
}

ModPublic::FontRecord Settings::font(const settings::Entry &entry) const
{
    using SettingForms::wholeNumber;
    const QString section = entry.sectionName();
    ModPublic::FontRecord record;
    record.Name = value(section, fontKey(0));
    // 0 is a size not set (the control's own); any other is a size a window can draw.
    const double size = vb::Val(value(section, fontKey(1)));
    // A size of 0 or no number stays 0; any other is clamped into the entry's range: with
    // kFontPoints, "600" gives 512 and "0.5" gives 1.
    record.Size = size == 0 || std::isnan(size) ? 0.0f : static_cast<float>(entry.nearest(size));
    record.Bold = static_cast<int16_t>(wholeNumber(value(section, fontKey(2))));
    record.Underline = static_cast<int16_t>(wholeNumber(value(section, fontKey(3))));
    record.Italic = static_cast<int16_t>(wholeNumber(value(section, fontKey(4))));
    record.Strikethrough = static_cast<int16_t>(wholeNumber(value(section, fontKey(5))));
    const QString colour = value(section, fontKey(6)).trimmed();
    // An empty colour key gives FontRecord's own default colour; any other text goes through
    // wholeNumber.
    record.Color = colour.isEmpty() ? ModPublic::FontRecord().Color : wholeNumber(colour);
    return record;
}

bool Settings::setFont(const settings::Entry &entry, const ModPublic::FontRecord &record)
{
    using SettingForms::flagText;
    const QString before = readingOf(entry);
    const QString section = entry.sectionName();
    // A size is one of the setting's range; 0 stays the mark of no size of its own (the control's).
    const QString texts[] = {
        record.Name,
        SettingForms::floatText(record.Size > 0 ? static_cast<float>(entry.nearest(record.Size)) : 0.0f),
        flagText(record.Bold),
        flagText(record.Underline),
        flagText(record.Italic),
        flagText(record.Strikethrough),
        QString::number(record.Color)};
    bool ok = true;
    for (int i = 0; i < 7; ++i)
        ok = setValue(section, fontKey(i), texts[i]) && ok;
    announce(entry, before);
    return ok;
}

QString Settings::readingOf(const settings::Entry &entry) const
{
    // Any entry other than a font is read as a colour, the only other kind announce is given here.
    if (entry.kind != settings::Kind::Font)
        return QString::number(SettingForms::refOfColour(colour(entry)));
    const ModPublic::FontRecord f = font(entry);
    // The fields are joined with NUL into one text only so two readings can be compared for
    // equality.
    return QStringList{f.Name,
                       QString::number(f.Size),
                       QString::number(f.Bold),
                       QString::number(f.Italic),
                       QString::number(f.Underline),
                       QString::number(f.Strikethrough),
                       QString::number(f.Color)}
        .join(QChar(0));
}

void Settings::announce(const settings::Entry &entry, const QString &before)
{
    // While changes are held, only the first reading per entry is kept, so the comparison at
    // release spans every set made during the hold.
    if (m_holds > 0) {
        for (const auto &held : m_held) {
            if (held.first == &entry)
                return;
        }
        m_held.emplace_back(&entry, before);
        return;
    }
    if (readingOf(entry) != before)
        emit changed(entry);
}

void Settings::releaseChanges()
{
    // Holds nest: only the release that brings m_holds to 0 reports; a release with no hold does
    // nothing.
    if (m_holds == 0 || --m_holds > 0)
        return;
    // A listener may set again: it is told at once, not held.
    const auto held = std::exchange(m_held, {});
    for (const auto &[entry, before] : held) {
        if (readingOf(*entry) != before)
            emit changed(*entry);
    }
}

void Settings::bindWriter(QObject *owner, const void *tag, std::function<void()> writer)
{
    // The same owner and tag replace the earlier writer instead of adding a second one.
    for (Writer &w : m_writers) {
        if (w.owner == owner && w.tag == tag) {
            w.write = std::move(writer);
            return;
        }
    }
    m_writers.push_back({owner, tag, std::move(writer)});
}

bool Settings::save()
{
    // A writer may bind or unbind others (a window it closes): the list is walked by index.
    for (size_t i = 0; i < m_writers.size(); ++i) {
        // A writer whose owner is null is removed; i-- keeps the index on the element that slid
        // into its place.
        if (!m_writers[i].owner) {
            m_writers.erase(m_writers.begin() + static_cast<std::ptrdiff_t>(i--));
            continue;
        }
        // The callable is copied before it runs, so a writer that rebinds itself or makes
        // m_writers reallocate does not destroy the function while it is running.
        const std::function<void()> write = m_writers[i].write;
        write();
    }
    // With nothing queued, save succeeds without touching the file, even when no path was loaded.
    if (m_pending.empty())
        return true;
    if (m_path.isEmpty()) {
        m_lastError = QStringLiteral("设置未保存：没有设置文件");
        return false;
    }
    platform::IniFile::beginBatch(m_path);
    for (const Pending &p : m_pending)
        platform::IniFile::writeString(m_path, p.section, p.key, p.value);
    // On failure m_pending is kept, so a later save retries every write; m_lastInDoubt marks a
    // write whose result could not be confirmed.
    if (!platform::IniFile::commitBatch(m_path)) {
        const QString why = platform::IniFile::lastWriteError();
        m_lastReason = why;
        m_lastInDoubt = platform::IniFile::lastWriteInDoubt();
        m_lastError =
            (m_lastInDoubt ? QStringLiteral("设置可能未能确认保存到 %1") : QStringLiteral("设置未能保存到 %1"))
                .arg(m_path);
        if (!why.isEmpty())
            m_lastError += QStringLiteral("：") + why;
        return false;
    }
    // The queue and the error state are cleared only after a commit that succeeds.
    m_pending.clear();
    m_lastError.clear();
    m_lastReason.clear();
    m_lastInDoubt = false;
    return true;
}
