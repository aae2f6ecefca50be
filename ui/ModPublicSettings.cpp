/*
 * Stores the explanation mode and thumbnail width as plain globals and converts colour settings
 * for the drawing code.
 */
#include "ui/ModPublicSettings.h"

#include "common/SettingForms.h"
#include "common/SettingKeys.h"
#include "common/Settings.h"

namespace ModPublic {
namespace {
int16_t g_explanationMode = 0;
int32_t g_thumbWidth = 60;
} // namespace

uint32_t colourRef(const settings::Entry &colour)
{
    return SettingForms::refOfColour(Settings::program().colour(colour));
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
    // The fallback is the setting's own default text parsed as a whole number, not a literal.
    g_thumbWidth = settings::keys::thumbWidth.inRange(width)
                       ? width
                       : SettingForms::wholeNumber(settings::keys::thumbWidth.defaultText());
}
} // namespace ModPublic
