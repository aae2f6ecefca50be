#pragma once
// Decoding the images of .ico data (the icon-file layout: a directory of 16-byte entries, then each image as
// PNG or as a device-independent bitmap followed by its 1-bit transparency mask).
#include <QByteArray>
#include <QImage>
#include <QList>

namespace ModIcoData {
// One image from its 16-byte directory entry and its bytes; null when they are not an icon image. The
// transparency mask is honoured at every colour depth (a 24-bit image is transparent where its mask says so).
QImage decodeEntry(const QByteArray &entry, const QByteArray &data);
// Every image of a whole .ico file, in file order; empty when the bytes are not icon data.
QList<QImage> decodeFile(const QByteArray &bytes);
} // namespace ModIcoData
