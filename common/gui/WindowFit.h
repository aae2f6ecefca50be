#pragma once
// A window that shows a text of any length takes the height its layout needs for the text at its width, never more
// than its screen's free area: past that the text scrolls inside it; and it stands inside that area, frame included.
#include <QMargins>

class QWidget;
class WrappedTextArea;

namespace WindowFit {
// Sizes `window` to the height its layout takes at `width` (or at the width its layout needs, if more; and at least
// `minimumHeight`), with `text` no taller than leaves the window and its frame inside the screen's free area, and
// moves it, centred where it was, inside that area. `fixed`: the window keeps that size (a message box); else it
// may be made larger.
void holdText(QWidget *window, WrappedTextArea *text, int width, bool fixed, int minimumHeight = 0);
// What the window manager's frame adds around `window`: its own once it is framed, else its owner's, else a usual
// title bar's and border's.
QMargins frameOf(const QWidget *window);
} // namespace WindowFit
