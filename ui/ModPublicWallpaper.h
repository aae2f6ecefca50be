#pragma once
// Built-in wallpapers behind windows, controls, lists and the text pane.
//
// Wallpaper ids: 200 and 201 the two main-window backgrounds, 211 to 219 nine pictures, 301 to 368 the tiles.
// Each routine replaces an id below the range it accepts by a random tile; a kept id without a picture fails.
// A widget's picture is kept in its "Picture" property and shown as its background (a label shows it as its
// pixmap; a list or text box behind its rows).
#include <QByteArray>
#include <QPixmap>

#include <cstdint>

class QAbstractItemView;
class QWidget;

namespace ModPublic {
// Whether the text-pane wallpaper keeps its aspect when scaled (0 at start; the browser sets it).
int16_t wallpaperKeepAspect();
void setWallpaperKeepAspect(int16_t keep);

// The picture a widget shows as its background, and setting it (a null picture removes it).
QPixmap picture(const QWidget *widget);
void setPicture(QWidget *widget, const QPixmap &picture);

// A random tile, 301 to 368.
int32_t randomWallpaperId();
// The form's background becomes picture id (200 and above; else a random tile) tiled or scaled over it; the
// choice is logged as "fwallPaperid=<id>". A form that grows afterwards gets the same picture again at its new
// size, so the wallpaper covers it whole whatever size it takes.
bool setFormWallpaper(QWidget *form, int32_t id);
// The same for any control; width or height 0 means the control's own.
bool setControlWallpaper(QWidget *control, int32_t id, int32_t width, int32_t height);
// A list's background, tall enough for all its rows. Widget sizes are pixels already, so scaleFlag (1 =
// twips) needs no conversion here.
bool setListViewWallpaper(QAbstractItemView *listView, int16_t scaleFlag, int32_t id);
// The form's background becomes exactly picture id stretched to width × height (0 = the form's) with a
// 2-pixel black frame; every id is taken as given.
bool setFormPicture(QWidget *form, int32_t id, int32_t width, int32_t height);
// The text-pane wallpaper: tile id (301 to 368; else random) drawn into the picture box behind the text box.
bool drawResourcePicture(QWidget *textControl, QWidget *pictureBox, int32_t id);
// Makes the text box see-through and draws the encoded picture into the picture box behind it.
bool drawWallpaperBytes(QWidget *textControl, QWidget *pictureBox, const QByteArray &bytes, int32_t widthReduction,
                        uint32_t backColour);
// Turns the text box's own background off (on = true: the picture box behind it shows through) or back on.
void setTransparentStyle(QWidget *textControl, bool on);
// Makes the text box see-through and draws the picture file into the picture box behind it, at the box's size
// less widthReduction, fitted (keepAspect) or stretched on backColour; a smaller picture is tiled. False when
// the file does not exist (nothing changed); a file that is no picture leaves the box without a picture.
bool drawWallpaperFile(QWidget *textControl, QWidget *pictureBox, const QString &file, int32_t widthReduction,
                       uint32_t backColour, bool keepAspect);
} // namespace ModPublic
