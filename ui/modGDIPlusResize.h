#pragma once
// Picture decoding and scaling: the one place where the programs turn encoded pictures into pictures of a
// wanted size.
//
// An image (QImage; a null image is "none") is a decoded picture; a picture (QPixmap; null = none) is what
// windows and controls show. Every sized picture is a canvas of the target size filled with a background
// colour, with the image drawn on it by smooth (bicubic-quality) scaling. Colours are COLORREF values
// (0x00BBGGRR). Sizes are pixels; an in/out width or height of -1 means the image's own size and receives it.
// No function throws; a failure gives a null image or picture, 0, or nothing done.
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <vector>

class QLabel;
class QPainter;

namespace modGDIPlusResize {
// Picture object types accepted by imageFromHandle and resizePictureFromHandle.
enum PictureType { picNone = 0, picBitmap = 1, picMetafile = 2, picIcon = 3, picEnhMetafile = 4 };

// The placeable-metafile header (22 bytes of fields) that a Windows metafile is given before decoding.
struct WmfPlaceableHeader
{
    uint32_t key = 0;
    uint16_t hmf = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t inch = 0;
    uint32_t reserved = 0;
    uint16_t checksum = 0;
};

// Start-up and shutdown of the picture services; the token is non-zero when pictures can be made.
int32_t startGdiPlus();
void stopGdiPlus(int32_t token);

QColor fromColorRef(uint32_t colour);

// Decodes an encoded picture (JPEG, PNG, GIF, BMP, ICO, …); null for empty bytes or bytes that are no picture.
QImage loadImageFromBytes(const QByteArray &bytes);
// The image of a picture object by its type: bitmap, metafile, icon or enhanced metafile; null otherwise.
QImage imageFromHandle(const QPixmap &picture, int pictureType, int width, int height);
void disposeImage(QImage &image);
int32_t getImageWidth(const QImage &image);
int32_t getImageHeight(const QImage &image);
// (width − image width) / 2 and (height − image height) / 2, nearest integer, ties to even.
int32_t centerOffsetX(const QImage &image, int32_t width);
int32_t centerOffsetY(const QImage &image, int32_t height);
void makeWmfHeader(WmfPlaceableHeader &header, int32_t width, int32_t height);

// The decoded bytes on a width × height canvas of backColour, drawn by drawImageScaled.
QPixmap resizePictureFromBytes(const QByteArray &bytes, int32_t &width, int32_t &height, uint32_t backColour,
                               int16_t keepAspect);
QPixmap resizePictureFromFile(const QString &fileName, int32_t &width, int32_t &height, uint32_t backColour,
                              int16_t keepAspect);
QPixmap resizePictureFromHandle(const QPixmap &picture, int pictureType, int32_t width, int32_t height,
                                uint32_t backColour, int16_t keepAspect);
// As resizePictureFromBytes on black, answering the raw canvas, which the caller owns.
QImage resizeBitmapFromBytes(const QByteArray &bytes, int32_t &width, int32_t &height, int16_t keepAspect);
// A picture covering width × height: a picture smaller than the area in both directions is repeated from the
// top-left corner (the canvas may be larger than the area), a larger one is scaled. Null when width or height < 1.
QPixmap tilePictureFromBytes(const QByteArray &bytes, int32_t width, int32_t height, int16_t keepAspect,
                             uint32_t backColour);
// The same over a decoded image; a null image gives the empty canvas of backColour.
QPixmap tilePictureFromImage(const QImage &image, int32_t width, int32_t height, int16_t keepAspect,
                             uint32_t backColour);
// The same from a picture file; null when width or height < 1 or the file is no picture. The decoded file is
// kept while it stays unchanged, and a JPEG far larger than the area (and the screen) is decoded smaller.
QPixmap tilePictureFromFile(const QString &fileName, int32_t width, int32_t height, int16_t keepAspect,
                            uint32_t backColour);
// The decoded picture file as tilePictureFromFile uses it for an area of width × height.
QImage loadImageForArea(const QString &fileName, int32_t width, int32_t height);
// The image scaled keeping its aspect: byWidth non-zero keeps width and answers the height, zero the reverse.
QPixmap resizePictureKeepAspect(const QImage &image, int32_t &width, int32_t &height, uint32_t backColour,
                                int16_t byWidth);
// A canvasWidth × canvasHeight picture with the image drawn by drawImageFit; a box size of -1 is the image's.
QPixmap resizePictureFromImage(const QImage &image, int32_t canvasWidth, int32_t canvasHeight, int32_t &boxWidth,
                               int32_t &boxHeight, uint32_t backColour, int16_t fitMode);
// A width × height picture with the image unscaled, its top-left corner at (x, y).
QPixmap offsetPictureFromImage(const QImage &image, int32_t x, int32_t y, int32_t &width, int32_t &height,
                               uint32_t backColour);
// Images 1 to count (element 0 unused) side by side, each at its own size and centred across, on black.
QPixmap joinImagesHorizontal(const std::vector<QImage> &images, int32_t count, int32_t ignored, int32_t height);
QPixmap joinImagesVertical(const std::vector<QImage> &images, int32_t count, int32_t width, int32_t ignored);

// Building blocks.
// A width × height canvas filled with colour; null when a side is below 1.
QImage createCanvasDC(uint32_t colour, int32_t width, int32_t height);
// keepAspect non-zero: the image less a 2-pixel border, scaled to fit W × H keeping its aspect, centred;
// zero: the whole image stretched into (2, 2, W − 4, H − 4).
void drawImageScaled(const QImage &image, QPainter &dc, int32_t width, int32_t height, int16_t keepAspect);
// The whole image fitted into the box by fitMode (0 both sides by the box, 1 height of the canvas,
// 2 width of the canvas, other: nothing), centred on the canvas.
void drawImageFit(const QImage &image, QPainter &dc, int32_t boxWidth, int32_t boxHeight, int32_t canvasWidth,
                  int32_t canvasHeight, int16_t fitMode);
QPixmap pictureFromBitmap(const QImage &bitmap);
// The destination's own picture with the source's picture laid over it at constant alpha (0 to 255).
QPixmap alphaBlendPicture(const QPixmap &source, const QPixmap &destination, int alpha);
// The same between two picture boxes: the destination shows the blend.
void alphaBlendPicture(QLabel *source, QLabel *destination, int alpha);
int32_t minLong(int32_t a, int32_t b);
} // namespace modGDIPlusResize
