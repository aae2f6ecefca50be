#pragma once
// The forms numbers and flags take in the settings files of both programs.
#include <QColor>
#include <QString>

#include <cstdint>

namespace SettingForms {
// The whole number of a text: its leading number rounded half to even; 0 when it starts with none or the
// number does not fit 32 bits.
int32_t wholeNumber(const QString &text);
// A flag as "-1" (on) or "0".
QString flagText(int16_t flag);
// At most seven significant digits, no trailing zeros: 10.5, 9.
QString floatText(float value);
// True when the text, blanks around it ignored, is one number as a whole ("12", "1.5"); "5x" and "" are not.
bool isWholeNumberText(const QString &text);
// A colour as the files keep it, a COLORREF (red in the low byte; the top byte is dropped), and back.
QColor colourOfRef(uint32_t ref);
uint32_t refOfColour(const QColor &colour);
// The icon size of the library trees and lists: 16, 32 or 48 pixels, whichever is nearest.
int32_t iconSize(int32_t value);
} // namespace SettingForms
