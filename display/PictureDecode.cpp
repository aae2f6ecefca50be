/*
 * Decodes pictures from bytes or files with QImageReader, whole or scaled. Every decoder ends in
 * readImage, which lets the reader scale while decoding, except for 1-bit and palette pictures:
 * those are read whole and smoothly scaled in true colour. Sizes are checked with canAllocate
 * before reading. fittedFrom probes the size, fits the picture into the box keeping its aspect
 * ratio, and centres it on a canvas filled with the background colour. File decoders refuse any
 * file that dao::HeldFiles reports as held.
 */
#include "display/PictureDecode.h"

#include "platform/db/HeldFiles.h"
#include "ui/modGDIPlusResize.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace PictureDecode {
namespace {
QImage readImage(QIODevice *device, const QSize &scaled)
{
    QImageReader reader(device);
    reader.setAutoTransform(false);
    const QSize own = reader.size();
    // The reader scales a 1-bit or palette picture in its own format, which turns the shades between its colours
    // into a dot pattern of them: such a picture is read whole and scaled from true colour here.
    const QImage::Format format = reader.imageFormat();
    const bool paletted =
        format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
    // A palette picture too large to read whole is still scaled by the reader, with the dot
    // pattern that comes with it.
    const bool scaleHere = scaled.isValid() && paletted && own.isValid() && canAllocate(own.width(), own.height());
    if (scaled.isValid() && !scaleHere) {
        reader.setScaledSize(scaled);
    } else if (!scaled.isValid() && own.isValid() && !canAllocate(own.width(), own.height())) {
        return QImage();
    }
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    if (scaleHere && image.size() != scaled)
        image =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
                .scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Reads the caller's bytes in place.
template <typename F> QImage withBuffer(const QByteArray &bytes, F read)
{
    if (bytes.isEmpty())
        return QImage();
    // No copy is made: the buffer reads the caller's bytes, which outlive it because the read
    // finishes inside this call.
    QByteArray view = QByteArray::fromRawData(bytes.constData(), bytes.size());
    QBuffer buffer(&view);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    return read(&buffer);
}

QImage fittedFrom(QIODevice *device, int width, int height, uint32_t backColour)
{
    if (width < 1 || height < 1)
        return QImage();
    QSize own;
    {
        // The probe reader moves the device, so it is rewound before readImage reads from the
        // start.
        QImageReader probe(device);
        own = probe.size();
    }
    device->seek(0);
    QImage image;
    QSize shown;
    if (own.isValid()) {
        shown = fittedSize(own, width, height);
        image = readImage(device, shown);
    } else {
        // A format that tells its size only by decoding is decoded whole, then scaled.
        image = readImage(device, QSize());
        shown = fittedSize(image.size(), width, height);
    }
    if (image.isNull() || !shown.isValid())
        return QImage();
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(modGDIPlusResize::fromColorRef(backColour));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // For a 1000×500 picture in an 800×600 box, shown is 800×400 and target is (0, 100, 800, 400):
    // 100 rows of background above and below.
    const QRect target((width - shown.width()) / 2, (height - shown.height()) / 2, shown.width(), shown.height());
    p.drawImage(target, image);
    return canvas;
}
} // namespace

QSize pictureSize(const QByteArray &bytes)
{
    QSize size;
    // The lambda only records the size; the image it returns is discarded.
    withBuffer(bytes, [&](QIODevice *d) {
        size = QImageReader(d).size();
        return QImage();
    });
    return size;
}

bool canAllocate(int64_t width, int64_t height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    const int limitMB = QImageReader::allocationLimit();
    // The limit is in megabytes, and zero or less means no limit. At 4 bytes a pixel with a limit
    // of 256, 8000×8000 needs 256,000,000 bytes against 268,435,456 and passes.
    return limitMB <= 0 || width * height * 4 <= int64_t(limitMB) * 1024 * 1024;
}

QSize fittedSize(const QSize &picture, int width, int height)
{
    if (!picture.isValid() || picture.isEmpty() || width < 1 || height < 1)
        return QSize();
    const double a = double(picture.width()) / picture.height();
    int w, h;
    // A box relatively narrower than the picture fixes the width; otherwise the height is fixed.
    if (double(width) / height < a) {
        w = width;
        h = int(std::lround(width / a));
    } else {
        w = int(std::lround(height * a));
        h = height;
    }
    // A very thin picture keeps at least one pixel: 10000×1 in 100×100 gives h = lround(0.01) = 0,
    // raised to 1.
    return QSize(std::max(1, w), std::max(1, h));
}

QImage decodeFitted(const QByteArray &bytes, int width, int height, uint32_t backColour)
{
    return withBuffer(bytes, [&](QIODevice *d) { return fittedFrom(d, width, height, backColour); });
}

QImage decodeFittedFile(const QString &fileName, int width, int height, uint32_t backColour)
{
    // Only the engine opens the files of a library this program has open.
    if (dao::HeldFiles::holds(fileName))
        return QImage();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    return fittedFrom(&f, width, height, backColour);
}

QImage decodeScaled(const QByteArray &bytes, const QSize &size)
{
    // The target size is checked before any decoding starts.
    if (!size.isValid() || !canAllocate(size.width(), size.height()))
        return QImage();
    return withBuffer(bytes, [&](QIODevice *d) { return readImage(d, size); });
}

QImage decodeWhole(const QByteArray &bytes)
{
    return withBuffer(bytes, [&](QIODevice *d) { return readImage(d, QSize()); });
}

QImage decodeWholeFile(const QString &fileName)
{
    if (dao::HeldFiles::holds(fileName))
        return QImage();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    return readImage(&f, QSize());
}
} // namespace PictureDecode
