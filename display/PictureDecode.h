#pragma once
// Decoding stored pictures at the size they are shown. A fitted picture is decoded straight to its shown size
// (JPEG shrinks while decoding), so a category of large photographs costs little memory; a picture shown at
// its own size is decoded whole, within the image reader's allocation limit. A picture the reader refuses
// counts as one that does not decode. Everything here works on QImage only and may run on any thread.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

namespace PictureDecode {
// The longest side a picture may be zoomed to, in pixels.
constexpr int kMaxSide = 16384;

// The size the picture's header gives; invalid when the bytes are no picture.
QSize pictureSize(const QByteArray &bytes);
// Whether a width × height picture may be made: both sides 1 to kMaxSide and its 32-bit pixels within the
// reader's allocation limit.
bool canAllocate(int64_t width, int64_t height);
// The picture's size fitted into width × height, keeping its aspect (each side at least 1).
QSize fittedSize(const QSize &picture, int width, int height);
// A width × height canvas of backColour (COLORREF) with the picture fitted into it and centred; null when the
// bytes do not decode (or the box is empty).
QImage decodeFitted(const QByteArray &bytes, int width, int height, uint32_t backColour);
QImage decodeFittedFile(const QString &fileName, int width, int height, uint32_t backColour);
// The picture decoded to exactly this size (its aspect is the caller's business); null on failure.
QImage decodeScaled(const QByteArray &bytes, const QSize &size);
// The whole picture at its own size; null when it does not decode or is refused for its size.
QImage decodeWhole(const QByteArray &bytes);
QImage decodeWholeFile(const QString &fileName);
} // namespace PictureDecode
