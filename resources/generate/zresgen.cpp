// Draws every built-in picture and icon of the programs and writes them, with the resource list, into the
// folder given on the command line (the resources/ folder). Everything is computed from fixed seeds, so a
// second run writes the same files.
//
//   custom/<id>.jpg    wallpapers: 200 and 201 (1024 x 768), 211..219 (pictures), 301..368 (seamless tiles)
//   custom/<id>.ico    whole icon files read by the icon lists (path, ico, drv, blib, exe, up, down, lnk, …)
//   icongroup/<id>.ico icon groups: 1 (the program), 101 and 102 (sort marks), 1001..1116 (one per format),
//                      1201..1209 (one per file-type class: text, picture, web page, PDF, Office document,
//                      media, archive, program, other)
//   zelvane.qrc        the list rcc compiles into the programs (with the empty Office documents in office/)
#include "common/ModPublic.h"
#include "ui/iconExtTable.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- deterministic randomness
struct Rng
{
    uint64_t s;
    // Multiplying and offsetting the seed moves neighbouring seeds such as 1000 and 1001 to
    // distant starting states. One seed always yields the same sequence, so every picture drawn
    // from it comes out the same on each run.
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    // Each call moves the state on by a fixed odd step and then scrambles a copy of it with
    // shifts, xors and multiplies. Only the step touches `s`, so the order of calls alone decides
    // which numbers a drawing gets.
    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, which a double holds exactly, and scales them into [0, 1). The
    // largest result is (2^53 - 1) / 2^53, so the value never reaches 1.
    double uniform() { return double(next() >> 11) / double(1ull << 53); }
    // Both ends are included: range(1, 3) takes next() modulo 3 and adds 1, which gives 1, 2 or 3.
    int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }
};

// Stateless, unlike Rng: the same seed and lattice point give the same value in [0, 1) whatever
// order the points are asked in. That lets the noise below look up corners at random. i goes into
// the high 32 bits and j into the low ones, so (1, 2) and (2, 1) hash apart.
double hash01(uint32_t seed, int i, int j)
{
    uint64_t h = uint64_t(seed) * 0x100000001B3ull ^ (uint64_t(uint32_t(i)) << 32 | uint32_t(j));
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return double(h >> 11) / double(1ull << 53);
}

// Value noise on a gx x gy lattice that wraps, so a tile's left edge meets its right edge.
double periodicNoise(uint32_t seed, double u, double v, int gx, int gy)
{
    // u and v run over [0, 1), so x runs over [0, gx) in lattice cells.
    const double x = u * gx, y = v * gy;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // Smoothstep weights: fx = 0.25 gives 0.0625 * 2.5 = 0.156 and fx = 0.5 gives 0.5. The slope
    // is zero at each lattice line, so the cells join without visible creases.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // The double modulo maps x0 + 1 = gx back to 0, and any negative index back into range. The
    // column right of the last one is therefore the first, and a tile's edges meet.
    auto at = [&](int i, int j) { return hash01(seed, ((i % gx) + gx) % gx, ((j % gy) + gy) % gy); };
    const double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    // Blends the four corners, first along x and then along y.
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Sums octaves whose lattice doubles each time (gx << o). Every layer therefore still wraps over
// the tile, and each layer gets its own seed.
double fbm(uint32_t seed, double u, double v, int gx, int gy, int octaves)
{
    // The amplitude halves per octave. Dividing by their sum keeps the result in [0, 1): for four
    // octaves norm = 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375.
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * periodicNoise(seed + o * 7919, u, v, gx << o, gy << o);
        norm += amp;
        amp *= 0.5;
    }
    return sum / norm;
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    // Clamps t so callers may pass raw noise or pow() results. The result is always opaque, since
    // no alpha is passed.
    t = std::clamp(t, 0.0, 1.0);
    // Blends channel by channel in straight RGB: mix(black, white, 0.25) is a 25% grey.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QColor shade(const QColor &c, double f)
{
    // Scales each channel and clamps it, so a factor above 1 lightens toward white. fileIcon uses
    // 1.3 for the ruled lines.
    return QColor::fromRgbF(float(std::clamp(c.redF() * f, 0.0, 1.0)), float(std::clamp(c.greenF() * f, 0.0, 1.0)),
                            float(std::clamp(c.blueF() * f, 0.0, 1.0)));
}

// Soft, light colours: low saturation, high value.
QColor softColour(Rng &rng)
{
    // The hue can be anything, saturation 0.12 to 0.34 and value 0.84 to 0.98. Each call takes
    // three draws, so adding or removing a draw shifts every colour drawn after it.
    return QColor::fromHsvF(float(rng.uniform()), float(0.12 + 0.22 * rng.uniform()),
                            float(0.84 + 0.14 * rng.uniform()));
}

// ---------------------------------------------------------------- tiles
enum TileKind { Paper, Marble, Weave, Stripe, Dot, Gradient };

QImage makeTile(int index, int w, int h)
{
    // Each tile has its own seed, 1000 + index. The draws below come in a fixed order, so changing
    // one earlier draw changes every later value of that tile only.
    Rng rng(1000 + index);
    const uint32_t seed = uint32_t(rng.next());
    const QColor base = softColour(rng);
    QColor second = softColour(rng);
    const QColor dark = shade(base, 0.78);
    // The kinds cycle every six indices: index 0 is Paper, 5 is Gradient and 6 Paper again.
    const auto kind = TileKind(index % 6);
    QImage img(w, h, QImage::Format_RGB32);
    // These are whole counts. The sine and cosine patterns below therefore complete whole periods
    // across u and v, and the tile's opposite edges match.
    const int nx = rng.range(1, 3), ny = rng.range(0, 2);
    // The cell width is 10 to 18 pixels, at least two cells. For example, w = 100 with uniform() =
    // 0.5 gives 100 / 14 = 7.14, rounded to 7.
    const int cellsX = std::max(2, int(std::lround(w / (10.0 + 8 * rng.uniform()))));
    // Keeps the cells near square: h = 80 with cellsX = 7 gives 80 * 7 / 100 = 5.6, rounded to 6.
    const int cellsY = std::max(2, int(std::lround(h * cellsX / double(w))));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // u and v stop just short of 1. Pixel w - 1 is one step before the wrapped start, and
            // the noise at u = 1 would repeat u = 0.
            const double u = double(x) / w, v = double(y) / h;
            QColor c;
            switch (kind) {
            case Paper: {
                // Broad, soft mottling over a 6 x 6 lattice. The fibre noise changes fast down the
                // tile (48 rows) and slowly across it (3 columns), which makes faint streaks.
                const double n = fbm(seed, u, v, 6, 6, 4);
                const double fibre = periodicNoise(seed + 3, u, v, 3, 48);
                c = shade(base, 0.93 + 0.07 * n + 0.03 * fibre);
                break;
            }
            case Marble: {
                // Diagonal bands warped by noise: 7 times fbm shifts the phase by more than a full
                // turn.
                const double t = std::sin(2 * kPi * (u * nx + v * (ny + 1)) + 7.0 * fbm(seed, u, v, 4, 4, 5));
                // pow(1 - |t|, 6) is 1 where the sine crosses zero and falls fast: at |t| = 0.5 it
                // is 0.0156. The dark colour is left as thin veins.
                c = mix(base, dark, std::pow(1 - std::abs(t), 6.0));
                c = mix(c, second, 0.25 * fbm(seed + 11, u, v, 3, 3, 3));
                break;
            }
            case Weave: {
                const double cx = u * cellsX, cy = v * cellsY;
                const int ix = int(cx), iy = int(cy);
                const double fx = cx - ix, fy = cy - iy;
                // Cells alternate direction like a checkerboard, and each cell's rib runs across
                // or along it.
                const bool across = ((ix + iy) % 2) == 0;
                // sin(pi * f) is 0 at a cell's edges and 1 at its middle, so each thread is
                // lighter in the centre.
                const double rib = std::sin(kPi * (across ? fy : fx));
                c = mix(shade(across ? base : second, 0.86 + 0.14 * rib), base, 0.1);
                c = shade(c, 0.97 + 0.06 * periodicNoise(seed, u, v, cellsX * 2, cellsY * 2));
                break;
            }
            case Stripe: {
                // ny may be 0, which leaves stripes that vary only across the tile.
                const double s = u * (nx * 3) + v * (ny * 2);
                const double band = 0.5 + 0.5 * std::cos(2 * kPi * s);
                // The cube narrows the part near the second colour, so its stripes are thinner
                // than the gaps.
                c = mix(base, second, std::pow(band, 3.0));
                c = shade(c, 0.97 + 0.04 * fbm(seed, u, v, 8, 8, 2));
                break;
            }
            case Dot: {
                // Halving the cell counts makes each dot cell twice a weave cell. fx and fy are
                // offsets from that cell's centre, from -0.5 to 0.5.
                const double cx = u * cellsX / 2.0, cy = v * cellsY / 2.0;
                const double fx = cx - std::floor(cx) - 0.5, fy = cy - std::floor(cy) - 0.5;
                const double d = std::sqrt(fx * fx + fy * fy);
                // Fully inside out to d = 0.22 - 1/24 = 0.178, then fading to nothing at d = 0.22.
                // This is a soft edge about a twenty-fourth of a cell wide.
                const double inside = std::clamp((0.22 - d) * 24, 0.0, 1.0);
                c = mix(base, shade(second, 0.88), inside);
                break;
            }
            case Gradient: {
                // With ny = 0 the cosine runs only across the tile.
                const double t = 0.5 + 0.5 * std::cos(2 * kPi * (u * nx + v * ny));
                c = mix(base, second, t);
                c = shade(c, 0.98 + 0.03 * fbm(seed, u, v, 5, 5, 3));
                break;
            }
            }
            // setPixel with an opaque QRgb suits Format_RGB32, whose alpha byte is ignored.
            img.setPixel(x, y, c.rgb());
        }
    }
    return img;
}

QSize tileSize(int index)
{
    // Tile 0, which becomes 301.jpg, is a fixed 50 x 50.
    if (index == 0)
        return {50, 50};
    // Tile 67, the last (368.jpg), has a fixed size of its own.
    if (index == 67)
        return {260, 162};
    static const int widths[] = {50, 64, 72, 80, 90, 96, 100, 110, 120, 128, 140, 150, 160, 180, 200, 220, 240, 256};
    // 7 and 18 share no factor, so indices 0 to 17 visit each of the 18 widths once before any
    // repeats. Index 1 gives 7, which picks a width of 100.
    const int w = widths[(index * 7) % 18];
    // One index in three is oblong. Index 1 gives h = lround(100 * 0.8) = 80; index 4 picks width
    // 140 and gets 112. No height falls below 50.
    const bool square = index % 3 != 1;
    int h = square ? w : std::max(50, int(std::lround(w * 0.8)));
    return {w, h};
}

// ---------------------------------------------------------------- large pictures
QImage makeScene(int index, int w, int h)
{
    // Each scene has its own seed, 5000 + index, apart from the tiles' 1000 + index.
    Rng rng(5000 + index);
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor sky1 = softColour(rng), sky2 = shade(softColour(rng), 0.95);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, sky1);
    g.setColorAt(1, sky2);
    p.fillRect(img.rect(), g);
    // A low sun and rolling hills in darker shades of one hue.
    QRadialGradient sun(w * (0.2 + 0.6 * rng.uniform()), h * 0.3, h * 0.35);
    sun.setColorAt(0, QColor(255, 250, 225, 200));
    sun.setColorAt(1, QColor(255, 250, 225, 0));
    p.fillRect(img.rect(), sun);
    const QColor hill = softColour(rng);
    // Three layers are drawn back to front. Each starts lower (55%, 69%, 83% of the height) and is
    // darker (0.95, 0.83, 0.71), so nearer hills cover farther ones.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath path;
        const double baseY = h * (0.55 + 0.14 * layer);
        const double amp = h * (0.06 + 0.05 * rng.uniform());
        const double freq = 1 + 2 * rng.uniform(), phase = 2 * kPi * rng.uniform();
        // The path starts and ends at the bottom edge, so each filled hill reaches the bottom of
        // the picture.
        path.moveTo(0, h);
        // Samples the hill line every 2 pixels. The last point, x = w, lies on the right edge when
        // w is even.
        for (int x = 0; x <= w; x += 2)
            path.lineTo(x, baseY + amp * std::sin(phase + freq * 2 * kPi * x / w));
        path.lineTo(w, h);
        path.closeSubpath();
        p.fillPath(path, shade(hill, 0.95 - 0.12 * layer));
    }
    return img;
}

QImage makeBackground(int id)
{
    const int w = 1024, h = 768;
    // Seeded by the id, so 200 and 201 scatter their discs differently.
    Rng rng(id);
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The browser's background is warm, the manager's cool.
    const double hue = id == 200 ? 0.09 : 0.58;
    // The gradient runs corner to corner, from a pale tint to a deeper, slightly shifted hue.
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsvF(float(hue), 0.18f, 0.98f));
    g.setColorAt(1, QColor::fromHsvF(float(hue + 0.05), 0.32f, 0.80f));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    // 26 translucent discs, each 30 to 170 pixels in radius.
    for (int i = 0; i < 26; ++i) {
        const double x = w * rng.uniform(), y = h * rng.uniform(), r = 30 + 140 * rng.uniform();
        QRadialGradient b(x, y, r);
        // fmod keeps the shifted hue below 1, as fromHsvF needs.
        const QColor c = QColor::fromHsvF(float(std::fmod(hue + 0.12 * rng.uniform(), 1.0)), 0.25f, 1.0f,
                                          float(0.10 + 0.18 * rng.uniform()));
        QColor edge = c;
        edge.setAlphaF(0);
        b.setColorAt(0, c);
        // Each disc is solid colour to 80% of its radius, then fades to a clear edge, so discs
        // overlap softly.
        b.setColorAt(0.8, c);
        b.setColorAt(1, edge);
        p.setBrush(b);
        p.drawEllipse(QPointF(x, y), r, r);
    }
    return img;
}

// ---------------------------------------------------------------- icons
QColor classColour(const QString &ext)
{
    static const QColor colours[10] = {
        QColor(120, 124, 132), QColor(52, 101, 164), QColor(78, 154, 6), QColor(32, 74, 135), QColor(196, 80, 10),
        QColor(204, 0, 0),     QColor(117, 80, 123), QColor(164, 0, 0),  QColor(6, 152, 154), QColor(143, 89, 2)};
    // Classes are searched from 1, and the first whose list of extensions holds `ext` exactly
    // wins. Entry 0 of the table is not reached by this loop.
    for (int n = 1; n <= ModPublic::fileTypeCount; ++n) {
        // Each class's defaults form one ';'-separated string, split here on every call.
        const QStringList list = ModPublic::defaultFileTypeExts(n).split(';');
        if (list.contains(ext))
            return colours[n];
    }
    // Formats of no class still get a stable colour of their own.
    Rng rng(qHash(ext));
    // The colour comes only from the extension's hash, and it is darker and more saturated than
    // the soft colours so white text reads on it.
    return QColor::fromHsvF(float(rng.uniform()), 0.55f, 0.62f);
}

QPainterPath pageOutline(double s)
{
    // The page spans 16% to 84% of the width and 5% to 95% of the height, with a corner cut f deep
    // at top right. For s = 32: l = 5.12, r = 26.88, f = 8.32.
    const double l = 0.16 * s, r = 0.84 * s, t = 0.05 * s, b = 0.95 * s, f = 0.26 * s;
    QPainterPath path;
    path.moveTo(l, t);
    path.lineTo(r - f, t);
    path.lineTo(r, t + f);
    path.lineTo(r, b);
    path.lineTo(l, b);
    path.closeSubpath();
    return path;
}

void drawPage(QPainter &p, double s, const QColor &paper = QColor(252, 252, 250))
{
    // Uses the same r, t and f as pageOutline, so the fold triangle sits exactly in the cut
    // corner.
    const double r = 0.84 * s, t = 0.05 * s, f = 0.26 * s;
    // A thinner pen below 32 pixels keeps small icons from looking smudged.
    p.setPen(QPen(QColor(96, 96, 96), s >= 32 ? 1.0 : 0.8));
    p.setBrush(paper);
    p.drawPath(pageOutline(s));
    QPainterPath fold;
    fold.moveTo(r - f, t);
    fold.lineTo(r - f, t + f);
    fold.lineTo(r, t + f);
    fold.closeSubpath();
    p.setBrush(QColor(210, 210, 206));
    p.drawPath(fold);
}

QImage fileIcon(const QString &ext, int s)
{
    QImage img(s, s, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawPage(p, s);
    const QColor c = classColour(ext);
    // The band starts left of the page (0.04 against the page's 0.16), so the coloured label
    // sticks out like a tab.
    const QRectF band(0.04 * s, 0.54 * s, 0.76 * s, 0.28 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(band, 0.05 * s, 0.05 * s);
    // A few ruled lines above the label suggest a document.
    p.setPen(QPen(shade(c, 1.3), s >= 32 ? 1.0 : 0.7));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(0.26 * s, (0.2 + 0.1 * i) * s), QPointF(0.64 * s, (0.2 + 0.1 * i) * s));
    // Below 24 pixels the text would not read, so small icons carry only the colour band.
    if (s >= 24) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setStyleStrategy(QFont::PreferAntialias);
        // At most five letters, in capitals.
        QString label = ext.toUpper().left(5);
        // Starts at 78% of the band's height. For s = 32 the band is 8.96 pixels high, giving 6
        // pixels.
        double px = band.height() * 0.78;
        font.setPixelSize(std::max(5, int(px)));
        // Shrinks one pixel at a time until the label fits the band less 2 pixels, but never below
        // 5 pixels. A long label may still overflow at 5.
        while (QFontMetricsF(font).horizontalAdvance(label) > band.width() - 2 && font.pixelSize() > 5)
            font.setPixelSize(font.pixelSize() - 1);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(band, Qt::AlignCenter, label);
    }
    return img;
}

// A name matching none of the branches below gives a fully transparent image.
QImage glyphIcon(const QString &what, int s)
{
    QImage img(s, s, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(QColor(70, 70, 70), s >= 32 ? 1.0 : 0.8);
    // A folder: a short tab drawn first, then the wider body over its lower part.
    if (what == "path") {
        p.setPen(outline);
        p.setBrush(QColor(226, 178, 74));
        QPainterPath tab;
        tab.addRoundedRect(QRectF(0.08 * s, 0.18 * s, 0.36 * s, 0.2 * s), 0.04 * s, 0.04 * s);
        p.drawPath(tab);
        p.setBrush(QColor(244, 204, 112));
        p.drawRoundedRect(QRectF(0.08 * s, 0.28 * s, 0.84 * s, 0.58 * s), 0.06 * s, 0.06 * s);
    } else if (what == "up" || what == "down") {
        QPolygonF tri;
        if (what == "up")
            tri << QPointF(0.5 * s, 0.22 * s) << QPointF(0.86 * s, 0.74 * s) << QPointF(0.14 * s, 0.74 * s);
        else
            tri << QPointF(0.14 * s, 0.26 * s) << QPointF(0.86 * s, 0.26 * s) << QPointF(0.5 * s, 0.78 * s);
        p.setPen(outline);
        p.setBrush(QColor(90, 110, 140));
        p.drawPolygon(tri);
    } else if (what == "drv") {
        p.setPen(outline);
        QLinearGradient g(0, 0.3 * s, 0, 0.75 * s);
        g.setColorAt(0, QColor(225, 225, 228));
        g.setColorAt(1, QColor(160, 162, 170));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0.06 * s, 0.32 * s, 0.88 * s, 0.4 * s), 0.08 * s, 0.08 * s);
        p.setBrush(QColor(40, 200, 60));
        p.drawEllipse(QPointF(0.78 * s, 0.56 * s), 0.05 * s, 0.05 * s);
        p.setPen(QPen(QColor(110, 110, 118), 1));
        p.drawLine(QPointF(0.16 * s, 0.56 * s), QPointF(0.58 * s, 0.56 * s));
    } else if (what == "blib") {
        p.setPen(outline);
        p.setBrush(QColor(160, 60, 50));
        p.drawRoundedRect(QRectF(0.18 * s, 0.08 * s, 0.64 * s, 0.84 * s), 0.05 * s, 0.05 * s);
        p.setBrush(QColor(248, 240, 220));
        p.drawRect(QRectF(0.7 * s, 0.14 * s, 0.1 * s, 0.72 * s));
        p.setBrush(QColor(120, 40, 34));
        p.drawRect(QRectF(0.18 * s, 0.08 * s, 0.1 * s, 0.84 * s));
        p.setPen(QPen(QColor(232, 196, 90), s >= 32 ? 1.5 : 1.0));
        p.drawLine(QPointF(0.36 * s, 0.3 * s), QPointF(0.62 * s, 0.3 * s));
        p.drawLine(QPointF(0.36 * s, 0.4 * s), QPointF(0.62 * s, 0.4 * s));
    } else if (what == "exe" || what == "exe2" || what == "exe3") {
        // The three program glyphs differ only in the colour of the title bar.
        const QColor bar = what == "exe"    ? QColor(52, 101, 164)
                           : what == "exe2" ? QColor(78, 154, 6)
                                            : QColor(117, 80, 123);
        p.setPen(outline);
        p.setBrush(QColor(245, 245, 245));
        p.drawRect(QRectF(0.08 * s, 0.16 * s, 0.84 * s, 0.68 * s));
        p.setBrush(bar);
        p.drawRect(QRectF(0.08 * s, 0.16 * s, 0.84 * s, 0.16 * s));
    } else if (what == "ico" || what == "lnk" || what == "not") {
        drawPage(p, s);
        if (what == "ico") {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(120, 170, 220));
            p.drawRect(QRectF(0.24 * s, 0.42 * s, 0.52 * s, 0.42 * s));
            p.setBrush(QColor(90, 150, 60));
            QPolygonF hill;
            hill << QPointF(0.24 * s, 0.84 * s) << QPointF(0.46 * s, 0.56 * s) << QPointF(0.76 * s, 0.84 * s);
            p.drawPolygon(hill);
            p.setBrush(QColor(250, 210, 60));
            p.drawEllipse(QPointF(0.64 * s, 0.52 * s), 0.06 * s, 0.06 * s);
        } else if (what == "lnk") {
            p.setPen(QPen(QColor(30, 90, 180), s >= 32 ? 2.5 : 1.6, Qt::SolidLine, Qt::RoundCap));
            QPainterPath arc;
            arc.moveTo(0.3 * s, 0.82 * s);
            arc.quadTo(0.3 * s, 0.48 * s, 0.66 * s, 0.48 * s);
            p.drawPath(arc);
            p.setBrush(QColor(30, 90, 180));
            p.setPen(Qt::NoPen);
            QPolygonF head;
            head << QPointF(0.74 * s, 0.48 * s) << QPointF(0.6 * s, 0.36 * s) << QPointF(0.6 * s, 0.6 * s);
            p.drawPolygon(head);
        } else {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setBold(true);
            font.setPixelSize(int(0.5 * s));
            p.setFont(font);
            p.setPen(QColor(130, 130, 130));
            p.drawText(QRectF(0.16 * s, 0.3 * s, 0.68 * s, 0.6 * s), Qt::AlignCenter, QStringLiteral("?"));
        }
    } else if (what == "check" || what == "cross" || what == "find" || what == "swap") {
        p.setBrush(Qt::NoBrush);
        if (what == "check") {
            p.setPen(QPen(QColor(40, 150, 40), 0.14 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPolygonF m;
            m << QPointF(0.18 * s, 0.52 * s) << QPointF(0.42 * s, 0.76 * s) << QPointF(0.84 * s, 0.24 * s);
            p.drawPolyline(m);
        } else if (what == "cross") {
            p.setPen(QPen(QColor(200, 40, 40), 0.14 * s, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0.22 * s, 0.22 * s), QPointF(0.78 * s, 0.78 * s));
            p.drawLine(QPointF(0.78 * s, 0.22 * s), QPointF(0.22 * s, 0.78 * s));
        } else if (what == "find") {
            p.setPen(QPen(QColor(60, 60, 70), 0.1 * s, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(QColor(200, 225, 245));
            p.drawEllipse(QPointF(0.42 * s, 0.42 * s), 0.24 * s, 0.24 * s);
            p.drawLine(QPointF(0.6 * s, 0.6 * s), QPointF(0.86 * s, 0.86 * s));
        } else {
            p.setPen(QPen(QColor(40, 90, 170), 0.1 * s, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0.16 * s, 0.34 * s), QPointF(0.8 * s, 0.34 * s));
            p.drawLine(QPointF(0.8 * s, 0.34 * s), QPointF(0.66 * s, 0.2 * s));
            p.drawLine(QPointF(0.84 * s, 0.66 * s), QPointF(0.2 * s, 0.66 * s));
            p.drawLine(QPointF(0.2 * s, 0.66 * s), QPointF(0.34 * s, 0.8 * s));
        }
    } else if (what == "program") {
        // Three book spines, each a step right and lower than the last, with a white "Z" across
        // them.
        const QColor spines[3] = {QColor(52, 101, 164), QColor(78, 154, 6), QColor(196, 80, 10)};
        p.setPen(outline);
        for (int i = 0; i < 3; ++i) {
            p.setBrush(spines[i]);
            p.drawRoundedRect(QRectF((0.1 + 0.27 * i) * s, (0.14 + 0.04 * i) * s, 0.24 * s, (0.76 - 0.04 * i) * s),
                              0.03 * s, 0.03 * s);
        }
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(int(0.42 * s));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0.2 * s, s, 0.6 * s), Qt::AlignCenter, QStringLiteral("Z"));
    }
    return img;
}

// A page that shows its class by a picture rather than by a label, so it reads at 16 pixels too.
QImage classIcon(iconExtTable::FileClass cls, int s)
{
    using C = iconExtTable::FileClass;
    QImage img(s, s, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double line = s >= 32 ? 1.0 : 0.8;
    drawPage(p, s);
    // The page's writing area, below the folded corner.
    const QRectF area(0.24 * s, 0.36 * s, 0.52 * s, 0.5 * s);
    switch (cls) {
    case C::text:
        p.setPen(QPen(QColor(90, 96, 110), s >= 32 ? 1.4 : 1.0));
        // Five lines at 0.24 s to 0.76 s; the last is shorter, like the end of a paragraph.
        for (int i = 0; i < 5; ++i) {
            const double y = (0.24 + 0.13 * i) * s;
            p.drawLine(QPointF(0.26 * s, y), QPointF((i == 4 ? 0.56 : 0.72) * s, y));
        }
        break;
    case C::picture: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 176, 228));
        p.drawRect(area);
        p.setBrush(QColor(70, 146, 60));
        QPolygonF hills;
        // A hill line of three peaks across the area's lower part, closed at both bottom corners.
        hills << area.bottomLeft() << QPointF(area.left() + 0.4 * area.width(), area.top() + 0.4 * area.height())
              << QPointF(area.left() + 0.62 * area.width(), area.top() + 0.7 * area.height())
              << QPointF(area.left() + 0.8 * area.width(), area.top() + 0.5 * area.height()) << area.bottomRight();
        p.drawPolygon(hills);
        p.setBrush(QColor(250, 206, 50));
        p.drawEllipse(QPointF(area.left() + 0.75 * area.width(), area.top() + 0.24 * area.height()), 0.07 * s,
                      0.07 * s);
        break;
    }
    case C::webPage: {
        const QPointF c(0.5 * s, 0.6 * s);
        const double r = 0.25 * s;
        p.setPen(QPen(QColor(24, 86, 160), line));
        p.setBrush(QColor(96, 160, 226));
        p.drawEllipse(c, r, r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(232, 242, 252), line));
        // A narrower ellipse, 0.42 of the radius wide, draws a meridian, and the two lines draw
        // the equator and the axis.
        p.drawEllipse(c, 0.42 * r, r);
        p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        break;
    }
    case C::pdf: {
        // This red band sticks out left like fileIcon's band; its text appears only at 24 pixels
        // and up.
        const QRectF band(0.04 * s, 0.5 * s, 0.76 * s, 0.3 * s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(196, 20, 28));
        p.drawRoundedRect(band, 0.05 * s, 0.05 * s);
        p.setPen(QPen(QColor(196, 20, 28), line));
        p.drawLine(QPointF(0.26 * s, 0.24 * s), QPointF(0.62 * s, 0.24 * s));
        p.drawLine(QPointF(0.26 * s, 0.36 * s), QPointF(0.62 * s, 0.36 * s));
        if (s >= 24) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setBold(true);
            font.setPixelSize(std::max(5, int(band.height() * 0.78)));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(band, Qt::AlignCenter, QStringLiteral("PDF"));
        }
        break;
    }
    case C::office: {
        // A table: a blue header row over a grid.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 92, 170));
        // The header takes the top quarter and the grid the rest: 3 columns by the 2 lines below
        // the header, which make 4 rows in all.
        p.drawRect(QRectF(area.left(), area.top(), area.width(), area.height() / 4));
        p.setBrush(QColor(226, 236, 250));
        p.drawRect(QRectF(area.left(), area.top() + area.height() / 4, area.width(), area.height() * 3 / 4));
        p.setPen(QPen(QColor(40, 92, 170), line));
        p.setBrush(Qt::NoBrush);
        p.drawRect(area);
        for (int i = 1; i < 3; ++i)
            p.drawLine(QPointF(area.left() + area.width() * i / 3, area.top()),
                       QPointF(area.left() + area.width() * i / 3, area.bottom()));
        for (int i = 2; i < 4; ++i)
            p.drawLine(QPointF(area.left(), area.top() + area.height() * i / 4),
                       QPointF(area.right(), area.top() + area.height() * i / 4));
        break;
    }
    case C::media: {
        const QPointF c(0.5 * s, 0.6 * s);
        const double r = 0.25 * s;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(214, 98, 14));
        p.drawEllipse(c, r, r);
        p.setBrush(Qt::white);
        QPolygonF play;
        play << QPointF(c.x() - 0.35 * r, c.y() - 0.5 * r) << QPointF(c.x() + 0.55 * r, c.y())
             << QPointF(c.x() - 0.35 * r, c.y() + 0.5 * r);
        p.drawPolygon(play);
        break;
    }
    case C::archive: {
        // A band of packing paper with a zip down the middle.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(196, 150, 84));
        // A tall strip down the page's middle; the 1-pixel and 1.5-pixel offsets keep it inside
        // the page's outline.
        p.drawRect(QRectF(0.4 * s, 0.05 * s + 1, 0.2 * s, 0.9 * s - 1.5));
        p.setBrush(QColor(70, 56, 40));
        const double step = 0.1 * s;
        // Teeth alternate left and right of the middle every tenth of the icon's size. The loop
        // stops once a tooth would reach past 90% of the height.
        for (int i = 0; i < 8; ++i) {
            const double y = 0.12 * s + i * step;
            if (y + 0.05 * s > 0.9 * s)
                break;
            p.drawRect(QRectF(i % 2 == 0 ? 0.44 * s : 0.5 * s, y, 0.06 * s, 0.05 * s));
        }
        p.setBrush(QColor(150, 150, 156));
        // The zip's pull is drawn last, over the teeth.
        p.drawRoundedRect(QRectF(0.42 * s, 0.66 * s, 0.16 * s, 0.18 * s), 0.03 * s, 0.03 * s);
        break;
    }
    case C::program: {
        // A window with a title bar and a prompt.
        const QRectF win(0.2 * s, 0.3 * s, 0.6 * s, 0.52 * s);
        p.setPen(QPen(QColor(50, 54, 62), line));
        p.setBrush(QColor(44, 48, 56));
        p.drawRect(win);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(88, 150, 72));
        p.drawRect(QRectF(win.left(), win.top(), win.width(), 0.12 * s));
        p.setPen(QPen(QColor(235, 235, 235), s >= 32 ? 1.6 : 1.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0.3 * s, 0.54 * s), QPointF(0.4 * s, 0.62 * s));
        p.drawLine(QPointF(0.4 * s, 0.62 * s), QPointF(0.3 * s, 0.7 * s));
        p.drawLine(QPointF(0.46 * s, 0.72 * s), QPointF(0.62 * s, 0.72 * s));
        break;
    }
    case C::other:
        // A blank page: a type the system knows nothing of.
        break;
    }
    return img;
}

// ---------------------------------------------------------------- .ico writing
// Each image is a device-independent bitmap: header, palette (4 and 8 bits), colour rows bottom-up, then the
// 1-bit transparency mask, every row padded to 4 bytes.
QByteArray dibEntry(const QImage &src, int bpp)
{
    // Converted first so that every pixel read below carries straight alpha.
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    std::vector<QRgb> palette;
    if (bpp <= 8) {
        // The most used opaque colours become the palette; the rest map to the nearest entry.
        std::map<QRgb, int> counts;
        // Only pixels at least half opaque count, since the rest are masked out. Forcing full
        // alpha counts one colour at different alphas as one.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (qAlpha(img.pixel(x, y)) >= 128)
                    counts[img.pixel(x, y) | 0xFF000000u]++;
        std::vector<std::pair<int, QRgb>> order;
        for (auto &[c, n] : counts)
            order.push_back({-n, c});
        // Sorting by minus the count puts the most used colours first. Ties go by colour value, so
        // the palette comes out the same each run.
        std::sort(order.begin(), order.end());
        // 16 entries for 4 bits and 256 for 8. With more distinct colours than that, the least
        // used are dropped and map to their nearest entry.
        const size_t room = size_t(1) << bpp;
        for (size_t i = 0; i < order.size() && i < room; ++i)
            palette.push_back(order[i].second);
        // Padded with black so the palette written has exactly 2^bpp entries, matching the count
        // in the header.
        while (palette.size() < room)
            palette.push_back(0xFF000000u);
    }
    // Nearest by squared RGB distance; on a tie the earlier, more used entry wins.
    auto nearest = [&](QRgb c) {
        int best = 0, bestD = INT32_MAX;
        for (int i = 0; i < int(palette.size()); ++i) {
            const int dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
                      db = qBlue(c) - qBlue(palette[i]);
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestD)
                bestD = d, best = i;
        }
        return best;
    };
    // Rows are padded to 32 bits. For example, 32 pixels at 4 bits make 128 bits (16 bytes), and
    // 16 pixels at 24 bits make 384 bits (48 bytes).
    const int rowBytes = ((w * bpp + 31) / 32) * 4;
    // One mask bit per pixel: 16 pixels still take a 4-byte row.
    const int maskRow = ((w + 31) / 32) * 4;
    QByteArray out;
    auto put16 = [&](int v) {
        char b[2];
        qToLittleEndian<quint16>(quint16(v), b);
        out.append(b, 2);
    };
    auto put32 = [&](uint32_t v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        out.append(b, 4);
    };
    // A 40-byte bitmap info header.
    put32(40);
    put32(uint32_t(w));
    // The height is doubled because an icon's bitmap counts its colour rows and its mask rows
    // together.
    put32(uint32_t(h * 2));
    put16(1);
    put16(bpp);
    // No compression, then the size of the colour and mask data, then two zero resolutions.
    put32(0);
    put32(uint32_t((rowBytes + maskRow) * h));
    put32(0);
    put32(0);
    // The number of palette entries, 16 or 256, or none above 8 bits.
    put32(bpp <= 8 ? uint32_t(palette.size()) : 0);
    put32(0);
    for (QRgb c : palette)
        put32(uint32_t(qBlue(c) | qGreen(c) << 8 | qRed(c) << 16));
    // Rows are written bottom row first, as the bitmap layout requires.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            const bool clear = qAlpha(c) < 128;
            switch (bpp) {
            case 4: {
                // Transparent pixels take index 0. Their colour does not matter because the mask
                // hides them.
                const int i = clear ? 0 : nearest(c);
                // Two pixels per byte: the even x goes in the high nibble.
                row[x / 2] = char(uchar(row[x / 2]) | (x % 2 == 0 ? i << 4 : i));
                break;
            }
            case 8:
                row[x] = char(clear ? 0 : nearest(c));
                break;
            case 24:
                row[x * 3] = char(clear ? 0 : qBlue(c));
                row[x * 3 + 1] = char(clear ? 0 : qGreen(c));
                row[x * 3 + 2] = char(clear ? 0 : qRed(c));
                break;
            // 32-bit images keep their own alpha; the mask below is written for them too.
            default: // 32
                row[x * 4] = char(qBlue(c));
                row[x * 4 + 1] = char(qGreen(c));
                row[x * 4 + 2] = char(qRed(c));
                row[x * 4 + 3] = char(qAlpha(c));
            }
        }
        out += row;
    }
    // A set bit marks a transparent pixel, with the leftmost pixel in the byte's top bit.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(img.pixel(x, y)) < 128)
                row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

struct IcoImage
{
    QImage image;
    int bpp;
};

QByteArray icoFile(const std::vector<IcoImage> &images)
{
    QByteArray head, body;
    auto put16 = [](QByteArray &a, int v) {
        char b[2];
        qToLittleEndian<quint16>(quint16(v), b);
        a.append(b, 2);
    };
    auto put32 = [](QByteArray &a, uint32_t v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        a.append(b, 4);
    };
    // Reserved 0, type 1 for an icon, then the image count.
    put16(head, 0);
    put16(head, 1);
    put16(head, int(images.size()));
    // The first image starts after the 6-byte header and a 16-byte entry per image. With 3 images
    // it starts at 54, and each later one follows the one before.
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (const IcoImage &im : images) {
        const QByteArray dib = dibEntry(im.image, im.bpp);
        // A width or height of 256 or more does not fit the byte and is written as 0.
        head.append(char(im.image.width() >= 256 ? 0 : im.image.width()));
        head.append(char(im.image.height() >= 256 ? 0 : im.image.height()));
        // The colour count is 16 for 4-bit images and 0 otherwise, since 256 also does not fit a
        // byte.
        head.append(char(im.bpp == 4 ? 16 : 0));
        head.append('\0');
        // One plane, then the bit depth, the image's byte size and where it starts.
        put16(head, 1);
        put16(head, im.bpp);
        put32(head, uint32_t(dib.size()));
        put32(head, offset);
        offset += uint32_t(dib.size());
        body += dib;
    }
    return head + body;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so "custom/" and "icongroup/" need not exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as a failure as well as a failed open. Either one is reported on stderr
    // and returns false.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writeJpeg(const QString &path, const QImage &img)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // JPEG at quality 80.
    if (!img.save(path, "JPG", 80)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Icon of the table's format or glyph name at one size.
QImage iconFor(const QString &key, int s)
{
    // Only these names are drawn as glyphs. Any other key is taken as an extension and gets a
    // labelled page, so main calls glyphIcon directly for the button glyphs.
    static const QStringList glyphs = {"path", "up", "down", "drv", "blib", "exe", "exe2", "exe3", "ico", "lnk", "not"};
    return glyphs.contains(key) ? glyphIcon(key, s) : fileIcon(key, s);
}
} // namespace

int main(int argc, char **argv)
{
    // Set before the QGuiApplication exists, so the generator runs without a display. The
    // application is still needed for fonts and text drawing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    // Made absolute and ending in '/', so each relative name can simply be appended.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + '/';
    QStringList files;
    // Each write runs before `&& ok` is tested, so one failure does not skip the later files and
    // the exit code still reports it.
    bool ok = true;

    auto jpeg = [&](int id, const QImage &img) {
        const QString rel = QStringLiteral("custom/%1.jpg").arg(id);
        ok = writeJpeg(out + rel, img) && ok;
        // The name is listed even when its write failed, so the list stays the same.
        files << rel;
    };
    jpeg(200, makeBackground(200));
    jpeg(201, makeBackground(201));
    // Nine scene sizes for 211 to 219, indexed by the scene number.
    static const QSize scenes[9] = {{67, 90},   {120, 100}, {160, 120}, {200, 150}, {240, 160},
                                    {300, 180}, {360, 190}, {420, 200}, {499, 207}};
    for (int i = 0; i < 9; ++i)
        jpeg(211 + i, makeScene(i, scenes[i].width(), scenes[i].height()));
    // 68 tiles, written as 301 to 368.
    for (int i = 0; i < 68; ++i) {
        const QSize s = tileSize(i);
        jpeg(301 + i, makeTile(i, s.width(), s.height()));
    }

    auto ico = [&](const QString &rel, const std::vector<IcoImage> &images) {
        ok = writeFile(out + rel, icoFile(images)) && ok;
        files << rel;
    };
    // Whole .ico files read by the icon lists and by a few buttons.
    const std::vector<std::pair<int, QString>> custom32 = {{101, "path"}, {102, "ico"},  {103, "drv"}, {104, "blib"},
                                                           {137, "exe"},  {139, "down"}, {140, "up"}};
    for (auto &[id, key] : custom32)
        ico(QStringLiteral("custom/%1.ico").arg(id), {{iconFor(key, 32), 4}});
    // The link mark is a single 16-pixel image.
    ico(QStringLiteral("custom/152.ico"), {{iconFor("lnk", 16), 4}});
    const std::vector<std::pair<int, QString>> buttons = {{141, "check"}, {142, "cross"}, {145, "find"}, {146, "swap"}};
    for (auto &[id, key] : buttons)
        ico(QStringLiteral("custom/%1.ico").arg(id), {{glyphIcon(key, 32), 4}, {glyphIcon(key, 16), 4}});

    // Icon groups: the program, the two sort marks, one per format of the table.
    ico(QStringLiteral("icongroup/1.ico"),
        {{glyphIcon("program", 48), 32}, {glyphIcon("program", 32), 32}, {glyphIcon("program", 16), 32}});
    ico(QStringLiteral("icongroup/%1.ico").arg(iconExtTable::upGroup), {{iconFor("up", 16), 4}});
    ico(QStringLiteral("icongroup/%1.ico").arg(iconExtTable::downGroup), {{iconFor("down", 16), 4}});
    static const QStringList several = {"7z", "doc", "htm", "jpg", "mdb", "pdf", "rar", "xls"};
    // n counts from 1, while the table is read at n - 1; the group id is derived from n.
    for (int n = 1; n <= int(iconExtTable::exts.size()); ++n) {
        const QString key = QString::fromLatin1(iconExtTable::exts[size_t(n - 1)]);
        std::vector<IcoImage> images;
        // "txt" gets only a 16-pixel, 4-bit image.
        if (key == "txt") {
            images = {{iconFor(key, 16), 4}};
        } else if (several.contains(key)) {
            // The formats in `several` get six images: 32 and 16 pixels, each at 4, 8 and 24 bits.
            for (int s : {32, 16})
                for (int bpp : {4, 8, 24})
                    images.push_back({iconFor(key, s), bpp});
            // Only the table's first format, when it is in `several`, also gets a 48-pixel image.
            if (n == 1)
                images.push_back({iconFor(key, 48), 24});
        } else {
            images = {{iconFor(key, 32), 4}};
        }
        ico(QStringLiteral("icongroup/%1.ico").arg(iconExtTable::groupId(n)), images);
    }
    // One per file-type class, for types the desktop's icon theme has no icon for.
    for (int n = 1; n <= int(iconExtTable::classNames.size()); ++n) {
        // The class number n runs from 1 to the number of class names and is cast straight to the
        // enum.
        const auto cls = static_cast<iconExtTable::FileClass>(n);
        ico(QStringLiteral("icongroup/%1.ico").arg(iconExtTable::classGroupId(cls)),
            {{classIcon(cls, 32), 32}, {classIcon(cls, 16), 32}});
    }

    // The empty Office documents are made by office/make-templates.sh, not here, but belong to the same list.
    for (const char *rel : {"office/149.doc", "office/150.xls", "office/151.ppt"}) {
        // An Office document is listed only when it is already present. A missing one is reported
        // but does not make the run fail.
        if (QFileInfo::exists(out + QString::fromLatin1(rel)))
            files << QString::fromLatin1(rel);
        else
            std::fprintf(stderr, "missing %s (run office/make-templates.sh)\n", rel);
    }

    // The prefix is "/" and each file is named relative to the output folder, where the list
    // itself is written.
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString &f : files)
        qrc += "    <file>" + f.toUtf8() + "</file>\n";
    qrc += "</qresource>\n</RCC>\n";
    ok = writeFile(out + "zelvane.qrc", qrc) && ok;
    // The count is of every file listed, including the Office documents found.
    std::printf("%lld files written to %s\n", static_cast<long long>(files.size()), qPrintable(out));
    // Exits 1 when any image or the list could not be written, and 2 on a missing argument.
    return ok ? 0 : 1;
}
