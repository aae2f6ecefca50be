// A path shortened to the width of a window's text, apart from the rest so that programs without windows
// need not load the window libraries.
#include "common/clsFilePath.h"

#include <QFontMetrics>
#include <QWidget>

#include <cmath>

namespace {
const QChar kSep = QLatin1Char('/');
} // namespace

QString clsFilePath::shortedFileName(const QWidget *window, const QString &path, int width)
{
    if (!window)
        return QString();
    // The width is in twips (15 to a pixel at 96 dpi), less the window's one-pixel drawing width.
    const double pixels = std::nearbyint((width - 1) / 15.0);
    const QFontMetrics fm = window->fontMetrics();
    const auto fits = [&](const QString &s) { return fm.horizontalAdvance(s) <= pixels; };
    if (fits(path))
        return path;

    const QString dots = QStringLiteral("...");
    const QString trimmed = justPath(path);
    const qsizetype lastSep = trimmed.lastIndexOf(kSep);
    const QString head = lastSep < 0 ? QString() : trimmed.left(lastSep);
    const QString tail = lastSep < 0 ? trimmed : trimmed.mid(lastSep);
    // Drop whole folders from the end of the head first, keeping the start of the path and the name.
    for (qsizetype k = head.lastIndexOf(kSep); k >= 0; k = k == 0 ? -1 : head.lastIndexOf(kSep, k - 1)) {
        const QString candidate = head.left(k + 1) + dots + tail;
        if (fits(candidate))
            return candidate;
    }
    if (fits(dots + tail))
        return dots + tail;
    // Even the name alone is too wide: cut it from the end.
    QString name = tail;
    while (!name.isEmpty() && !fits(name + dots))
        name.chop(1);
    return name + dots;
}
