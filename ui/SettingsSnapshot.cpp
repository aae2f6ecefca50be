/*
 * Copies the extension lists of classes 1 to fileTypeCount, the records of the given font settings
 * and the wallpaper slots into lists in take, and writes them back in restore. Between
 * construction and destruction, the program settings hold their change notices.
 */
#include "ui/SettingsSnapshot.h"

#include "common/ModPublic.h"

#include <utility>

SettingsSnapshot::SettingsSnapshot(QList<const settings::Entry *> fonts) : m_fontSettings(std::move(fonts))
{
    Settings::program().holdChanges();
}

SettingsSnapshot::~SettingsSnapshot()
{
    Settings::program().releaseChanges();
}

void SettingsSnapshot::take()
{
    m_exts.clear();
    m_fonts.clear();
    m_wallpapers.clear();
    for (int c = 1; c <= ModPublic::fileTypeCount; ++c)
        m_exts << ModPublic::fileTypeExts(c);
    for (const settings::Entry *setting : std::as_const(m_fontSettings))
        m_fonts << Settings::program().font(*setting);
    for (int s = 1; s <= ModPublic::wallpaperSlotCount(); ++s)
        m_wallpapers << *ModPublic::wallpaperSlots(s);
}

void SettingsSnapshot::restore() const
{
    // Each loop is bounded by its stored list's size, so a restore before any take changes
    // nothing. Positions are 1-based, like the class and slot numbers.
    for (int c = 1; c <= m_exts.size(); ++c)
        ModPublic::setFileTypeExts(c, m_exts.at(c - 1));
    for (int i = 0; i < m_fonts.size() && i < m_fontSettings.size(); ++i)
        Settings::program().setFont(*m_fontSettings.at(i), m_fonts.at(i));
    for (int s = 1; s <= m_wallpapers.size(); ++s) {
        if (ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(s))
            *slot = m_wallpapers.at(s - 1);
    }
}
