#pragma once
// The program-wide font and colour settings, the explanation mode and the thumbnail width, held by their settings keys
// ("图片框背景颜色", "状态栏字体", …). The settings loader fills them; every window reads them from here.
#include "ui/ModPublicLists.h"

#include <QString>

#include <cstdint>

namespace ModPublic {
// A colour setting as a COLORREF; 0 (black) for a key never set, as an empty settings value reads.
uint32_t colourSetting(const QString &key);
// The same with the colour a window uses before any settings were loaded.
uint32_t colourSetting(const QString &key, uint32_t unsetColour);
bool hasColourSetting(const QString &key);
void setColourSetting(const QString &key, uint32_t colour);
// A font setting; a default record (no name, Color -999) for a key never set.
FontRecord fontSetting(const QString &key);
void setFontSetting(const QString &key, const FontRecord &record);

// 0 no word explanations, 1 plain tooltips, any other value balloon tooltips. 0 until a start-up sets it.
int16_t explanationMode();
void setExplanationMode(int16_t mode);

// The cell size in pixels of the thumbnail browser, kept as "缩略图宽度": 10 to 200, 60 until loaded.
int32_t thumbWidth();
// Stores the width; a value outside 10 to 200 stores 60.
void setThumbWidth(int32_t width);
} // namespace ModPublic
