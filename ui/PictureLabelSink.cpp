/*
 * Shows stored picture bytes in a QLabel, decoded and resized by modGDIPlusResize, and keeps a
 * separately decoded image for callers.
 */
#include "ui/PictureLabelSink.h"

#include "ui/modGDIPlusResize.h"

#include <QLabel>

QSize PictureLabelSink::innerSize() const
{
    return m_label->contentsRect().size();
}

void PictureLabelSink::setPicture(const QByteArray &bytes, int width, int height, qint32 backColour, bool keepAspect)
{
    int32_t w = width;
    int32_t h = height;
    const QPixmap picture =
        modGDIPlusResize::resizePictureFromBytes(bytes, w, h, static_cast<uint32_t>(backColour), keepAspect ? 1 : 0);
    // A picture that fails to decode clears the label instead of leaving the old one.
    if (picture.isNull())
        m_label->clear();
    else
        m_label->setPixmap(picture);
}

bool PictureLabelSink::loadImage(const QByteArray &bytes)
{
    m_image = modGDIPlusResize::loadImageFromBytes(bytes);
    return !m_image.isNull();
}
