/*
 * Decodes icon-file images with Qt's image readers. A PNG entry is read as it is. A bitmap entry
 * is wrapped in a one-image ICO file so that the ICO reader accepts it, and for 16- and 24-bit
 * depths its 1-bit mask is then applied by hand. decodeFile walks the directory and returns the
 * entries that decode.
 */
#include "ui/ModIcoData.h"

#include <QtEndian>

namespace {
quint16 u16(const QByteArray &a, qsizetype at)
{
    // Precondition: the caller has checked that the bytes at `at` exist.
    return qFromLittleEndian<quint16>(a.constData() + at);
}

quint32 u32(const QByteArray &a, qsizetype at)
{
    return qFromLittleEndian<quint32>(a.constData() + at);
}

// Colour images without an alpha channel take their transparency from the mask after the colour rows.
void applyMask(QImage &image, const QByteArray &dib)
{
    if (dib.size() < 40)
        return;
    const quint32 headerSize = u32(dib, 0);
    const int w = int(qint32(u32(dib, 4)));
    // An icon bitmap's height counts its colour and mask rows together, so a stored 64 means a
    // 32-row image.
    const int h = int(qint32(u32(dib, 8))) / 2;
    const int bpp = u16(dib, 14);
    if (bpp != 16 && bpp != 24)
        return;
    if (w != image.width() || h != image.height() || w <= 0 || h <= 0)
        return;
    // Rows are padded to multiples of 4 bytes: a 16-pixel, 24-bit row takes 48 bytes and its mask
    // row 4.
    const qsizetype rowBytes = ((qsizetype(w) * bpp + 31) / 32) * 4;
    const qsizetype maskRow = ((qsizetype(w) + 31) / 32) * 4;
    const qsizetype maskAt = qsizetype(headerSize) + rowBytes * h;
    if (maskAt + maskRow * h > dib.size())
        return;
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        // Bitmap rows are stored bottom-up, so image row y reads mask row h-1-y.
        const uchar *row = reinterpret_cast<const uchar *>(dib.constData() + maskAt + maskRow * (h - 1 - y));
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The most significant bit is the leftmost pixel; a set bit makes the pixel fully
        // transparent.
        for (int x = 0; x < w; ++x)
            if (row[x / 8] & (0x80 >> (x % 8)))
                line[x] = 0;
    }
}
} // namespace

namespace ModIcoData {
QImage decodeEntry(const QByteArray &entry, const QByteArray &data)
{
    if (entry.size() < 16 || data.isEmpty())
        return QImage();
    if (data.startsWith("\x89PNG"))
        return QImage::fromData(data, "PNG");
    // A bitmap image is read as a one-image icon file around it.
    QByteArray file(6, '\0');
    // Icon-file header: a zero reserved word, type 1, and an image count of 1.
    file[2] = 1;
    file[4] = 1;
    QByteArray dirEntry = entry.left(16);
    qToLittleEndian<quint32>(quint32(data.size()), dirEntry.data() + 8);
    // The image sits right after the 6-byte header and the single 16-byte entry, at offset 22.
    qToLittleEndian<quint32>(22, dirEntry.data() + 12);
    QImage image = QImage::fromData(file + dirEntry + data, "ICO");
    if (!image.isNull())
        applyMask(image, data);
    return image;
}

QList<QImage> decodeFile(const QByteArray &bytes)
{
    QList<QImage> images;
    if (bytes.size() < 6)
        return images;
    // Read as signed, so a count above 32767 turns negative and is refused.
    const int count = qint16(u16(bytes, 4));
    if (count < 1 || bytes.size() < 6 + 16 * qsizetype(count))
        return images;
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = bytes.mid(6 + 16 * i, 16);
        const qint64 length = u32(entry, 8), offset = u32(entry, 12);
        // Entries whose bytes reach past the end of the data are skipped.
        if (length <= 0 || offset + length > bytes.size())
            continue;
        const QImage image = decodeEntry(entry, bytes.mid(offset, length));
        if (!image.isNull())
            images.append(image);
    }
    return images;
}
} // namespace ModIcoData
