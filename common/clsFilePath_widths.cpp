#include "common/clsFilePath.h"

#include "platform/codepage.h"

#include <cmath>

namespace {
// One character of the text and its width: a surrogate pair is one character, and a lone byte that the
// code page kept as U+DC00 + byte is one byte wide.
struct Piece
{
    qsizetype pos;
    qsizetype len;
    int width;
};

std::vector<Piece> pieces(const QString &text)
{
    std::vector<Piece> out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        qsizetype len = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        const int width = c.unicode() < 0x80 ? 1 : static_cast<int>(platform::toAnsi(text.mid(i, len)).size());
        out.push_back({i, len, width});
        i += len;
    }
    return out;
}

// Rounded up to whole units: the whole part, plus one when a fraction is left.
QString unitsRoundedUp(double bytes, double unit, bool onlyNum, QLatin1Char letter)
{
    const double q = bytes / unit;
    double whole = std::floor(q);
    if (q != whole)
        whole += 1;
    QString text = QString::number(whole + 0.0, 'f', 0); // + 0.0 turns -0 into 0
    if (!onlyNum)
        text += letter;
    return text;
}
} // namespace

int clsFilePath::ddStrlen(const QString &text)
{
    return static_cast<int>(platform::toAnsi(text).size());
}

// Cutting the ANSI bytes could split a double-byte character and leave half of it as a stray byte; the
// cut is made between characters instead, so the answer is never wider than n.
QString clsFilePath::ddStrLeft(const QString &text, int n)
{
    qsizetype end = 0;
    int width = 0;
    for (const Piece &p : pieces(text)) {
        if (width + p.width > n)
            break;
        width += p.width;
        end = p.pos + p.len;
    }
    return text.left(end);
}

QString clsFilePath::ddStrRight(const QString &text, int n)
{
    const std::vector<Piece> all = pieces(text);
    qsizetype start = text.size();
    int width = 0;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (width + it->width > n)
            break;
        width += it->width;
        start = it->pos;
    }
    return text.mid(start);
}

QString clsFilePath::lenKstr(qint64 bytes, bool onlyNum)
{
    return unitsRoundedUp(static_cast<double>(bytes), 1024.0, onlyNum, QLatin1Char('K'));
}

QString clsFilePath::lenKstrDbl(double bytes, bool onlyNum)
{
    return unitsRoundedUp(bytes, 1024.0, onlyNum, QLatin1Char('K'));
}

QString clsFilePath::lenMstr(qint64 bytes, bool onlyNum)
{
    return unitsRoundedUp(static_cast<double>(bytes), 1024.0 * 1024.0, onlyNum, QLatin1Char('M'));
}
