#pragma once
// A window's frame as the window manager last gave it. On X11 Qt reads a window's frame from the window manager
// once the window is moved or resized, and a widget keeps what it read then: read while the window manager was
// still framing the window (its new frame then 1x1), a window that is not moved again went on reporting a 1x1
// frame around its corner, and its place was measured and stored from that.
namespace platform {
// From now on every window reads its frame again whenever the window manager sets it. Nothing happens off X11.
void watchWindowFrames();
} // namespace platform
