#pragma once
// Start-up tables and the program's random numbers.
//
// initGlobals runs first of all in each program's start-up: it seeds the one random generator and puts the
// file-type classes and the nine wallpaper slots to their defaults; the settings loader then overrides them.
#include <QString>
#include <QTime>

#include <cstdint>

namespace ModPublic {
// One display area that may show a built-in wallpaper. The name is also the stem of its two settings keys.
struct WallpaperSlot
{
    QString name;
    int16_t useWallpaper = 0; // 0 = plain background colour, any other value = the wallpaper
    int32_t wallpaperId = 0;
};

// Seeds the generator from the time of day, resets the file-type classes and the wallpaper slots (names set,
// flags and ids 0). Calling it again loses whatever the settings had loaded.
void initGlobals();

// 9 once initGlobals has run, 0 before.
int32_t wallpaperSlotCount();
// Slot 1 to 9 (1 text pane, 2 full-screen text, 3 file list, 4 item list, 5 search list, 6 bookmark list,
// 7 thumbnail list, 8 menu bar, 9 status bar); nullptr for any other number or before initGlobals.
WallpaperSlot *wallpaperSlots(int slot);
// Keys of a slot in section "系统设置": "使用" + name + "背景墙纸" and name + "背景墙纸ID"; "" for a bad slot.
QString wallpaperUseKey(int slot);
QString wallpaperIdKey(int slot);

// The seed for a time of day: whole seconds as a fraction of a day × 123456789, nearest integer, ties to even.
int32_t randomSeedFor(const QTime &time);
// The seed of the current sequence (what initGlobals or seedRandom set).
int32_t randomSeed();
// Starts the sequence again from a seed: the same seed gives the same draws.
void seedRandom(int32_t seed);
// The next uniform number from 0 up to but excluding 1.
double rnd();

// A random integer from low to high: rnd × (high − low + 1) + low rounded to the nearest integer (ties to even),
// kept within low..high. The rounding makes low half as likely and high one and a half times as likely as the
// values between. When high − low + 1 does not fit 32 bits, the midpoint.
int32_t randomInRange(int32_t low, int32_t high);
// The next index of a slideshow: mode 1 steps forward (after high comes low), mode -1 back (before low comes
// high), any other mode draws randomInRange(low, high). A start index outside low..high is first brought
// inside, so the answer always lies within the range. The new index is stored into index and returned.
int32_t nextIndex(int16_t mode, int32_t &index, int32_t low, int32_t high);
} // namespace ModPublic
