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
// A number read from a settings file where it sizes, counts or times something, taken as the nearest sound value:
// a hand-edited or damaged file never asks for a huge image, a negative width or an endless wait. A value that is
// no number (NaN) reads as lowest.
int32_t bounded(int32_t value, int32_t lowest, int32_t highest);
double bounded(double value, double lowest, double highest);
// The icon size of the library trees and lists: 16, 32 or 48 pixels, whichever is nearest.
int32_t iconSize(int32_t value);
// The largest font size, in points, a settings file may ask for; sizes below 1 point (but 0, not set) read as 1.
inline constexpr float kLargestFontPoints = 144.0f;
} // namespace SettingForms
