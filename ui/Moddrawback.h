#pragma once
// Status-bar panels drawn as pictures, and the menu bar's background.
//
// A status bar's panel n (from 1) is its child label named "panel<n>", or else its n-th label in the order
// they were added. The text is painted into a picture of the panel's inner size (inside its frame), centred
// vertically; alignment: 3 left (3 pixels in), 4 right (4 pixels before the edge), other centred.
#include <QBrush>
#include <QString>

#include <cstdint>

class QFont;
class QFontMetrics;
class QLabel;
class QStatusBar;
class QWidget;

namespace Moddrawback {
QLabel *statusPanel(QStatusBar *statusBar, int panel);
// The text as it fits `room` pixels. A message too wide is cut only inside what it names: a name between "<" and
// ">", or a path (a run without spaces holding "/" or "\"), the longest first and in its middle, so a path keeps
// its start and its file name and the message's own words stay whole. Only when its words alone are wider than
// the room is its end cut. A panel too narrow for its text has the whole text as its tip.
QString fitMessage(const QString &text, const QFontMetrics &metrics, int room);
// The panel shows text on a plain backColour; font null = the status bar's own.
bool drawPanelText(QStatusBar *statusBar, int panel, const QString &text, uint32_t backColour, uint32_t foreColour,
                   int align, const QFont *font = nullptr);
// The same on wallpaper wallpaperId (200 and above; else a random tile).
bool drawPanelTextOnWallpaper(QStatusBar *statusBar, int panel, const QString &text, uint32_t backColour,
                              uint32_t foreColour, int align, int32_t wallpaperId, const QFont *font = nullptr);
// A brush repeating picture id (201 and above; else a random tile) at its own size; Qt::NoBrush on failure.
QBrush wallpaperBrush(int32_t id);
// The menu bar and all menus of the form get a solid colour (solid non-zero) or wallpaper colourOrId.
void setMenuBackground(QWidget *form, int32_t colourOrId, int16_t solid);
} // namespace Moddrawback
