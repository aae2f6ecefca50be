#pragma once
// What the settings dialogs of both programs change in memory as the user edits (the extension lists of the
// file-type classes, the font records, the pane wallpaper slots), taken when a dialog opens and put back when
// it is cancelled, so that 取消 and the close box leave the settings as they were. While it lives the settings hold
// their change notices: the windows behind the dialog take what it changed when it closes.
#include "ui/ModPublicInit.h"
#include "ui/ModPublicSettings.h"

#include <QList>
#include <QStringList>

class SettingsSnapshot
{
public:
    // fonts: the font settings the dialog edits.
    explicit SettingsSnapshot(QList<const settings::Entry *> fonts = {});
    ~SettingsSnapshot();
    SettingsSnapshot(const SettingsSnapshot &) = delete;
    SettingsSnapshot &operator=(const SettingsSnapshot &) = delete;

    void take();
    void restore() const;

private:
    QList<const settings::Entry *> m_fontSettings;
    QStringList m_exts; // classes 1 .. fileTypeCount
    QList<ModPublic::FontRecord> m_fonts;
    QList<ModPublic::WallpaperSlot> m_wallpapers;
};
