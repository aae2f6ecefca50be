/*
 * Implements cInifile as a cursor over one settings file: every read, write and delete hands the
 * current path, section, key and default to platform::IniFile, and each write or delete stores its
 * outcome as 1 or 0 in m_lastReturnCode. Fonts go through the same cursor: m_key is pointed at
 * each font key in turn and restored afterwards, so a caller's key is unchanged. Lists of keys and
 * sections arrive from the engine as NUL-terminated strings and are split into 1-based arrays.
 */
#include "common/cInifile.h"

#include "common/ModUI.h"
#include "common/SettingForms.h"
#include "common/SettingKeys.h"
#include "common/vbnum.h"
#include "platform/IniFile.h"

#include <QFont>

#include <cmath>
#include <limits>

namespace {
// Windows' "don't care" character set: Qt fonts carry no character set of their own.
constexpr int kDefaultCharset = 1;

// Each name is followed by a NUL, so ["a", "b"] gives "a\0b\0" and an empty list gives "".
QString joinWithNuls(const QStringList &names)
{
    QString out;
    for (const QString &n : names)
        out += n + QChar(0);
    return out;
}

// Splits a NUL-separated list; text after the last NUL is not an entry.
void splitAtNuls(const QString &list, bool keepEmpty, vb::Array1<QString> &out, int32_t &count)
{
    qsizetype from = 0;
    // For "a\0\0b\0" with keepEmpty this gives a, "", b (count 3); without it, a and b (count 2).
    for (qsizetype nul = list.indexOf(QChar(0)); nul >= 0; nul = list.indexOf(QChar(0), from)) {
        const QString entry = list.mid(from, nul - from);
        from = nul + 1;
        if (entry.isEmpty() && !keepEmpty)
            continue;
        ++count;
        // Entries are 1-based: the array is grown to count and the entry stored at index count.
        vb::redimPreserve(out, count);
        out[count] = entry;
    }
}

// Four decimals, then trailing zeros and the dot are stripped: 12.5 becomes "12.5000" and then
// "12.5", and 12 ends as "12".
QString sizeText(double points)
{
    QString s = QString::number(points, 'f', 4);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
        s.chop(1);
    return s;
}

bool flagOf(const QString &text)
{
    return vb::Val(text) != 0.0;
}
} // namespace

// The reporter is installed once per program, at the first setPath of any cInifile.
void cInifile::setPath(const QString &text)
{
    // A settings file that is refused is worth a line in the log: the user's settings seem lost otherwise.
    static const bool reporting = [] {
        platform::IniFile::setReporter([](const QString &problem) { ModUI::writeLog(problem); });
        return true;
    }();
    Q_UNUSED(reporting);
    m_path = text;
}

QString cInifile::Value() const
{
    return platform::IniFile::readString(m_path, m_section, m_key, m_default);
}

void cInifile::setValue(const QString &text)
{
    QString v = text;
    v.remove(QChar(0));
    // The value is written to the file at once, unless beginWrites has started gathering.
    m_lastReturnCode = platform::IniFile::writeString(m_path, m_section, m_key, v) ? 1 : 0;
}

void cInifile::beginWrites()
{
    platform::IniFile::beginBatch(m_path);
}

bool cInifile::endWrites()
{
    const bool ok = platform::IniFile::commitBatch(m_path);
    m_lastReturnCode = ok ? 1 : 0;
    return ok;
}

void cInifile::cancelWrites()
{
    platform::IniFile::cancelBatch(m_path);
}

void cInifile::DeleteKey()
{
    m_lastReturnCode = platform::IniFile::deleteKey(m_path, m_section, m_key) ? 1 : 0;
}

void cInifile::DeleteSection()
{
    m_lastReturnCode = platform::IniFile::deleteSection(m_path, m_section) ? 1 : 0;
}

QString cInifile::INISection() const
{
    const QStringList keys = platform::IniFile::keyNames(m_path, m_section);
    if (!keys.isEmpty())
        return joinWithNuls(keys);
    // With no keys, the section either exists but is empty (""), or is missing (Default). Names
    // are compared without regard to case.
    const QString wanted = platform::IniFile::sectionName(m_section);
    const QStringList sections = platform::IniFile::sectionNames(m_path);
    for (const QString &s : sections)
        if (s.compare(wanted, Qt::CaseInsensitive) == 0)
            return QString();
    return m_default;
}

// The argument is ignored; assigning any text deletes the section.
void cInifile::setINISection(const QString &)
{
    DeleteSection();
}

QString cInifile::Sections() const
{
    return joinWithNuls(platform::IniFile::sectionNames(m_path));
}

void cInifile::EnumerateCurrentSection(vb::Array1<QString> &keys, int32_t &count) const
{
    // Reset first, so a missing section gives count 0. A Default without a NUL also gives no
    // entries, since text after the last NUL is dropped.
    count = 0;
    keys.clear();
    const QString list = INISection();
    if (!list.isEmpty())
        splitAtNuls(list, true, keys, count);
}

void cInifile::EnumerateAllSections(vb::Array1<QString> &sections, int32_t &count) const
{
    count = 0;
    sections.clear();
    const QString list = Sections();
    if (!list.isEmpty())
        splitAtNuls(list, false, sections, count);
}

void cInifile::loadFont(QFont &font)
{
    const QString savedKey = m_key;
    auto read = [this](const char *k) {
        m_key = QString::fromLatin1(k);
        return Value();
    };
    const QString name = read("name");
    if (!name.isEmpty())
        font.setFamily(name);
    // The current size is the fallback, so a missing or non-numeric size leaves the font's size as
    // it was.
    const float size = CSngDefault(read("size"), static_cast<float>(font.pointSizeF()));
    if (size > 0)
        font.setPointSizeF(settings::keys::readerFont.nearest(size));
    // Each flag is on when its value reads as a non-zero number; a missing key reads Default.
    font.setBold(flagOf(read("bold")));
    font.setUnderline(flagOf(read("Underline")));
    read("Charset"); // Qt picks the character set from the text; the key is kept for the file's layout
    font.setItalic(flagOf(read("Italic")));
    // Only weights from 1 to 1000 are applied, rounded to the nearest whole number.
    const float weight = CSngDefault(read("Weight"), static_cast<float>(font.weight()));
    if (weight >= 1 && weight <= 1000)
        font.setWeight(static_cast<QFont::Weight>(std::lround(weight)));
    font.setStrikeOut(flagOf(read("Strikethrough")));
    // Restores the caller's key, which the reads above replaced.
    m_key = savedKey;
}

void cInifile::SaveFont(const QFont &font)
{
    const QString savedKey = m_key;
    // Each key is written separately, so Success afterwards tells only how the last key
    // (Strikethrough) went.
    describeFont(font, [this](const QString &key, const QString &value) {
        m_key = key;
        setValue(value);
    });
    m_key = savedKey;
}

void cInifile::describeFont(const QFont &font, const PlaceWriter &write)
{
    using settings::parts::readerFontKeys;
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The character set is always written as 1. The weight is written as QFont's number for it,
    // for example 700 for bold.
    const QString values[] = {font.family(),
                              sizeText(font.pointSizeF()),
                              flag(font.bold()),
                              flag(font.underline()),
                              QString::number(kDefaultCharset),
                              flag(font.italic()),
                              QString::number(static_cast<int>(font.weight())),
                              flag(font.strikeOut())};
    // values and readerFontKeys pair by index, in the order loadFont reads them.
    for (int i = 0; i < 8; ++i)
        write(QString::fromLatin1(readerFontKeys[i]), values[i]);
}

int32_t cInifile::CLngDefault(const QString &text, int32_t fallback)
{
    return vb::CLng(text).value_or(fallback);
}

float cInifile::CSngDefault(const QString &text, float fallback)
{
    if (!vb::IsNumeric(text))
        return fallback;
    const double v = vb::Val(text);
    // Infinities, NaN and numbers beyond the float range fall back: "1e39" gives fallback.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return fallback;
    return static_cast<float>(v);
}
