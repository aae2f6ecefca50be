#pragma once
// A picture box (QLabel) as the library object fills it: stored picture bytes are decoded and sized here.
#include "store/viewsinks.h"

#include <QImage>

class QLabel;

class PictureLabelSink : public viewsinks::PictureSink
{
public:
    explicit PictureLabelSink(QLabel *label) : m_label(label) {}

    QSize innerSize() const override;
    void setPicture(const QByteArray &bytes, int width, int height, qint32 backColour, bool keepAspect) override;
    bool loadImage(const QByteArray &bytes) override;
    // The image loadImage decoded; the caller may keep it.
    QImage image() const { return m_image; }

private:
    QLabel *m_label;
    QImage m_image;
};
