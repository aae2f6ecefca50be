// The colour and font dialogs.
#include "common/clsFilePath.h"

#include "common/CommonDialog.h"

#include <QColor>
#include <QFont>

namespace {
// COLORREF: red in the low byte, then green, then blue.
QColor fromColorRef(int32_t c)
{
    const auto v = static_cast<uint32_t>(c);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

int32_t toColorRef(const QColor &c)
{
    return static_cast<int32_t>(static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
                                (static_cast<uint32_t>(c.blue()) << 16));
}
} // namespace

bool clsFilePath::setColor(QWidget *dialog, const QString &title, int32_t &colour)
{
    const auto chosen = CommonDialog::askColor(dialog, title, fromColorRef(colour));
    if (!chosen || !chosen->isValid())
        return false;
    colour = toColorRef(*chosen);
    return true;
}

bool clsFilePath::setfont(QWidget *dialog, const QString &title, QFont &font, int32_t &colour)
{
    Q_UNUSED(colour);
    const auto chosen = CommonDialog::askFont(dialog, title, font);
    if (!chosen)
        return false;
    font = *chosen;
    return true;
}
