/*
 * Forwards image-list and icon queries to m_open. The 16 and 32 accessors map to m_imgSmallSize
 * and m_imgNormalSize, so they follow whatever sizes those fields hold rather than fixed pixel
 * counts.
 */
#include "store/ctreebook.h"

qint32 ctreebook::addImgList(qint32 size, ImageList *imageList, const QString &path, qint32 iconType)
{
    return m_open.addImgList(size, imageList, path, iconType);
}

void ctreebook::setUseImgSize(qint32 size)
{
    m_open.setUseImgSize(size);
}

ImageList *ctreebook::getImgList(qint32 size)
{
    return m_open.getImgList(size);
}

QString ctreebook::imgPath(qint32 size)
{
    return m_open.imgPath(size);
}

QString ctreebook::imgPath16()
{
    return m_open.imgPath(m_open.m_imgSmallSize);
}

QString ctreebook::imgPath32()
{
    return m_open.imgPath(m_open.m_imgNormalSize);
}

qint32 ctreebook::iconType16()
{
    return m_open.iconTypeOf(m_open.m_imgSmallSize);
}

qint32 ctreebook::iconType32()
{
    return m_open.iconTypeOf(m_open.m_imgNormalSize);
}

QString ctreebook::iconIndex(const QString &gs, qint32 size, const QString &path)
{
    return m_open.iconIndex(gs, size, path);
}
