/*
 * Decodes picture bytes or files into 32-bit QImages, draws them onto canvases filled with a
 * background colour, and returns each canvas as a QPixmap. The resize, tile, offset and join
 * functions each make a canvas with createCanvasDC, draw on it with drawImageScaled, drawImageFit
 * or direct painter calls, and convert it with toPicture; a null image or pixmap is the failure
 * result throughout. Background pictures read from files go through loadImageForArea, which keeps
 * the last decoded file in a static entry and may decode a large JPEG at reduced size. Colours
 * arrive as packed integers with red in the low byte.
 */
#include "ui/modGDIPlusResize.h"

#include "platform/db/HeldFiles.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
int32_t resizeRoundEven(double v)
{
    // Rounds to the nearest integer; under the default rounding mode, halves go to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(v));
}

void setSmooth(QPainter &p)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QPixmap toPicture(const QImage &canvas)
{
    return canvas.isNull() ? QPixmap() : QPixmap::fromImage(canvas);
}

// -1 for a size means "the image's own".
void defaultToImageSize(const QImage &image, int32_t &width, int32_t &height)
{
    if (width == -1)
        width = image.width();
    // Other zero or negative sizes pass through unchanged; createCanvasDC later rejects them.
    if (height == -1)
        height = image.height();
}

// The summed widths (or heights) of images 1..count; empty when one is missing or the sum is too long.
std::optional<int32_t> joinedLength(const std::vector<QImage> &images, int32_t count, bool widths)
{
    // The images are read from index 1 to count, so index 0 is skipped and the vector must hold
    // more than count entries. Example: a count of 3 needs at least 4.
    if (count < 1 || int(images.size()) <= count)
        return std::nullopt;
    int64_t total = 0;
    for (int i = 1; i <= count; ++i) {
        if (images[i].isNull())
            return std::nullopt;
        total += widths ? images[i].width() : images[i].height();
    }
    // The sum is kept in 64 bits, so a total too long for a canvas is rejected rather than
    // wrapped.
    if (total > INT32_MAX)
        return std::nullopt;
    return int32_t(total);
}

// A canvas with the image drawn by drawImageScaled: the shared tail of the resize functions.
QPixmap scaledCanvas(const QImage &image, int32_t &width, int32_t &height, uint32_t backColour, int16_t keepAspect)
{
    // Width and height are references, so a caller that passed -1 learns the size actually used.
    defaultToImageSize(image, width, height);
    QImage canvas = modGDIPlusResize::createCanvasDC(backColour, width, height);
    if (canvas.isNull())
        return QPixmap();
    // A null image still yields a plain background canvas of the requested size.
    if (!image.isNull()) {
        QPainter p(&canvas);
        setSmooth(p);
        modGDIPlusResize::drawImageScaled(image, p, width, height, keepAspect);
    }
    return toPicture(canvas);
}
} // namespace

namespace modGDIPlusResize {
int32_t startGdiPlus()
{
    // Pictures need the GUI application; the decoders load with it.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? 1 : 0;
}

void stopGdiPlus(int32_t)
{}

QColor fromColorRef(uint32_t colour)
{
    // Red is taken from the low byte, green from the next and blue from the third; the top byte is
    // dropped. Example: 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

QImage loadImageFromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QImage();
    // The buffer reads the caller's bytes in place.
    QByteArray view = QByteArray::fromRawData(bytes.constData(), bytes.size());
    QBuffer buffer(&view);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    // Orientation metadata is not applied, so the image comes back as stored.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    // Converted to ARGB32, so each caller gets one pixel format, with alpha.
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
}

QImage imageFromHandle(const QPixmap &picture, int pictureType, int width, int height)
{
    if (picture.isNull())
        return QImage();
    switch (pictureType) {
    case picBitmap:
    case picIcon:
    case picEnhMetafile:
        // Bitmaps, icons and enhanced metafiles are taken at the pixmap's own size.
        return picture.toImage().convertToFormat(QImage::Format_ARGB32);
    case picMetafile: {
        // A metafile carries no size of its own: it is drawn at the size the header gives.
        QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        // Scaled only for positive sizes up to 0x7FFF; any other size keeps the pixmap's own.
        if (width > 0 && height > 0 && width <= 0x7FFF && height <= 0x7FFF)
            image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    default:
        return QImage();
    }
}

void disposeImage(QImage &image)
{
    image = QImage();
}

int32_t getImageWidth(const QImage &image)
{
    return image.isNull() ? 0 : image.width();
}

int32_t getImageHeight(const QImage &image)
{
    return image.isNull() ? 0 : image.height();
}

int32_t centerOffsetX(const QImage &image, int32_t width)
{
    // Half the spare width, rounded, and negative when the image is wider than the area. Example:
    // width 100 and image width 41 give 29.5, which rounds to 30.
    return resizeRoundEven((double(width) - getImageWidth(image)) / 2.0);
}

int32_t centerOffsetY(const QImage &image, int32_t height)
{
    return resizeRoundEven((double(height) - getImageHeight(image)) / 2.0);
}

void makeWmfHeader(WmfPlaceableHeader &header, int32_t width, int32_t height)
{
    // Starts from a value-initialised header, so any field not set below is zero.
    header = WmfPlaceableHeader{};
    header.key = 0x9AC6CDD7u;
    header.hmf = 0;
    header.left = 0;
    header.top = 0;
    header.right = static_cast<int16_t>(width);
    header.bottom = static_cast<int16_t>(height);
    header.inch = 1440;
    header.reserved = 0;
    header.checksum = 0;
}

QPixmap resizePictureFromBytes(const QByteArray &bytes, int32_t &width, int32_t &height, uint32_t backColour,
                               int16_t keepAspect)
{
    if (bytes.isEmpty())
        return QPixmap();
    const QImage image = loadImageFromBytes(bytes);
    // An undecodable picture still gives a blank canvas, but only when both sizes are given,
    // because -1 cannot be resolved without an image.
    if (image.isNull() && (width < 1 || height < 1))
        return QPixmap();
    return scaledCanvas(image, width, height, backColour, keepAspect);
}

QPixmap resizePictureFromFile(const QString &fileName, int32_t &width, int32_t &height, uint32_t backColour,
                              int16_t keepAspect)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QPixmap();
    const QImage image = loadImageFromBytes(f.readAll());
    // Unlike the bytes version, an undecodable file gives no canvas at all.
    if (image.isNull())
        return QPixmap();
    return scaledCanvas(image, width, height, backColour, keepAspect);
}

QPixmap resizePictureFromHandle(const QPixmap &picture, int pictureType, int32_t width, int32_t height,
                                uint32_t backColour, int16_t keepAspect)
{
    const QImage image = imageFromHandle(picture, pictureType, width, height);
    if (image.isNull())
        return QPixmap();
    return scaledCanvas(image, width, height, backColour, keepAspect);
}

QImage resizeBitmapFromBytes(const QByteArray &bytes, int32_t &width, int32_t &height, int16_t keepAspect)
{
    // A background of 0 is black.
    const QPixmap picture = resizePictureFromBytes(bytes, width, height, 0, keepAspect);
    return picture.isNull() ? QImage() : picture.toImage();
}

QPixmap tilePictureFromBytes(const QByteArray &bytes, int32_t width, int32_t height, int16_t keepAspect,
                             uint32_t backColour)
{
    if (width < 1 || height < 1 || bytes.isEmpty())
        return QPixmap();
    return tilePictureFromImage(loadImageFromBytes(bytes), width, height, keepAspect, backColour);
}

QPixmap tilePictureFromImage(const QImage &image, int32_t width, int32_t height, int16_t keepAspect,
                             uint32_t backColour)
{
    if (width < 1 || height < 1)
        return QPixmap();
    const int iw = image.width(), ih = image.height();
    // Tiling is chosen only when the image is smaller than the area in both directions.
    if (!image.isNull() && ih < height && iw < width) {
        // Each count gets a 0.9 margin before rounding: width 100 and tile 30 give 3.33 + 0.9 =
        // 4.23, so 4 columns and a canvas 121 pixels wide.
        const int64_t cols = resizeRoundEven(double(width) / iw + 0.9);
        const int64_t rows = resizeRoundEven(double(height) / ih + 0.9);
        QImage canvas = createCanvasDC(backColour, int32_t(cols * iw + 1), int32_t(rows * ih + 1));
        if (canvas.isNull())
            return QPixmap();
        // One tiled fill covering the copies at x < width and y < height: a tiny picture is not millions of
        // separate draws.
        const int coveredW = ((width + iw - 1) / iw) * iw, coveredH = ((height + ih - 1) / ih) * ih;
        QPainter p(&canvas);
        // The covered area rounds the width up to whole tiles: width 100 and tile 30 give 120,
        // which fits in the 121-pixel canvas.
        p.drawTiledPixmap(QRect(0, 0, coveredW, coveredH), QPixmap::fromImage(image));
        p.end();
        return toPicture(canvas);
    }
    // Otherwise the image is scaled onto a canvas one pixel larger than the area on each side and
    // drawn within its first width × height pixels.
    QImage canvas = createCanvasDC(backColour, width + 1, height + 1);
    if (canvas.isNull())
        return QPixmap();
    if (!image.isNull()) {
        QPainter p(&canvas);
        setSmooth(p);
        drawImageScaled(image, p, width, height, keepAspect);
    }
    return toPicture(canvas);
}

namespace {
// The last picture file decoded for a background: kept while the file is unchanged, so a resize redraw does
// not decode it again.
struct DecodedFile
{
    QString path;
    QDateTime modified;
    qint64 size = -1;
    QSize decodedFor; // the area it was decoded for (0 × 0: full size)
    QImage image;
};
DecodedFile &lastDecoded()
{
    // A function-local static: one entry for the whole program, built on first use and replaced by
    // each successful decode.
    static DecodedFile d;
    return d;
}

// The decode size that still covers an area of width × height (and at least the screen, so that growing the
// window does not decode again): a JPEG much larger than that is decoded at a fraction of its size.
QSize decodeSizeFor(const QSize &full, int32_t width, int32_t height)
{
    QSize need(width, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        need = need.expandedTo(screen->size() * screen->devicePixelRatio());
    // The larger of the two fractions keeps both sides covered.
    const double scale = std::max(double(need.width()) / full.width(), double(need.height()) / full.height());
    // Only a reduction below one half is used; otherwise the full image is decoded. Example: a
    // 6000 × 4000 JPEG with a need of 1920 × 1080 gives max(0.32, 0.27) = 0.32, so it decodes at
    // 1920 × 1280.
    if (scale >= 0.5)
        return QSize();
    return QSize(std::max(1, int(std::ceil(full.width() * scale))), std::max(1, int(std::ceil(full.height() * scale))));
}
} // namespace

QImage loadImageForArea(const QString &fileName, int32_t width, int32_t height)
{
    const QFileInfo info(fileName);
    // A library's files hold no picture, and only the engine opens them while this program has it open.
    if (!info.isFile() || dao::HeldFiles::holds(fileName))
        return QImage();
    DecodedFile &last = lastDecoded();
    const QDateTime modified = info.lastModified();
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    // QImageReader reads the size from the header, so the decision is made before decoding; an
    // invalid size means decoding whole.
    const QSize full = reader.size();
    // A size the reader cannot tell beforehand is decoded whole.
    const QSize wanted =
        full.isValid() && width > 0 && height > 0 && (reader.format() == "jpeg" || reader.format() == "jpg")
            ? decodeSizeFor(full, width, height)
            : QSize();
    // The cached image is reused when path, modification time and size all match and it was
    // decoded whole, or at least at the wanted size in both directions; a full-size request never
    // reuses a reduced decode.
    if (last.path == info.absoluteFilePath() && last.modified == modified && last.size == info.size() &&
        !last.image.isNull() &&
        (last.decodedFor.isEmpty() || (wanted.isValid() && last.decodedFor.width() >= wanted.width() &&
                                       last.decodedFor.height() >= wanted.height())))
        return last.image;
    if (wanted.isValid())
        reader.setScaledSize(wanted);
    QImage image = reader.read();
    if (image.isNull()) {
        // Some files carry a picture their extension does not name: let the content decide.
        QFile f(fileName);
        if (f.open(QIODevice::ReadOnly))
            image = loadImageFromBytes(f.readAll());
    }
    if (image.isNull())
        return QImage();
    // Only a successful decode replaces the entry, and decodedFor stays empty after a full decode.
    last = DecodedFile{info.absoluteFilePath(), modified, info.size(), wanted.isValid() ? wanted : QSize(), image};
    return image;
}

QPixmap tilePictureFromFile(const QString &fileName, int32_t width, int32_t height, int16_t keepAspect,
                            uint32_t backColour)
{
    if (width < 1 || height < 1)
        return QPixmap();
    const QImage image = loadImageForArea(fileName, width, height);
    if (image.isNull())
        return QPixmap();
    return tilePictureFromImage(image, width, height, keepAspect, backColour);
}

QPixmap resizePictureKeepAspect(const QImage &image, int32_t &width, int32_t &height, uint32_t backColour,
                                int16_t byWidth)
{
    if (image.isNull())
        return QPixmap();
    const int iw = image.width(), ih = image.height();
    // One side is kept and the other follows the image's proportions: width 200 for a 400 × 300
    // image gives height 150, written back to the caller.
    if (byWidth != 0)
        height = resizeRoundEven(ih * (double(width) / iw));
    else
        width = resizeRoundEven(iw * (double(height) / ih));
    QImage canvas = createCanvasDC(backColour, width, height);
    if (canvas.isNull())
        return QPixmap();
    QPainter p(&canvas);
    setSmooth(p);
    // The source rectangle leaves out 2 pixels along each edge of the image.
    p.drawImage(QRectF(0, 0, width, height), image, QRectF(2, 2, iw - 4, ih - 4));
    p.end();
    return toPicture(canvas);
}

QPixmap resizePictureFromImage(const QImage &image, int32_t canvasWidth, int32_t canvasHeight, int32_t &boxWidth,
                               int32_t &boxHeight, uint32_t backColour, int16_t fitMode)
{
    if (image.isNull())
        return QPixmap();
    // A box size of -1 takes the image's own size, and the image is fitted in that box, centred on
    // the canvas.
    defaultToImageSize(image, boxWidth, boxHeight);
    QImage canvas = createCanvasDC(backColour, canvasWidth, canvasHeight);
    if (canvas.isNull())
        return QPixmap();
    QPainter p(&canvas);
    setSmooth(p);
    drawImageFit(image, p, boxWidth, boxHeight, canvasWidth, canvasHeight, fitMode);
    p.end();
    return toPicture(canvas);
}

QPixmap offsetPictureFromImage(const QImage &image, int32_t x, int32_t y, int32_t &width, int32_t &height,
                               uint32_t backColour)
{
    if (image.isNull())
        return QPixmap();
    defaultToImageSize(image, width, height);
    QImage canvas = createCanvasDC(backColour, width, height);
    if (canvas.isNull())
        return QPixmap();
    QPainter p(&canvas);
    // Drawn unscaled at x, y; parts outside the canvas are clipped.
    p.drawImage(x, y, image);
    p.end();
    return toPicture(canvas);
}

QPixmap joinImagesHorizontal(const std::vector<QImage> &images, int32_t count, int32_t, int32_t height)
{
    const std::optional<int32_t> total = joinedLength(images, count, true);
    if (!total)
        return QPixmap();
    // The canvas is black and as tall as the given height; each image is centred vertically and
    // placed to the right of the one before.
    QImage canvas = createCanvasDC(0, *total, height);
    if (canvas.isNull())
        return QPixmap();
    QPainter p(&canvas);
    int x = 0;
    for (int i = 1; i <= count; ++i) {
        p.drawImage(x, centerOffsetY(images[i], height), images[i]);
        x += images[i].width();
    }
    p.end();
    return toPicture(canvas);
}

QPixmap joinImagesVertical(const std::vector<QImage> &images, int32_t count, int32_t width, int32_t)
{
    const std::optional<int32_t> total = joinedLength(images, count, false);
    if (!total)
        return QPixmap();
    // The canvas is black and as wide as the given width; each image is centred horizontally and
    // placed below the one before.
    QImage canvas = createCanvasDC(0, width, *total);
    if (canvas.isNull())
        return QPixmap();
    QPainter p(&canvas);
    int y = 0;
    for (int i = 1; i <= count; ++i) {
        p.drawImage(centerOffsetX(images[i], width), y, images[i]);
        y += images[i].height();
    }
    p.end();
    return toPicture(canvas);
}

QImage createCanvasDC(uint32_t colour, int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return QImage();
    QImage canvas(width, height, QImage::Format_RGB32);
    if (canvas.isNull())
        return QImage();
    // RGB32 has no alpha channel, so the fill is opaque.
    canvas.fill(fromColorRef(colour));
    return canvas;
}

void drawImageScaled(const QImage &image, QPainter &dc, int32_t width, int32_t height, int16_t keepAspect)
{
    if (image.isNull() || width < 1 || height < 1)
        return;
    const double iw = image.width(), ih = image.height();
    if (keepAspect != 0) {
        // a is the image's aspect and b the area's; an area narrower in proportion is filled by
        // width. Example: a 400 × 200 image (a 2) in 300 × 300 (b 1) is drawn at 300 × 150 with y
        // 75.
        const double a = iw / ih, b = double(width) / height;
        int32_t dw, dh;
        if (b < a) {
            dw = width;
            dh = resizeRoundEven(width / a);
        } else {
            dw = resizeRoundEven(height * a);
            dh = height;
        }
        const int32_t x = resizeRoundEven((double(width) - dw) / 2.0), y = resizeRoundEven((double(height) - dh) / 2.0);
        dc.drawImage(QRectF(x, y, dw, dh), image, QRectF(2, 2, iw - 4, ih - 4));
    } else {
        // Without keeping the aspect, the whole image is stretched into the area less 2 pixels on
        // each side.
        dc.drawImage(QRectF(2, 2, width - 4, height - 4), image, QRectF(0, 0, iw, ih));
    }
}

void drawImageFit(const QImage &image, QPainter &dc, int32_t boxWidth, int32_t boxHeight, int32_t canvasWidth,
                  int32_t canvasHeight, int16_t fitMode)
{
    // The box height is a divisor, so 0 draws nothing.
    if (image.isNull() || boxHeight == 0)
        return;
    const double a = double(image.width()) / image.height(), b = double(boxWidth) / boxHeight;
    const bool byWidth = b < a;
    int32_t dw, dh;
    // Mode 0 fits the image in the box; mode 1 keeps the fitted width and takes the canvas height;
    // mode 2 takes the canvas width and keeps the fitted height; any other mode draws nothing.
    // Example: a 400 × 200 image, a 100 × 100 box and a 120 × 120 canvas in mode 0 give 100 × 50
    // at 10, 35.
    switch (fitMode) {
    case 0:
        dw = byWidth ? boxWidth : resizeRoundEven(boxHeight * a);
        dh = byWidth ? resizeRoundEven(boxWidth / a) : boxHeight;
        break;
    case 1:
        dw = byWidth ? boxWidth : resizeRoundEven(boxHeight * a);
        dh = canvasHeight;
        break;
    case 2:
        dw = canvasWidth;
        dh = byWidth ? resizeRoundEven(boxWidth / a) : boxHeight;
        break;
    default:
        return;
    }
    const int32_t x = resizeRoundEven((double(canvasWidth) - dw) / 2.0),
                  y = resizeRoundEven((double(canvasHeight) - dh) / 2.0);
    dc.drawImage(QRectF(x, y, dw, dh), image);
}

QPixmap pictureFromBitmap(const QImage &bitmap)
{
    return toPicture(bitmap);
}

QPixmap alphaBlendPicture(const QPixmap &source, const QPixmap &destination, int alpha)
{
    if (source.isNull())
        return destination;
    // Without a destination, the source is blended over black at the source's size.
    QPixmap result = destination.isNull() ? QPixmap(source.size()) : destination.copy();
    if (destination.isNull())
        result.fill(Qt::black);
    QPainter p(&result);
    // alpha is clamped to 0..255 and maps to opacity, so 128 gives about 0.5.
    p.setOpacity(std::clamp(alpha, 0, 255) / 255.0);
    p.drawPixmap(0, 0, source);
    p.end();
    return result;
}

void alphaBlendPicture(QLabel *source, QLabel *destination, int alpha)
{
    if (!source || !destination)
        return;
    const QPixmap blended =
        alphaBlendPicture(source->pixmap(), destination->property("Picture").value<QPixmap>(), alpha);
    destination->setPixmap(blended);
    // repaint draws at once, unlike update, which waits for the event loop.
    destination->repaint();
}

int32_t minLong(int32_t a, int32_t b)
{
    return a < b ? a : b;
}
} // namespace modGDIPlusResize
