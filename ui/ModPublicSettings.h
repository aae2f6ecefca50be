#pragma once
// The program-wide explanation mode and thumbnail width; the colours and fonts, read for the drawing routines.
#include "common/Settings.h"
#include "ui/ModPublicLists.h"

#include <QString>

#include <cstdint>

namespace ModPublic {
// A colour setting as the COLORREF the drawing routines take (Settings::colour through its entry).
uint32_t colourRef(const settings::Entry &colour);

// 0 no word explanations, 1 plain tooltips, any other value balloon tooltips. 0 until a start-up sets it.
int16_t explanationMode();
void setExplanationMode(int16_t mode);

// The cell size in pixels of the thumbnail browser, kept as "缩略图宽度": 10 to 200, 60 until loaded.
int32_t thumbWidth();
// Stores the width; a value outside 10 to 200 stores 60.
void setThumbWidth(int32_t width);
} // namespace ModPublic
