#pragma once
// Where a top-level window goes on the screens. A place is always the window's outer frame (title bar and
// borders included), so that what is saved is what comes back and no part of the frame is ever placed beyond a
// screen's edge. Every window that restores or keeps a place goes through here.
#include <QList>
#include <QRect>

#include <cstdint>
#include <functional>

class QWidget;

class WindowPlace
{
public:
    // A place as wanted, in pixels. 64-bit, so that any values read from a settings file add up without overflow.
    struct Wanted
    {
        int64_t left = 0;
        int64_t top = 0;
        int64_t width = 0;
        int64_t height = 0;
    };
    // The gap kept between a window and its screen's edges, in pixels.
    static constexpr int kMargin = 4;

    // The usable area of every screen, the primary screen's first; one of 1024 × 768 when there is no screen.
    static QList<QRect> screenAreas();
    // The area that holds the largest part of wanted; the first area when none holds any of it.
    static QRect screenFor(const Wanted &wanted, const QList<QRect> &areas);
    // wanted pulled inside area, margin pixels off each edge: moved first, and shrunk only when it still does not
    // fit. A size is never below 0. The answer is inside area whenever area is larger than both margins.
    static Wanted fitted(Wanted wanted, const QRect &area, int margin = kMargin);

    // outer kept whole on the screen (of the present ones) that holds most of it.
    static QRect onScreens(const QRect &outer);
    // The smallest outer size the window can have: its own minimum, or its controls', and the frame known now.
    static QSize smallestFrame(const QWidget *window);

    // The window's outer frame set to outer. A window not framed yet (not shown, or shown before the window manager
    // has framed it) takes its frame's place now and its size once the frame is known, so that the frame, not the
    // inner area, ends up at outer.
    static void setFrame(QWidget *window, const QRect &outer);
    // The window's outer frame made outer in size, centred on the screen that holds most of the window now, and
    // cut to that screen where it is larger.
    static void setCentred(QWidget *window, const QSize &outer);
    // Pulls the window's outer frame whole onto the screen that holds most of it. Maximised and full-screen
    // windows are left alone.
    static void keepOnScreen(QWidget *window);
    // For a window that keeps no place: each time it is shown, once the platform (the window manager) has placed
    // it, its frame is pulled whole onto the screen that holds most of it.
    static void keepOnScreenWhenShown(QWidget *window);
    // From now on the window remembers the frame the window manager last gave it in its normal state, so that
    // outerFrame answers it also once the window manager has ended before the program and left the window
    // unframed.
    static void rememberFrame(QWidget *window);
    // The window's outer frame: the one known now, or, on a window left unframed, the one it had last around
    // its inner area.
    static QRect outerFrame(const QWidget *window);
    // The outer frame the window last had in its normal state in this run, as rememberFrame keeps it; invalid when
    // it had none (started maximised and never restored) or remembers no frame.
    static QRect normalFrame(const QWidget *window);
    // The clock in milliseconds the placers count their waits on (how long a frame is watched after a place was
    // set); an empty function brings the steady clock back. For tests.
    static void setClock(std::function<qint64()> clock);
};
