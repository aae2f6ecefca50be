// Where a window's outer frame goes: the screen that holds most of it, and the pull inside that screen.
#include "common/gui/WindowPlace.h"
#include "support/qtprint.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {
using PlaceWanted = WindowPlace::Wanted;

// Two screens: a primary one, and one right of it that reaches higher.
const QRect kPlacePrimaryArea(0, 0, 1920, 1080);
// Spans x 1920 to 3199 and y -200 to 823, so it reaches 200 pixels above the primary screen.
const QRect kPlaceRightArea(1920, -200, 1280, 1024);

// A wanted frame, the screen screenFor should choose for it, and the frame fitted should return on
// that screen.
struct PlaceCase
{
    const char *name;
    PlaceWanted wanted;
    QRect screen;
    PlaceWanted kept;
};

// Extremes of both widths, so that sums such as left + width have to be worked out without
// overflowing.
constexpr int64_t kPlaceI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kPlaceI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kPlaceI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kPlaceI64Max = std::numeric_limits<int64_t>::max();

// The margin is 4 pixels, e.g. below the bottom the top becomes 1080 - 4 - 300 = 776; at x 1800
// the 800-wide frame lies 120 pixels on the primary screen and 680 on the right one, so it moves
// to the right screen at 1920 + 4 = 1924.
const PlaceCase kPlaceCases[] = {
    {"inside the primary screen stays", {100, 100, 800, 600}, kPlacePrimaryArea, {100, 100, 800, 600}},
    {"above the top edge comes down to the margin", {200, -30, 400, 300}, kPlacePrimaryArea, {200, 4, 400, 300}},
    {"below the bottom edge comes up", {200, 1000, 400, 300}, kPlacePrimaryArea, {200, 1080 - 4 - 300, 400, 300}},
    {"left of the left edge comes right", {-100, 50, 400, 300}, kPlacePrimaryArea, {4, 50, 400, 300}},
    {"larger than the screen is cut to it", {0, 0, 5000, 5000}, kPlacePrimaryArea, {4, 4, 1912, 1072}},
    {"straddling mostly the right screen goes there", {1800, 100, 800, 600}, kPlaceRightArea, {1924, 100, 800, 600}},
    {"straddling mostly the primary screen stays there",
     {1500, 100, 800, 600},
     kPlacePrimaryArea,
     {1920 - 4 - 800, 100, 800, 600}},
    {"above the right screen's top keeps to that screen",
     {2000, -300, 400, 300},
     kPlaceRightArea,
     {2000, -196, 400, 300}},
    {"on no screen goes to the primary one",
     {100000, 100, 400, 300},
     kPlacePrimaryArea,
     {1920 - 4 - 400, 100, 400, 300}},
    {"a negative size is none", {100, 100, -5, 300}, kPlacePrimaryArea, {100, 100, 0, 300}},
    {"32-bit extremes",
     {kPlaceI32Min, kPlaceI32Max, kPlaceI32Max, kPlaceI32Max},
     kPlacePrimaryArea,
     {4, 4, 1912, 1072}},
    {"32-bit extremes, other way round",
     {kPlaceI32Max, kPlaceI32Min, kPlaceI32Min, kPlaceI32Max},
     kPlacePrimaryArea,
     {1916, 4, 0, 1072}},
    {"64-bit extremes",
     {kPlaceI64Min, kPlaceI64Max, kPlaceI64Max, kPlaceI64Min},
     kPlacePrimaryArea,
     {4, 1076, 1912, 0}},
};

// Each case is checked twice: against its exact numbers, and for the rule that the frame lies
// whole on its screen inside the margin.
TEST(WindowPlaceFit, EveryPlaceEndsWholeOnTheScreenThatHoldsMostOfIt)
{
    const QList<QRect> areas{kPlacePrimaryArea, kPlaceRightArea};
    for (const PlaceCase &c : kPlaceCases) {
        SCOPED_TRACE(c.name);
        const QRect screen = WindowPlace::screenFor(c.wanted, areas);
        EXPECT_EQ(screen, c.screen);
        const PlaceWanted kept = WindowPlace::fitted(c.wanted, screen);
        EXPECT_EQ(kept.left, c.kept.left);
        EXPECT_EQ(kept.top, c.kept.top);
        EXPECT_EQ(kept.width, c.kept.width);
        EXPECT_EQ(kept.height, c.kept.height);
        // Whole on its screen, the margin kept.
        EXPECT_GE(kept.left, screen.x() + 4);
        EXPECT_GE(kept.top, screen.y() + 4);
        // Widened to 64 bits so the right and bottom edges of an extreme frame cannot overflow
        // int.
        EXPECT_LE(kept.left + kept.width, int64_t(screen.x()) + screen.width() - 4);
        EXPECT_LE(kept.top + kept.height, int64_t(screen.y()) + screen.height() - 4);
    }
}

// A 6-pixel screen leaves 6 - 2 * 4 = -2 pixels of room, which becomes a size of 0 at the margin.
TEST(WindowPlaceFit, AScreenSmallerThanItsMarginsGivesNoSize)
{
    const PlaceWanted kept = WindowPlace::fitted({10, 10, 100, 100}, QRect(0, 0, 6, 6));
    EXPECT_EQ(kept.left, 4);
    EXPECT_EQ(kept.top, 4);
    EXPECT_EQ(kept.width, 0);
    EXPECT_EQ(kept.height, 0);
}

// Works on the real primary screen and the outer frame, whose size includes the decorations, so
// the expected place is worked out from frameGeometry.
TEST(WindowPlaceKeep, AWindowOffItsScreenIsPulledWholeOnto)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget w;
    w.resize(300, 200);
    // Placed so the window hangs past the bottom-right corner of the available area.
    w.move(area.right() - 100, area.bottom() - 50);
    w.show();
    const QSize outer = w.frameGeometry().size();
    WindowPlace::keepOnScreen(&w);
    // QRect::right and bottom are the last pixel inside the rectangle, hence the + 1 before the
    // margin and the frame size are taken off.
    EXPECT_EQ(w.frameGeometry(),
              QRect(QPoint(area.right() + 1 - 4 - outer.width(), area.bottom() + 1 - 4 - outer.height()), outer));

    // A window that is whole already stays where it is.
    w.move(area.x() + 50, area.y() + 60);
    WindowPlace::keepOnScreen(&w);
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(area.x() + 50, area.y() + 60));
}
} // namespace
