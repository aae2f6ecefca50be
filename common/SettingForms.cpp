/*
 * Converts between the texts the settings files hold and the values the programs use: numbers
 * parsed by vb::Val and rounded, on/off flags, floats, icon sizes, and COLORREF colours unpacked
 * into and packed from bytes.
 */
#include "common/SettingForms.h"

#include "common/vbnum.h"

#include <algorithm>
#include <cmath>

namespace SettingForms {
int32_t wholeNumber(const QString &text)
{
    const double v = std::nearbyint(vb::Val(text));
    // A number past 32 bits reads as 0, not as the nearest bound: "3e9" gives 0.
    if (v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return static_cast<int32_t>(v);
}

int32_t iconSize(int32_t value)
{
    // Any value of 24 or less, negatives included, gives 16; 25 to 40 gives 32; 41 and above gives
    // 48.
    return value <= 24 ? 16 : value <= 40 ? 32 : 48;
}

QString flagText(int16_t flag)
{
    return flag != 0 ? QStringLiteral("-1") : QStringLiteral("0");
}

QString floatText(float value)
{
    return QString::number(static_cast<double>(value), 'g', 7);
}

bool isWholeNumberText(const QString &text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && vb::IsNumeric(t);
}

QColor colourOfRef(uint32_t ref)
{
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

uint32_t refOfColour(const QColor &colour)
{
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}
} // namespace SettingForms
