// The window places of cInifile: they read and set widgets, so they live apart from the settings file itself.
#include "common/SettingKeys.h"
#include "common/cInifile.h"
#include "common/gui/WindowPlace.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
constexpr int kTwipsPerPixel = 15;

// Twips as read from a file (any 32-bit value) in whole pixels, rounded to the nearest.
int64_t toPixels(int64_t twips)
{
    const int64_t half = kTwipsPerPixel / 2;
    return twips >= 0 ? (twips + half) / kTwipsPerPixel : -((-twips + half) / kTwipsPerPixel);
}

// Pixels in twips as the file keeps them: 32-bit, saturated.
int32_t toTwips(int pixels)
{
    const int64_t twips = int64_t(pixels) * kTwipsPerPixel;
    return int32_t(std::clamp<int64_t>(twips, INT32_MIN, INT32_MAX));
}
} // namespace

void cInifile::SaveFormPosition(const QWidget *window)
{
    if (!window) {
        m_lastReturnCode = 0;
        return;
    }
    const QString savedKey = m_key;
    describeWindow(window, [this](const QString &key, const QString &value) {
        m_key = key;
        setValue(value);
    });
    m_key = savedKey;
}

void cInifile::LoadFormPosition(QWidget *window, double minWidth, double minHeight)
{
    if (!window) {
        m_lastReturnCode = 0;
        return;
    }
    const QString savedKey = m_key;
    const QString savedDefault = m_default;
    m_default = QString();
    placeWindow(window, minWidth, minHeight, [this](const QString &key) {
        m_key = key;
        return Value();
    });
    m_key = savedKey;
    m_default = savedDefault;
}

void cInifile::describeWindow(const QWidget *window, const PlaceWriter &write)
{
    using settings::parts::placeKeys;
    if (!window || window->isMinimized())
        return;
    const bool maximised = window->isMaximized();
    write(QString::fromLatin1(placeKeys[0]), maximised ? QStringLiteral("1") : QStringLiteral("0"));
    // A maximised window keeps its normal place for its restore: the last one it had in this run, else the one
    // the file holds (written by nothing here).
    const QRect frame = maximised ? WindowPlace::normalFrame(window) : WindowPlace::outerFrame(window);
    if (maximised && !frame.isValid())
        return;
    const int values[] = {frame.x(), frame.y(), frame.width(), frame.height()};
    for (int i = 0; i < 4; ++i)
        write(QString::fromLatin1(placeKeys[i + 1]), QString::number(toTwips(values[i])));
}

void cInifile::placeWindow(QWidget *window, double minWidth, double minHeight, const PlaceReader &readKey)
{
    using settings::parts::placeKeys;
    if (!window)
        return;
    WindowPlace::rememberFrame(window);
    // A missing key reads as "FAIL", which is no number: the window keeps that part of its place.
    auto read = [&readKey](const char *k, int fallback) {
        const QString v = readKey(QString::fromLatin1(k));
        return CLngDefault(v.isEmpty() ? QStringLiteral("FAIL") : v, fallback);
    };
    // A window already maximised, kept maximised, stays as it is: placing its frame would end the maximised state
    // under a window manager (a second load of the same place, once the library is open, did).
    const bool maximised = read(placeKeys[0], 0) != 0;
    if (maximised && window->isMaximized())
        return;
    // The stored place is the outer frame's, in twips; the sums below are 64-bit, as a file may hold any value.
    const QRect frame = window->frameGeometry();
    WindowPlace::Wanted wanted;
    wanted.left = toPixels(read(placeKeys[1], toTwips(frame.x())));
    wanted.top = toPixels(read(placeKeys[2], toTwips(frame.y())));
    const int64_t minW = toPixels(std::llround(minWidth));
    const int64_t minH = toPixels(std::llround(minHeight));
    wanted.width = std::max(toPixels(read(placeKeys[3], toTwips(frame.width()))), minW);
    wanted.height = std::max(toPixels(read(placeKeys[4], toTwips(frame.height()))), minH);
    // A window never gets smaller than its own controls allow: it is kept whole at that size.
    const QSize smallest = WindowPlace::smallestFrame(window);
    wanted.width = std::max<int64_t>(wanted.width, smallest.width());
    wanted.height = std::max<int64_t>(wanted.height, smallest.height());

    // Kept whole on the screen that holds most of it; a screen too small for the minimum size leaves the window
    // where it is.
    const WindowPlace::Wanted kept =
        WindowPlace::fitted(wanted, WindowPlace::screenFor(wanted, WindowPlace::screenAreas()));
    if (kept.width >= minW && kept.height >= minH)
        WindowPlace::setFrame(window, QRect(int(kept.left), int(kept.top), int(kept.width), int(kept.height)));
    if (maximised)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}
