#pragma once
// Window metrics in pixels at 96 dpi, the values the classic desktop gives windows with sizing frames.
// Layout code that derives sizes from them (splitter bar width, minimum pane width) uses these constants.
namespace platform::sysmetrics {
constexpr int cxFrame = 4;      // width of a sizing frame
constexpr int cxBorder = 1;     // width of a thin border
constexpr int cxMinTrack = 136; // smallest width a user can drag a window to
} // namespace platform::sysmetrics
