#include "ui/ModPublicSettings.h"

#include <QHash>

namespace ModPublic {
namespace {
// Everything runs on the user-interface thread, as the windows that read these values do.
QHash<QString, uint32_t> &colours()
{
    static QHash<QString, uint32_t> table;
    return table;
}

QHash<QString, FontRecord> &fonts()
{
    static QHash<QString, FontRecord> table;
    return table;
}

int16_t g_explanationMode = 0;
int32_t g_thumbWidth = 60;
} // namespace

uint32_t colourSetting(const QString &key)
{
    return colours().value(key, 0);
}

uint32_t colourSetting(const QString &key, uint32_t unsetColour)
{
    return colours().value(key, unsetColour);
}

bool hasColourSetting(const QString &key)
{
    return colours().contains(key);
}

void setColourSetting(const QString &key, uint32_t colour)
{
    colours().insert(key, colour);
}

FontRecord fontSetting(const QString &key)
{
    return fonts().value(key, FontRecord{});
}

void setFontSetting(const QString &key, const FontRecord &record)
{
    fonts().insert(key, record);
}

int16_t explanationMode()
{
    return g_explanationMode;
}

void setExplanationMode(int16_t mode)
{
    g_explanationMode = mode;
}

int32_t thumbWidth()
{
    return g_thumbWidth;
}

void setThumbWidth(int32_t width)
{
    g_thumbWidth = (width < 10 || width > 200) ? 60 : width;
}
} // namespace ModPublic
