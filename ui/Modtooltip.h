#pragma once
// Tooltip windows that show a text in a balloon (or a plain box) when the mouse rests over a control.
//
// Every addTooltip goes to the tooltip window created last; its width, delays and colours apply to all of
// that window's controls. destroyTooltipWindows removes every window created.
#include <QString>

#include <cstdint>

class QWidget;
class TooltipWindow;

namespace Modtooltip {
// Creates a tooltip window owned by ownerWindow and makes it the current one. When it cannot be made the user
// is told "错误！无法建立工具提示窗口！" and later additions show nothing.
void createTooltipWindow(QWidget *ownerWindow, bool balloon);
// Makes the control a tool of the current tooltip window (colours are COLORREF; delays in milliseconds).
void addTooltip(QWidget *control, const QString &text, uint32_t backColour, uint32_t textColour, int32_t maxWidth,
                int32_t initialDelay, int32_t autoPopDelay, bool centred);
void destroyTooltipWindows();
// Removes only the windows owned by ownerWindow, so another window's tips outlive it; when the current window
// goes, the one created last of those left becomes current.
void destroyTooltipWindowsOf(QWidget *ownerWindow);

// The current tooltip window (null when none was made or the last creation failed), and how many were made.
TooltipWindow *currentTooltipWindow();
int tooltipWindowCount();
// Tests: the next creation fails as when the system refuses the window.
void failNextCreation();
} // namespace Modtooltip
