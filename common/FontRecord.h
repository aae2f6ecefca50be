#pragma once
// A font as the settings keep it per pane.
#include <QString>

#include <cstdint>

namespace ModPublic {
// Booleans are -1 when on; Color -999 = keep the control's colour.
struct FontRecord
{
    QString Name;
    float Size = 0;
    int16_t Bold = 0;
    int16_t Italic = 0;
    int16_t Underline = 0;
    int16_t Strikethrough = 0;
    int32_t Color = -999;
};
} // namespace ModPublic
