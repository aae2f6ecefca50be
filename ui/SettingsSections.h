#pragma once
// The settings both programs keep alike in their settings file (through Settings::program()): the font
// sections, the window places, the file-type lists and the wallpaper keys of "系统设置".
#include "common/SettingKeys.h"
#include "ui/ModPublicLists.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class QFont;
class QLabel;
class QStatusBar;
class QTextEdit;
class QWidget;

namespace ModPublic {
// A QFont into a font section by the keys name, size, bold, Underline, Charset, Italic, Weight, Strikethrough.
void saveFont(const settings::Entry &section, const QFont &font);

// A window placed from / its place put into its WindowPlace entry (`section` for a place kept per library), in
// twips of the outer frame; at least minWidth × minHeight twips and inside the screen.
void loadWindowPlace(const settings::Entry &place, QWidget *window, double minWidth = 3000, double minHeight = 3000,
                     const QString &section = QString());
void saveWindowPlace(const settings::Entry &place, const QWidget *window, const QString &section = QString());
// Saves the settings now; a failure goes to the log and to `report` (a status bar or a message), and is
// answered false.
bool saveProgramSettings(const std::function<void(const QString &)> &report = {});

// The nine file-type lists of "系统设置" (a non-empty value is normalised and replaces the class's list).
void loadFileTypeKeys();
void saveFileTypeKeys();
// The use flag and picture number of the nine wallpaper slots; a value that is no number leaves the slot.
void loadWallpaperKeys();
void saveWallpaperKeys();

// A colour as a COLORREF (red in the low byte) and back.
uint32_t colourRefOf(const QColor &colour);
QColor colourFromRef(int32_t ref);

// A control given the font of its setting (a record that names no font keeps the control's family and size),
// its text colour (−999, not set, leaves it) and its background colour.
void applyFontSetting(QWidget *control, const settings::Entry &setting);
void setTextColour(QWidget *control, int32_t colour);
void setBaseColour(QWidget *control, uint32_t colour);
// Paints a status-bar panel's text in the status font's colour (black when it has none) on the back colour,
// or on the status bar's wallpaper when its slot is on.
void paintStatusPanel(QStatusBar *bar, int panel, const QString &text, uint32_t back);
// Adds the sunken panels "panel1", "panel2", … that paintStatusPanel paints, one per stretch factor.
QList<QLabel *> addStatusPanels(QStatusBar *bar, std::initializer_list<int> stretches);
// The 字体 and 颜色 buttons of a reading pane: the font dialog on the font setting, or the colour dialog titled
// "请选择背景颜色" from the pane's background; a confirmed choice goes into the setting and onto the pane (the
// text colour only for what is typed next: the caller colours the text). False when cancelled. beforeApply
// runs once the choice is confirmed, before the pane changes.
bool chooseReadingFont(QWidget *owner, QTextEdit *pane, const settings::Entry &setting, int32_t &textColour,
                       const std::function<void()> &beforeApply = {});
bool chooseReadingBackground(QWidget *owner, QTextEdit *pane, const settings::Entry &setting);
} // namespace ModPublic
