/*
 * Reads and writes the program's settings groups (fonts, window places, file-type extension lists
 * and wallpaper slots) through Settings::program(), and applies fonts and colours to widgets and
 * status bar panels. A window place not kept per library is bound as a writer, so a settings save
 * rewrites it while its window shows. saveProgramSettings reports a failed save to the log, to
 * stderr and to an optional callback. Colours travel as 32-bit refs converted by SettingForms, and
 * a colour of -999 leaves the widget's colour alone. Loads overwrite the in-memory tables only
 * where a stored value is present and well formed.
 */
#include "ui/SettingsSections.h"
#include "store/writeOutcome.h"

#include "common/ModPublic.h"
#include "common/ModUI.h"
#include "common/SettingForms.h"
#include "common/Settings.h"
#include "common/cInifile.h"
#include "common/clsFilePath.h"
#include "common/gui/UserText.h"
#include "common/vbnum.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/Moddrawback.h"
#include "ui/Modtree3_dialogs.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QStatusBar>
#include <QTextEdit>
#include <QWidget>

#include <cstdio>

namespace ModPublic {
namespace {
// The file-type lists and the wallpaper keys stand in the section of the program's main settings.
const QString kSystem = settings::keys::libraryBack.sectionName();
} // namespace

void saveFont(const settings::Entry &section, const QFont &font)
{
    Settings &s = Settings::program();
    const QString sec = section.sectionName();
    // A size beyond the setting's range (a pane zoomed past it) is kept as the nearest one inside.
    QFont held = font;
    // A font without a point size (pointSizeF not above 0) is written as it is; otherwise the size
    // is clamped, so if the range ended at 72, a size of 120 would be stored as 72.
    if (held.pointSizeF() > 0)
        held.setPointSizeF(section.nearest(held.pointSizeF()));
    cInifile::describeFont(held, [&s, &sec](const QString &key, const QString &value) { s.setValue(sec, key, value); });
}

void loadWindowPlace(const settings::Entry &place, QWidget *window, double minWidth, double minHeight,
                     const QString &section)
{
    // A per-library place is read from the caller's section; every other place is read from the
    // entry's own section.
    const QString sec = place.perLibrary() ? section : place.sectionName();
    Settings &s = Settings::program();
    cInifile::placeWindow(window, minWidth, minHeight, [&s, &sec](const QString &key) { return s.value(sec, key); });
    // A window still open when the program saves (a close of the main window, SIGTERM, a logout) keeps its place.
    // A place kept per library is written by its window, which knows the library.
    if (window && !place.perLibrary())
        s.bindWriter(window, &place, [&place, window] {
            // Visibility is checked when the writer runs, so a hidden window does not overwrite
            // its last saved place.
            if (window->isVisible())
                saveWindowPlace(place, window);
        });
}

void saveWindowPlace(const settings::Entry &place, const QWidget *window, const QString &section)
{
    const QString sec = place.perLibrary() ? section : place.sectionName();
    // A per-library place given no section has nowhere to go and is not written.
    if (sec.trimmed().isEmpty())
        return;
    Settings &s = Settings::program();
    cInifile::describeWindow(window,
                             [&s, &sec](const QString &key, const QString &value) { s.setValue(sec, key, value); });
}

bool saveProgramSettings(const std::function<void(const QString &)> &report)
{
    Settings &s = Settings::program();
    if (s.save())
        return true;
    // A file that took its name but whose folder could not be synced is neither saved nor lost: said so.
    const QString said = s.lastSaveInDoubt()
                             ? writeOutcome::unknown(1, s.lastReason())
                                   .told(QString(), QString(), QStringLiteral("设置<") + s.path() + QStringLiteral(">"),
                                         QStringLiteral("保存"), QString(), QStringLiteral("程序"))
                             : s.lastError();
    // A save in doubt is worded as an unknown outcome; any other failure uses the store's last
    // error text.
    ModUI::writeLog(said);
    // The log may be closed by now (the program is ending): the terminal hears it too.
    std::fprintf(stderr, "%s\n", said.toLocal8Bit().constData());
    if (report)
        report(said);
    return false;
}

void loadFileTypeKeys()
{
    // Types are numbered 1 to fileTypeCount. A missing or empty key keeps the type's current
    // extension list, and a present one is normalized before it is set.
    for (int c = 1; c <= fileTypeCount; ++c) {
        const QString value = Settings::program().value(kSystem, fileTypeNames(c));
        if (!value.isEmpty())
            setFileTypeExts(c, normalizeExtList(value));
    }
}

void saveFileTypeKeys()
{
    // Every type is written, so the section ends with a full set of keys even for types that were
    // never loaded.
    for (int c = 1; c <= fileTypeCount; ++c)
        Settings::program().setValue(kSystem, fileTypeNames(c), fileTypeExts(c));
}

void loadWallpaperKeys()
{
    for (int s = 1; s <= wallpaperSlotCount(); ++s) {
        WallpaperSlot *slot = wallpaperSlots(s);
        const QString use = Settings::program().value(kSystem, wallpaperUseKey(s)).trimmed();
        // Each key is checked on its own: a missing or non-numeric value leaves that slot's use
        // flag or id as it was.
        if (vb::IsNumeric(use))
            slot->useWallpaper = static_cast<int16_t>(SettingForms::wholeNumber(use));
        const QString id = Settings::program().value(kSystem, wallpaperIdKey(s)).trimmed();
        if (vb::IsNumeric(id))
            slot->wallpaperId = SettingForms::wholeNumber(id);
    }
}

void saveWallpaperKeys()
{
    for (int s = 1; s <= wallpaperSlotCount(); ++s) {
        const WallpaperSlot *slot = wallpaperSlots(s);
        // Both values are written as decimal text, which loadWallpaperKeys' IsNumeric test
        // accepts.
        Settings::program().setValue(kSystem, wallpaperUseKey(s), QString::number(slot->useWallpaper));
        Settings::program().setValue(kSystem, wallpaperIdKey(s), QString::number(slot->wallpaperId));
    }
}

uint32_t colourRefOf(const QColor &c)
{
    return SettingForms::refOfColour(c);
}

QColor colourFromRef(int32_t ref)
{
    // The signed ref is reinterpreted bit for bit as unsigned before the conversion.
    return SettingForms::colourOfRef(static_cast<uint32_t>(ref));
}

void applyFontSetting(QWidget *control, const settings::Entry &setting)
{
    FontRecord record = Settings::program().font(setting);
    QFont font = control->font();
    // A stored font with no name falls back to the control's current family.
    if (record.Name.isEmpty())
        record.Name = font.family();
    applyFontRecord(font, record);
    control->setFont(font);
}

void setTextColour(QWidget *control, int32_t colour)
{
    // -999 leaves the palette's text colour untouched; any other value is converted as a colour
    // ref.
    if (colour == -999)
        return;
    QPalette pal = control->palette();
    pal.setColor(QPalette::Text, colourFromRef(colour));
    control->setPalette(pal);
}

void setBaseColour(QWidget *control, uint32_t colour)
{
    QPalette pal = control->palette();
    // Base is the field background behind the text.
    pal.setColor(QPalette::Base, colourFromRef(static_cast<int32_t>(colour)));
    control->setPalette(pal);
}

QList<QLabel *> addStatusPanels(QStatusBar *bar, std::initializer_list<int> stretches)
{
    QList<QLabel *> panels;
    for (const int stretch : stretches) {
        auto *panel = UserText::plain(new QLabel(bar));
        // Panels are named panel1, panel2 and so on in the order given, each with its own stretch;
        // for example, {3, 1} gives panel1 three quarters of the spare width.
        panel->setObjectName(QStringLiteral("panel%1").arg(panels.size() + 1));
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        bar->addWidget(panel, stretch);
        panels << panel;
    }
    return panels;
}

void paintStatusPanel(QStatusBar *bar, int panel, const QString &text, uint32_t back)
{
    const FontRecord font = Settings::program().font(settings::keys::statusFont);
    // A status font colour of -999 falls back to ref 0.
    const uint32_t fore = font.Color == -999 ? 0u : static_cast<uint32_t>(font.Color);
    // Wallpaper slot 9 decides whether the panel text is drawn over the wallpaper whose id it
    // holds or on the plain background colour.
    const WallpaperSlot *slot = wallpaperSlots(9);
    if (slot && slot->useWallpaper != 0)
        Moddrawback::drawPanelTextOnWallpaper(bar, panel, text, back, fore, 3, slot->wallpaperId);
    else
        Moddrawback::drawPanelText(bar, panel, text, back, fore, 3);
}
bool chooseReadingFont(QWidget *owner, QTextEdit *pane, const settings::Entry &setting, int32_t &textColour,
                       const std::function<void()> &beforeApply)
{
    FontRecord record = Settings::program().font(setting);
    // The dialog edits a copy of the record; nothing is stored unless chooseFont returns true.
    if (!Modtree3::chooseFont(owner, record))
        return false;
    // The setting is stored before beforeApply runs, so that callback already sees the new value;
    // the pane is restyled only after it.
    Settings::program().setFont(setting, record);
    if (beforeApply)
        beforeApply();
    QFont font = pane->font();
    applyFontRecord(font, record);
    pane->setFont(font);
    // textColour takes the record's colour, -999 included, while the pane's text colour changes
    // only for any other value.
    textColour = record.Color;
    if (record.Color != -999)
        pane->setTextColor(colourFromRef(record.Color));
    return true;
}

bool chooseReadingBackground(QWidget *owner, QTextEdit *pane, const settings::Entry &setting)
{
    // The setting, not the box: over a background picture the box is see-through and its colour says nothing.
    auto colour = static_cast<int32_t>(colourRef(setting));
    // colour goes into the dialog and comes back changed; a cancel returns false with the pane and
    // the setting unchanged.
    if (!clsFilePath().setColor(owner, QStringLiteral("请选择背景颜色"), colour))
        return false;
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Base, colourFromRef(colour));
    pane->setPalette(pal);
    // Stored as the QColor made from the chosen ref, the same colour the pane now shows.
    Settings::program().setColour(setting, colourFromRef(colour));
    return true;
}

} // namespace ModPublic
